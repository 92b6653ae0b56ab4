import { describe, expect, it } from "vitest";
import {
  busFormValid,
  busRecord,
  busTypeLabel,
  consolidateAccommodationRows,
  EMPTY_ACCOMMODATION,
  EMPTY_BUS,
  groupEdit,
  newAccommodationRows,
  nightDates,
} from "./travelLines";

const form = {
  ...EMPTY_ACCOMMODATION,
  hotel_name: "Ibis",
  number_of_rooms: "2",
  rate_per_room: "90",
  vat_treatment: "plus_vat",
};

describe("accommodation nights", () => {
  it("makes one row per calendar date with the night's figures and one group id", () => {
    expect(nightDates("2025-03-30", "2025-04-02")).toEqual([
      "2025-03-30",
      "2025-03-31",
      "2025-04-01",
      "2025-04-02",
    ]);
    const rows = newAccommodationRows(
      {
        ...form,
        use_range: true,
        start_date: "2025-06-01",
        end_date: "2025-06-03",
      },
      4,
      () => "g1",
    );
    expect(
      rows.map((r) => [r.date, r.order, r.bulk_group_id, r.is_consolidated]),
    ).toEqual([
      ["2025-06-01", 4, "g1", true],
      ["2025-06-02", 5, "g1", true],
      ["2025-06-03", 6, "g1", true],
    ]);
    expect(rows.every((r) => r.total_cost === 216 && r.vat_amount === 36)).toBe(
      true,
    );
    const single = newAccommodationRows(
      {
        ...form,
        use_range: true,
        consolidate: false,
        start_date: "2025-06-01",
        end_date: "2025-06-02",
      },
      0,
      () => "unused",
    );
    expect(single.map((r) => [r.bulk_group_id, r.is_consolidated])).toEqual([
      [null, false],
      [null, false],
    ]);
  });

  const group = (n: number, consolidated = true) =>
    Array.from({ length: n }, (_, i) => ({
      id: `n${i}`,
      date: `2025-06-0${n - i}`, // stored out of date order
      bulk_group_id: "g1",
      is_consolidated: consolidated,
      total_cost: 216,
      vat_amount: 36,
      order: 10 + i,
      hotel_name: "Ibis",
    }));

  it("shows a consolidated group once, where its first row stood, with summed figures", () => {
    const rows = [{ id: "a", order: 0 }, ...group(3), { id: "b", order: 20 }];
    const out = consolidateAccommodationRows(rows);
    expect(out.map((r) => r.id)).toEqual(["a", "group:g1", "b"]);
    expect(out[1]).toMatchObject({
      nights: 3,
      start_date: "2025-06-01",
      end_date: "2025-06-03",
      total_cost: 648,
      vat_amount: 108,
      order: 10,
      is_group: true,
      ids: ["n2", "n1", "n0"],
    });
    // Expanded into individual nights: the group id stays, the rows show singly.
    expect(consolidateAccommodationRows(group(5, false))).toHaveLength(5);
  });

  it("shrinks a five-night group to three and widens it to seven", () => {
    const shrink = groupEdit(
      group(5),
      { ...form, start_date: "2025-06-01", end_date: "2025-06-03" },
      30,
    );
    expect(shrink.updates.map((u) => u.data.date)).toEqual([
      "2025-06-01",
      "2025-06-02",
      "2025-06-03",
    ]);
    expect(shrink.deletes).toHaveLength(2);
    expect(shrink.creates).toHaveLength(0);
    const widen = groupEdit(
      group(5),
      { ...form, start_date: "2025-06-01", end_date: "2025-06-07" },
      30,
    );
    expect(widen.updates).toHaveLength(5);
    expect(
      widen.creates.map((c) => [c.date, c.bulk_group_id, c.order]),
    ).toEqual([
      ["2025-06-06", "g1", 30],
      ["2025-06-07", "g1", 31],
    ]);
  });
});

describe("bus and trucking lines", () => {
  it.each([
    ["mileage", { miles_driven: "240", diesel_price_per_litre: "1.5" }, 68.19],
    ["parking", { parking_daily_rate: "12", parking_num_days: "0" }, 12],
    ["total_bus_hire", { bus_day_rate: "500", number_of_days: "2.5" }, 1250],
    ["total_bus_hire", { bus_day_rate: "500", number_of_days: "" }, 500],
    ["ferry_crossing", { fixed_cost: "320" }, 320],
    ["tolls", { toll_cost: "14.2" }, 14.2],
    ["perishables", { perishables_cost: "30" }, 30],
  ])("prices %s %j at £%d", (expense_type, fields, total) => {
    expect(
      busRecord({ ...EMPTY_BUS, expense_type, ...fields }, 0).total_cost,
    ).toBe(total);
  });

  it("keeps only the fields of the line's pricing and needs a custom line's name", () => {
    const r = busRecord(
      {
        ...EMPTY_BUS,
        expense_type: "parking",
        parking_daily_rate: "10",
        bus_day_rate: "99",
        fixed_cost: "5",
      },
      3,
    );
    expect(r).toMatchObject({
      parking_num_days: 1,
      parking_cost: 10,
      bus_day_rate: null,
      number_of_days: null,
      fixed_cost: null,
      miles_driven: null,
      custom_expense_type: null,
      order: 3,
    });
    expect(
      busFormValid({
        ...EMPTY_BUS,
        expense_type: "custom",
        custom_expense_type: " ",
      }),
    ).toBe(false);
    expect(
      busFormValid({
        ...EMPTY_BUS,
        expense_type: "custom",
        custom_expense_type: "Kit",
      }),
    ).toBe(true);
  });
});

describe("bus type labels", () => {
  it.each([
    [{ expense_type: "tunnel_crossing" }, "Tunnel Crossing (Eurotunnel etc.)"],
    [
      { expense_type: "custom", custom_expense_type: "Night liner" },
      "Night liner",
    ],
    [{ expense_type: "custom" }, "Custom"],
    [{ expense_type: "double_decker_bus" }, "Double Decker Bus"],
    [{}, ""],
  ])("%o reads %s", (line, label) => {
    expect(busTypeLabel(line)).toBe(label);
  });
});
