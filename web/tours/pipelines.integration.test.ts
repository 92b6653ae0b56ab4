// @vitest-environment jsdom
/**
 * The two tour-creation pipelines against the real local store (SQLite adapter through the host
 * stand-in) and the real local backend: every record they make is checked in the local store
 * and, once the sync queue has drained, on the backend, exactly once.
 */
import "fake-indexeddb/auto";
import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { serviceClient } from "../identity/testing/backend";
import {
  backendConfigured,
  openPage,
  signUpOnPage,
  SKIP_MESSAGE,
  type Page,
} from "../sync/testing/page";
import type { EntityRecord } from "../sync/types";
import type { Payload } from "./pipelines";
import type { VenueDeal } from "./venueDeal";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

type Row = EntityRecord;
const tag = () => randomUUID().slice(0, 8);

/**
 * Numbers may come back from the backend as text, and an empty text as null (the sync layer's
 * server form); compare those loosely, everything else exactly.
 */
function expectFields(row: Row | undefined, expected: Row, label: string) {
  expect(row, label).toBeDefined();
  for (const [k, v] of Object.entries(expected)) {
    if (typeof v === "number")
      expect(Number(row![k]), `${label}.${k}`).toBeCloseTo(v, 6);
    else if (v === "") expect(row![k] ?? "", `${label}.${k}`).toBe("");
    else expect(row![k], `${label}.${k}`).toEqual(v);
  }
}

const deal = (d: VenueDeal): VenueDeal => ({
  id: String(Date.now()),
  country: "",
  potential_amount: 0,
  currency: "GBP",
  exchange_rate: 1,
  subject_to_agent_commission: false,
  agent_commission_rate: 10,
  subject_to_withholding_tax: false,
  withholding_tax_rate: 0,
  buyout_amount: 0,
  buyout_commissioned: false,
  notes: "",
  ...d,
  gross_fee: d.guaranteed_amount,
  potential_walkout:
    Number(d.guaranteed_amount ?? 0) + Number(d.potential_amount ?? 0),
});

// Two nights at one venue and city (the descriptions collide), in two currencies; the range
// spans the clock change of 30 March in Europe.
const DEALS: VenueDeal[] = [
  deal({
    venue_name: "Paradiso",
    city: "Amsterdam",
    country: "NL",
    date: "2025-03-29",
    guaranteed_amount: 1000,
    potential_amount: 500,
    currency: "EUR",
    exchange_rate: 0.85,
    subject_to_agent_commission: true,
    agent_commission_rate: 10,
    subject_to_withholding_tax: true,
    withholding_tax_rate: 15,
    buyout_amount: 200,
    buyout_commissioned: true,
    notes: "walk-out after 800 tickets",
  }),
  deal({
    venue_name: "Roundhouse",
    city: "London",
    date: "2025-04-02",
    guaranteed_amount: 3000,
    potential_amount: 1000,
    subject_to_agent_commission: true,
    agent_commission_rate: 10,
  }),
  deal({
    venue_name: "Paradiso",
    city: "Amsterdam",
    country: "NL",
    date: "2025-03-31",
    guaranteed_amount: 2000,
    currency: "EUR",
    exchange_rate: 0.85,
    subject_to_withholding_tax: true,
    withholding_tax_rate: 15,
  }),
];

// The income expected per show date (the date tells the two Paradiso nights apart).
const EXPECTED_INCOME: Array<[string, Row]> = [
  [
    "2025-03-29",
    {
      description: "Paradiso - Amsterdam",
      amount: 1000,
      currency: "EUR",
      exchange_rate_to_gbp: 0.85,
      amount_gbp: 850,
      withholding_tax_rate: 15,
      withholding_tax_amount_gbp: 127.5,
      agent_commission_rate: 10,
      agent_commission_amount_gbp: 102,
      buyout_amount: 200,
      buyout_amount_gbp: 170,
      buyout_commissioned: true,
      net_income_gbp: 790.5,
      country: "NL",
      location: "Amsterdam",
      deal_notes: "walk-out after 800 tickets",
      guaranteed_amount: 1000,
      potential_amount: 500,
      guaranteed_amount_gbp: 850,
      potential_amount_gbp: 425,
      guaranteed_net_gbp: 790.5,
      potential_net_gbp: 318.75,
    },
  ],
  [
    "2025-03-31",
    {
      description: "Paradiso - Amsterdam",
      amount: 2000,
      currency: "EUR",
      amount_gbp: 1700,
      withholding_tax_amount_gbp: 255,
      agent_commission_rate: 0,
      agent_commission_amount_gbp: 0,
      net_income_gbp: 1445,
      guaranteed_amount: 2000,
      potential_amount: 0,
      guaranteed_amount_gbp: 1700,
      potential_amount_gbp: 0,
      guaranteed_net_gbp: 1445,
      potential_net_gbp: 0,
    },
  ],
  [
    "2025-04-02",
    {
      description: "Roundhouse - London",
      amount: 3000,
      currency: "GBP",
      amount_gbp: 3000,
      withholding_tax_rate: 0,
      agent_commission_amount_gbp: 300,
      net_income_gbp: 2700,
      country: "",
      guaranteed_amount: 3000,
      potential_amount: 1000,
      guaranteed_amount_gbp: 3000,
      potential_amount_gbp: 1000,
      guaranteed_net_gbp: 2700,
      potential_net_gbp: 900,
    },
  ],
];

