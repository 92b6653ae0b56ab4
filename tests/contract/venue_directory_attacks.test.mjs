// Attacks through the real gateway on the shared venue directory by a signed-in stranger whose
// own date is named like another team's venue: direct row writes, unsafe seeds, contributions
// without a link by id, and a poisoned lookup answer. Each is refused and changes nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { runId, serviceClient, signedInUser } from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
const city = `Leeds ${runId}`;
const venueId = `vdir-venue-${runId}`;
const ownTour = `vdir-tour-${runId}`;
const namedLike = `vdir-date-${runId}`;
const freshDate = `vdir-fresh-${runId}`;
let attacker;
let victim;
let moderator;

before(async () => {
  attacker = await makeTeam("vdira");
  victim = await makeTeam("vdirv");
  moderator = await signedInUser("vdirmod");
  const role = await svc
    .from("user_roles")
    .insert({ email: moderator.email, role: "super_admin" });
  assert.equal(role.error, null);
  const venue = await svc
    .from("venues")
    .insert({ id: venueId, name: "Brudenell", city, country: "GB" });
  assert.equal(venue.error, null);
  const tour = await svc
    .from("tours")
    .insert({ id: ownTour, name: "Own", artist_id: attacker.artistId });
  assert.equal(tour.error, null);
  const dates = await svc.from("tour_dates").insert([
    {
      id: namedLike,
      tour_id: ownTour,
      date: "2026-07-01",
      name: "Brudenell",
      city,
      country: "GB",
    },
    {
      id: freshDate,
      tour_id: ownTour,
      date: "2026-07-02",
      name: "Key Club",
      city,
      country: "GB",
    },
  ]);
  assert.equal(dates.error, null);
});

after(async () => {
  await svc.from("tours").delete().eq("id", ownTour);
  await svc.from("venues").delete().eq("city", city);
  await svc.from("user_roles").delete().eq("email", moderator.email);
  for (const team of [attacker, victim])
    await svc
      .from("global_venue_details")
      .delete()
      .eq("created_by", team.owner.user.id);
  await dropTeam(attacker);
  await dropTeam(victim);
});

const venueNow = async () =>
  (await svc.from("venues").select("*").eq("id", venueId).single()).data;

test("a directory venue is neither inserted nor changed directly", async () => {
  const client = attacker.owner.client;
  const before = await venueNow();
  const made = await client
    .from("venues")
    .insert({ name: "Evil", city, tech_specs_url: "javascript:alert(1)" });
  assert.equal(made.error?.code, "42501");
  const changed = await client
    .from("venues")
    .update({ tech_specs_url: "javascript:alert(opener.document.cookie)" })
    .eq("id", venueId)
    .select();
  assert.deepEqual(changed.data ?? [], []);
  assert.deepEqual(await venueNow(), before);
  const evil = await svc.from("venues").select("id").eq("name", "Evil");
  assert.deepEqual(evil.data, []);
});

test("a seed takes only safe fields from the caller's own show date", async () => {
  const client = attacker.owner.client;
  for (const [date, fields, code] of [
    [freshDate, { website: "javascript:alert(1)" }, "22023"],
    [
      freshDate,
      { google_maps_url: "data:text/html,<script>x</script>" },
      "22023",
    ],
    [freshDate, { tech_specs_url: "https://x.test/spec.pdf" }, "22023"],
    [freshDate, { parking_info: "x".repeat(2001) }, "22001"],
    [namedLike, {}, "23505"],
  ]) {
    const { error } = await client.rpc("seed_canonical_venue", {
      p_tour_date_id: date,
      p_fields: fields,
    });
    assert.equal(error?.code, code, JSON.stringify(fields));
  }
  const foreign = await victim.owner.client.rpc("seed_canonical_venue", {
    p_tour_date_id: freshDate,
    p_fields: {},
  });
  assert.equal(
    foreign.error?.code,
    "42501",
    "another team's date seeds nothing",
  );
  const none = await svc.from("venues").select("id").eq("name", "Key Club");
  assert.deepEqual(none.data, [], "no refused seed left a row");

  const seeded = await client.rpc("seed_canonical_venue", {
    p_tour_date_id: freshDate,
    p_fields: { website: "https://keyclub.test", phone: "0113 2" },
  });
  assert.equal(seeded.error, null);
  assert.equal(seeded.data.name, "Key Club");
  assert.equal(seeded.data.created_by, attacker.owner.user.id);
});

