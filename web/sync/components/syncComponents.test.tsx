// @vitest-environment jsdom
/** The status display on the real local store (backend out of reach by the offline switch). */
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
  waitFor,
} from "@testing-library/react";
import {
  afterEach,
  beforeAll,
  beforeEach,
  describe,
  expect,
  it,
  vi,
} from "vitest";
import { openPage, type Page } from "../testing/page";
import type { SyncQueueEntry } from "../types";
import { within } from "../../../tests/timeScale.mjs";

let page: Page;
beforeAll(async () => {
  page = await openPage("http://127.0.0.1:9");
  page.offline();
}, within(30_000));
beforeEach(async () => {
  await page.sync.clearSyncQueue();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function seed(statuses: SyncQueueEntry["status"][]) {
  for (const [i, status] of statuses.entries()) {
    await page.db.table("_sync_queue").add({
      tableName: "tours",
      operation: "update",
      recordId: `rec-${i}-0000000000`,
      data: { id: `rec-${i}` },
      timestamp: new Date().toISOString(),
      status,
      retryCount: status === "failed" ? 5 : 0,
      lastError: status === "failed" ? "boom" : null,
      lastKnownServerUpdatedAt: null,
    });
  }
  await page.sync.refreshSyncStatus();
}

describe("sync status display", () => {
  it("shows one failure in the pill and the banner; nothing without entries", async () => {
    const { SyncQueueIndicator, SyncStatusBanner } = page.sync;
    const empty = render(
      <>
        <SyncQueueIndicator />
        <SyncStatusBanner />
      </>,
    );
    expect(empty.container.textContent).toBe("");
    cleanup();
    await seed(["failed", "pending", "pending"]);
    render(
      <>
        <SyncQueueIndicator />
        <SyncStatusBanner />
      </>,
    );
    await screen.findByText("1 sync failure");
    expect(screen.getByRole("status").textContent).toBe(
      "1 failed to sync — click for options",
    );
  });

  it.each([
    [false, 2],
    [true, 0],
  ])("'Clear all' answered %s leaves %i entries", async (answer, left) => {
    await seed(["pending", "pending"]);
    const confirm = vi
      .spyOn(window, "confirm")
      .mockImplementation(() => answer);
    render(<page.sync.SyncQueueIndicator />);
    fireEvent.click(await screen.findByText("Offline · 2 queued"));
    await screen.findByText("2 pending · 0 failed · 0 conflicted");
    await act(async () => {
      fireEvent.click(screen.getByText("Clear all"));
    });
    await waitFor(() =>
      expect(confirm).toHaveBeenCalledWith(
        "Clear ALL queued items? Unsent edits will be lost permanently.",
      ),
    );
    await waitFor(async () =>
      expect(await page.db.table("_sync_queue").count()).toBe(left),
    );
  });

  it("'Resolve conflicts' with only conflicted entries puts them back to pending", async () => {
    await seed(["conflicted", "conflicted", "conflicted"]);
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    const { resolveConflictsAction } = await import("../bannerActions");
    await resolveConflictsAction({
      ask: async () => false,
      tell: window.alert,
      copy: async () => undefined,
      supportEmail: "s",
    });
    expect(alert).toHaveBeenCalledWith(
      "Cleared 3 stuck queue entries — they'll re-sync automatically. Counter refreshed.",
    );
    const entries = (await page.db
      .table("_sync_queue")
      .toArray()) as unknown as SyncQueueEntry[];
    expect(entries.map((e) => e.status)).toEqual([
      "pending",
      "pending",
      "pending",
    ]);
  });
});

describe("records the backend refused for a taken name", () => {
  const refusal =
    'duplicate key value violates unique constraint "artists_name_key"';
  async function seedRefused(id: string) {
    const record = {
      id,
      name: "Taken",
      updated_at: new Date().toISOString(),
      _pendingSync: true,
    };
    await page.db.table("artists").put(record);
    await page.db.table("_sync_queue").add({
      tableName: "artists",
      operation: "create",
      recordId: id,
      data: record,
      timestamp: new Date().toISOString(),
      status: "failed",
      retryCount: 1,
      lastError: refusal,
      lastKnownServerUpdatedAt: null,
    });
    await page.sync.refreshSyncStatus();
    render(<page.sync.ConflictResolver />);
    fireEvent.click(await screen.findByText("1 record not sent"));
    await screen.findByText('artists "Taken" was not sent');
    expect(screen.getByText(refusal)).toBeTruthy();
  }

  it("a renamed record is queued again under its new name", async () => {
    await seedRefused("refused-rename");
    fireEvent.change(screen.getByLabelText("New name"), {
      target: { value: "Taken Too" },
    });
    await act(async () => {
      fireEvent.click(screen.getByText("Rename and send"));
    });
    await waitFor(async () => {
      const [entry] = (await page.db
        .table("_sync_queue")
        .toArray()) as unknown as SyncQueueEntry[];
      expect([entry!.status, entry!.lastError, entry!.data?.name]).toEqual([
        "pending",
        null,
        "Taken Too",
      ]);
    });
    expect(await page.db.table("artists").get("refused-rename")).toMatchObject({
      name: "Taken Too",
      _pendingSync: true,
    });
    await waitFor(() =>
      expect(screen.queryByText("1 record not sent")).toBeNull(),
    );
  });

  it("a discarded record leaves the queue and the device", async () => {
    await seedRefused("refused-discard");
    await act(async () => {
      fireEvent.click(screen.getByText("Discard"));
    });
    await waitFor(async () =>
      expect(await page.db.table("_sync_queue").count()).toBe(0),
    );
    expect(await page.db.table("artists").get("refused-discard")).toBeFalsy();
  });
});
