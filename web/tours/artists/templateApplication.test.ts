import { describe, expect, it } from "vitest";
import { templateTasks } from "../tasks";

const base = { tour_id: "t1", artist_id: "a1", created_by: "u1" };
const items = [
  { title: "Send rider", days_offset: -1, notes: "PDF" },
  { title: "Settle", days_offset: 0 },
];

function plan(
  tourDays: Record<string, unknown>[],
  openTasks: Record<string, unknown>[] = [],
) {
  return templateTasks(items, tourDays, openTasks, base).map(
    (t) => `${t.title}@${t.due_date}`,
  );
}

describe("applying a task template to a tour", () => {
  it.each([
    [
      "two show days, offsets -1 and 0",
      [
        { date: "2026-06-10", day_type: "show_day" },
        { date: "2026-06-12", day_type: "show_day" },
      ],
      [],
      [
        "Send rider@2026-06-09",
        "Settle@2026-06-10",
        "Send rider@2026-06-11",
        "Settle@2026-06-12",
      ],
    ],
    [
      "a day without a day type counts as a show day; travel days and undated days do not",
      [
        { date: "2026-06-10" },
        { date: "2026-06-11", day_type: null },
        { date: "2026-06-12", day_type: "travel_day" },
        { day_type: "show_day" },
      ],
      [],
      [
        "Send rider@2026-06-09",
        "Settle@2026-06-10",
        "Send rider@2026-06-10",
        "Settle@2026-06-11",
      ],
    ],
    [
      "an open task of the same title (any case) and due date is not added again",
      [{ date: "2026-06-10", day_type: "show_day" }],
      [{ title: "SEND RIDER", due_date: "2026-06-09" }],
      ["Settle@2026-06-10"],
    ],
    [
      "offsets cross month ends by calendar date",
      [{ date: "2026-03-01", day_type: "show_day" }],
      [],
      ["Send rider@2026-02-28", "Settle@2026-03-01"],
    ],
    [
      "no show days, nothing",
      [{ date: "2026-06-10", day_type: "travel_day" }],
      [],
      [],
    ],
  ])("%s", (_name, days, open, expected) => {
    expect(plan(days, open)).toEqual(expected);
  });

  it("applying twice adds nothing the second time", () => {
    const days = [{ date: "2026-06-10" }];
    const first = templateTasks(items, days, [], base);
    expect(first).toHaveLength(2);
    expect(first[0]).toEqual({
      title: "Send rider",
      notes: "PDF",
      due_date: "2026-06-09",
      tour_id: "t1",
      artist_id: "a1",
      created_by: "u1",
    });
    expect(templateTasks(items, days, first, base)).toEqual([]);
  });
});
