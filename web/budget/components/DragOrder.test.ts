import { describe, expect, it } from "vitest";
import { reorder } from "./DragOrder";

const lines = (...orders: (number | null)[]) =>
  orders.map((order, i) => ({ id: `l${i}`, order }));

describe("reorder", () => {
  it.each([
    [
      "third card to the top",
      lines(0, 1, 2),
      2,
      0,
      ["l2", "l0", "l1"],
      [
        ["l2", 0],
        ["l0", 1],
        ["l1", 2],
      ],
    ],
    [
      "first card to the end",
      lines(0, 1, 2, 3),
      0,
      3,
      ["l1", "l2", "l3", "l0"],
      [
        ["l1", 0],
        ["l2", 1],
        ["l3", 2],
        ["l0", 3],
      ],
    ],
    [
      "neighbours swap, the rest keep theirs",
      lines(0, 1, 2, 3),
      1,
      2,
      ["l0", "l2", "l1", "l3"],
      [
        ["l2", 1],
        ["l1", 2],
      ],
    ],
    [
      "missing and gapped orders are rewritten",
      lines(null, 5, 9),
      1,
      0,
      ["l1", "l0", "l2"],
      [
        ["l1", 0],
        ["l0", 1],
        ["l2", 2],
      ],
    ],
  ])("%s", (_name, items, from, to, ids, changes) => {
    const result = reorder(items, from, to);
    expect(result.next.map((l) => l.id)).toEqual(ids);
    expect(result.changes).toEqual(changes);
  });
});
