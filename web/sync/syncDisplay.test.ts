import { describe, expect, it } from "vitest";
import {
  bannerFor,
  formatAge,
  pillFor,
  popoverEntries,
  popoverSummary,
} from "./syncDisplay";
import type { SyncQueueEntry, SyncStatus } from "./types";

const status = (s: Partial<SyncStatus>): SyncStatus => ({
  syncing: false,
  pending: 0,
  conflicts: 0,
  failed: 0,
  lastError: null,
  ...s,
});
const idle = { total: 0, completed: 0, current: "", inProgress: false };

describe("indicator pill and banner", () => {
  it.each([
    [{ failed: 1, pending: 2 }, true, "1 sync failure", "red"],
    [{ failed: 3 }, false, "3 sync failures", "red"],
    [{ pending: 2 }, false, "Offline · 2 queued", "amber"],
    [{}, false, "Offline", "amber"],
    [{ syncing: true, pending: 4 }, true, "Syncing (4)", "blue"],
    [{ syncing: true }, true, "Syncing…", "blue"],
    [{ pending: 1 }, true, "1 queued", "slate"],
    [{}, true, null, null],
  ])("status %j reachable %s → %s", (s, reachable, text, tone) => {
    const pill = pillFor(status(s), reachable);
    expect(pill ? [pill.text, pill.tone] : [null, null]).toEqual([text, tone]);
  });

  it.each([
    [
      { failed: 1, pending: 2 },
      true,
      idle,
      "1 failed to sync — click for options",
    ],
    [{ failed: 1, pending: 1 }, false, idle, "Offline — 1 change pending"],
    [{ failed: 1 }, false, idle, "Offline"],
    [
      { failed: 2, pending: 3, syncing: true },
      true,
      idle,
      "Syncing 3 changes...",
    ],
    [{ pending: 5 }, true, idle, null],
    [
      {},
      true,
      {
        total: 36,
        completed: 9,
        current: "Syncing Tour dates...",
        inProgress: true,
      },
      "Preparing offline data... 25% Syncing Tour dates...",
    ],
    [
      {},
      true,
      { total: 0, completed: 0, current: "Starting...", inProgress: true },
      "Preparing offline data... 0% Starting...",
    ],
  ])("banner %j online %s → %s", (s, online, progress, text) => {
    expect(bannerFor(status(s), online, progress)?.text ?? null).toBe(text);
  });
});

describe("popover list", () => {
  const e = (status: string, timestamp: string) =>
    ({ status, timestamp, localId: 1 }) as unknown as SyncQueueEntry;
  it("lists pending, then failed, then conflicted, each oldest first, and counts them", () => {
    const list = [
      e("conflicted", "1"),
      e("failed", "3"),
      e("pending", "4"),
      e("failed", "2"),
      e("pending", "0"),
    ];
    expect(
      popoverEntries(list).map((x) => `${x.status}@${x.timestamp}`),
    ).toEqual([
      "pending@0",
      "pending@4",
      "failed@2",
      "failed@3",
      "conflicted@1",
    ]);
    expect(popoverSummary(list)).toBe("2 pending · 2 failed · 1 conflicted");
    expect(popoverSummary([])).toBe("Nothing waiting to send.");
  });

  it.each([
    [59_999, "59s ago"],
    [60_000, "1m ago"],
    [3_599_999, "59m ago"],
    [3_600_000, "1h ago"],
    [86_400_000 * 2, "2d ago"],
  ])("age %d ms → %s", (ms, text) => {
    expect(formatAge(ms)).toBe(text);
  });
});
