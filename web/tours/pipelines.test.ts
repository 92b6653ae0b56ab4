// @vitest-environment jsdom
/** The pure parts of the tour-creation pipelines: day counts, the day list and the AI reading. */
import { describe, expect, it } from "vitest";
import {
  buildTourDays,
  crewDayCounts,
  findAdjustment,
  incomeSplit,
  notesPrompt,
  readNotesAnalysis,
  venueDealToIncome,
  type CrewAdjustment,
} from "./pipelines";
import type { VenueDeal } from "./venueDeal";

const at = (
  date: string,
  venue_name = `V ${date}`,
  extra: VenueDeal = {},
): VenueDeal => ({
  venue_name,
  city: "City",
  date,
  ...extra,
});

describe("crew day counts", () => {
  it.each([
    // [label, dates, show days, travel days]
    ["no venues", [], 0, 0],
    ["one venue", ["2025-06-01"], 1, 0],
    ["1st and 5th of a month", ["2025-06-01", "2025-06-05"], 2, 3],
    [
      "unsorted, across the European spring change",
      ["2025-04-02", "2025-03-29", "2025-03-31"],
      3,
      2,
    ],
    ["across the US autumn change", ["2025-11-01", "2025-11-03"], 2, 1],
    ["two shows on one date", ["2025-06-01", "2025-06-01"], 2, 0],
    ["consecutive dates", ["2025-06-01", "2025-06-02", "2025-06-03"], 3, 0],
    ["a date missing", ["2025-06-01", ""], 2, 0],
  ])("%s", (_l, dates, show, travel) => {
    expect(crewDayCounts(dates.map((d) => at(d)))).toEqual({
      showDays: show,
      travelDays: travel,
    });
  });
});

describe("the days of a tour with venues", () => {
  const rows = (days: ReturnType<typeof buildTourDays>) =>
    days.map((d) => [d.date, d.name, d.city, d.country, d.day_type].join("|"));

  it("1st and 5th: five days, shows at both ends, TBC travel days between", () => {
    const days = buildTourDays(
      "t1",
      [at("2025-06-05", "B", { country: "FR" }), at("2025-06-01", "A")],
      {
        home_country: "GB",
      },
    );
    expect(rows(days)).toEqual([
      "2025-06-01|A|City|GB|show_day",
      "2025-06-02|TBC|TBC|GB|travel_day",
      "2025-06-03|TBC|TBC|GB|travel_day",
      "2025-06-04|TBC|TBC|GB|travel_day",
      "2025-06-05|B|City|FR|show_day",
    ]);
    expect(days.every((d) => d.tour_id === "t1")).toBe(true);
  });

  it.each([
    // [label, venues, range, expected rows]
    [
      "the later venue wins a shared date; no home country leaves it empty",
      [at("2025-06-01", "First"), at("2025-06-01", "Second")],
      {},
      ["2025-06-01|Second|City||show_day"],
    ],
    [
      "the payload's range wins; venues outside it get no day",
      [
        at("2025-05-30", "Early"),
        at("2025-06-02", "In"),
        at("2025-06-09", "Late"),
      ],
      { start_date: "2025-06-01", end_date: "2025-06-03", home_country: "DE" },
      [
        "2025-06-01|TBC|TBC|DE|travel_day",
        "2025-06-02|In|City|DE|show_day",
        "2025-06-03|TBC|TBC|DE|travel_day",
      ],
    ],
    [
      "one day per date across the autumn change in Europe and the US",
      [at("2025-10-25", "A"), at("2025-11-03", "B")],
      {},
      [
        "2025-10-25|A|City||show_day",
        ...["26", "27", "28", "29", "30", "31"].map(
          (d) => `2025-10-${d}|TBC|TBC||travel_day`,
        ),
        ...["01", "02"].map((d) => `2025-11-${d}|TBC|TBC||travel_day`),
        "2025-11-03|B|City||show_day",
      ],
    ],
    [
      "an end before the start gives no days",
      [at("2025-06-02")],
      { start_date: "2025-06-05" },
      [],
    ],
    [
      "no dated venue gives no days",
      [at("")],
      { start_date: "2025-06-01", end_date: "2025-06-02" },
      [],
    ],
  ] as const)("%s", (_l, venues, range, expected) => {
    expect(rows(buildTourDays("t", [...venues], range))).toEqual(expected);
  });
});

