// @vitest-environment jsdom
/**
 * Updates the backend's row rules refuse without an error (the row is left out of the update,
 * zero rows change) against the real local backend: the device must not keep believing the
 * change was made. The fixture is the real case: a user marking their own message to the
 * administrators read, which only its reader may do.
 */
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  backendConfigured,
  openAccountWithArtist,
  SKIP_MESSAGE,
  waitFor,
} from "./testing/page";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)(
  "updates refused by row rules",
  { timeout: within(30_000) },
  () => {
    let ws: Awaited<ReturnType<typeof openAccountWithArtist>>;
    beforeAll(async () => {
      ws = await openAccountWithArtist("Refused");
    }, within(60_000));
    afterAll(() => ws?.page.online());

    const ownMessage = async () => {
      const m = await ws.api().Message.create({
        sender_email: ws.account.email,
        recipient_email: "admin",
        subject: "Rider question",
        body: "Is a DI box enough?",
        status: "unread",
      });
      // On the backend, as the user reads it.
      await waitFor(() => ws.serverRow("messages", m.id));
      return String(m.id);
    };

    it.each([
      ["sent at once", false],
      ["queued offline and sent later", true],
    ])(
      "a refused change %s: the local copy goes back to the backend's, nothing stays queued",
      async (_, offline) => {
        const id = await ownMessage();
        if (offline) ws.page.offline();
        await ws.api().Message.update(id, { status: "read" });
        expect((await ws.localRow("messages", id))?.status).toBe("read");
        ws.page.online();
        await ws.page.drain();

        const local = await waitFor(async () => {
          const row = await ws.localRow("messages", id);
          return row?.status === "unread" && row;
        });
        expect(local._pendingSync).toBe(false);
        expect((await ws.serverRow("messages", id))?.status).toBe("unread");
        expect((await ws.queue()).filter((e) => e.recordId === id)).toEqual([]);
        expect(
          ws.page.find(
            `Update refused by the backend's row rules: messages/${id}`,
          ),
        ).toHaveLength(1);
      },
    );

    it("a change the rules allow is still sent and recorded as sent", async () => {
      const tour = await ws.newTour("Allowed");
      await ws.page.drain();
      await ws
        .api()
        .Tour.update(String(tour.id), { name: "Allowed (renamed)" });
      await ws.page.drain();
      expect((await ws.serverRow("tours", tour.id))?.name).toBe(
        "Allowed (renamed)",
      );
      expect((await ws.localRow("tours", tour.id))?._pendingSync).toBe(false);
      expect((await ws.queue()).filter((e) => e.recordId === tour.id)).toEqual(
        [],
      );
    });
  },
);
