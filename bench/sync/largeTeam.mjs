// The large team both full-sync benchmarks seed through the backend client, as its owner:
// 20 artists, 200 tours, 8,000 dates and 60,000 venue-day records.
const ARTISTS = 20;
const TOURS_PER_ARTIST = 10;
const DATES_PER_TOUR = 40;
// Venue-day records per date (a fraction: one on every n-th date).
export const VENUE_DAY = [
  ["quelvar_schedule_items", 4],
  ["quelvar_contacts", 1],
  ["quelvar_notes", 1],
  ["quelvar_travel_info", 0.5],
  ["accommodations", 0.5],
  ["quelvar_venue_details", 0.5],
];

/** Seeds the team for the signed-in `client` (user `userId`, address `email`). */
export async function seedLargeTeam(client, userId, email) {
  const now = () => new Date().toISOString();
  const stamps = () => ({ created_at: now(), updated_at: now() });
  const insert = async (table, rows) => {
    for (let i = 0; i < rows.length; i += 1000) {
      const { error } = await client.from(table).insert(rows.slice(i, i + 1000));
      if (error) throw new Error(`${table}: ${error.message}`);
    }
  };
  const artists = Array.from({ length: ARTISTS }, (_, i) => ({
    id: crypto.randomUUID(),
    name: `Bench ${userId.slice(0, 6)} ${i}`,
    owner_email: email,
    ...stamps(),
  }));
  await insert("artists", artists);
  const tours = artists.flatMap((a) =>
    Array.from({ length: TOURS_PER_ARTIST }, (_, i) => ({
      id: crypto.randomUUID(),
      name: `${a.name} tour ${i}`,
      artist_id: a.id,
      artist_name: a.name,
      ...stamps(),
    })),
  );
  await insert("tours", tours);
  const dates = tours.flatMap((t) =>
    Array.from({ length: DATES_PER_TOUR }, (_, i) => ({
      id: crypto.randomUUID(),
      tour_id: t.id,
      date: `2027-01-${String((i % 28) + 1).padStart(2, "0")}`,
      city: `City ${i}`,
      ...stamps(),
    })),
  );
  await insert("tour_dates", dates);
  let venueDay = 0;
  for (const [table, perDate] of VENUE_DAY) {
    const rows = [];
    dates.forEach((d, i) => {
      const n = perDate >= 1 ? perDate : i % Math.round(1 / perDate) === 0 ? 1 : 0;
      for (let k = 0; k < n; k++)
        rows.push({ id: crypto.randomUUID(), tour_id: d.tour_id, venue_id: d.id, ...stamps() });
    });
    venueDay += rows.length;
    await insert(table, rows);
  }
  return { artists, tours, dates, venueDay };
}

/**
 * Signs up a new account on the backend at `url` (with `createClient` of the backend client
 * library) and seeds the team for it. Gives { email, password, userId, token, artists, tourIds,
 * total }.
 */
export async function seedTeamAccount(createClient, url, anonKey) {
  const client = createClient(url, anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
  const email = `fullsync-${Date.now()}@bench.example`;
  const password = "bench-Password-1";
  const up = await client.auth.signUp({ email, password });
  if (up.error) throw up.error;
  if (!up.data.session) {
    const inn = await client.auth.signInWithPassword({ email, password });
    if (inn.error) throw inn.error;
  }
  const userId = (await client.auth.getUser()).data.user.id;
  const { artists, tours, dates, venueDay } = await seedLargeTeam(client, userId, email);
  const total = artists.length + tours.length + dates.length + venueDay;
  const token = (await client.auth.getSession()).data.session.access_token;
  console.log(`seeded ${total} records (${artists.length} artists, ${tours.length} tours, ${dates.length} dates)`);
  return { email, password, userId, token, artists, tourIds: tours.map((t) => t.id), total };
}
