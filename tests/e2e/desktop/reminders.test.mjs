// A schedule reminder in the real program: armed, the program closed and started again, re-armed
// at start, and shown as a desktop notification by the session's notification server when due.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import {
  freshDirs,
  hasNotificationServer,
  notificationsTaken,
  startApp,
  startDriverBeside,
  waitFor,
} from "./harness.mjs";
import { pageProbe } from "./probe.mjs";

const toursProbe = pageProbe({
  entry: "tours-probe.ts",
  globalName: "__toursProbe",
  // The pipelines reach the sync layer through its index; the probe needs only its api module.
  plugins: [
    {
      name: "sync-api-only",
      enforce: "pre",
      resolveId(source, importer) {
        const syncIndex = source === "../sync" || source === "../sync/index";
        return syncIndex && importer?.includes("/web/tours/")
          ? new URL("../../../web/sync/api.ts", import.meta.url).pathname
          : null;
      },
    },
  ],
});
const probe = toursProbe.run;

const noServer = !hasNotificationServer();
const taken = () => notificationsTaken(["Soundcheck"]);

describe(
  "a reminder re-armed at start fires through the host",
  { skip: noServer && "no notification server on this session bus" },
  () => {
    let driver;
    before(async () => {
      [driver] = await startDriverBeside(toursProbe.bundle());
    });
    after(async () => {
      await driver?.stop();
    });

    it("keeps a reminder across a restart and shows it when due", async () => {
      const dirs = freshDirs();
      // A start well ahead, reminded one minute early; its stored fire time is then brought
      // forward, so the restart and not the clock decides how long the test runs.
      const start = new Date(Date.now() + 10 * 60_000);
      const pad = (n) => String(n).padStart(2, "0");
      const request = {
        itemId: `item-${process.pid}-${Date.now()}`,
        itemTitle: "Soundcheck",
        showDate: `${start.getFullYear()}-${pad(start.getMonth() + 1)}-${pad(start.getDate())}`,
        startTime: `${pad(start.getHours())}:${pad(start.getMinutes())}`,
        dateOffset: "day_of",
        minutesBefore: 1,
        venueName: "Paradiso",
      };

      const opening = Date.now();
      let app = await toursProbe.open(driver, dirs);
      // Due a few restarts' time from now, as measured on this machine in this run: late enough
      // that the program is open again, soon enough that the test does not wait minutes.
      const lead = 4 * (Date.now() - opening) + 10_000;
      try {
        const armed = await probe(
          app,
          `const r = await p.scheduleReminder(args[0]);
           const key = "reminder:" + args[0].itemId;
           const record = JSON.parse(localStorage.getItem(key));
           localStorage.setItem(key, JSON.stringify({
             ...record, fireAtIso: new Date(Date.now() + args[1]).toISOString() }));
           return { ok: r.ok, reason: r.reason ?? null };`,
          request,
          lead,
        );
        assert.deepEqual(armed, { ok: true, reason: null });
      } finally {
        await app.stop();
      }

      const before = taken();
      // The application itself this time, not the probe's document: its start re-arms the
      // stored reminders, and its page must stay to fire them.
      app = await startApp(driver, { dirs });
      try {
        const stored = await app.page(
          "return localStorage.getItem(args[0]);",
          "reminder:" + request.itemId,
        );
        const kept = JSON.parse(stored.value ?? "null");
        assert.ok(
          kept,
          "the reminder was still ahead when the program started again",
        );
        assert.equal(kept.title, "Soundcheck");
        assert.equal(kept.body, "1 min until start · Paradiso");
        const due = new Date(kept.fireAtIso).getTime();
        const shown = await waitFor(
          () => taken() > before,
          Math.max(0, due - Date.now()) + 15_000,
        );
        assert.ok(shown, "the reminder reached the notification server");
        assert.ok(Date.now() >= due - 1_000, "not shown early");
      } finally {
        await app.stop();
      }
    });
  },
);
