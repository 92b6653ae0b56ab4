// @vitest-environment jsdom
/**
 * The entity layer and the sync engine against the real local backend, with the real local
 * store (SQLite adapter through the host stand-in). One page and one account per file;
 * each test works on its own records.
 */
import "fake-indexeddb/auto";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  backendConfigured,
  iso,
  openAccountWithArtist,
  SKIP_MESSAGE,
  waitFor,
  type Page,
} from "./testing/page";
import type { EntityRecord } from "./types";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)(
  "sync against the local backend",
  { timeout: within(30_000) },
  () => {
    let page: Page;
    let account: { email: string; password: string; userId: string };
    let artist: EntityRecord;
    let other: Awaited<ReturnType<typeof openAccountWithArtist>>["other"];

    let ws: Awaited<ReturnType<typeof openAccountWithArtist>>;
    const api = () => ws.api();
    const queue = () => ws.queue();
    const serverRow = (table: string, id: string) => ws.serverRow(table, id);
    const newTour = (name: string, extra: EntityRecord = {}) =>
      ws.newTour(name, extra);

    beforeAll(async () => {
      ws = await openAccountWithArtist("Artist");
      ({ page, account, other, artist } = ws);
      expect(await serverRow("artists", artist.id as string)).not.toBeNull();
    }, within(30_000));

    afterEach(async () => {
      page.online();
      await page.sync.clearSyncQueue();
    });

    afterAll(async () => {
      page?.online();
      await other?.auth.signOut();
    });

    it("offline create, update, update, delete reach the backend in order, once each", async () => {
      page.offline();
      const kept = await newTour("kept");
      await api().Tour.update(kept.id as string, { name: "kept-2" });
      await api().Tour.update(kept.id as string, { notes: "third edit" });
      const gone = await newTour("gone");
      await api().Tour.delete(gone.id as string);
      expect((await api().Tour.list()).map((t) => t.name)).toContain("kept-2");
      expect(
        (await queue()).map(
          (e) => `${e.operation}:${e.recordId === kept.id ? "kept" : "gone"}`,
        ),
      ).toEqual([
        "create:kept",
        "update:kept",
        "update:kept",
        "create:gone",
        "delete:gone",
      ]);

      page.online();
      await page.drain();

      expect(await queue()).toEqual([]);
      const row = await serverRow("tours", kept.id as string);
      expect(row).toMatchObject({ name: "kept-2", notes: "third edit" });
      expect(await serverRow("tours", gone.id as string)).toBeNull();
      const local = (await page.db.table("tours").get(kept.id)) as EntityRecord;
      expect(local._pendingSync).toBe(false);
      // The backend stores the client's own timestamps, byte for byte.
      expect(row!.updated_at).toBe(local.updated_at);
      const synced = page
        .find("[SyncEngine] Synced: tours/")
        .filter((l) => l.includes(kept.id as string));
      expect(synced.map((l) => l.split("/")[1])).toEqual([
        "create",
        "update",
        "update",
      ]);
    });

    it("a parent and its child queued offline arrive intact", async () => {
      page.offline();
      const tour = await newTour("parent");
      const date = await api().QuelvarTourDate.create({
        tour_id: tour.id,
        date: "2026-07-01",
        city: "Leeds",
      });
      page.online();
      await page.drain();
      expect(await serverRow("tours", tour.id as string)).toMatchObject({
        name: "parent",
      });
      expect(await serverRow("tour_dates", date.id as string)).toMatchObject({
        tour_id: tour.id,
        city: "Leeds",
      });
      expect(await queue()).toEqual([]);
    });

    it("a child refused for its foreign key while its parent still waits is retried, not dropped", async () => {
      page.offline();
      // The backend refuses this parent for a reason that is worth retrying (bad number text).
      const tour = await newTour("bad parent", { expected_income_gbp: "lots" });
      const date = await api().QuelvarTourDate.create({
        tour_id: tour.id,
        date: "2026-07-02",
      });
      page.online();
      await page.drain();
      const entries = await queue();
      expect(entries.map((e) => [e.tableName, e.status, e.retryCount])).toEqual(
        [
          ["tours", "pending", 1],
          ["tour_dates", "pending", 1],
        ],
      );
      expect(await page.db.table("tour_dates").get(date.id)).not.toBeNull();
      await page.sync.clearSyncQueue();
    });

    it("an entry that keeps failing is marked failed at the fifth attempt", async () => {
      page.offline();
      await newTour("never", { expected_income_gbp: "many" });
      page.online();
      for (let i = 0; i < 5; i++) await page.drain();
      const [entry] = await queue();
      expect([entry!.status, entry!.retryCount]).toEqual(["failed", 5]);
      expect(entry!.lastError).toContain("numeric");
      expect(page.sync.getSyncStatus().failed).toBe(1);
      await page.sync.deleteFailedItems();
      expect(page.sync.getSyncStatus().failed).toBe(0);
    });

    it("columns the backend lacks are stripped, at most five per push", async () => {
      page.offline();
      const two = await newTour("two extra", {
        colour_x: "red",
        mood_x: "calm",
      });
      const six = await newTour(
        "six extra",
        Object.fromEntries([1, 2, 3, 4, 5, 6].map((n) => [`extra_${n}`, n])),
      );
      page.online();
      await page.drain();
      expect(await serverRow("tours", two.id as string)).toMatchObject({
        name: "two extra",
      });
      expect(await serverRow("tours", six.id as string)).toBeNull();
      const [left] = await queue();
      expect([left!.recordId, left!.retryCount]).toEqual([six.id, 1]);
      expect(left!.lastError).toContain("extra_6");
      await page.sync.clearSyncQueue();
    });

    it("a queued create of a row that exists becomes an update", async () => {
      const tour = await newTour("online");
      expect(await queue()).toEqual([]);
      await page.sync.enqueueSyncItem("tours", "create", tour.id as string, {
        ...tour,
        name: "from the queue",
      });
      await page.drain();
      expect(
        page.find(
          `Duplicate/conflict (23505), trying update instead for tours/${tour.id}`,
        ),
      ).toHaveLength(1);
      expect(await serverRow("tours", tour.id as string)).toMatchObject({
        name: "from the queue",
      });
    });

    describe("a queued create refused for a key another record holds", () => {
      async function refusedTwin() {
        page.offline();
        const twin = await api().Artist.create({
          name: artist.name,
          owner_email: account.email,
        });
        page.online();
        await page.drain();
        expect(await serverRow("artists", twin.id as string)).toBeNull();
        expect(page.sync.getSyncStatus().lastError).toMatch(
          /duplicate key|unique/,
        );
        const entries = await queue();
        expect(entries.map((e) => [e.operation, e.status, e.recordId])).toEqual(
          [["create", "failed", twin.id]],
        );
        expect(
          await page.db.table("artists").get(twin.id as string),
        ).toMatchObject({
          name: artist.name,
          _pendingSync: true,
        });
        const refused = await import("./refusedCreates");
        const listed = await refused.readRefusedCreates();
        expect(listed.map((r) => [r.record.id, r.entry.lastError])).toEqual([
          [twin.id, entries[0]!.lastError],
        ]);
        return { twin, refused, localId: entries[0]!.localId as number };
      }

      it("is kept as not sent, and once renamed reaches the backend", async () => {
        const { twin, refused, localId } = await refusedTwin();
        // An edit made meanwhile travels with the renamed record.
        await api().Artist.update(twin.id as string, {
          billing_name: "Folk Ltd",
        });
        await refused.renameRefusedRecord(localId, `${artist.name} (2)`);
        await page.drain();
        expect(await queue()).toEqual([]);
        expect(await serverRow("artists", twin.id as string)).toMatchObject({
          name: `${artist.name} (2)`,
          billing_name: "Folk Ltd",
        });
        expect(
          await page.db.table("artists").get(twin.id as string),
        ).toMatchObject({ _pendingSync: false });
      });

      it("is gone from the queue and this device once discarded", async () => {
        const { twin, refused, localId } = await refusedTwin();
        await refused.discardRefusedRecord(localId);
        expect(await queue()).toEqual([]);
        expect(
          await page.db.table("artists").get(twin.id as string),
        ).toBeFalsy();
        expect(page.sync.getSyncStatus().failed).toBe(0);
      });
    });

    it("a network failure stops the drain and leaves the rest unchanged", async () => {
      const tours = [
        await newTour("n1"),
        await newTour("n2"),
        await newTour("n3"),
      ];
      page.offline();
      for (const t of tours)
        await api().Tour.update(t.id as string, { notes: "offline" });
      page.online();
      let tripped = false;
      page.onLine((l) => {
        if (
          !tripped &&
          l.text.startsWith("[SyncEngine] Synced: tours/update/")
        ) {
          tripped = true;
          page.offline(); // the network goes away right after the first push
        }
      });
      await page.drain();
      const left = await queue();
      expect(
        left.map((e) => [e.recordId, e.status, e.retryCount, e.lastError]),
      ).toEqual([
        [tours[1]!.id, "pending", 0, null],
        [tours[2]!.id, "pending", 0, null],
      ]);
      expect(page.find("1 network aborts (kept pending)")).not.toHaveLength(0);
      page.online();
      await page.drain();
      expect(await queue()).toEqual([]);
    });

    describe("conflicts", () => {
      async function conflicted(name: string) {
        const tour = await newTour(name);
        page.offline();
        await api().Tour.update(tour.id as string, { notes: "mine" });
        page.online();
        await other
          .from("tours")
          .update({ notes: "theirs", updated_at: iso(5_000) })
          .eq("id", tour.id);
        await page.drain();
        const [entry] = await queue();
        expect(entry!.status).toBe("conflicted");
        const [record] = (await page.db
          .table("_conflicts")
          .toArray()) as EntityRecord[];
        return { tour, conflictId: record!.id as unknown as number };
      }

      it.each([
        ["local", "mine"],
        ["server", "theirs"],
      ] as const)(
        "keeping %s online settles backend and local store on %s",
        async (choice, notes) => {
          const { tour, conflictId } = await conflicted(`conflict-${choice}`);
          await page.sync.resolveConflict(conflictId, choice);
          expect(await queue()).toEqual([]);
          expect(await page.db.table("_conflicts").count()).toBe(0);
          const local = (await page.db
            .table("tours")
            .get(tour.id)) as EntityRecord;
          const server = await serverRow("tours", tour.id as string);
          expect([local.notes, server!.notes]).toEqual([notes, notes]);
          expect(local._pendingSync).toBe(false);
        },
      );

      it("keeping mine offline queues it on the backend's version, so it does not conflict again", async () => {
        const { tour, conflictId } = await conflicted("conflict-offline");
        page.offline();
        await page.sync.resolveConflict(conflictId, "local");
        page.online();
        await page.drain();
        expect(await queue()).toEqual([]);
        expect((await serverRow("tours", tour.id as string))!.notes).toBe(
          "mine",
        );
      });

      it("a conflict whose versions say the same thing is swallowed", async () => {
        const tour = await newTour("same");
        // The local copy holds the backend's whole row, as after any pull.
        await page.sync.hydrateTable("tours");
        page.offline();
        await api().Tour.update(tour.id as string, { notes: "same text" });
        page.online();
        await other
          .from("tours")
          .update({ notes: "same text", updated_at: iso(5_000) })
          .eq("id", tour.id);
        await page.drain();
        expect(await queue()).toEqual([]);
        expect(await page.db.table("_conflicts").count()).toBe(0);
        expect(
          page.find(`Spurious conflict swallowed: tours/${tour.id}`),
        ).toHaveLength(1);
      });

      it("an online resolution the backend refuses fails and keeps the conflict", async () => {
        const { tour, conflictId } = await conflicted("conflict-refused");
        // This device's version (its local copy, as the conflict recorded it) holds a value
        // the backend cannot take.
        await page.db
          .table("tours")
          .update(tour.id as string, { expected_income_gbp: "bad" });
        const c = (await page.db
          .table("_conflicts")
          .get(conflictId)) as unknown as Record<string, unknown>;
        c.localVersion = {
          ...(c.localVersion as EntityRecord),
          expected_income_gbp: "bad",
        };
        await page.db.table("_conflicts").put(c as EntityRecord);
        await expect(
          page.sync.resolveConflict(conflictId, "local"),
        ).rejects.toThrow(/numeric/);
        expect(await page.db.table("_conflicts").count()).toBe(1);
        expect((await queue()).map((e) => e.status)).toEqual(["conflicted"]);
        await page.sync.clearSyncQueue();
      });
    });

    describe("changes from elsewhere", () => {
      it("arrive by pull (watermark) and by realtime, without replacing a pending local edit", async () => {
        const tour = await newTour("pulled");
        await page.sync.pullSync("tour_dates");
        const fromOther = {
          id: crypto.randomUUID(),
          tour_id: tour.id,
          city: "York",
          created_at: iso(),
          updated_at: iso(),
        };
        expect(
          (await other.from("tour_dates").insert(fromOther)).error,
        ).toBeNull();
        await page.sync.pullSync("tour_dates");
        expect(
          await page.db.table("tour_dates").get(fromOther.id),
        ).toMatchObject({ city: "York" });

        // A pending local edit is not replaced by the backend's row.
        page.offline();
        await api().QuelvarTourDate.update(fromOther.id, {
          city: "Local edit",
        });
        page.online();
        await other
          .from("tour_dates")
          .update({ city: "Remote", updated_at: iso(1_000) })
          .eq("id", fromOther.id);
        await page.sync.pullSync("tour_dates");
        expect(
          await page.db.table("tour_dates").get(fromOther.id),
        ).toMatchObject({ city: "Local edit", _pendingSync: true });
        await page.sync.clearSyncQueue();

        const seen: unknown[] = [];
        const channel = await api().Tour.subscribe((change) =>
          seen.push(change),
        );
        await waitFor(
          async () =>
            (channel as unknown as { state: string }).state === "joined",
        );
        await other
          .from("tours")
          .update({ notes: "via realtime", updated_at: iso() })
          .eq("id", tour.id);
        await waitFor(
          async () =>
            ((await page.db.table("tours").get(tour.id)) as EntityRecord)
              ?.notes === "via realtime",
        );
        expect(seen.length).toBeGreaterThan(0);

        // A change made while the connection is down is never sent: when the channel joins
        // again the table is pulled and the listener told to read again.
        const client = await page.sync.backendClient();
        // The socket drops as a network or a restarting gateway drops it; the client library
        // connects again by itself.
        (
          client.realtime as unknown as { conn: { close(): void } | null }
        ).conn?.close();
        await other
          .from("tours")
          .update({ notes: "while away", updated_at: iso(2_000) })
          .eq("id", tour.id);
        await waitFor(async () =>
          seen.some(
            (c) => (c as { eventType?: string }).eventType === "RESUMED",
          ),
        );
        expect(await page.db.table("tours").get(tour.id)).toMatchObject({
          notes: "while away",
        });
        await client.removeChannel(channel);
      });

      it("deletion reconcile removes rows deleted elsewhere, and nothing on a failed read", async () => {
        const tour = await newTour("reconcile");
        const ids = await Promise.all(
          [1, 2, 3, 4].map(
            async (n) =>
              (
                await api().QuelvarTourDate.create({
                  tour_id: tour.id,
                  city: `c${n}`,
                })
              ).id as string,
          ),
        );
        await other.from("tour_dates").delete().eq("id", ids[0]);
        page.offline();
        await page.sync.reconcileDeletions("tour_dates");
        expect(await page.db.table("tour_dates").get(ids[0])).not.toBeNull();
        expect(
          page.find("[SyncEngine] Skipping deletion reconcile for tour_dates:"),
        ).not.toHaveLength(0);
        page.online();
        await page.sync.pullSync("tour_dates");
        expect(await page.db.table("tour_dates").get(ids[0])).toBeNull();
        expect(await page.db.table("tour_dates").get(ids[1])).not.toBeNull();
      });

      it("a date's read shows the local rows at once, then takes the backend's edits and deletions and says so", async () => {
        const tour = await newTour("local first");
        const date = await api().QuelvarTourDate.create({
          tour_id: tour.id,
          city: "Leeds",
        });
        const made = await Promise.all(
          ["kept", "edited", "deleted"].map((content) =>
            api().QuelvarNote.create({
              tour_id: tour.id,
              venue_id: date.id,
              content,
            }),
          ),
        );
        await page.drain();
        const byDate = { tour_id: tour.id, venue_id: date.id };
        const contents = (rows: EntityRecord[]) =>
          rows.map((r) => String(r.content)).sort();
        // The first read and its background read settle the local copy.
        await api().QuelvarNote.filter(byDate);
        await new Promise((r) => setTimeout(r, 1_000));

        const heard: string[] = [];
        const stop = page.sync.onLocalRowsRefreshed((t) => heard.push(t));
        try {
          await other
            .from("quelvar_notes")
            .update({ content: "edited elsewhere", updated_at: iso(5_000) })
            .eq("id", made[1]!.id);
          await other.from("quelvar_notes").delete().eq("id", made[2]!.id);
          // The answer is the local copy, given before the backend is asked.
          expect(contents(await api().QuelvarNote.filter(byDate))).toEqual([
            "deleted",
            "edited",
            "kept",
          ]);
          await waitFor(async () => heard.includes("quelvar_notes"));
          expect(contents(await api().QuelvarNote.filter(byDate))).toEqual([
            "edited elsewhere",
            "kept",
          ]);
          // An answer equal to the local copy writes nothing and tells nobody.
          heard.length = 0;
          await api().QuelvarNote.filter(byDate);
          await new Promise((r) => setTimeout(r, 500));
          expect(heard).toEqual([]);
        } finally {
          stop();
        }
      });

      it("a table whose fill never finished is completed before it answers a whole read; a bounded read does not wait", async () => {
        const tour = await newTour("unfinished fill");
        const rows = Array.from({ length: 1_100 }, (_, i) => ({
          id: crypto.randomUUID(),
          tour_id: tour.id,
          description: `e${i}`,
          amount: i,
          created_at: iso(),
          updated_at: iso(),
        }));
        expect((await other.from("expenses").insert(rows)).error).toBeNull();
        // What a program closed during the first fill leaves: some rows, no finished fill.
        await page.db.table("expenses").bulkPut(rows.slice(0, 10));
        await page.db.table("_sync_meta").delete("expenses");
        page.sync.clearHydrationState(["expenses"]);
        const bounded = await api().Expense.filter(
          { tour_id: tour.id },
          "-amount",
          5,
        );
        expect(bounded.map((r) => r.amount)).toEqual([
          1099, 1098, 1097, 1096, 1095,
        ]);
        const whole = await api().Expense.filter({ tour_id: tour.id });
        expect(whole).toHaveLength(1_100);
        await other.from("tours").delete().eq("id", tour.id);
      });

      it("a read of the newest rows answers from the local copy, then takes the backend's edit of one of them and says so", async () => {
        const tour = await newTour("newest expenses");
        const day = (i: number) =>
          new Date(Date.UTC(2031, 0, 1 + i)).toISOString().slice(0, 10);
        const rows = Array.from({ length: 40 }, (_, i) => ({
          id: crypto.randomUUID(),
          tour_id: tour.id,
          description: `e${i}`,
          amount: i,
          expense_date: day(i),
          created_at: iso(),
          updated_at: iso(),
        }));
        expect((await other.from("expenses").insert(rows)).error).toBeNull();
        // A whole read waits for the table's fill: the local copy then holds all 40.
        expect(await api().Expense.filter({ tour_id: tour.id })).toHaveLength(
          40,
        );
        const newest = async () =>
          (
            await api().Expense.filter({ tour_id: tour.id }, "-expense_date", 5)
          ).map((r) => String(r.description));
        expect(await newest()).toEqual(["e39", "e38", "e37", "e36", "e35"]);
        // The refresh that read started ends before the backend changes under it.
        await (await import("./backendRows")).readsSettled();

        const heard: string[] = [];
        const stop = page.sync.onLocalRowsRefreshed((t) => heard.push(t));
        try {
          await other
            .from("expenses")
            .update({ description: "e37 elsewhere", updated_at: iso(5_000) })
            .eq("id", rows[37]!.id);
          // The local copy answers before the backend is asked.
          expect(await newest()).toEqual(["e39", "e38", "e37", "e36", "e35"]);
          await waitFor(async () => heard.includes("expenses"));
          expect(await newest()).toEqual([
            "e39",
            "e38",
            "e37 elsewhere",
            "e36",
            "e35",
          ]);
        } finally {
          stop();
          await other.from("tours").delete().eq("id", tour.id);
        }
      });

      it("a read of a tour's newest rows gives an undated row too, which the store's date index does not hold", async () => {
        const tour = await newTour("undated expense");
        const rows = Array.from({ length: 13 }, (_, i) => ({
          id: crypto.randomUUID(),
          tour_id: tour.id,
          description: i < 12 ? `e${i}` : "undated",
          expense_date:
            i < 12
              ? new Date(Date.UTC(2031, 0, 1 + Math.floor(i / 2)))
                  .toISOString()
                  .slice(0, 10)
              : null,
          created_at: iso(),
          updated_at: iso(),
        }));
        expect((await other.from("expenses").insert(rows)).error).toBeNull();
        expect(await api().Expense.filter({ tour_id: tour.id })).toHaveLength(
          13,
        );
        const newest = async (limit: number) =>
          (
            await api().Expense.filter(
              { tour_id: tour.id },
              "-expense_date",
              limit,
            )
          )
            .map((r) => String(r.description))
            .sort();
        expect(await newest(50)).toContain("undated");
        expect(await newest(50)).toHaveLength(13);
        // Without it, the index answers: the two newest days, two rows each.
        await (await import("./backendRows")).readsSettled();
        await page.db.table("expenses").delete(rows[12]!.id);
        expect(await newest(4)).toEqual(["e10", "e11", "e8", "e9"]);
        await other.from("tours").delete().eq("id", tour.id);
      });

      it("a full fetch pages past the backend's row cap", async () => {
        const tour = await newTour("many dates");
        const rows = Array.from({ length: 1_100 }, (_, i) => ({
          id: crypto.randomUUID(),
          tour_id: tour.id,
          order: i,
          created_at: iso(),
          updated_at: iso(),
        }));
        expect((await other.from("tour_dates").insert(rows)).error).toBeNull();
        await page.sync.hydrateTable("tour_dates");
        const local = (await page.db.table("tour_dates").toArray()).filter(
          (d) => d.tour_id === tour.id,
        );
        expect(local).toHaveLength(1_100);
        await other.from("tours").delete().eq("id", tour.id); // keeps the shared table small
      });
    });

    it("the full per-user sync fills the store and reports its progress to 36 of 36", async () => {
      const tour = await newTour("full sync");
      await api().QuelvarTourDate.create({ tour_id: tour.id, city: "Hull" });
      const seen: Array<{
        completed: number;
        total: number;
        inProgress: boolean;
      }> = [];
      const stop = page.sync.onInitialSyncProgress((p) => seen.push(p));
      await page.db.table("tours").clear();
      const [a, b] = await Promise.all([
        page.sync.syncAllUserData(account.userId),
        page.sync.syncAllUserData(account.userId),
      ]);
      stop();
      expect([a, b]).toEqual([true, true]);
      expect(seen.at(-1)).toMatchObject({
        completed: 36,
        total: 36,
        inProgress: false,
      });
      expect(await page.db.table("tours").get(tour.id)).toMatchObject({
        name: "full sync",
      });
      expect(
        (await page.db.table("artists").get(artist.id)) as EntityRecord,
      ).toMatchObject({ name: artist.name });
    });

    it("on a device that has none of a table yet, its first read gives what the backend holds", async () => {
      const tour = await newTour("first visit");
      const byArtist = { artist_id: artist.id, artist_name: artist.name };
      const cases: Array<[string, string, EntityRecord]> = [
        [
          "TourModuleLink",
          "tour_module_links",
          { tour_id: tour.id, module_name: "budgeting" },
        ],
        ["CrewMember", "crew_members", { ...byArtist, crew_name: "Sam" }],
        ["RiderPack", "rider_packs", { ...byArtist, title: "Main rider" }],
        [
          "ArtistContact",
          "artist_contacts",
          { artist_id: artist.id, name: "Agent" },
        ],
      ];
      for (const [entity, table, row] of cases) {
        const made = await other.from(table).insert(row).select("id").single();
        expect(made.error).toBeNull();
        // What a new device starts from: no rows, no fill, nothing read this session.
        await page.db.table(table).clear();
        await page.db.table("_sync_meta").delete(table);
        page.sync.clearHydrationState([table]);
        const repos = api() as unknown as Record<
          string,
          { list(): Promise<EntityRecord[]> }
        >;
        const first = await repos[entity]!.list();
        expect([table, first.map((r) => r.id)]).toEqual([
          table,
          expect.arrayContaining([made.data!.id]),
        ]);
      }
    });

    it("the full per-user sync brings the module links of the user's tours", async () => {
      const tour = await newTour("listed");
      const link = await other
        .from("tour_module_links")
        .insert({ tour_id: tour.id, module_name: "on_the_road" })
        .select("id")
        .single();
      expect(link.error).toBeNull();
      await page.db.table("tour_module_links").clear();
      expect(await page.sync.syncAllUserData(account.userId)).toBe(true);
      expect(
        await page.db.table("tour_module_links").get(link.data!.id),
      ).toMatchObject({ tour_id: tour.id, module_name: "on_the_road" });
    });

    it("a file chosen offline is uploaded on reconnect and its URL lands in the record", async () => {
      const tour = await newTour("receipts");
      const expense = await api().Expense.create({
        tour_id: tour.id,
        amount: 12.5,
        description: "taxi",
      });
      page.offline();
      const file = new File([new Uint8Array(2048).fill(7)], "Receipt 1.png", {
        type: "image/png",
      });
      const key = await page.sync.fileUploadQueue.queue(
        file,
        "expenses",
        expense.id as string,
        "receipt_url",
      );
      expect(key).toBeTruthy();
      await page.sync.fileUploadQueue.processQueue();
      expect(await page.sync.fileUploadQueue.getPending()).toHaveLength(1);
      page.online();
      await page.sync.fileUploadQueue.processQueue();
      expect(await page.sync.fileUploadQueue.getPending()).toHaveLength(0);
      const stored = (await serverRow("expenses", expense.id as string))!
        .receipt_url as string;
      expect(stored).toMatch(
        /\/storage\/v1\/object\/authenticated\/uploads\/receipts\/\d+-Receipt_1\.png$/,
      );
      const signed = await page.sync.getSignedUrl(stored);
      const res = await fetch(signed);
      expect([res.status, (await res.arrayBuffer()).byteLength]).toEqual([
        200, 2048,
      ]);
    });

    describe("offline, a failed local read", () => {
      const reads = [
        ["list", () => api().Tour.list()],
        ["filter", () => api().Tour.filter({ artist_id: artist.id })],
      ] as const;

      it.each(reads)(
        "of %s is read again from the reopened store",
        async (op, read) => {
          const tour = await newTour(`recovery ${op}`);
          page.offline();
          await read();
          page.host.closeAll(); // the host lost the database under the page
          const again = await read();
          expect(again.map((t) => t.id)).toContain(tour.id);
          const failedText =
            op === "list"
              ? "IndexedDB read failed for tours:"
              : "IndexedDB filter failed for tours:";
          expect(page.find(failedText)).toHaveLength(1);
          expect(
            page.find("[OfflineDB] Recovery read successful:"),
          ).toHaveLength(1);
          page.lines.length = 0;
        },
      );

      it.each(reads)(
        "of %s that fails again says so before giving nothing",
        async (op, read) => {
          page.offline();
          await read();
          page.host.closeAll();
          page.host.loadError = "disk gone";
          try {
            expect(await read()).toEqual([]);
          } finally {
            page.host.loadError = null;
          }
          expect(
            page.find(`[OfflineDB] Recovery read failed for tours: disk gone`),
          ).toHaveLength(1);
          await page.data.db.open?.();
          page.lines.length = 0;
        },
      );
    });

    it("switch 1: nothing reaches the network, writes queue and the gate is closed", async () => {
      page.offline();
      expect(page.sync.canReachNetwork()).toBe(false);
      const tour = await newTour("switch");
      expect(await serverRow("tours", tour.id as string)).toBeNull();
      expect((await queue()).map((e) => e.recordId)).toEqual([tour.id]);
      await page.sync.processQueue();
      expect(await queue()).toHaveLength(1);
      page.online();
      await page.drain();
      expect(await serverRow("tours", tour.id as string)).not.toBeNull();
    });
  },
);
