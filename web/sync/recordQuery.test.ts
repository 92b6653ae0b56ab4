import { describe, expect, it } from "vitest";
import {
  localCopyWins,
  matchesCriteria,
  parseSort,
  sortAndLimit,
} from "./recordQuery";

describe("local query rules", () => {
  const rows = [
    { id: "a", tour_id: "t1", date: "2026-05-02", venue_id: null },
    { id: "b", tour_id: "t1", date: "2026-05-03" },
    { id: "c", tour_id: "t2", date: "2026-05-01", venue_id: "v" },
    { id: "d", tour_id: "t1", date: "2026-05-01", venue_id: "v" },
  ];
  it.each([
    [{ tour_id: "t1" }, "-date", 2, ["b", "a"]],
    [{ tour_id: "t1" }, "date", undefined, ["d", "a", "b"]],
    [{ venue_id: null }, "date:asc", undefined, ["a", "b"]],
    [{ venue_id: "v" }, "date:desc", undefined, ["c", "d"]], // equal dates keep their order
    [{}, null, 0, []],
  ])("criteria %j, sort %s, limit %s → %j", (criteria, sort, limit, ids) => {
    const out = sortAndLimit(
      rows.filter((r) => matchesCriteria(r, criteria)),
      parseSort(sort as string | null),
      limit as number | undefined,
    );
    expect(out.map((r) => r.id)).toEqual(ids);
  });

  it.each([
    [{ _pendingSync: true }, true],
    [
      {
        updated_at: "2026-01-02T00:00:00.000Z",
        _lastSyncedUpdatedAt: "2026-01-01T00:00:00.000Z",
      },
      true,
    ],
    [
      {
        updated_at: "2026-01-01T00:00:00.000Z",
        _lastSyncedUpdatedAt: "2026-01-01T00:00:00.000Z",
      },
      false,
    ],
    [{ updated_at: "2026-01-02T00:00:00.000Z" }, false],
    [null, false],
  ])("local copy %j stays over the backend row → %s", (local, expected) => {
    expect(localCopyWins(local)).toBe(expected);
  });
});
