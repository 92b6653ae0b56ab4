// A record created while offline in the real program stays queued in the program's own
// store across a restart, and reaches the backend exactly once when the network is back.
//
// The page-side code (local store, backend client, `api`, sync engine) is the real module
// code, run in the program through the sync probe (see probe.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { freshDirs, startDriverBeside, waitFor } from "./harness.mjs";
import {
  FORCE_OFFLINE_KEY,
  backendAs,
  pageProbe,
  skipWithoutBackend,
} from "./probe.mjs";

const skip = skipWithoutBackend("the desktop sync test");
const syncProbe = pageProbe({
  entry: "sync-probe.ts",
  globalName: "__syncProbe",
});
const probe = syncProbe.run;

describe(
  "offline record across a restart of the desktop program",
  { skip },
  () => {
    let driver;
    const openProbe = (dirs) => syncProbe.open(driver, dirs);
    before(async () => {
      [driver] = await startDriverBeside(syncProbe.bundle());
    });
    after(async () => {
      await driver?.stop();
    });

    /** Rows of `artists` on the backend with this id or this name, as the user sees them. */
    async function backendArtists(client, id, name) {
      const rows = new Map();
      for (const [column, value] of [
        ["id", id],
        ["name", name],
      ]) {
        const { data, error } = await client
          .from("artists")
          .select("id, name")
          .eq(column, value);
        if (error) throw error;
        for (const row of data) rows.set(row.id, row);
      }
      return [...rows.values()];
    }

    it("keeps the record pending through a restart and sends it once when online", async () => {
      const dirs = freshDirs();
      const stamp = `${Date.now()}-${process.pid}`;
      const email = `desktop-sync-${stamp}@example.test`;
      const password = `pw-${Math.random().toString(36).slice(2)}-Aa1`;
      const name = `Offline artist ${stamp}`;
      let userId;
      let artistId;
      let backend;

      let app = await openProbe(dirs);
      try {
        await probe(app, "p.startSync();");
        userId = await probe(
          app,
          "return await p.signUp(args[0], args[1]);",
          email,
          password,
        );
        assert.match(
          userId ?? "",
          /^[0-9a-f-]{36}$/,
          "signed up and signed in on the page",
        );
        backend = await backendAs(email, password);

        await syncProbe.goOffline(app);
        artistId = await probe(
          app,
          "return await p.createArtist(args[0], args[1]);",
          name,
          email,
        );
        const local = await probe(
          app,
          "return await p.localArtist(args[0]);",
          artistId,
        );
        assert.equal(local?.name, name);
        assert.equal(local?._pendingSync, true, "pending locally");
        assert.deepEqual(
          await probe(app, "return await p.queued(args[0]);", artistId),
          [{ tableName: "artists", operation: "create", status: "pending" }],
        );
        // A background drain tick while offline must not send it either.
        await probe(app, "await p.processQueue();");
        assert.deepEqual(
          await backendArtists(backend, artistId, name),
          [],
          "absent on the backend",
        );

        const file = app.sqlite("quelvarsuite.db");
        try {
          assert.deepEqual(
            file.prepare("SELECT id FROM artists WHERE id = ?").all(artistId),
            [{ id: artistId }],
            "written to the program's database file",
          );
        } finally {
          file.close();
        }
      } finally {
        await app.stop();
      }

      app = await openProbe(dirs);
      try {
        const sessionUser = await probe(app, "return await p.sessionUserId();");
        assert.equal(sessionUser, userId, "the session survives the restart");
        const switchValue = await probe(
          app,
          "return localStorage.getItem(args[0]);",
          FORCE_OFFLINE_KEY,
        );
        assert.equal(switchValue, "1", "still forced offline");
        const local = await probe(
          app,
          "return await p.localArtist(args[0]);",
          artistId,
        );
        assert.equal(local?.name, name, "the record survives the restart");
        assert.equal(
          local?._pendingSync,
          true,
          "still pending after the restart",
        );
        assert.deepEqual(
          await probe(app, "return await p.queued(args[0]);", artistId),
          [{ tableName: "artists", operation: "create", status: "pending" }],
        );
        const early = await backendArtists(backend, artistId, name);
        assert.deepEqual(early, [], "still absent on the backend");

        await syncProbe.goOnline(app);
        const rows = await waitFor(async () => {
          const found = await backendArtists(backend, artistId, name);
          return found.length > 0 ? found : null;
        }, 20000);
        assert.deepEqual(
          rows,
          [{ id: artistId, name }],
          "on the backend once, under the local id",
        );
        const heard = await probe(app, "return p.lines;");
        assert.ok(
          heard.includes(
            "[SyncEngine] Network online - triggering full resync",
          ),
          "the reconnect path ran",
        );

        const settled = await waitFor(async () => {
          const [row, queued] = await probe(
            app,
            "return [await p.localArtist(args[0]), await p.queued(args[0])];",
            artistId,
          );
          return row?._pendingSync === false && queued.length === 0;
        }, 10000);
        const lines = await probe(app, "return p.lines;");
        assert.ok(
          settled,
          `pending flag cleared and queue empty; engine said:\n${lines.join("\n")}`,
        );

        // A further drain finds nothing to send: still exactly one row.
        await probe(app, "await p.processQueue();");
        assert.deepEqual(await backendArtists(backend, artistId, name), [
          { id: artistId, name },
        ]);
        const synced = `[SyncEngine] Synced: artists/create/${artistId}`;
        const sent = (await probe(app, "return p.lines;")).filter((l) =>
          l.includes(synced),
        );
        assert.equal(sent.length, 1, "sent exactly once");
      } finally {
        await app.stop();
        await backend?.auth.signOut();
      }
    });
  },
);