const EXPECTED_DAYS: Array<[string, string, string, string, string]> = [
  // date, name, city, country, day_type
  ["2025-03-28", "TBC", "TBC", "GB", "travel_day"],
  ["2025-03-29", "Paradiso", "Amsterdam", "NL", "show_day"],
  ["2025-03-30", "TBC", "TBC", "GB", "travel_day"],
  ["2025-03-31", "Paradiso", "Amsterdam", "NL", "show_day"],
  ["2025-04-01", "TBC", "TBC", "GB", "travel_day"],
  ["2025-04-02", "Roundhouse", "London", "GB", "show_day"],
];

describe.skipIf(!backendConfigured)(
  "tour creation pipelines",
  { timeout: within(60_000) },
  () => {
    let page: Page;
    let account: { email: string; password: string; userId: string };
    let admin: SupabaseClient;
    let pipelines: typeof import("./pipelines");
    let artist: { id: string; name: string };
    let crew: Row[];

    const api = () => page.sync.api.entities;
    const local = async (table: string, tourId: string) =>
      ((await page.db.table(table).toArray()) as Row[]).filter(
        (r) => r.tour_id === tourId && r._deleted !== true,
      );
    const remote = async (table: string, tourId: string) => {
      const { data, error } = await admin
        .from(table)
        .select("*")
        .eq("tour_id", tourId);
      if (error) throw new Error(error.message);
      return (data ?? []) as Row[];
    };
    /** The same check on the local store and on the backend. */
    async function onBothSides(
      check: (
        read: (table: string, tourId: string) => Promise<Row[]>,
        side: string,
      ) => Promise<void>,
    ) {
      await check(local, "local");
      await page.drain();
      await check(remote, "backend");
    }

    beforeAll(async () => {
      page = await openPage();
      account = await signUpOnPage(page);
      admin = serviceClient();
      pipelines = await import("./pipelines");
      const a = await api().Artist.create({
        name: `Pipeline Artist ${tag()}`,
        owner_email: account.email,
      });
      artist = { id: String(a.id), name: String(a.name) };
      crew = [
        await api().CrewMember.create({
          artist_id: artist.id,
          artist_name: artist.name,
          crew_name: "Alex Stage",
          role: "Stage Manager",
          show_day_rate: 300,
          travel_day_rate: 100,
          per_diem_rate: 40,
        }),
        await api().CrewMember.create({
          artist_id: artist.id,
          artist_name: artist.name,
          crew_name: "Bo Sound",
          role: "FOH",
          show_day_rate: 250,
          travel_day_rate: 0,
          per_diem_rate: 0,
        }),
      ];
      await page.drain();
    }, within(60_000));

    afterAll(() => page?.online());

    const payload = (extra: Partial<Payload> = {}): Payload => ({
      name: `Spring Run ${tag()}`,
      start_date: "2025-03-28",
      end_date: "2025-04-02",
      status: "planning",
      budget_currency: "GBP",
      home_country: "GB",
      notes: "",
      expected_income_gbp: 4935.5,
      potential_income_gbp: 1425,
      routing_image_url: null,
      venues: DEALS,
      selectedCrew: crew.map((c) => String(c.id)),
      ...extra,
    });

    it("artist's tours page: tour, scenario, split incomes, days and crew lines, locally and on the backend", async () => {
      const asked: string[] = [];
      const p = payload();
      const tour = await pipelines.createTourForArtist(p, {
        artist,
        confirm: async (m) => (asked.push(m), true),
      });
      expect(asked).toEqual([]);
      const tourId = String(tour!.id);

      await onBothSides(async (read, side) => {
        const tours =
          side === "local"
            ? ((await page.db.table("tours").toArray()) as Row[]).filter(
                (r) => r.id === tourId,
              )
            : ((await admin.from("tours").select("*").eq("id", tourId))
                .data as Row[]);
        expect(tours, side).toHaveLength(1);
        expectFields(
          tours[0],
          {
            name: p.name,
            artist_name: artist.name,
            artist_id: artist.id,
            status: "planning",
            start_date: "2025-03-28",
            end_date: "2025-04-02",
            budget_currency: "GBP",
            home_country: "GB",
            expected_income_gbp: 4935.5,
            potential_income_gbp: 1425,
          },
          `${side} tour`,
        );
        expect(tours[0]!.venues, side).toBeUndefined();
        expect(tours[0]!.selectedCrew, side).toBeUndefined();

        const scenarios = await read("budgets", tourId);
        expect(scenarios, side).toHaveLength(1);
        expectFields(
          scenarios[0],
          { name: "Default Budget", is_default: true },
          `${side} scenario`,
        );
        const scenarioId = scenarios[0]!.id;

        const incomes = await read("income", tourId);
        expect(incomes, side).toHaveLength(3);
        for (const [date, expected] of EXPECTED_INCOME) {
          const matching = incomes.filter((i) => i.date === date);
          expect(matching, `${side} income ${date}`).toHaveLength(1);
          expectFields(
            matching[0],
            { ...expected, scenario_id: scenarioId },
            `${side} income ${date}`,
          );
        }

        const days = (await read("tour_dates", tourId)).sort((a, b) =>
          String(a.date).localeCompare(String(b.date)),
        );
        expect(
          days.map((d) => [d.date, d.name, d.city, d.country, d.day_type]),
          side,
        ).toEqual(EXPECTED_DAYS);

        // Show days 3; first to last venue date is 5 calendar days → travel days 2.
        const salaries = (await read("salary_line_items", tourId)).sort(
          (a, b) => String(a.crew_name).localeCompare(String(b.crew_name)),
        );
        expect(salaries, side).toHaveLength(2);
        expectFields(
          salaries[0],
          {
            scenario_id: scenarioId,
            crew_name: "Alex Stage",
            role: "Stage Manager",
            show_day_rate: 300,
            travel_day_rate: 100,
            number_of_show_days: 3,
            number_of_travel_days: 2,
            total_cost: 1100,
          },
          `${side} salary A`,
        );
        expectFields(
          salaries[1],
          {
            scenario_id: scenarioId,
            crew_name: "Bo Sound",
            number_of_show_days: 3,
            number_of_travel_days: 2,
            total_cost: 750,
          },
          `${side} salary B`,
        );

        const lines = (await read("budget_items", tourId)).map((l) => [
          l.scenario_id,
          l.category,
          l.description,
          Number(l.quantity),
          Number(l.unit_cost),
          Number(l.total_cost),
        ]);
        expect(lines.sort(), side).toEqual(
          [
            [
              scenarioId,
              "airfares_ground_transport",
              "Airfare - Alex Stage",
              1,
              0,
              0,
            ],
            [
              scenarioId,
              "airfares_ground_transport",
              "Airfare - Bo Sound",
              1,
              0,
              0,
            ],
            [scenarioId, "per_diems", "Per Diems - Alex Stage", 5, 40, 200],
          ].sort(),
        );
      });
      expect((await page.sync.getFailedItems()).length).toBe(0);
    });

    it.each([
      // [label, existing name, existing extra, typed name, answer, expect asked, expect created]
      [
        "same name differently cased and spaced, declined",
        "Autumn Run",
        {},
        (s: string) => `  autumn RUN ${s} `,
        false,
        true,
        false,
      ],
      [
        "same name, accepted",
        "Winter Run",
        {},
        (s: string) => `Winter Run ${s}`,
        true,
        true,
        true,
      ],
      [
        "a binned tour of that name does not count",
        "Summer Run",
        { status: "deleted", deleted_at: "2025-01-01T00:00:00.000Z" },
        (s: string) => `Summer Run ${s}`,
        false,
        false,
        true,
      ],
      [
        "a tour of the artist filed under an older artist name",
        "Renamed Run",
        { artist_name: "Old Name" },
        (s: string) => `Renamed Run ${s}`,
        false,
        true,
        false,
      ],
      [
        "another name is not asked about",
        "Spring Run",
        {},
        (s: string) => `Spring Run ${s} II`,
        false,
        false,
        true,
      ],
    ] as const)(
      "duplicate name: %s",
      async (
        _l,
        existingName,
        extra,
        typed,
        answer,
        expectAsked,
        expectCreated,
      ) => {
        const suffix = tag();
        await api().Tour.create({
          name: `${existingName} ${suffix}`,
          artist_id: artist.id,
          artist_name: artist.name,
          status: "planning",
          ...extra,
        });
        const before = (await page.db.table("tours").toArray()).length;
        const budgetsBefore = (await page.db.table("budgets").toArray()).length;
        const asked: string[] = [];
        const name = typed(suffix);
        const result = await pipelines.createTourForArtist(
          payload({ name, venues: DEALS.slice(0, 1), selectedCrew: [] }),
          {
            artist,
            confirm: async (m) => (asked.push(m), answer),
          },
        );
        if (expectAsked) {
          expect(asked).toEqual([
            `A tour called "${name}" already exists for ${artist.name}. Do you want to create another tour with the same name?`,
          ]);
        } else {
          expect(asked).toEqual([]);
        }
        const after = (await page.db.table("tours").toArray()).length;
        expect(after - before).toBe(expectCreated ? 1 : 0);
        expect(result === undefined).toBe(!expectCreated);
        if (!expectCreated)
          expect((await page.db.table("budgets").toArray()).length).toBe(
            budgetsBefore,
          );
        await page.drain();
      },
    );

    it("duplicate name: asks the backend online even when the local copy has not pulled the tour; offline asks the local copy", async () => {
      const suffix = tag();
      // Made on the backend by someone else: the local copy knows nothing of it.
      const { error } = await admin.from("tours").insert({
        name: ` summer run ${suffix}`,
        artist_id: artist.id,
        artist_name: artist.name,
        status: "planning",
      });
      if (error) throw new Error(error.message);
      const name = `Summer Run ${suffix}`;
      const asked: string[] = [];
      const answerNo = {
        artist,
        confirm: async (m: string) => (asked.push(m), false),
      };
      expect(
        await pipelines.createTourForArtist(
          payload({ name, venues: [], selectedCrew: [] }),
          answerNo,
        ),
      ).toBeUndefined();
      expect(asked).toHaveLength(1);
      const { data } = await admin
        .from("tours")
        .select("id")
        .eq("artist_id", artist.id)
        .ilike("name", `%summer run ${suffix}%`);
      expect(data).toHaveLength(1);

      // Offline only the local copy is asked: a local tour of that name is found, the backend's is not.
      page.offline();
      try {
        asked.length = 0;
        const offlineName = `Offline Run ${suffix}`;
        await api().Tour.create({
          name: offlineName,
          artist_id: artist.id,
          artist_name: artist.name,
          status: "planning",
        });
        expect(
          await pipelines.createTourForArtist(
            payload({
              name: ` offline RUN ${suffix}`,
              venues: [],
              selectedCrew: [],
            }),
            answerNo,
          ),
        ).toBeUndefined();
        expect(asked).toHaveLength(1);
        asked.length = 0;
        const made = await pipelines.createTourForArtist(
          payload({
            name: `Backend Only ${suffix}`,
            venues: [],
            selectedCrew: [],
          }),
          answerNo,
        );
        expect(made).toBeDefined();
        expect(asked).toEqual([]);
      } finally {
        page.online();
      }
      await page.drain();
    });

    it("Budgeting list: artist created once, scenario Default, ordered venues, venue-named incomes, crew lines; AI failure tolerated", async () => {
      const artistName = `Budget Artist ${tag()}`;
      page.lines.length = 0;
      const deals = [DEALS[0]!, { ...DEALS[1]!, currency: "" }];
      const p = payload({
        artist_name: artistName,
        venues: deals,
        notes: "Alex Stage only does the London show.",
        start_date: "2025-03-29",
        end_date: "2025-04-02",
      });
      const tour = await pipelines.createTourFromBudgetingList(p);
      const tourId = String(tour.id);
      // No AI provider on the local backend: the failure is logged and the pipeline went on.
      expect(
        page.lines.some((l) =>
          l.text.includes("[CreateTour] AI notes analysis failed"),
        ),
      ).toBe(true);

      // A second tour for the same artist does not create the artist again.
      const second = await pipelines.createTourFromBudgetingList(
        payload({ artist_name: artistName, venues: [], selectedCrew: [] }),
      );

      await onBothSides(async (read, side) => {
        const artists =
          side === "local"
            ? ((await page.db.table("artists").toArray()) as Row[]).filter(
                (a) => a.name === artistName,
              )
            : ((await admin.from("artists").select("*").eq("name", artistName))
                .data as Row[]);
        expect(artists, `${side} artists`).toHaveLength(1);
        expect(artists[0]!.owner_email, side).toBe(account.email);

        const tours =
          side === "local"
            ? ((await page.db.table("tours").toArray()) as Row[]).filter(
                (r) => r.id === tourId || r.id === second.id,
              )
            : ((
                await admin
                  .from("tours")
                  .select("*")
                  .in("id", [tourId, String(second.id)])
              ).data as Row[]);
        expect(
          tours.map((t) => t.artist_name),
          side,
        ).toEqual([artistName, artistName]);

        const scenarios = await read("budgets", tourId);
        expect(
          scenarios.map((s) => [s.name, s.is_default]),
          side,
        ).toEqual([["Default", true]]);
        const scenarioId = scenarios[0]!.id;

        const venues = (await read("tour_dates", tourId)).sort(
          (a, b) => Number(a.order) - Number(b.order),
        );
        expect(
          venues.map((v) => [v.order, v.name, v.city, v.country, v.date]),
          side,
        ).toEqual([
          [0, "Paradiso", "Amsterdam", "NL", "2025-03-29"],
          [1, "Roundhouse", "London", "", "2025-04-02"],
        ]);

        const incomes = (await read("income", tourId)).sort((a, b) =>
          String(a.date).localeCompare(String(b.date)),
        );
        expect(incomes, side).toHaveLength(2);
        expectFields(
          incomes[0],
          {
            scenario_id: scenarioId,
            description: "Paradiso",
            currency: "EUR",
            amount_gbp: 850,
            agent_commission_amount_gbp: 102,
            withholding_tax_amount_gbp: 127.5,
            buyout_amount_gbp: 170,
            net_income_gbp: 790.5,
          },
          `${side} income 0`,
        );
        expectFields(
          incomes[1],
          {
            scenario_id: scenarioId,
            description: "Roundhouse",
            currency: "GBP",
            amount_gbp: 3000,
            net_income_gbp: 2700,
          },
          `${side} income 1`,
        );
        expect(incomes[0]!.guaranteed_amount ?? null, side).toBeNull();

        // Two venues, 29 March to 2 April: 5 calendar days → 2 shows, 3 travel days.
        const salaries = (await read("salary_line_items", tourId)).sort(
          (a, b) => String(a.crew_name).localeCompare(String(b.crew_name)),
        );
        expect(
          salaries.map((s) => [
            s.scenario_id,
            s.crew_name,
            Number(s.number_of_show_days),
            Number(s.number_of_travel_days),
            Number(s.total_cost),
          ]),
          side,
        ).toEqual([
          [scenarioId, "Alex Stage", 2, 3, 900],
          [scenarioId, "Bo Sound", 2, 3, 500],
        ]);
        const lines = (await read("budget_items", tourId)).map((l) => [
          l.scenario_id,
          l.description,
          Number(l.quantity),
          Number(l.total_cost),
        ]);
        expect(lines.sort(), side).toEqual(
          [
            [scenarioId, "Airfare - Alex Stage", 1, 0],
            [scenarioId, "Airfare - Bo Sound", 1, 0],
            [scenarioId, "Per Diems - Alex Stage", 5, 200],
          ].sort(),
        );
      });
    });

    it("Budgeting list: an artist that exists only on the backend is not created again", async () => {
      const artistName = `Remote Artist ${tag()}`;
      const { error } = await admin.from("artists").insert({
        id: randomUUID(),
        name: artistName,
        owner_email: account.email,
      });
      if (error) throw new Error(error.message);
      expect(
        ((await page.db.table("artists").toArray()) as Row[]).some(
          (a) => a.name === artistName,
        ),
      ).toBe(false);
      await pipelines.createTourFromBudgetingList(
        payload({ artist_name: artistName, venues: [], selectedCrew: [] }),
      );
      await page.drain();
      const { data } = await admin
        .from("artists")
        .select("id")
        .eq("name", artistName);
      expect(data).toHaveLength(1);
      expect(
        ((await page.db.table("artists").toArray()) as Row[]).filter(
          (a) => a.name === artistName && a._pendingSync,
        ),
      ).toEqual([]);
    });
  },
);
