import { describe, expect, it } from "vitest";
import {
  cleanExtraction,
  groupLabel,
  hasContent,
  noteSection,
  scheduleRecord,
  toggleGroup,
  toggleItem,
} from "./documentImport";

describe("document import", () => {
  it.each([
    [null, false],
    ["  ", false],
    ["x", true],
    [0, true],
    [Number.NaN, false],
    [[null, " "], false],
    [[null, "a"], true],
    [{ a: "", b: { c: " " } }, false],
    [{ a: "", b: { c: 1 } }, true],
    [false, false],
    [true, true],
  ])("content of %j is %s", (v, has) => expect(hasContent(v)).toBe(has));

  it("drops empty entries and takes plain text notes as general ones", () => {
    const r = cleanExtraction({
      schedule_items: [{ title: "", start_time: "" }, { start_time: "16:00" }],
      contacts: [{ role: "Promoter" }, { email: "a@b.c" }],
      notes: ["Load in at the back", { section: "stage", content: " " }],
      venue_info: { address: "" },
      hotel_info: { notes: "Breakfast 7-10" },
    });
    expect(r).toEqual({
      schedule_items: [{ start_time: "16:00" }],
      contacts: [{ email: "a@b.c" }],
      notes: [{ section: "general", content: "Load in at the back" }],
      venue_info: null,
      hotel_info: { notes: "Breakfast 7-10" },
    });
    expect(cleanExtraction({ venue_info: { address: "", phone: " " } })).toBe(
      null,
    );
  });

  it("keeps known note sections and a description that says more than the title", () => {
    expect(noteSection("Backstage")).toBe("general");
    expect(noteSection("green_room")).toBe("green_room");
    expect(scheduleRecord({ title: "Doors", description: " DOORS " })).toEqual({
      title: "Doors",
      description: "",
    });
    expect(
      scheduleRecord({ title: "Doors", description: "Side door" }),
    ).toEqual({ title: "Doors", description: "Side door" });
  });

  it("counts what is kept and toggles a group as a whole", () => {
    let c = { on: true, excluded: new Set<number>() };
    c = toggleItem(toggleItem(c, 1), 3);
    expect(groupLabel(5, c.excluded.size, "contact", "contacts")).toBe(
      "3 of 5 contacts",
    );
    c = toggleGroup(c, 5);
    expect([c.on, c.excluded.size]).toEqual([false, 5]);
    c = toggleGroup(c, 5);
    expect([c.on, c.excluded.size]).toEqual([true, 0]);
    expect(groupLabel(1, 0, "note", "notes")).toBe("1 note");
  });
});