describe("income of a deal", () => {
  const base: VenueDeal = {
    venue_name: "Paradiso",
    city: "Amsterdam",
    country: "NL",
    date: "2025-03-29",
    guaranteed_amount: 1000,
    potential_amount: 500,
    gross_fee: 1000,
    currency: "EUR",
    exchange_rate: 0.85,
    subject_to_agent_commission: true,
    agent_commission_rate: 10,
    subject_to_withholding_tax: true,
    withholding_tax_rate: 15,
    buyout_amount: 200,
    buyout_commissioned: true,
  };

  it.each([
    // [label, deal changes, expected split or null]
    ["commissioned buyout", {}, { g: 850, p: 425, gn: 790.5, pn: 318.75 }],
    [
      "buyout not commissioned",
      { buyout_commissioned: false },
      { g: 850, p: 425, gn: 807.5, pn: 318.75 },
    ],
    [
      "no switches",
      { subject_to_agent_commission: false, subject_to_withholding_tax: false },
      { g: 850, p: 425, gn: 1020, pn: 425 },
    ],
    [
      "guaranteed missing falls back to the gross fee",
      { guaranteed_amount: undefined, potential_amount: undefined },
      { g: 850, p: 0, gn: 790.5, pn: 0 },
    ],
    [
      "both amounts 0: no split",
      { guaranteed_amount: 0, potential_amount: 0 },
      null,
    ],
  ] as const)("split: %s", (_l, changes, expected) => {
    const split = incomeSplit({ ...base, ...changes });
    if (expected === null) {
      expect(split).toBeNull();
      return;
    }
    expect(Number(split!.guaranteed_amount_gbp)).toBeCloseTo(expected.g, 9);
    expect(Number(split!.potential_amount_gbp)).toBeCloseTo(expected.p, 9);
    expect(Number(split!.guaranteed_net_gbp)).toBeCloseTo(expected.gn, 9);
    expect(Number(split!.potential_net_gbp)).toBeCloseTo(expected.pn, 9);
  });

  it("the record: description, amounts in GBP, empty texts for missing country and notes", () => {
    expect(
      venueDealToIncome({ ...base, country: undefined }, "t9"),
    ).toMatchObject({
      tour_id: "t9",
      description: "Paradiso - Amsterdam",
      amount: 1000,
      currency: "EUR",
      exchange_rate_to_gbp: 0.85,
      amount_gbp: 850,
      country: "",
      location: "Amsterdam",
      withholding_tax_rate: 15,
      withholding_tax_amount_gbp: 127.5,
      agent_commission_rate: 10,
      agent_commission_amount_gbp: 102,
      buyout_amount: 200,
      buyout_amount_gbp: 170,
      buyout_commissioned: true,
      net_income_gbp: 790.5,
      deal_notes: "",
    });
  });
});

describe("AI reading of the notes", () => {
  const adjustments: CrewAdjustment[] = [
    {
      crew_name: "Sam",
      show_days: 2,
      travel_days: null,
      reason: "first two shows only",
    },
    {
      crew_name: "Alex Stage (LD)",
      show_days: null,
      travel_days: 0,
      reason: "flies in",
    },
  ];
  it.each([
    ["Sam Jones", "Sam"], // the adjustment's name inside the member's
    ["alex stage", "Alex Stage (LD)"], // the member's name inside the adjustment's, any case
    ["Samantha", "Sam"], // containment, as the rule says
    ["Bo", undefined],
    ["", undefined],
  ])("member %j takes the adjustment of %j", (member, expected) => {
    expect(findAdjustment(adjustments, member)?.crew_name).toBe(expected);
  });

  it.each([
    [
      "an object",
      {
        crew_adjustments: [
          { crew_name: "Sam", show_days: 2, travel_days: null, reason: "r" },
        ],
        other_notes: ["x"],
      },
      [["Sam", 2, null, "r"]],
      ["x"],
    ],
    [
      "JSON text",
      JSON.stringify({
        crew_adjustments: [{ crew_name: "Bo", show_days: "3", travel_days: 1 }],
      }),
      [["Bo", null, 1, ""]],
      [],
    ],
    ["malformed text", "not json", [], []],
    ["null", null, [], []],
    [
      "negative or non-numeric days are ignored",
      {
        crew_adjustments: [
          { crew_name: "C", show_days: -1, travel_days: NaN },
          7,
        ],
      },
      [["C", null, null, ""]],
      [],
    ],
  ])("reads %s", (_l, answer, expected, notes) => {
    const r = readNotesAnalysis(answer);
    expect(
      r.crew_adjustments.map((a) => [
        a.crew_name,
        a.show_days,
        a.travel_days,
        a.reason,
      ]),
    ).toEqual(expected);
    expect(r.other_notes).toEqual(notes);
  });

  it("the prompt quotes the notes and names the crew and the number of shows", () => {
    const p = notesPrompt("Sam only does 2 shows", ["Sam Jones", "Bo"], 4);
    expect(p).toContain('"Sam only does 2 shows"');
    expect(p).toContain("Selected crew members: Sam Jones, Bo");
    expect(p).toContain("Number of shows: 4");
  });
});
