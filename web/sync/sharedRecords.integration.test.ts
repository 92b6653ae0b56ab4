// @vitest-environment jsdom
/**
 * Two devices on the same records, each case the smallest reproduction against the real
 * backend and the real local store: this page, and another install of the same account (a
 * plain backend client) that edits or deletes the records in between. Nothing may stay
 * queued for ever, stay on one device after it was deleted on the other, or go over the other
 * device's edit without a conflict.
 */
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  startFaultProxy,
  writeTo,
  type FaultProxy,
} from "./testing/faultProxy";
import {
  backendConfigured,
  BACKEND_URL,
  droppedChangesWhile,
  iso,
  openAccountWithArtist,
  SKIP_MESSAGE,
  type Page,
} from "./testing/page";
import type { ConflictRecord, EntityRecord } from "./types";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)(
  "two devices on the same records",
  { timeout: within(30_000) },
  () => {
    let proxy: FaultProxy;
    let ws: Awaited<ReturnType<typeof openAccountWithArtist>>;
    let page: Page;
    const api = () => ws.api();
    const other = () => ws.other;
    const entriesOf = async (id: unknown) =>
      (await ws.queue()).filter((e) => e.recordId === id);
    const reconnect = () => {
      page.online();
      page.sync.reportReachability(true);
    };
    /** A recorded version's notes (the store may give a version back as its JSON text). */
    const notesOf = (v: ConflictRecord["localVersion"]) =>
      (typeof v === "string" ? (JSON.parse(v) as EntityRecord) : v)?.notes;
    /** A conflict about a tour's notes, edited here offline and "theirs" elsewhere: its id. */
    const notesConflict = async (tour: EntityRecord, mine: string) => {
      page.offline();
      await api().Tour.update(tour.id as string, { notes: mine });
      reconnect();
      await other()
        .from("tours")
        .update({ notes: "theirs", updated_at: iso(5_000) })
        .eq("id", tour.id);
      await page.drain();
      const [conflict] = (await page.db
        .table("_conflicts")
        .toArray()) as EntityRecord[];
      return conflict!.id as string;
    };
    beforeAll(async () => {
      proxy = await startFaultProxy(BACKEND_URL);
      ws = await openAccountWithArtist("Shared", proxy.url);
      page = ws.page;
    }, within(30_000));

    afterAll(async () => {
      page?.online();
      await ws?.other.auth.signOut();
      await proxy?.close();
    });

    it("an edit of a record deleted elsewhere ends, and the local copy goes with it", async () => {
      const tour = await ws.newTour("edited, deleted elsewhere");
      const date = await api().QuelvarTourDate.create({
        tour_id: tour.id,
        city: "Leeds",
      });
      page.offline();
      await api().QuelvarTourDate.update(date.id as string, { city: "Hull" });
      await other().from("tour_dates").delete().eq("id", date.id);
      reconnect();
      const told = await droppedChangesWhile(() => page.drain());
      expect(await entriesOf(date.id)).toEqual([]);
      expect(await ws.localRow("tour_dates", date.id)).toBeNull();
      expect(told).toEqual([
        "Your change was not saved: the record was deleted on another device.",
      ]);
    });

    it.each([
      ["a venue contact under a date", "quelvar_contacts", "tour_dates"],
      ["a budget line under a tour", "budget_items", "tours"],
    ] as const)(
      "%s deleted elsewhere ends at its first refusal and leaves this device",
      async (_, table, parentTable) => {
        const tour = await ws.newTour(`parent gone ${table}`);
        const date = await api().QuelvarTourDate.create({
          tour_id: tour.id,
          city: "Derby",
        });
        page.offline();
        const child =
          table === "quelvar_contacts"
            ? await api().QuelvarContact.create({
                tour_id: tour.id,
                venue_id: date.id,
                name: "Promoter",
              })
            : await api().BudgetLineItem.create({
                tour_id: tour.id,
                description: "Van hire",
                total_cost: 300,
              });
        const parentId = parentTable === "tours" ? tour.id : date.id;
        await other().from(parentTable).delete().eq("id", parentId);
        reconnect();
        const told = await droppedChangesWhile(() => page.drain());
        expect(await entriesOf(child.id)).toEqual([]);
        expect(await ws.localRow(table, child.id)).toBeNull();
        expect(await ws.serverRow(table, child.id)).toBeNull();
        expect(told).toEqual([
          "A new record was not saved: what it belongs to was deleted on another device.",
        ]);
      },
    );

    it.each(["pull", "full sync"] as const)(
      "a budget line deleted elsewhere leaves this device at the next %s",
      async (how) => {
        const tour = await ws.newTour(`lines ${how}`);
        const lines = await api().BudgetLineItem.bulkCreate(
          ["Fuel", "Tolls", "Parking"].map((description) => ({
            tour_id: tour.id,
            description,
          })),
        );
        await page.drain();
        await page.sync.pullSync("budget_items");
        await other().from("budget_items").delete().eq("id", lines[0]!.id);
        if (how === "pull") await page.sync.pullSync("budget_items");
        else
          expect(await page.sync.syncAllUserData(ws.account.userId)).toBe(true);
        expect(await ws.localRow("budget_items", lines[0]!.id)).toBeNull();
        expect(await ws.localRow("budget_items", lines[1]!.id)).not.toBeNull();
      },
    );

    it("a create sent again after its answer was lost does not go over an edit made elsewhere meanwhile", async () => {
      const tour = await ws.newTour("resent create");
      proxy.cutNext(writeTo("tour_dates"));
      // The create is sent again only once the other device has edited the row.
      let writes = 0;
      const resent = proxy.delayNext(
        (r) => writeTo("tour_dates")(r) && ++writes === 2,
      );
      const date = await api().QuelvarTourDate.create({
        tour_id: tour.id,
        city: "Bath",
      });
      expect((await ws.serverRow("tour_dates", date.id))?.city).toBe("Bath");
      await other()
        .from("tour_dates")
        .update({ city: "Wells", updated_at: iso(5_000) })
        .eq("id", date.id);
      resent.release();
      reconnect();
      await page.drain();
      expect((await ws.serverRow("tour_dates", date.id))?.city).toBe("Wells");
      expect((await entriesOf(date.id)).map((e) => e.status)).toEqual([
        "conflicted",
      ]);
      await page.sync.clearSyncQueue();
    });

    it("a create sent again after its answer was lost does not bring back a row deleted elsewhere meanwhile", async () => {
      const tour = await ws.newTour("resent create, deleted");
      proxy.cutNext(writeTo("budget_items"));
      // The create is sent again only once the other device has deleted the row.
      let writes = 0;
      const resent = proxy.delayNext(
        (r) => writeTo("budget_items")(r) && ++writes === 2,
      );
      const line = await api().BudgetLineItem.create({
        tour_id: tour.id,
        description: "Van hire",
      });
      expect(await ws.serverRow("budget_items", line.id)).not.toBeNull();
      await other().from("budget_items").delete().eq("id", line.id);
      resent.release();
      reconnect();
      const told = await droppedChangesWhile(() => page.drain());
      expect(await ws.serverRow("budget_items", line.id)).toBeNull();
      expect(await entriesOf(line.id)).toEqual([]);
      expect(await ws.localRow("budget_items", line.id)).toBeNull();
      expect(told).toEqual([
        "Your change was not saved: the record was deleted on another device.",
      ]);
    });

    it("an edit from elsewhere landing between a push's check and its write is a conflict", async () => {
      const tour = await ws.newTour("race");
      page.offline();
      await api().Tour.update(tour.id as string, { notes: "mine" });
      reconnect();
      const write = proxy.delayNext(writeTo("tours", tour.id as string));
      const drained = page.drain();
      await write.arrived; // the row was read and found unchanged; the write is on its way
      await other()
        .from("tours")
        .update({ notes: "theirs", updated_at: iso(5_000) })
        .eq("id", tour.id);
      write.release();
      await drained;
      expect((await ws.serverRow("tours", tour.id))?.notes).toBe("theirs");
      expect((await entriesOf(tour.id)).map((e) => e.status)).toEqual([
        "conflicted",
      ]);
      expect(await page.db.table("_conflicts").count()).toBe(1);
      await page.sync.clearSyncQueue();
    });

    it.each([
      ["local", "mine"],
      ["server", "theirs"],
    ] as const)(
      "keeping %s writes the settled field only: a later edit elsewhere of another field stays",
      async (choice, notes) => {
        const tour = await ws.newTour(`settle ${choice}`);
        const conflict = await notesConflict(tour, "mine");
        await other()
          .from("tours")
          .update({ name: "renamed elsewhere", updated_at: iso(10_000) })
          .eq("id", tour.id);
        await page.sync.resolveConflict(conflict, choice);
        const expected = { notes, name: "renamed elsewhere" };
        expect(await ws.serverRow("tours", tour.id)).toMatchObject(expected);
        expect(await ws.localRow("tours", tour.id)).toMatchObject({
          ...expected,
          _pendingSync: false,
        });
        expect(await entriesOf(tour.id)).toEqual([]);
      },
    );

    it.each(["online", "offline"] as const)(
      "keeping mine %s keeps an edit of the field made here after the conflict was found",
      async (settled) => {
        const tour = await ws.newTour(`settle after edit ${settled}`);
        const conflict = await notesConflict(tour, "first");
        page.offline();
        await api().Tour.update(tour.id as string, { notes: "second" });
        if (settled === "online") reconnect();
        await page.sync.resolveConflict(conflict, "local");
        reconnect();
        await page.drain();
        expect((await ws.serverRow("tours", tour.id))?.notes).toBe("second");
        expect(await ws.localRow("tours", tour.id)).toMatchObject({
          notes: "second",
          _pendingSync: false,
        });
        expect(await entriesOf(tour.id)).toEqual([]);
        expect(await page.db.table("_conflicts").count()).toBe(0);
      },
    );

    it("keeping mine over a value changed elsewhere since the conflict was found asks again", async () => {
      const tour = await ws.newTour("settle after an edit elsewhere");
      const first = await notesConflict(tour, "mine");
      await other()
        .from("tours")
        .update({ notes: "theirs, later", updated_at: iso(10_000) })
        .eq("id", tour.id);
      await page.sync.resolveConflict(first, "local");
      expect((await ws.serverRow("tours", tour.id))?.notes).toBe(
        "theirs, later",
      );
      const shown = await page.db.table<ConflictRecord>("_conflicts").toArray();
      expect(
        shown.map((c) => [notesOf(c.localVersion), notesOf(c.serverVersion)]),
      ).toEqual([["mine", "theirs, later"]]);
      expect((await entriesOf(tour.id)).map((e) => e.status)).toEqual([
        "conflicted",
      ]);
      // Decided again on what the backend now holds, the choice is written.
      await page.sync.resolveConflict(shown[0]!.id!, "local");
      expect((await ws.serverRow("tours", tour.id))?.notes).toBe("mine");
      expect(await entriesOf(tour.id)).toEqual([]);
      expect(await page.db.table("_conflicts").count()).toBe(0);
    });

    it("an update pushed at once sends only the fields changed", async () => {
      const tour = await ws.newTour("fields");
      await other()
        .from("tours")
        .update({ name: "renamed elsewhere", updated_at: iso(5_000) })
        .eq("id", tour.id);
      await api().Tour.update(tour.id as string, { notes: "edited here" });
      const expected = { name: "renamed elsewhere", notes: "edited here" };
      expect(await ws.serverRow("tours", tour.id)).toMatchObject(expected);
      expect(await ws.localRow("tours", tour.id)).toMatchObject({
        ...expected,
        _pendingSync: false,
      });
    });
  },
);
