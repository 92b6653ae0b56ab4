import { describe, expect, it } from "vitest";
import { travelScheduleItems } from "./travelDocument";

const leg = (over: Record<string, unknown>) => ({
  title: "Flight: LGW → DOH",
  start_time: "09:00",
  end_time: "18:30",
  item_type: "travel",
  estimated_duration_minutes: null,
  departure_timezone: "GMT",
  arrival_timezone: "AST",
  ...over,
});

describe("travel document legs", () => {
  // LGW is UTC+0 and DOH UTC+3: 09:00 -> 18:30 local is 6h30 in the air.
  it.each([
    [
      "a stated duration wins",
      leg({ estimated_duration_minutes: 400 }),
      "train",
      400,
    ],
    ["no stated duration: airports of the title", leg({}), "train", 390],
    [
      "zero is not a stated duration",
      leg({ estimated_duration_minutes: 0 }),
      "train",
      390,
    ],
    [
      "a text duration is not a stated one",
      leg({ estimated_duration_minutes: "400" }),
      "train",
      390,
    ],
    [
      "not travel, editor on a train: none",
      leg({ item_type: "other" }),
      "train",
      null,
    ],
    [
      "not travel, editor on a flight: airports",
      leg({ item_type: "other" }),
      "flight",
      390,
    ],
    [
      "unknown airports: none",
      leg({ title: "Train: London → Paris" }),
      "flight",
      null,
    ],
  ])("%s", (_, raw, editorType, minutes) => {
    const [item] = travelScheduleItems({ schedule_items: [raw] }, editorType);
    expect(item.estimated_duration_minutes).toBe(minutes);
  });

  it("keeps only offered zones and fills the defaults", () => {
    const items = travelScheduleItems(
      {
        schedule_items: [
          leg({ departure_timezone: "Europe/London", arrival_timezone: "AST" }),
          { title: "Transfer", start_time: "", description: null },
          "garbage",
        ],
      },
      "flight",
    );
    expect(items).toHaveLength(2);
    expect(items[0]).toMatchObject({
      departure_timezone: null,
      arrival_timezone: "AST",
      description: "",
    });
    expect(items[1]).toMatchObject({
      title: "Transfer",
      start_time: null,
      end_time: null,
      item_type: "travel",
      estimated_duration_minutes: null,
      departure_timezone: null,
    });
  });

  it("reads an answer without legs as none", () => {
    expect(travelScheduleItems({ remaining_details: "x" }, "flight")).toEqual(
      [],
    );
  });
});
