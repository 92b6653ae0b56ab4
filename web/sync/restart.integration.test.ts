// @vitest-environment jsdom
/**
 * A record created offline survives a restart of the page (same data folder, fresh
 * modules), and the background work sends it once the network is back.
 */
import { describe, expect, it, vi } from "vitest";
import {
  backendConfigured,
  openPage,
  secondDevice,
  signUpOnPage,
  SKIP_MESSAGE,
  waitFor,
} from "./testing/page";
import type { EntityRecord } from "./types";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)("restart with queued changes", () => {
  it(
    "keeps the queue and the sealed session across a restart and drains on start",
    async () => {
      const first = await openPage();
      const account = await signUpOnPage(first);
      const artist = await first.sync.api.entities.Artist.create({
        name: `Restart ${account.userId.slice(0, 8)}`,
        owner_email: account.email,
      });
      first.offline();
      const tour = await first.sync.api.entities.Tour.create({
        name: "made offline",
        artist_id: artist.id,
        artist_name: artist.name,
      });
      expect(await first.db.table("_sync_queue").count()).toBe(1);
      await first.data.db.close?.();

      vi.resetModules();
      const second = await openPage(undefined, first.host.dataDir);
      expect(
        ((await second.db.table("tours").get(tour.id)) as EntityRecord)
          ._pendingSync,
      ).toBe(true);
      // The session comes back from the sealed storage: no new sign-in.
      expect(
        (await (await second.sync.backendClient()).auth.getSession()).data
          .session?.user.id,
      ).toBe(account.userId);
      second.online();
      second.sync.startSync();
      const other = await secondDevice(account.email, account.password);
      const row = await waitFor(
        async () =>
          (
            await other
              .from("tours")
              .select("*")
              .eq("id", tour.id)
              .maybeSingle()
          ).data,
        10_000,
      );
      expect(row).toMatchObject({ name: "made offline" });
      await waitFor(
        async () => (await second.db.table("_sync_queue").count()) === 0,
      );
      expect(
        ((await second.db.table("tours").get(tour.id)) as EntityRecord)
          ._pendingSync,
      ).toBe(false);
      const { stopBackgroundSync } = await import("./backgroundSync");
      stopBackgroundSync();
    },
    within(30_000),
  );
});
