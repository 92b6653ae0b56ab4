// A schedule reminder in the real program: armed, the program closed and started again, re-armed
// at start, and shown as a desktop notification by the session's notification server when due.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import {
  freshDirs,
  hasNotificationServer,
  notificationsTaken,
  startDriverBeside,
  waitFor,
} from "./harness.mjs";
import { pageProbe } from "./probe.mjs";
import { within } from "../../timeScale.mjs";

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
      // A start three minutes on (to the whole minute; longer on a slow or busy machine),
      // reminded one minute early: due well after the program has been opened twice.
      const start = new Date(Date.now() + 2 * 60_000 + within(60_000));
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

      let app = await toursProbe.open(driver, dirs);
      try {
        const armed = await probe(
          app,
          "const r = await p.scheduleReminder(args[0]); return { ok: r.ok, reason: r.reason ?? null };",
          request,
        );
        assert.deepEqual(armed, { ok: true, reason: null });
      } finally {
        await app.stop();
      }

      const before = taken();
      app = await toursProbe.open(driver, dirs);
      try {
        const kept = await probe(
          app,
          "await p.rearmReminders(); return p.getReminder(args[0]);",
          request.itemId,
        );
        assert.equal(kept?.title, "Soundcheck");
        assert.equal(kept?.body, "1 min until start · Paradiso");
        const due = new Date(kept.fireAtIso).getTime();
        assert.equal(taken(), before, "nothing shown before it is due");
        const shown = await waitFor(
          () => taken() > before,
          due - Date.now() + 15_000,
        );
        assert.ok(shown, "the reminder reached the notification server");
        assert.ok(Date.now() >= due - 1_000, "not shown early");
      } finally {
        await app.stop();
      }
    });
  },
);
