import { describe, expect, it } from "vitest";
import { planDateRange, visibleModules } from "./dashboard";
import { daysLeft, dueForPurge } from "./tourBin";
import { detailAccess, detailFigures, workbookCommission } from "./tourDetail";
import {
  budgetingTours,
  cardFigures,
  isFinished,
  mergeTiles,
  scenarioChoices,
  scenarioLines,
  splitArtistTours,
  statusDotClass,
  tileDates,
  tourStatusLabel,
  type TourRow,
  type Viewer,
} from "./tourLists";

const NOW = new Date(2026, 5, 20, 12, 0, 0);
const t = (id: string, fields: Record<string, unknown> = {}): TourRow => ({
  id,
  ...fields,
});
const NO_LINES = {
  salaries: [],
  accommodations: [],
  budgetLineItems: [],
  busExpenses: [],
};

describe("tours lists", () => {
  it.each([
    ["ended six days ago", { end_date: "2026-06-14" }, false],
    ["ended eight days ago", { end_date: "2026-06-12" }, true],
    ["no end, started eight days ago", { start_date: "2026-06-12" }, true],
    ["no dates", {}, false],
  ])("a tour that %s is finished: %s", (_, fields, finished) => {
    expect(isFinished(t("x", fields), NOW)).toBe(finished);
  });

  it("splits tabs and counts the bin; deleted_at alone counts as deleted", () => {
    const split = splitArtistTours(
      [
        t("cur", { status: "planning", end_date: "2026-07-01" }),
        t("old", { status: "active", end_date: "2026-06-01" }),
        t("off", { status: "offer" }),
        t("arc", { status: "archived" }),
        t("bin1", { status: "deleted" }),
        t("bin2", { status: "planning", deleted_at: "2026-06-01T00:00:00Z" }),
      ],
      NOW,
    );
    expect(
      [split.current, split.previous, split.offers, split.archived].map((l) =>
        l.map((x) => x.id),
      ),
    ).toEqual([["cur"], ["old"], ["off"], ["arc"]]);
    expect(split.binCount).toBe(2);
  });

  it("merges tours whose names differ in case and blanks; the first in order supplies the tile", () => {
    const tiles = mergeTiles([
      t("b", {
        name: "Spring ",
        start_date: "2026-04-10",
        end_date: "2026-04-20",
      }),
      t("a", {
        name: "spring",
        start_date: "2026-03-01",
        end_date: "2026-03-05",
      }),
      t("c", { name: "Other", start_date: "2026-01-01" }),
    ]);
    expect(tiles.map((x) => [x.tour.id, x.ids, x.start, x.end])).toEqual([
      ["c", ["c"], "2026-01-01", null],
      ["a", ["a", "b"], "2026-03-01", "2026-04-20"],
    ]);
  });

  it.each([
    ["2026-06-01", "2026-06-07", "1 Jun – 7 Jun 2026"],
    ["2025-12-28", "2026-01-04", "28 Dec – 4 Jan"],
    ["2026-06-01", null, "1 Jun 2026"],
  ])("tile dates %s–%s read %s", (start, end, text) => {
    expect(tileDates(start, end)).toBe(text);
  });

  const viewer = (v: Partial<Viewer>): Viewer => ({
    email: "me@x.test",
    role: null,
    privileged: false,
    permittedArtists: [],
    memberTours: [],
    ...v,
  });
  const tours = [
    t("linked", { artist_name: "Band" }),
    t("unlinked", { artist_name: "Band" }),
    t("offer", { artist_name: "Band", status: "offer" }),
    t("other", { artist_name: "Else" }),
    t("gone", { artist_name: "Band", status: "deleted" }),
  ];
  const links = ["linked", "offer", "other", "gone"].map((id) => ({
    tour_id: id,
    module_name: "budgeting",
  }));
  const artists = [{ name: "Band", owner_email: " Owner@X.test" }];
  it.each([
    [
      "privileged sees every visible tour",
      viewer({ privileged: true }),
      ["linked", "unlinked", "offer", "other"],
    ],
    [
      "admin sees every linked tour but offers",
      viewer({ role: "admin" }),
      ["linked", "other"],
    ],
    [
      "artist owner also sees the offer",
      viewer({ role: "admin", email: "owner@x.test" }),
      ["linked", "offer", "other"],
    ],
    [
      "permission holder sees the artist's linked tours",
      viewer({ permittedArtists: [" band"] }),
      ["linked"],
    ],
    [
      "tour member sees that tour",
      viewer({ memberTours: ["other"] }),
      ["other"],
    ],
    ["nobody else sees anything", viewer({}), []],
  ])("Budgeting list: %s", (_, v, ids) => {
    expect(budgetingTours(tours, v, artists, links).map((x) => x.id)).toEqual(
      ids,
    );
  });

  it.each([
    [
      "expected income less tax and commission, no income records",
      t("x", {
        expected_income_gbp: 10000,
        expected_tax_rate: 20,
        expected_commission_rate: 10,
      }),
      [],
      { netIncome: 7200, projected: 7200 },
    ],
    [
      "a loss carries no commission",
      t("x", { management_commission_percent: 20 }),
      [{ net_income_gbp: 500 }],
      { netIncome: 500, projected: -500 },
    ],
  ])("card figures: %s", (_, tour, incomes, want) => {
    const lines = {
      ...NO_LINES,
      budgetLineItems: incomes.length ? [{ total_cost: 1000 }] : [],
    };
    const f = cardFigures(tour, lines, incomes, []);
    expect({ netIncome: f.netIncome, projected: f.projected }).toEqual(want);
  });
});