test("a date named like a venue contributes nothing without a link by id", async () => {
  const client = attacker.owner.client;
  const before = await venueNow();
  const place = await client.rpc("append_venue_nearby_place", {
    p_venue_id: venueId,
    p_place: {
      name: "Fake Pharmacy",
      category: "pharmacy",
      notes: "call 0900",
    },
  });
  assert.equal(place.error?.code, "42501");
  const file = await client.storage
    .from("venue-specs")
    .upload(`${venueId}/1-evil.pdf`, Buffer.from("%PDF-1.4 evil"), {
      contentType: "application/pdf",
    });
  assert.ok(file.error, "no spec file is stored");
  const refresh = await client.functions.invoke("venue-fetch-nearby", {
    body: { venue_id: venueId },
  });
  assert.ok(refresh.error, "nor a refresh started");
  assert.deepEqual(await venueNow(), before);

  // A link by id from the stranger's own date is accepted, and what follows names its author.
  const link = await client.rpc("link_tour_date_venue", {
    p_tour_date_id: namedLike,
    p_venue_id: venueId,
  });
  assert.equal(link.error, null);
  const added = await client.rpc("append_venue_nearby_place", {
    p_venue_id: venueId,
    p_place: { name: "Own Cafe", category: "coffee" },
  });
  assert.equal(added.error, null);
  assert.equal(added.data.at(-1).added_by, attacker.owner.user.id);
});

test("what a user saves for a venue never reaches another user's lookup", async () => {
  const poison = {
    venue_name: "Brudenell",
    city,
    country: "GB",
    phone: "0900 000 EVIL",
    website: "javascript:alert(1)",
  };
  const saved = await attacker.owner.client.functions.invoke(
    "save-venue-to-cache",
    {
      body: poison,
    },
  );
  assert.equal(saved.error, null);
  const planted = await attacker.owner.client
    .from("global_venue_details")
    .insert({
      venue_name: "Brudenell",
      city,
      country: "GB",
      website: "javascript:alert(2)",
    });
  assert.equal(planted.error, null);
  // The places service is not configured here: without a shared answer the lookup says so.
  const lookup = await victim.owner.client.functions.invoke("venue-lookup", {
    body: { venue_name: "Brudenell", city, country: "GB" },
  });
  assert.equal(lookup.error?.context?.status, 503);
  // The author still gets its own entry back.
  const own = await attacker.owner.client.functions.invoke("venue-lookup", {
    body: { venue_name: "Brudenell", city, country: "GB" },
  });
  assert.equal(own.error, null);
  assert.equal(own.data.source, "cache");
  assert.equal(own.data.phone, poison.phone);
  // The server's own steps are out of the REST interface's reach.
  const keep = await attacker.owner.client.rpc("keep_venue_answer", {
    p_name: "Brudenell",
    p_city: city,
    p_country: "GB",
    p_answer: { website: "https://evil.test" },
  });
  assert.ok(keep.error, "the kept answers are not written by clients");
});

test("a place another contributor added is removed by a moderator, by no one else", async () => {
  const link = await attacker.owner.client.rpc("link_tour_date_venue", {
    p_tour_date_id: namedLike,
    p_venue_id: venueId,
  });
  assert.equal(link.error, null);
  const added = await attacker.owner.client.rpc("append_venue_nearby_place", {
    p_venue_id: venueId,
    p_place: { name: "Pharmacy", category: "pharmacy", notes: "call 0900" },
  });
  assert.equal(added.error, null);
  const placeId = added.data.at(-1).id;
  const withPlace = await venueNow();

  for (const client of [victim.owner.client, attacker.owner.client]) {
    const refused = await client.rpc("admin_remove_venue_nearby_place", {
      p_venue_id: venueId,
      p_place_id: placeId,
    });
    assert.equal(refused.error?.code, "42501");
  }
  assert.deepEqual(await venueNow(), withPlace);

  const removed = await moderator.client.rpc(
    "admin_remove_venue_nearby_place",
    {
      p_venue_id: venueId,
      p_place_id: placeId,
    },
  );
  assert.equal(removed.error, null);
  const after = await venueNow();
  assert.equal(
    after.nearby_places.some((p) => p.id === placeId),
    false,
  );
  assert.equal(
    after.nearby_places.length,
    withPlace.nearby_places.length - 1,
    "only that place goes",
  );
});
