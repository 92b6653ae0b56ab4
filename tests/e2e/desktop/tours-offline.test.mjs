// A tour created offline in the real program through the artist's tours pipeline (tour, its
// default scenario, its days and its show income) stays in the program's own SQLite store
// across a restart, and reaches the backend exactly once when the network is back.
//
// The page-side code is the real module code, run in the program through the tours probe
// (see probe.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { freshDirs, startDriverBeside, waitFor } from "./harness.mjs";
import { backendAs, pageProbe, skipWithoutBackend } from "./probe.mjs";

const skip = skipWithoutBackend("the desktop tours test");
const TOUR_TABLES = ["tours", "budgets", "income", "tour_dates"];

const toursProbe = pageProbe({
  entry: "tours-probe.ts",
  globalName: "__toursProbe",
  // The pipelines reach the sync layer through its index, which also carries its React
  // components; this page has no React, so the probe takes the same api module directly.
  plugins: [
    {
      name: "sync-api-only",
      enforce: "pre",
      resolveId(source, importer) {
        const syncIndex = source === "../sync" || source === "../sync/index";
        if (
          syncIndex &&
          importer?.endsWith(path.join("web", "tours", "pipelines.ts"))
        ) {
          return path.join(path.dirname(importer), "..", "sync", "api.ts");
        }
        return null;
      },
    },
  ],
});
const probe = toursProbe.run;

const deal = (d) => ({
  country: "",
  potential_amount: 0,
  currency: "GBP",
  exchange_rate: 1,
  subject_to_agent_commission: true,
  agent_commission_rate: 10,
  subject_to_withholding_tax: false,
  withholding_tax_rate: 0,
  buyout_amount: 0,
  buyout_commissioned: false,
  notes: "",
  ...d,
  gross_fee: d.guaranteed_amount,
  potential_walkout: d.guaranteed_amount + (d.potential_amount ?? 0),
});

// The range crosses the clock change of 26 October 2025: still one day per date.
const VENUES = [
  deal({
    venue_name: "Barrowland",
    city: "Glasgow",
    date: "2025-10-24",
    guaranteed_amount: 4000,
  }),
  deal({
    venue_name: "Melkweg",
    city: "Amsterdam",
    country: "NL",
    date: "2025-10-28",
    guaranteed_amount: 2000,
    potential_amount: 500,
    currency: "EUR",
    exchange_rate: 0.8,
  }),
];
const EXPECTED_DAYS = [
  ["2025-10-24", "Barrowland", "show_day"],
  ["2025-10-25", "TBC", "travel_day"],
  ["2025-10-26", "TBC", "travel_day"],
  ["2025-10-27", "TBC", "travel_day"],
  ["2025-10-28", "Melkweg", "show_day"],
];
const byDate = (a, b) => String(a.date).localeCompare(String(b.date));