describe("tour detail", () => {
  it("net 10,000 against a budget of 8,000 at 20 % commission projects 1,600", () => {
    const f = detailFigures(
      t("x", { management_commission_percent: 20 }),
      {
        ...NO_LINES,
        salaries: [{ total_cost: 3000 }],
        budgetLineItems: [{ total_cost: 5000 }],
      },
      [
        {
          net_income_gbp: 10000,
          amount_gbp: 12000,
          withholding_tax_amount_gbp: 2000,
        },
      ],
      [{ amount: 100.1 }, { amount: 0.2 }],
    );
    expect(f).toMatchObject({
      projected: 1600,
      commission: 400,
      gross: 12000,
      tax: 2000,
      spent: 100.3,
      live: 9899.7,
    });
  });

  it.each([
    ["admin", { role: "admin" }, [], { view: true, edit: true }],
    [
      "editor on the artist",
      { email: "e@x" },
      [{ artist_name: " band ", permission_level: "editor" }],
      { view: true, edit: true },
    ],
    [
      "viewer on the artist",
      { email: "e@x" },
      [{ artist_name: "Band", permission_level: "viewer" }],
      { view: true, edit: false },
    ],
    ["assigned user", { email: "A@x" }, [], { view: true, edit: false }],
    [
      "artist owner without a permission row",
      { email: "owner@x" },
      [],
      { view: false, edit: false },
    ],
  ])("access of %s", (_, user, perms, want) => {
    expect(
      detailAccess(
        t("x", { artist_name: "Band", assigned_users: ["a@x"] }),
        user,
        perms,
      ),
    ).toEqual(want);
  });
});

describe("dashboard", () => {
  it("shows allowed modules only, Merch only when the artist has it", () => {
    const access = {
      budgeting: { allowed: true },
      merch: { allowed: true },
      riders: { allowed: false },
    };
    expect(visibleModules(access, false).map((m) => m.key)).toEqual([
      "budgeting",
    ]);
    expect(visibleModules(access, true).map((m) => m.key)).toEqual([
      "budgeting",
      "merch",
    ]);
  });

  it.each([
    [
      "shortening 1–10 to 1–8 June",
      "2026-06-01",
      "2026-06-08",
      [],
      ["d9", "d10"],
    ],
    [
      "extending by two days",
      "2026-06-01",
      "2026-06-12",
      ["2026-06-11", "2026-06-12"],
      [],
    ],
  ])("%s", (_, start, end, create, outside) => {
    const days = Array.from({ length: 10 }, (_, i) => ({
      id: `d${i + 1}`,
      date: `2026-06-${String(i + 1).padStart(2, "0")}`,
    }));
    expect(planDateRange(start, end, days)).toEqual({ create, outside });
  });
});

