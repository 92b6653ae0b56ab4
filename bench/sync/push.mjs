// A batch of writes made online reaching the backend, in Chromium with the built front end against
// the real local backend. Per run, a new rider pack of a fresh artist (made through the page's
// "Create Rider") receives a template of 24 channels and 3 custom sections through the page's
// "Apply template"; the bench notes, from the click on the confirm button:
//
// - toast: until the page shows 'Applied template "…"';
// - backend: until the backend holds all 27 rows (polled with the service key);
// - first edit: after the toast, a click on the first channel's 48V box, until the backend row
//   has it.
//
// Floor, in the same run and the same page: one REST insert per table of the same 24 + 3 rows
// (the two requests sent together) with the user's session, timed the same way (from the
// trigger until the backend holds the rows, polled the same way).
//
// A run whose rows never all arrive (or arrive more than once) is dropped and counted. Prints
// every run, then min and median of each figure, the ratio of the medians and the machine's load.
//
// Run with the local backend started (scripts/backend.sh start) and the browser suite's
// environment (QUELVAR_BACKEND_URL, QUELVAR_ANON_KEY, QUELVAR_VAR):
//   node bench/sync/push.mjs [runs=3]
import fs from "node:fs";
import { performance } from "node:perf_hooks";
import { serve } from "../../tests/e2e/browser/harness.mjs";
import {
  ANON,
  BACKEND,
  backend,
  buildApp,
  insertRows as post,
  serviceKey,
  signUp,
} from "../../tests/e2e/browser/backend-session.mjs";
import { tourFixture } from "../../tests/e2e/browser/tour-fixture.mjs";
import {
  besideFloor,
  inMs,
  keepValid,
  load,
  machine,
  signedInPage,
} from "../harness.mjs";

const runs = Number(process.argv[2] ?? 3);
const CHANNELS = 24;
const SECTIONS = 3;
const LIMIT_MS = 120_000;
const POLL_MS = 10;
const inWholeMs = inMs(0);
const ms = (v) => (v === null ? "—" : inWholeMs(v));

const stamp = `${Date.now()}-${process.pid}`;
const email = `push-bench-${stamp}@example.test`;
const password = "bench-Pass1";
const key = serviceKey();
const { id: userId } = await signUp(email, password);

