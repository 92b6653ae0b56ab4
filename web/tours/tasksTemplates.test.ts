import { describe, expect, it } from "vitest";
import { templateTasks } from "./tasks";

const base = { tour_id: "t1", artist_id: "a1", created_by: "u1" };
const items = [
  { title: "Confirm hotel", days_offset: -1, notes: "" },
  { title: "Settle show", days_offset: 0, notes: "cash" },
];
const days = [
  { date: "2031-06-10", day_type: "show_day" },
  { date: "2031-06-12", day_type: "show_day" },
];

describe("applying a task template to a tour", () => {
  it("adds one task per show day and item, due on the day moved by the offset", () => {
    const made = templateTasks(items, days, [], base);
    expect(made.map((t) => [t.title, t.due_date])).toEqual([
      ["Confirm hotel", "2031-06-09"],
      ["Settle show", "2031-06-10"],
      ["Confirm hotel", "2031-06-11"],
      ["Settle show", "2031-06-12"],
    ]);
    expect(made[1]).toEqual({
      title: "Settle show",
      notes: "cash",
      due_date: "2031-06-10",
      tour_id: "t1",
      artist_id: "a1",
      created_by: "u1",
    });
    expect(made[0]!.notes).toBeNull();
  });

  it("adds nothing again once the tasks exist, and counts only open tasks as existing", () => {
    const first = templateTasks(items, days, [], base);
    expect(templateTasks(items, days, first, base)).toEqual([]);
    // Titles are matched without case; a done task does not block a new one.
    const done = { ...first[0], title: "CONFIRM HOTEL", completed_at: "x" };
    const open = { ...first[1], title: "SETTLE SHOW" };
    expect(
      templateTasks(items, days, [done, open], base).map((t) => t.due_date),
    ).toEqual(["2031-06-09", "2031-06-11", "2031-06-12"]);
  });

  it.each([
    ["no show days", items, []],
    ["no items", [], days],
    ["days without a readable date", items, [{ date: "" }, { date: "TBC" }]],
  ])("creates nothing with %s", (_, its, ds) => {
    expect(templateTasks(its, ds, [], base)).toEqual([]);
  });

  it("does not add the same task twice when two items share a title and day", () => {
    const twice = [
      { title: "Call venue", days_offset: 0 },
      { title: "call venue", days_offset: 0 },
    ];
    expect(templateTasks(twice, days.slice(0, 1), [], base)).toHaveLength(1);
  });
});
