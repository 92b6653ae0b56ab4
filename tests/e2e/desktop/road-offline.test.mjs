// A receipt photographed offline in the real program: the expense and the photo are kept in the
// program's own store across a restart, and once the network is back the photo is uploaded to
// the private bucket and its stored address written into the expense on the backend.
//
// The page-side code is the dashboard's real save, run in the program through the road probe;
// the waiting photo is sent by the background work the page starts with, not by an "online" event.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { freshDirs, startDriverBeside, waitFor } from "./harness.mjs";
import {
  backendAs,
  FORCE_OFFLINE_KEY,
  pageProbe,
  skipWithoutBackend,
} from "./probe.mjs";
import { RECEIPT_PNG } from "../road-fakes.mjs";

const skip = skipWithoutBackend("the desktop on-the-road test");
const web = path.resolve(import.meta.dirname, "../../../web");
// The road and budget modules reach the sync layer through its index, which also carries its
// React components; this page has no React, so they get the same api module directly.
const SYNC_SHIM = "\0road-sync-shim";
// The budget's income form and its reports (loaded on demand in the program) would pull every
// road page and the document makers into this one-file bundle; the probe needs none of them.
const ON_DEMAND_STUBS = {
  "./components/IncomeForm": [
    "\0income-form-stub",
    "export const IncomeForm = () => null;",
  ],
  "./reports/BudgetReports": [
    "\0budget-reports-stub",
    "export const BudgetReports = () => null;",
  ],
};
const roadProbe = pageProbe({
  entry: "road-probe.ts",
  globalName: "__roadProbe",
  plugins: [
    {
      name: "sync-api-only",
      enforce: "pre",
      resolveId(source, importer) {
        if (
          importer === path.join(web, "budget/index.ts") &&
          ON_DEMAND_STUBS[source]
        )
          return ON_DEMAND_STUBS[source][0];
        const fromFeature =
          importer?.startsWith(path.join(web, "road")) ||
          importer?.startsWith(path.join(web, "budget"));
        return fromFeature && (source === "../sync" || source === "../../sync")
          ? SYNC_SHIM
          : null;
      },
      load(id) {
        const stub = Object.values(ON_DEMAND_STUBS).find(([key]) => key === id);
        if (stub) return stub[1];
        if (id !== SYNC_SHIM) return null;
        return [
          `export { api } from ${JSON.stringify(path.join(web, "sync/api.ts"))};`,
          `export { isForcedOffline } from ${JSON.stringify(path.join(web, "sync/forcedOffline.ts"))};`,
        ].join("\n");
      },
    },
  ],
});
const probe = roadProbe.run;

describe(
  "receipt photo taken offline across a restart of the desktop program",
  { skip },
  () => {
    let driver;
    before(async () => {
      [driver] = await startDriverBeside(roadProbe.bundle());
    });
    after(async () => {
      await driver?.stop();
    });

    it("keeps the expense and its photo through a restart and uploads the photo when online", async () => {
      const dirs = freshDirs();
      const stamp = `${Date.now()}-${process.pid}`;
      const email = `desktop-road-${stamp}@example.test`;
      const password = `pw-${Math.random().toString(36).slice(2)}-Aa1`;
      let backend, tourId, expenseId;

      let app = await roadProbe.open(driver, dirs);
      try {
        await probe(app, "p.startSync();");
        await probe(
          app,
          "return await p.signUp(args[0], args[1]);",
          email,
          password,
        );
        backend = await backendAs(email, password);
        const artistId = await probe(
          app,
          "return await p.createArtist(args[0], args[1]);",
          `Offline road artist ${stamp}`,
          email,
        );
        tourId = await probe(
          app,
          "return await p.createTour(args[0], args[1]);",
          `Road ${stamp}`,
          artistId,
        );
        const synced = await waitFor(async () => {
          await probe(app, "await p.processQueue();");
          const { data } = await backend
            .from("tours")
            .select("id")
            .eq("id", tourId);
          return data?.length === 1;
        }, 15000);
        assert.ok(synced, "artist and tour reached the backend");

        await roadProbe.goOffline(app);
        expenseId = await probe(
          app,
          "return await p.saveWithPhoto(args[0], args[1], args[2]);",
          {
            date: "2031-06-01",
            name: "Kiosk",
            category: "per_diems",
            payment_method: "cash",
            custom_payment_method: null,
            amount_net: 20,
            vat_amount: 0,
            currency: "EUR",
            description: "Water",
            receipt_url: "",
            amount: 17,
            exchange_rate_to_gbp: 0.85,
            actual_amount_gbp: null,
          },
          tourId,
          RECEIPT_PNG.toString("base64"),
        );
        await probe(
          app,
          "await p.sendWaitingReceipts(); await p.processQueue();",
        );
        assert.deepEqual(await probe(app, "return await p.waitingUploads();"), [
          {
            fileName: "receipt-photo.png",
            targetId: expenseId,
            status: "pending",
          },
        ]);
        const { data: early } = await backend
          .from("expenses")
          .select("id")
          .eq("id", expenseId);
        assert.equal(early.length, 0, "nothing sent while offline");
      } finally {
        await app.stop();
      }

      app = await roadProbe.open(driver, dirs);
      try {
        assert.equal(
          (await probe(app, "return await p.waitingUploads();")).length,
          1,
          "the photo is still waiting after the restart",
        );
        const local = await probe(
          app,
          "return await p.localExpense(args[0]);",
          expenseId,
        );
        assert.equal(
          local?.receipt_url,
          null,
          "the expense has no receipt yet",
        );

        // The network is back only now: back before the restart, the first program's running
        // sync could send the photo while it was being stopped, before the restart was looked at.
        await probe(
          app,
          "localStorage.removeItem(args[0]);",
          FORCE_OFFLINE_KEY,
        );
        // Only the background work the page starts with: no "online" event, no page asking.
        await probe(app, "p.startSync();");
        const arrived = await waitFor(async () => {
          await probe(app, "await p.processQueue();");
          const { data } = await backend
            .from("expenses")
            .select("id, receipt_url, original_amount, original_currency")
            .eq("id", expenseId);
          return data?.[0]?.receipt_url ? data[0] : null;
        }, 30000);
        const lines = await probe(app, "return p.lines;");
        assert.ok(
          arrived,
          `expense with its receipt on the backend; log:\n${lines.join("\n")}`,
        );
        assert.equal(Number(arrived.original_amount), 20);
        assert.equal(arrived.original_currency, "EUR");
        const path = arrived.receipt_url.match(
          /\/storage\/v1\/object\/authenticated\/uploads\/(.+)$/,
        )?.[1];
        assert.ok(
          path,
          `stored address of the private bucket: ${arrived.receipt_url}`,
        );
        const { data: file, error } = await backend.storage
          .from("uploads")
          .download(decodeURIComponent(path));
        assert.equal(error, null);
        assert.deepEqual(Buffer.from(await file.arrayBuffer()), RECEIPT_PNG);
        assert.deepEqual(
          await probe(app, "return await p.waitingUploads();"),
          [],
        );
      } finally {
        await app.stop();
        await backend?.auth.signOut();
      }
    });
  },
);