const count = async (table, query) => {
  const r = await backend(`/rest/v1/${table}?select=id&${query}`, { key });
  return Array.isArray(r.json) ? r.json.length : -1;
};
/** Polls until `done` holds; gives the ms since `t0`, or null after the limit. */
async function until(t0, done) {
  for (;;) {
    if (await done()) return performance.now() - t0;
    if (performance.now() - t0 > LIMIT_MS) return null;
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
}

const channel = (i) => ({
  channel_number: i + 1,
  source_name: `Source ${i + 1}`,
  mic_di: i % 3 === 0 ? "DI" : "SM58",
  stand: i % 2 ? "Short boom" : "Tall boom",
  phantom: false,
  insert: i % 4 === 0 ? "Comp" : "",
  notes: `Channel note ${i + 1}`,
  sort_order: i,
});
const section = (i) => ({
  title: `Section ${i + 1}`,
  body: `<p>Body of section ${i + 1}</p>`,
  sort_order: i,
});
const templateName = `Bench template ${stamp}`;
await post("rider_templates", {
  name: templateName,
  created_by: userId,
  artist_id: null,
  is_system_template: false,
  template_data: {
    notes: "",
    channel_notes: "",
    channels: Array.from({ length: CHANNELS }, (_, i) => channel(i)),
    backline: [],
    hospitality: null,
    custom_sections: Array.from({ length: SECTIONS }, (_, i) => section(i)),
    custom_backline_categories: [],
    party_custom_columns: [],
    party_members: [],
  },
});
// One artist per run and one for the floor, each the user's by its owner address.
const worlds = [];
for (let i = 0; i <= runs; i++)
  worlds.push(
    await tourFixture({
      artist: { name: `Push Bench ${stamp} ${i}`, owner_email: email },
    }),
  );
const artists = worlds.map((w) => w.artist);
// The floor writes into a pack of its own, made here: only its rows' sending is timed.
const [floorPack] = await post("rider_packs", {
  artist_id: artists[runs].id,
  artist_name: artists[runs].name,
  title: "Floor",
  created_by: userId,
});

const dist = await buildApp("push-bench");
const site = await serve(dist);
const { browser, page, token } = await signedInPage(site, email, password, {
  timeout: 60_000,
});
const WAIT = { timeout: LIMIT_MS };
// QUELVAR_PROFILE=1: the sync engine's log lines of each applied template, with their time from
// the click, to see where the wait goes (drains, pushes, the pauses between them).
const PROFILE = process.env.QUELVAR_PROFILE === "1";
let logFrom = null;
page.on("console", (m) => {
  const text = m.text();
  if (PROFILE && logFrom !== null && /\[(SyncEngine|OfflineDB)\]/.test(text))
    console.log(
      `  ${(performance.now() - logFrom).toFixed(0).padStart(6)} ms ${text.slice(0, 140)}`,
    );
});

async function appRun(artist) {
  await page.goto(
    `${site.url}/rider-detail?artist_id=${artist.id}&artistName=${encodeURIComponent(artist.name)}`,
  );
  await page.getByRole("button", { name: "Create Rider" }).click(WAIT);
  let packId = null;
  await until(performance.now(), async () => {
    const r = await backend(
      `/rest/v1/rider_packs?select=id&artist_id=eq.${artist.id}`,
      { key },
    );
    packId = r.json?.[0]?.id ?? null;
    return packId !== null;
  });
  if (!packId) return null;
  await page.getByRole("button", { name: "Templates" }).click(WAIT);
  await page.getByRole("menuitem", { name: templateName }).click(WAIT);
  const confirm = page.getByRole("button", { name: "Apply template" });
  await confirm.waitFor(WAIT);
  const t0 = performance.now();
  logFrom = t0;
  await confirm.click();
  const toastSeen = page
    .getByText(`Applied template "${templateName}"`)
    .waitFor(WAIT)
    .then(() => performance.now() - t0);
  let tooMany = false;
  const backendHasAll = until(t0, async () => {
    const [c, s] = await Promise.all([
      count("rider_channels", `rider_pack_id=eq.${packId}`),
      count("rider_custom_sections", `rider_pack_id=eq.${packId}`),
    ]);
    if (c > CHANNELS || s > SECTIONS) tooMany = true;
    return c === CHANNELS && s === SECTIONS;
  });
  const toast = await toastSeen;

  // The new rider's first edit, made once the page says the template is applied, as a user
  // would: one channel's 48V box, until the backend has it.
  await page.getByRole("tab", { name: "Channel List" }).click(WAIT);
  const box = page.getByRole("checkbox", { name: "48V" }).first();
  await box.waitFor(WAIT);
  const t1 = performance.now();
  await box.click();
  const edit = await until(
    t1,
    async () =>
      (await count(
        "rider_channels",
        `rider_pack_id=eq.${packId}&phantom=is.true`,
      )) === 1,
  );
  const onBackend = await backendHasAll;
  if (onBackend === null || tooMany) return null;
  logFrom = null;
  if (edit === null) return null;
  return { toast, onBackend, edit };
}

async function floorRun() {
  const rowsOf = (make, n) =>
    Array.from({ length: n }, (_, i) => ({
      ...make(i),
      id: crypto.randomUUID(),
      rider_pack_id: floorPack.id,
      created_by: userId,
      created_at: new Date().toISOString(),
      updated_at: new Date().toISOString(),
    }));
  const body = {
    rider_channels: rowsOf(channel, CHANNELS),
    rider_custom_sections: rowsOf(section, SECTIONS),
  };
  const t0 = performance.now();
  // Sent from the page, as the app sends its writes; not awaited here, the backend is watched.
  await page.evaluate(
    ({ base, anon, token, body }) => {
      window.__floor = Promise.all(
        Object.entries(body).map(([table, rows]) =>
          fetch(`${base}/rest/v1/${table}`, {
            method: "POST",
            headers: {
              apikey: anon,
              Authorization: `Bearer ${token}`,
              "Content-Type": "application/json",
              Prefer: "return=minimal",
            },
            body: JSON.stringify(rows),
          }).then((r) => r.status),
        ),
      );
    },
    { base: BACKEND, anon: ANON, token, body },
  );
  const done = await until(t0, async () => {
    const [c, s] = await Promise.all([
      count("rider_channels", `rider_pack_id=eq.${floorPack.id}`),
      count("rider_custom_sections", `rider_pack_id=eq.${floorPack.id}`),
    ]);
    return c === CHANNELS && s === SECTIONS;
  });
  const statuses = await page.evaluate(() => window.__floor);
  for (const t of ["rider_channels", "rider_custom_sections"])
    await backend(`/rest/v1/${t}?rider_pack_id=eq.${floorPack.id}`, {
      method: "DELETE",
      key,
    });
  return statuses.every((s) => s === 201) ? done : null;
}

console.log(
  `[bench push] ${CHANNELS} channels + ${SECTIONS} sections; ${runs} runs; ${machine()}`,
);
const samples = [];
for (let i = 0; i < runs; i++) {
  const floor = await floorRun();
  const app = await appRun(artists[i]);
  console.log(
    `run ${i + 1}: toast ${ms(app?.toast ?? null)}, on the backend ${ms(app?.onBackend ?? null)}, first edit ${ms(app?.edit ?? null)}; floor ${ms(floor)}; load ${load()}`,
  );
  // A run is kept whole or dropped whole: its figures are read against its own floor.
  samples.push(app && floor !== null ? { ...app, floor } : null);
}
await browser.close();
await site.close();
fs.rmSync(dist, { recursive: true, force: true });
// The packs go first: dropping an artist leaves its rider packs behind, and every pack left on
// the backend makes the rider rules of later runs, the floor's included, slower.
for (const a of artists)
  await backend(`/rest/v1/rider_packs?artist_id=eq.${a.id}`, {
    method: "DELETE",
    key,
  });
for (const w of worlds) await w.drop();
await backend(`/rest/v1/rider_templates?created_by=eq.${userId}`, {
  method: "DELETE",
  key,
});

const { kept, dropped } = keepValid(samples, (x) => x !== null);
if (kept.length === 0) {
  console.log(`every run was dropped (${dropped})`);
  process.exit(1);
}
const floor = kept.map((x) => x.floor);
for (const name of ["toast", "onBackend", "edit"])
  besideFloor(
    name.padEnd(10),
    kept.map((x) => x[name]),
    floor,
    { format: inWholeMs },
  );
console.log(`valid runs ${kept.length}, dropped ${dropped}; ${machine()}`);
