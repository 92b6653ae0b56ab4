import { describe, expect, it } from "vitest";
import {
  classifyFailure,
  compareQueueOrder,
  duplicateEntries,
  extractUnknownColumn,
  isDuplicateRefusal,
  prepareForServer,
  semanticallyEqual,
  serverChangedSince,
} from "./queueRules";
import type { SyncQueueEntry } from "./types";

describe("failure classes", () => {
  it.each([
    [{ name: "AbortError", message: "Network timeout" }, "network"],
    [
      { message: "TypeError: Forced offline (qvs_force_offline=1)", status: 0 },
      "network",
    ],
    [{ message: "TypeError: fetch failed", status: 0 }, "network"],
    [{ message: "Load failed" }, "network"],
    [
      {
        message:
          'insert or update on table "x" violates foreign key constraint "fk"',
        code: "23503",
      },
      "permanent",
    ],
    [{ message: "null value violates not-null constraint" }, "permanent"],
    [{ message: "whatever", code: "23505" }, "permanent"],
    [{ message: "Conflict", status: 409 }, "permanent"],
    [{ message: "internal error", status: 500 }, "other"],
    ["boom", "other"],
  ])("%j → %s", (error, expected) => {
    expect(classifyFailure(error)).toBe(expected);
  });

  it.each([
    [{ code: "23505", message: "x" }, true],
    [{ code: "409", message: "x" }, true],
    [{ message: "row already exists" }, true],
    [{ message: "permission denied for table tours", code: "42501" }, false],
  ])("duplicate refusal %j → %s", (error, expected) => {
    expect(isDuplicateRefusal(error)).toBe(expected);
  });
});

describe("unknown-column names", () => {
  it.each([
    [
      `Could not find the 'colour' column of 'tours' in the schema cache`,
      "colour",
    ],
    [`column "colour" of relation "tours" does not exist`, "colour"],
    [`column tours.colour does not exist`, "colour"],
    [`column colour does not exist`, "colour"],
    [`relation "tours" does not exist`, null],
    [`column "colour" is ambiguous`, null],
  ])("%s → %s", (message, expected) => {
    expect(extractUnknownColumn(message)).toBe(expected);
  });
});

describe("preparing a record for the backend", () => {
  it("drops local fields, nulls empty numbers and texts, drops the schedule item's date", () => {
    const local = {
      id: "a",
      _pendingSync: true,
      _lastSyncedUpdatedAt: "t",
      _localOnly: true,
      localId: 3,
      amount: "",
      note: "",
      name: "Show",
      date: "2026-01-01",
    };
    expect(prepareForServer("expenses", { ...local })).toEqual({
      id: "a",
      amount: null,
      note: null,
      name: "Show",
      date: "2026-01-01",
    });
    expect(
      prepareForServer("quelvar_schedule_items", { ...local }),
    ).not.toHaveProperty("date");
    expect(prepareForServer("salary_line_items", { id: "s" })).toMatchObject({
      total_cost: null,
      order: null,
    });
  });
});

describe("conflict and equality rules", () => {
  it.each([
    ["2026-03-01T10:00:00.001Z", "2026-03-01T10:00:00.000Z", true],
    ["2026-03-01T10:00:00.000Z", "2026-03-01T10:00:00.000Z", false],
    // Same instant written in another zone is not a change.
    ["2026-03-01T11:00:00+01:00", "2026-03-01T10:00:00.000Z", false],
    ["2026-03-01T10:00:00.000Z", null, false],
    [undefined, "2026-03-01T10:00:00.000Z", false],
  ])("server %s vs known %s → conflict %s", (server, known, expected) => {
    expect(serverChangedSince(server, known)).toBe(expected);
  });

  it.each([
    [
      { id: "1", name: "A", updated_at: "x" },
      { id: "1", name: "A", updated_at: "y" },
      true,
    ],
    [{ note: "" }, { note: null }, true],
    [{ note: "" }, {}, true],
    [
      { start_at: "2026-01-01T00:00:00Z" },
      { start_at: "2026-01-01T00:00:00.000Z" },
      true,
    ],
    [{ meta: { b: 1, a: [1, 2] } }, { meta: { a: [1, 2], b: 1 } }, true],
    [{ meta: { a: [1, 2] } }, { meta: { a: [2, 1] } }, false],
    [{ _pendingSync: true, name: "A" }, { name: "A" }, true],
    [{ name: "A" }, { name: "B" }, false],
    [null, null, true],
    [null, { name: "A" }, false],
  ])("%j ≡ %j → %s", (a, b, expected) => {
    expect(semanticallyEqual(a, b)).toBe(expected);
  });
});

function entry(
  localId: number,
  timestamp: string,
  op = "update",
  recordId = "r",
): SyncQueueEntry {
  return {
    localId,
    tableName: "tours",
    operation: op as SyncQueueEntry["operation"],
    recordId,
    data: null,
    timestamp,
    status: "pending",
    retryCount: 0,
    lastError: null,
    lastKnownServerUpdatedAt: null,
  };
}

describe("queue order and duplicates", () => {
  it("drains by timestamp, then by localId for equal timestamps", () => {
    const t = "2026-01-01T00:00:00.000Z";
    const later = "2026-01-01T00:00:00.001Z";
    const sorted = [
      entry(4, later),
      entry(3, t),
      entry(1, t),
      entry(2, later),
    ].sort(compareQueueOrder);
    expect(sorted.map((e) => e.localId)).toEqual([1, 3, 2, 4]);
  });

  it("keeps the latest entry per table, record and operation (the later read on a tie)", () => {
    const t = "2026-01-01T00:00:00.000Z";
    const entries = [
      entry(1, t, "update"),
      entry(2, "2026-01-02T00:00:00.000Z", "update"),
      entry(3, t, "create"),
      entry(4, t, "create"),
      entry(5, t, "update", "other"),
    ];
    expect(
      duplicateEntries(entries)
        .map((e) => e.localId)
        .sort(),
    ).toEqual([1, 3]);
  });
});