describe("tour bin", () => {
  const binned = (daysAgo: number, status = "deleted") =>
    t("x", {
      status,
      deleted_at: new Date(
        NOW.getTime() - daysAgo * 86_400_000 - 1000,
      ).toISOString(),
    });
  it.each([
    [13, "deleted", false, 1],
    [14, "deleted", true, 0],
    [20, "planning", false, -6],
  ])(
    "binned %s days ago with status %s: purged %s",
    (days, status, purge, left) => {
      expect(dueForPurge(binned(days, status), NOW)).toBe(purge);
      expect(daysLeft(binned(days, status), NOW)).toBe(left);
    },
  );
});

describe("the workbook's commission on tour detail", () => {
  const scenarios = [
    { id: "first", management_commission_pct: 10 },
    { id: "default", is_default: true, management_commission_pct: 15 },
    { id: "unset", management_commission_pct: null },
    { id: "zero", management_commission_pct: 0 },
  ];
  it.each([
    ["the chosen scenario's", "zero", scenarios, 0],
    ["the default scenario's without a choice", null, scenarios, 15],
    ["the first scenario's without a default", null, [scenarios[0]!], 10],
    ["none when the chosen scenario sets none", "unset", scenarios, null],
    ["none without scenarios", null, [], null],
  ])("%s", (_, chosen, list, want) => {
    expect(workbookCommission(list, chosen)).toBe(want);
  });
});

describe("tour status as users read it", () => {
  it.each([
    ["planning", "Planning"],
    ["active", "Active"],
    ["offer", "Offer"],
    ["completed", "Completed"],
    ["archived", "Archived"],
    ["Planning", "Planning"],
    [" on_hold", "On_hold"],
    ["", ""],
    [null, ""],
  ])("%j reads %j", (status, label) => {
    expect(tourStatusLabel(status)).toBe(label);
  });
});

describe("the budget of a scenario on cards and tour detail", () => {
  const DEFAULT = { id: "def", name: "Default Budget", is_default: true };
  const ALT = { id: "alt", name: "Festival run" };
  // One line of each kind: unassigned, in the default scenario, in the other one.
  const lines = {
    salaries: [{ total_cost: 100, order: 2 }],
    accommodations: [{ total_cost: 20, scenario_id: "def", order: 1 }],
    budgetLineItems: [{ total_cost: 3, scenario_id: "alt" }],
    busExpenses: [{ total_cost: 0.5, scenario_id: "def" }],
  };
  const cost = (l: ReturnType<typeof scenarioLines>) =>
    [
      ...l.salaries,
      ...l.accommodations,
      ...l.budgetLineItems,
      ...l.busExpenses,
    ].reduce((a, r) => a + Number(r.total_cost), 0);
  it.each([
    [
      "none chosen: the default scenario, with the lines without one",
      null,
      [ALT, DEFAULT],
      120.5,
    ],
    ["the default scenario chosen", "def", [DEFAULT, ALT], 120.5],
    ["another scenario: its own lines only", "alt", [DEFAULT, ALT], 3],
    ["no default marked: the first scenario opens", null, [ALT], 3],
    ["a tour without scenarios: the lines without one", null, [], 100],
  ])("%s", (_, chosen, scenarios, total) => {
    expect(cost(scenarioLines(lines, chosen, scenarios))).toBe(total);
  });

  it.each([
    [
      [ALT, DEFAULT],
      [
        { value: "def", label: "Default Budget" },
        { value: "alt", label: "Festival run" },
      ],
    ],
    [[], [{ value: "", label: "Default Budget" }]],
  ])("lists each scenario once, the default first", (scenarios, choices) => {
    expect(scenarioChoices(scenarios)).toEqual(choices);
  });
});

describe("the status dots of the Budgeting list's artist cards", () => {
  it.each([
    ["offer", "bg-orange-500"],
    [" Active", "bg-yellow-400"],
    ["planning", "bg-cyan-500"],
    [undefined, "bg-cyan-500"],
    ["", "bg-cyan-500"],
    ["completed", "bg-green-500"],
    ["on hold", "bg-green-500"],
  ])("%s → %s", (status, dot) => {
    expect(statusDotClass(status)).toBe(dot);
  });
});
