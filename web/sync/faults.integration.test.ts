// @vitest-environment jsdom
/**
 * Sync under faults, each as its smallest reproduction against the real backend and the
 * real local store: answers held back or lost on the way from the backend (the backend did
 * the work), and a restart between a push and its recording.
 */
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import {
  readOf,
  startFaultProxy,
  writeTo,
  type FaultProxy,
} from "./testing/faultProxy";
import {
  backendConfigured,
  BACKEND_URL,
  openAccountWithArtist,
  openPage,
  SKIP_MESSAGE,
  type Page,
} from "./testing/page";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe.skipIf(!backendConfigured)(
  "sync under faults",
  { timeout: within(30_000) },
  () => {
    let proxy: FaultProxy;
    let page: Page;
    let account: { email: string; password: string; userId: string };
    let other: Awaited<ReturnType<typeof openAccountWithArtist>>["other"];

    let ws: Awaited<ReturnType<typeof openAccountWithArtist>>;
    const api = () => ws.api();
    const queue = () => ws.queue();
    const serverRow = (table: string, id: unknown) => ws.serverRow(table, id);
    const localRow = (table: string, id: unknown) => ws.localRow(table, id);
    const newTour = (name: string) => ws.newTour(name);
    /** Back online after a fault: the switch off and the verdict cleared. */
    const reconnect = () => {
      page.online();
      page.sync.reportReachability(true);
    };

    beforeAll(async () => {
      proxy = await startFaultProxy(BACKEND_URL);
      ws = await openAccountWithArtist("Faults", proxy.url);
      ({ page, account, other } = ws);
    }, within(30_000));

    afterAll(async () => {
      page?.online();
      await other?.auth.signOut();
      await proxy?.close();
    });

    describe("a record deleted on this device stays deleted", () => {
      it("through the venue-day merge of filter, while its delete waits", async () => {
        const tour = await newTour("revive by filter");
        const date = await api().QuelvarTourDate.create({
          tour_id: tour.id,
          city: "Gone",
        });
        page.offline();
        await api().QuelvarTourDate.delete(date.id as string);
        reconnect();
        const listed = await api().QuelvarTourDate.filter({ tour_id: tour.id });
        expect(listed.map((d) => d.id)).not.toContain(date.id);
        expect(await localRow("tour_dates", date.id)).toBeNull();
        await page.drain();
        expect([
          await serverRow("tour_dates", date.id),
          await localRow("tour_dates", date.id),
        ]).toEqual([null, null]);
      });

      it("through the full per-user sync, while its delete waits", async () => {
        const tour = await newTour("revive by full sync");
        const expense = await api().Expense.create({
          tour_id: tour.id,
          description: "taxi",
        });
        page.offline();
        await api().Expense.delete(expense.id as string);
        reconnect();
        expect(await page.sync.syncAllUserData(account.userId)).toBe(true);
        expect(await localRow("expenses", expense.id)).toBeNull();
        await page.drain();
        expect(await serverRow("expenses", expense.id)).toBeNull();
        expect(await localRow("expenses", expense.id)).toBeNull();
      });

      it("through a pull whose read was answered before the drain sent the delete", async () => {
        const tour = await newTour("revive by pull");
        const income = await api().Income.create({
          tour_id: tour.id,
          description: "fee",
        });
        page.offline();
        await api().Income.delete(income.id as string);
        reconnect();
        await page.db.table("_sync_meta").delete("income");
        const held = proxy.holdNext(
          readOf("income", (u) => u.includes("order=id")),
        );
        const pulling = page.sync.pullSync("income");
        await held.arrived; // the backend answered with the row still there
        await page.drain(); // the delete reaches the backend; its entry goes
        expect(await serverRow("income", income.id)).toBeNull();
        held.release();
        await pulling;
        expect(await localRow("income", income.id)).toBeNull();
      });
    });

    it("a refresh read before an online edit does not store the older row over it", async () => {
      const tour = await newTour("stale refresh");
      await api().Tour.list();
      await sleep(300); // the first list's own refresh is done
      const held = proxy.holdNext(
        readOf("tours", (u) => u === "/rest/v1/tours?select=*"),
      );
      await api().Tour.list();
      await held.arrived; // the refresh holds the row as it was
      await api().Tour.update(tour.id as string, { notes: "edited online" });
      expect((await serverRow("tours", tour.id))!.notes).toBe("edited online");
      held.release();
      await sleep(500);
      expect((await localRow("tours", tour.id))!.notes).toBe("edited online");
      // The next edit is built on the local copy: it must not send the old notes back.
      await api().Tour.update(tour.id as string, { name: "stale refresh 2" });
      expect(await serverRow("tours", tour.id)).toMatchObject({
        notes: "edited online",
        name: "stale refresh 2",
      });
    });

    it("an update whose answer was lost is counted as sent, and the next one is not a conflict", async () => {
      const tour = await newTour("lost answer");
      proxy.cutNext(writeTo("tours", tour.id as string));
      // The queued entry goes to a drain at once, which first reads the row: that read waits
      // here, so the entry is still queued when looked at, however fast the drain is.
      const drainRead = proxy.holdNext(
        readOf("tours", (u) => u.includes(`id=eq.${String(tour.id)}`)),
      );
      await api().Tour.update(tour.id as string, { notes: "arrived" });
      expect((await serverRow("tours", tour.id))!.notes).toBe("arrived");
      expect((await queue()).map((e) => e.operation)).toEqual(["update"]);
      await api().Tour.update(tour.id as string, { name: "lost answer 2" });
      reconnect();
      drainRead.release();
      await page.drain();
      expect(await queue()).toEqual([]);
      expect(await page.db.table("_conflicts").count()).toBe(0);
      expect(
        page.find(`Already on the backend: tours/${tour.id}`),
      ).toHaveLength(1);
      const server = await serverRow("tours", tour.id);
      expect(server).toMatchObject({ notes: "arrived", name: "lost answer 2" });
      expect(await localRow("tours", tour.id)).toMatchObject({
        notes: "arrived",
        name: "lost answer 2",
        _pendingSync: false,
        _lastSyncedUpdatedAt: server!.updated_at,
      });
    });

    it("an edit made while the record's earlier push is on its way lands after it", async () => {
      const tour = await newTour("overtaken");
      const id = tour.id as string;
      const writes = () => proxy.seen.filter(writeTo("tours", id)).length;
      const created = writes();
      const slow = proxy.delayNext(writeTo("tours", id));
      const first = api().Tour.update(id, { notes: "sent first" });
      await slow.arrived;
      const second = api().Tour.update(id, { name: "overtaken 2" });
      // Each push sends the whole stored tour: the second must not go out while the first,
      // which lacks its name, is still on its way to land over it.
      await Promise.race([second, sleep(within(1_000))]);
      expect(writes() - created).toBe(1);
      slow.release();
      await Promise.all([first, second]);
      const server = await serverRow("tours", id);
      expect(server).toMatchObject({
        notes: "sent first",
        name: "overtaken 2",
      });
      expect(await localRow("tours", id)).toMatchObject({
        notes: "sent first",
        name: "overtaken 2",
        _pendingSync: false,
        _lastSyncedUpdatedAt: server!.updated_at,
      });
      expect(await queue()).toEqual([]);
    });

    // Last: it replaces the page with a restarted one.
    it("a restart between a push and its recording neither loses nor conflicts the edits", async () => {
      const tour = await newTour("restart mid-push");
      page.offline();
      await api().Tour.update(tour.id as string, {
        notes: "pushed before the restart",
      });
      await api().Tour.update(tour.id as string, {
        name: "restart mid-push 2",
      });
      reconnect();
      const held = proxy.holdNext(writeTo("tours", tour.id as string));
      const dying = page.drain();
      await held.arrived; // the first update is applied on the backend; the page never hears
      expect((await serverRow("tours", tour.id))!.notes).toBe(
        "pushed before the restart",
      );

      const dataDir = page.host.dataDir;
      vi.resetModules();
      page = await openPage(proxy.url, dataDir);
      const { startupCleanup } = await import("./backgroundSync");
      await startupCleanup();
      expect(page.find("Deduped sync queue: kept 1, dropped 1")).toHaveLength(
        1,
      );
      await page.drain();
      held.drop();
      await dying.catch(() => undefined);

      expect(await queue()).toEqual([]);
      expect(await page.db.table("_conflicts").count()).toBe(0);
      const server = await serverRow("tours", tour.id);
      expect(server).toMatchObject({
        notes: "pushed before the restart",
        name: "restart mid-push 2",
      });
      expect(await localRow("tours", tour.id)).toMatchObject({
        notes: server!.notes,
        name: server!.name,
        _pendingSync: false,
      });
    });
  },
);