describe(
  "tour created offline across a restart of the desktop program",
  { skip },
  () => {
    let driver;
    const openProbe = (dirs) => toursProbe.open(driver, dirs);
    before(async () => {
      [driver] = await startDriverBeside(toursProbe.bundle());
    });
    after(async () => {
      await driver?.stop();
    });

    /** Rows the program's SQLite file holds for the tour, per table. */
    function fileRows(app, tourId) {
      const file = app.sqlite("quelvarsuite.db");
      try {
        // Each row keeps its record as JSON in `data`.
        const ofTour = (table) =>
          file
            .prepare(
              `SELECT data FROM ${table} WHERE json_extract(data, '$.tour_id') = ?`,
            )
            .all(tourId)
            .map((r) => JSON.parse(r.data));
        return {
          tours: file.prepare("SELECT id FROM tours WHERE id = ?").all(tourId)
            .length,
          days: ofTour("tour_dates")
            .map((d) => d.date)
            .sort(),
          incomes: ofTour("income").length,
        };
      } finally {
        file.close();
      }
    }

    async function backendRows(client, tourId) {
      const read = async (table, column) => {
        const { data, error } = await client
          .from(table)
          .select("*")
          .eq(column, tourId);
        if (error) throw error;
        return data;
      };
      return {
        tours: await read("tours", "id"),
        days: (await read("tour_dates", "tour_id")).sort(byDate),
        incomes: (await read("income", "tour_id")).sort(byDate),
        scenarios: await read("budgets", "tour_id"),
      };
    }

    it("keeps the tour and its days through a restart and sends them once when online", async () => {
      const dirs = freshDirs();
      const stamp = `${Date.now()}-${process.pid}`;
      const email = `desktop-tours-${stamp}@example.test`;
      const password = `pw-${Math.random().toString(36).slice(2)}-Aa1`;
      const artist = { id: "", name: `Offline tour artist ${stamp}` };
      const payload = {
        name: `Autumn Run ${stamp}`,
        start_date: "2025-10-24",
        end_date: "2025-10-28",
        status: "planning",
        budget_currency: "GBP",
        home_country: "GB",
        notes: "",
        expected_income_gbp: 5040,
        potential_income_gbp: 400,
        routing_image_url: null,
        venues: VENUES,
        selectedCrew: [],
      };
      let tourId;
      let backend;

      let app = await openProbe(dirs);
      try {
        await probe(app, "p.startSync();");
        await probe(
          app,
          "return await p.signUp(args[0], args[1]);",
          email,
          password,
        );
        backend = await backendAs(email, password);
        // The artist exists on the backend first: its tours are accepted only for its managers.
        artist.id = await probe(
          app,
          "return await p.createArtist(args[0], args[1]);",
          artist.name,
          email,
        );
        const artistSynced = await waitFor(async () => {
          await probe(app, "await p.processQueue();");
          const { data } = await backend
            .from("artists")
            .select("id")
            .eq("id", artist.id);
          return data?.length === 1;
        }, 15000);
        assert.ok(artistSynced, "the artist reached the backend");

        await toursProbe.goOffline(app);
        tourId = await probe(
          app,
          "return await p.createTour(args[0], args[1]);",
          payload,
          artist,
        );
        assert.match(
          tourId ?? "",
          /^[0-9a-f-]{36}$/,
          "the pipeline returned the tour",
        );
        await probe(app, "await p.processQueue();");

        const days = (
          await probe(
            app,
            "return await p.localRows('tour_dates', 'tour_id', args[0]);",
            tourId,
          )
        ).sort(byDate);
        assert.deepEqual(
          days.map((d) => [d.date, d.name, d.day_type]),
          EXPECTED_DAYS,
        );
        assert.ok(
          days.every((d) => d._pendingSync === true),
          "days pending locally",
        );
        const queued = await probe(
          app,
          "return await p.queued(args[0]);",
          TOUR_TABLES,
        );
        assert.deepEqual(
          queued.map((q) => q.tableName).sort(),
          [
            "budgets",
            "income",
            "income",
            "tour_dates",
            "tour_dates",
            "tour_dates",
            "tour_dates",
            "tour_dates",
            "tours",
          ],
          "every record waits in the queue",
        );
        assert.deepEqual(
          fileRows(app, tourId),
          {
            tours: 1,
            days: EXPECTED_DAYS.map((d) => d[0]),
            incomes: 2,
          },
          "written to the program's database file",
        );
        const early = await backendRows(backend, tourId);
        assert.deepEqual(
          [early.tours.length, early.days.length, early.incomes.length],
          [0, 0, 0],
          "nothing sent while offline",
        );
      } finally {
        await app.stop();
      }

      app = await openProbe(dirs);
      try {
        assert.deepEqual(
          fileRows(app, tourId),
          {
            tours: 1,
            days: EXPECTED_DAYS.map((d) => d[0]),
            incomes: 2,
          },
          "still in the program's database file after the restart",
        );
        const tours = await probe(
          app,
          "return await p.localRows('tours', 'id', args[0]);",
          tourId,
        );
        assert.equal(tours.length, 1);
        assert.equal(
          tours[0]._pendingSync,
          true,
          "still pending after the restart",
        );

        await toursProbe.goOnline(app);
        const arrived = await waitFor(async () => {
          const r = await backendRows(backend, tourId);
          return (
            r.tours.length === 1 &&
            r.days.length === 5 &&
            r.incomes.length === 2 &&
            r.scenarios.length === 1
          );
        }, 30000);
        const lines = await probe(app, "return p.lines;");
        assert.ok(
          arrived,
          `tour, days, income and scenario on the backend; engine said:\n${lines.join("\n")}`,
        );

        const drained = await waitFor(
          async () =>
            (await probe(app, "return await p.queued(args[0]);", TOUR_TABLES))
              .length === 0,
          15000,
        );
        assert.ok(drained, "queue drained");
        // A further drain sends nothing again: still exactly one of each.
        await probe(app, "await p.processQueue();");
        const r = await backendRows(backend, tourId);
        assert.equal(r.tours.length, 1);
        assert.deepEqual(r.tours[0].artist_id, artist.id);
        assert.deepEqual(
          r.days.map((d) => [d.date, d.name, d.day_type]),
          EXPECTED_DAYS,
          "one row per day",
        );
        assert.deepEqual(
          r.incomes.map((i) => [
            i.description,
            Number(i.amount_gbp),
            Number(i.net_income_gbp),
            Number(i.potential_amount_gbp),
          ]),
          [
            ["Barrowland - Glasgow", 4000, 3600, 0],
            ["Melkweg - Amsterdam", 1600, 1440, 400],
          ],
        );
        assert.deepEqual(
          r.scenarios.map((s) => s.name),
          ["Default Budget"],
        );
      } finally {
        await app.stop();
        await backend?.auth.signOut();
      }
    });
  },
);
