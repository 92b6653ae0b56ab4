import { describe, expect, it } from "vitest";
import { toTourDate } from "./data";
import {
  normaliseTemplateItems,
  rangePreview,
  rangeTargets,
  templateRecord,
  type TemplateItem,
} from "./templates";

const show = (id: string, date: string, name = "", city = "") =>
  toTourDate({ id, tour_id: "t", date, name, city });

const tourDates = [
  show("c", "2026-05-07", "Docks", "Hamburg"),
  show("a", "2026-05-05", "Roundhouse", "London"),
  show("b", "2026-05-06", "", "Leeds"),
  show("d", "2026-05-08"),
];

const item = (over: Partial<TemplateItem>): TemplateItem => ({
  title: "Set",
  start_time: "21:00",
  end_time: null,
  description: null,
  item_type: "general",
  travel_sub_type: null,
  date_offset: "day_of",
  ...over,
});

describe("template ranges", () => {
  it.each([
    // from, to -> the shows' ids, in date order
    ["2026-05-05", "2026-05-07", ["a", "b", "c"]],
    ["2026-05-06", "2026-05-06", ["b"]],
    ["2026-05-08", "2026-05-05", []],
    ["2026-06-01", "2026-06-30", []],
    ["", "2026-12-31", ["a", "b", "c", "d"]],
  ])("from %s to %s", (from, to, ids) => {
    expect(rangeTargets(tourDates, from, to).map((d) => d.id)).toEqual(ids);
  });

  it("names each show by its name, else its city, else Untitled, six at most", () => {
    expect(
      rangePreview(rangeTargets(tourDates, "2026-05-05", "2026-05-08")),
    ).toEqual({
      lines: [
        "Tue, 5 May 2026 — Roundhouse",
        "Wed, 6 May 2026 — Leeds",
        "Thu, 7 May 2026 — Docks",
        "Fri, 8 May 2026 — Untitled",
      ],
      more: 0,
    });
    const many = Array.from({ length: 9 }, (_, i) =>
      show(`s${i}`, `2026-06-${String(i + 1).padStart(2, "0")}`, `Show ${i}`),
    );
    const preview = rangePreview(many);
    expect(preview.lines).toHaveLength(6);
    expect(preview.lines[5]).toBe("Sat, 6 Jun 2026 — Show 5");
    expect(preview.more).toBe(3);
  });
});

describe("template records", () => {
  it("keeps items with a title and a start, travel types on travel items only", () => {
    const record = templateRecord("t", "  Festival day ", "  Outdoor shows ", [
      item({
        title: " Fly out ",
        item_type: "travel",
        travel_sub_type: "flight",
        description: "  Gate B ",
      }),
      item({ title: "Bus call", item_type: "general", travel_sub_type: "bus" }),
      item({ title: "No start", start_time: "" }),
      item({ title: "   " }),
      item({
        title: "Travel, no type",
        item_type: "travel",
        description: "   ",
      }),
    ]);
    expect(record).toEqual({
      tour_id: "t",
      name: "Festival day",
      description: "Outdoor shows",
      template_data: {
        items: [
          item({
            title: "Fly out",
            item_type: "travel",
            travel_sub_type: "flight",
            description: "Gate B",
          }),
          item({ title: "Bus call" }),
          item({ title: "Travel, no type", item_type: "travel" }),
        ],
      },
    });
    expect(templateRecord("t", "x", "  ", []).description).toBeNull();
    expect(normaliseTemplateItems([item({ start_time: "" })])).toEqual([]);
  });
});
