// Times one team member's main reads and writes through the gateway, with the member's own
// token, as the app sends them (supabase-js's REST form). Prints one line per request:
// label <tab> median ms <tab> min ms, after warm-up runs that are not counted.
//
//   node bench/scale/time_requests.mjs <gateway url> <anon key> <access token> [runs]
//
// The team's ids are those of team 0 in seed_teams.sql. Rows it writes have ids starting with
// "sc-bench-", which teams_bench.sh removes.
const [url, anon, token, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 21);
const warmup = 3;
const date = "sc-d-0-15";
const tour = "sc-t-0";
const since = new Date(Date.now() - 24 * 3600 * 1000).toISOString();
const headers = {
  apikey: anon,
  authorization: `Bearer ${token}`,
  "content-type": "application/json",
  accept: "application/json",
};
let serial = 0;
const fresh = (what) => `sc-bench-${what}-${process.pid}-${++serial}`;
const page = "order=id.asc&offset=0&limit=1000";

const requests = [
  [
    "a day's schedule",
    "GET",
    `quelvar_schedule_items?select=*&venue_id=eq.${date}`,
    null,
    4,
  ],
  [
    "a day's guests",
    "GET",
    `guest_list_entries?select=*&venue_id=eq.${date}`,
    null,
    2,
  ],
  [
    "a day's contacts",
    "GET",
    `quelvar_contacts?select=*&venue_id=eq.${date}`,
    null,
    1,
  ],
  [
    "a day's notes",
    "GET",
    `quelvar_notes?select=*&venue_id=eq.${date}`,
    null,
    1,
  ],
  [
    "a tour's dates",
    "GET",
    `tour_dates?select=*&tour_id=eq.${tour}&order=date.asc`,
    null,
    30,
  ],
  [
    "budget lines of a budget",
    "GET",
    `budget_items?select=*&budget_id=eq.sc-b-0`,
    null,
    60,
  ],
  [
    "a tour's expenses",
    "GET",
    `expenses?select=*&tour_id=eq.${tour}`,
    null,
    40,
  ],
  [
    "a day's merch sales",
    "GET",
    `merch_sales?select=*&tour_date_id=eq.${date}`,
    null,
    2,
  ],
  [
    "rider channels of a pack",
    "GET",
    `rider_channels?select=*&rider_pack_id=eq.sc-r-0&order=channel_number.asc`,
    null,
    24,
  ],
  [
    "a tour's advance requests",
    "GET",
    `advance_requests?select=*&tour_id=eq.${tour}`,
    null,
    30,
  ],
  ["my artists", "GET", `artists?select=*`, null, 1],
  ["my tours", "GET", `tours?select=*`, null, 1],
  [
    "insert a schedule item",
    "POST",
    "quelvar_schedule_items?select=*",
    () => ({
      id: fresh("s"),
      tour_id: tour,
      venue_id: date,
      tour_date_id: date,
      title: "Bench",
    }),
    1,
  ],
  [
    "insert a guest",
    "POST",
    "guest_list_entries?select=*",
    () => ({
      id: fresh("g"),
      tour_id: tour,
      venue_id: date,
      tour_date_id: date,
      guest_name: "Bench",
      requested_by: "member@scale.test",
    }),
    1,
  ],
  [
    "insert a merch sale",
    "POST",
    "merch_sales?select=*",
    () => ({
      id: fresh("m"),
      tour_id: tour,
      tour_date_id: date,
      item_id: "sc-mi-0-1",
      quantity: 1,
      unit_price: 2500,
      currency: "GBP",
    }),
    1,
  ],
  [
    "insert an expense",
    "POST",
    "expenses?select=*",
    () => ({
      id: fresh("e"),
      tour_id: tour,
      description: "Bench",
      amount: 100,
      currency: "GBP",
    }),
    1,
  ],
  [
    "update a tour date",
    "PATCH",
    `tour_dates?id=eq.${date}&select=*`,
    () => ({ notes: `n${++serial}` }),
    1,
  ],
  [
    "update a budget line",
    "PATCH",
    `budget_items?id=eq.sc-bi-0-7&select=*`,
    () => ({ notes: `n${++serial}` }),
    1,
  ],
  [
    "full pull page: tour_dates",
    "GET",
    `tour_dates?select=*&${page}`,
    null,
    30,
  ],
  ["full pull page: expenses", "GET", `expenses?select=*&${page}`, null, -1],
  [
    "full pull page: merch_sales",
    "GET",
    `merch_sales?select=*&${page}`,
    null,
    -1,
  ],
  [
    "full pull page: budget_items",
    "GET",
    `budget_items?select=*&${page}`,
    null,
    -1,
  ],
  [
    "full pull page: quelvar_schedule_items",
    "GET",
    `quelvar_schedule_items?select=*&${page}`,
    null,
    -1,
  ],
  // Tables whose rows are read through several ways (author, tour, artist, team, address).
  ...[
    "artist_members",
    "tour_members",
    "teams",
    "team_members",
    "invitations",
    "tasks",
    "rapid_budgets",
    "advance_form_templates",
    "budget_templates",
    "rider_templates",
    "funding_sources",
    "rider_packs",
    "crew_members",
  ].map((t) => [`full pull page: ${t}`, "GET", `${t}?select=*&${page}`, null, -1]),
  [
    "incremental pull: expenses",
    "GET",
    `expenses?select=*&updated_at=gt.${since}&${page}`,
    null,
    -1,
  ],
];

async function once([label, method, path, body, expect]) {
  const t0 = performance.now();
  const res = await fetch(`${url}/rest/v1/${path}`, {
    method,
    headers:
      method === "GET"
        ? headers
        : { ...headers, prefer: "return=representation" },
    body: body ? JSON.stringify(body()) : undefined,
  });
  const text = await res.text();
  const ms = performance.now() - t0;
  if (!res.ok) throw new Error(`${label}: ${res.status} ${text.slice(0, 300)}`);
  const n = JSON.parse(text).length;
  // A rule that lets nothing through would be timed as fast: the count is checked.
  if (expect >= 0 && n !== expect)
    throw new Error(`${label}: ${n} rows, expected ${expect}`);
  if (expect < 0 && n === 0) throw new Error(`${label}: no rows`);
  return ms;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

for (const r of requests) {
  for (let i = 0; i < warmup; i++) await once(r);
  const times = [];
  for (let i = 0; i < runs; i++) times.push(await once(r));
  console.log(
    `${r[0]}\t${median(times).toFixed(1)}\t${Math.min(...times).toFixed(1)}`,
  );
}
