// @vitest-environment jsdom
/**
 * Creates of one table sent as one insert, at once when made online and by the queue otherwise,
 * against the real backend and the real local store through the fault proxy: the queue's order
 * per record, a row the backend's row rules refuse inside a batch, and a batch whose answer was
 * lost.
 */
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  startFaultProxy,
  writeTo,
  type FaultProxy,
  type SeenRequest,
} from "./testing/faultProxy";
import {
  backendConfigured,
  BACKEND_URL,
  droppedChangesWhile,
  openAccountWithArtist,
  SKIP_MESSAGE,
  waitFor,
} from "./testing/page";
import type { EntityRecord } from "./types";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)(
  "creates sent as one insert",
  { timeout: within(30_000) },
  () => {
    let proxy: FaultProxy;
    let ws: Awaited<ReturnType<typeof openAccountWithArtist>>;
    const api = () => ws.api();
    const page = () => ws.page;
    const reconnect = () => {
      page().online();
      page().sync.reportReachability(true);
    };
    /** The inserts into a table since `from`, each as the ids of the rows it carried. */
    const insertsInto = (table: string, from: number) =>
      proxy.seen
        .slice(from)
        .filter((r) => r.method === "POST" && writeTo(table)(r))
        .map((r: SeenRequest) => {
          const body = JSON.parse(r.body) as EntityRecord | EntityRecord[];
          return (Array.isArray(body) ? body : [body]).map((x) => x.id);
        });
    const backendRows = async (table: string, tourId: unknown) =>
      (
        await ws.other
          .from(table)
          .select("*")
          .eq("tour_id", tourId)
          .order("description")
      ).data as EntityRecord[];
    const incomes = (tourId: unknown, names: string[]) =>
      names.map((description) => ({ tour_id: tourId, description }));

    beforeAll(async () => {
      proxy = await startFaultProxy(BACKEND_URL);
      ws = await openAccountWithArtist("Batches", proxy.url);
    }, within(30_000));

    afterAll(async () => {
      page()?.online();
      await ws?.other.auth.signOut();
      await proxy?.close();
    });

    it("keeps each record's order: a batch goes whole, before the edits queued after it", async () => {
      const tour = await ws.newTour("batch order");
      page().offline();
      const first = await api().Income.bulkCreate(
        incomes(tour.id, ["a", "b", "c"]),
      );
      await api().Income.update(first[1]!.id as string, { amount: 7 });
      await api().Income.delete(first[2]!.id as string);
      const between = await api().Expense.create({
        tour_id: tour.id,
        description: "between",
      });
      const second = await api().Income.bulkCreate(
        incomes(tour.id, ["d", "e"]),
      );
      const from = proxy.seen.length;
      reconnect();
      await page().drain();

      const ids = (rows: EntityRecord[]) => rows.map((r) => r.id);
      expect(insertsInto("income", from)).toEqual([ids(first), ids(second)]);
      // The other table's create went between the two runs, as it was queued.
      const order = proxy.seen
        .slice(from)
        .filter((r) => r.method !== "GET")
        .map((r) => r.url.split("?")[0]);
      expect(order).toEqual([
        "/rest/v1/income",
        "/rest/v1/income",
        "/rest/v1/income",
        "/rest/v1/expenses",
        "/rest/v1/income",
      ]);
      expect(await ws.queue()).toEqual([]);
      expect(
        (await backendRows("income", tour.id)).map((r) => [
          r.description,
          r.amount,
        ]),
      ).toEqual([
        ["a", null],
        ["b", 7],
        ["d", null],
        ["e", null],
      ]);
      expect(await ws.serverRow("expenses", between.id)).not.toBeNull();
      for (const r of [...first.slice(0, 2), ...second])
        expect(await ws.localRow("income", r.id)).toMatchObject({
          _pendingSync: false,
        });
    });

    it("batches of two tables made at the same time each go as one insert", async () => {
      const tour = await ws.newTour("batches side by side");
      page().offline();
      const names = (p: string) => Array.from({ length: 5 }, (_, i) => p + i);
      const [inc, exp] = await Promise.all([
        api().Income.bulkCreate(incomes(tour.id, names("i"))),
        api().Expense.bulkCreate(incomes(tour.id, names("e"))),
      ]);
      const from = proxy.seen.length;
      reconnect();
      await page().drain();
      expect([
        insertsInto("income", from),
        insertsInto("expenses", from),
      ]).toEqual([[inc.map((r) => r.id)], [exp.map((r) => r.id)]]);
      expect(await ws.queue()).toEqual([]);
    });

    it("batches of other tables go beside a batch on its way, a batch naming its records waits for it", async () => {
      const tour = await ws.newTour("batches at once");
      page().offline();
      const expenses = await api().Expense.bulkCreate(
        incomes(tour.id, ["e1", "e2"]),
      );
      const tours = await api().Tour.bulkCreate(
        ["t1", "t2"].map((name) => ({
          name: `at once ${name}`,
          artist_id: ws.artist.id,
          artist_name: ws.artist.name,
        })),
      );
      // Rows of a tour created in the batch before: they must reach the backend after it.
      const children = await api().Income.bulkCreate(
        incomes(tours[0]!.id, ["c1", "c2"]),
      );
      const from = proxy.seen.length;
      const held = proxy.holdNext(writeTo("expenses"));
      reconnect();
      const drained = page().drain();
      await held.arrived;
      // The tours' insert goes while the expenses' answer is still held, and lands.
      await waitFor(() => ws.serverRow("tours", tours[1]!.id), within(8_000));
      expect(insertsInto("income", from)).toEqual([]);
      held.release();
      await drained;
      await page().drain();

      const ids = (rows: EntityRecord[]) => rows.map((r) => r.id);
      expect([
        insertsInto("expenses", from),
        insertsInto("tours", from),
        insertsInto("income", from),
      ]).toEqual([[ids(expenses)], [ids(tours)], [ids(children)]]);
      expect(await ws.queue()).toEqual([]);
      expect(
        (await backendRows("income", tours[0]!.id)).map((r) => r.description),
      ).toEqual(["c1", "c2"]);
      for (const r of [...expenses, ...tours, ...children])
        expect(
          await ws.localRow(
            expenses.includes(r)
              ? "expenses"
              : tours.includes(r)
                ? "tours"
                : "income",
            r.id,
          ),
        ).toMatchObject({ _pendingSync: false });
    });

    it("a bulk create made online goes as one insert before it answers, and none is queued", async () => {
      const tour = await ws.newTour("sent at once");
      const from = proxy.seen.length;
      const made = await api().Income.bulkCreate(
        incomes(tour.id, ["now 1", "now 2", "now 3"]),
      );
      // No drain asked for: the insert went before the create answered.
      expect(insertsInto("income", from)).toEqual([made.map((r) => r.id)]);
      expect(await ws.queue()).toEqual([]);
      expect(
        (await backendRows("income", tour.id)).map((r) => r.description),
      ).toEqual(["now 1", "now 2", "now 3"]);
      for (const r of made)
        expect(await ws.localRow("income", r.id)).toMatchObject({
          _pendingSync: false,
        });
    });

    it("a bulk create made while a drain runs waits behind it and is sent when it ends, not at the next timer", async () => {
      const tour = await ws.newTour("queued during a drain");
      page().offline();
      const first = await api().Income.bulkCreate(incomes(tour.id, ["first"]));
      const from = proxy.seen.length;
      const held = proxy.holdNext(writeTo("income"));
      reconnect();
      const drained = page().drain();
      await held.arrived; // the drain is running, its entry still in the queue
      // Online, but a change waits: this batch must not overtake it.
      const later = await api().Income.bulkCreate(
        incomes(tour.id, ["second", "third"]),
      );
      held.release();
      await drained;
      const { waitForDrain } = await import("./syncEngine");
      await waitForDrain();
      expect(await ws.queue()).toEqual([]);
      expect(insertsInto("income", from)).toEqual([
        first.map((r) => r.id),
        later.map((r) => r.id),
      ]);
      expect(
        (await backendRows("income", tour.id)).map((r) => r.description),
      ).toEqual(["first", "second", "third"]);
    });

    it("a row the row rules refuse leaves the rest of its batch sent and is itself reported", async () => {
      const tour = await ws.newTour("batch refusal");
      page().offline();
      // A tour this user cannot see (none, as far as the backend shows this user): the
      // backend's row rules refuse the income, which can never be made under it.
      const stranger = crypto.randomUUID();
      const made = await api().Income.bulkCreate([
        ...incomes(tour.id, ["kept 1"]),
        { tour_id: stranger, description: "refused" },
        ...incomes(tour.id, ["kept 2"]),
      ]);
      const from = proxy.seen.length;
      reconnect();
      const told = await droppedChangesWhile(() => page().drain());

      // One insert of the three, then each alone.
      expect(insertsInto("income", from)).toEqual([
        made.map((r) => r.id),
        [made[0]!.id],
        [made[1]!.id],
        [made[2]!.id],
      ]);
      expect(
        (await backendRows("income", tour.id)).map((r) => r.description),
      ).toEqual(["kept 1", "kept 2"]);
      expect(await ws.serverRow("income", made[1]!.id)).toBeNull();
      // The refused row ends at its first refusal, leaves this device and the user is told.
      expect(await ws.queue()).toEqual([]);
      expect(told).toEqual([
        "A new record was not saved: what it belongs to was deleted on another device.",
      ]);
      expect(
        page().find(`Failed to sync income/create/${made[1]!.id}`),
      ).toHaveLength(1);
      expect(await ws.localRow("income", made[0]!.id)).toMatchObject({
        _pendingSync: false,
      });
      expect(await ws.localRow("income", made[1]!.id)).toBeNull();
      await page().sync.clearSyncQueue();
    });

    it.each(["sent at once", "sent by the queue"])(
      "a batch whose answer was lost (%s) is sent again without duplicates",
      async (how) => {
        const tour = await ws.newTour(`batch cut ${how}`);
        const from = proxy.seen.length;
        proxy.cutNext(writeTo("income"));
        const queued = how === "sent by the queue";
        if (queued) page().offline();
        const made = await api().Income.bulkCreate(
          incomes(tour.id, ["x", "y", "z"]),
        );
        if (queued) reconnect();
        await page().drain();
        reconnect();
        await page().drain();

        // The first insert reached the backend and its answer was lost: the rows were kept
        // queued, and the next drain's insert found the rows and counted them as sent.
        const ids = made.map((r) => r.id);
        if (queued)
          for (const id of ids)
            expect(
              page().find(
                `Network abort for income/${id} — keeping as pending`,
              ),
            ).toHaveLength(1);
        else
          expect(
            page().find("Insert of 3 income creates failed, queuing:"),
          ).toHaveLength(1);
        expect(insertsInto("income", from).slice(0, 2)).toEqual([ids, ids]);
        expect(await ws.queue()).toEqual([]);
        expect(
          (await backendRows("income", tour.id)).map((r) => r.description),
        ).toEqual(["x", "y", "z"]);
        for (const r of made)
          expect(await ws.localRow("income", r.id)).toMatchObject({
            _pendingSync: false,
          });
        expect(await page().db.table("_conflicts").count()).toBe(0);
      },
    );
  },
);
