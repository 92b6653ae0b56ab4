// @vitest-environment jsdom
/**
 * A seeded random run of three devices on the same records (two installs of one user and an
 * administrator of the same artist), with offline spans, restarts, deaths between a push and
 * its recording, lost answers and gateway stops: afterwards the backend and every device hold
 * exactly the records that were not deleted, with the same fields, nothing is left queued and
 * no edit was gone over without a conflict.
 */
import "fake-indexeddb/auto";
import { afterAll, describe, expect, it } from "vitest";
import { startFaultProxy, type FaultProxy } from "./testing/faultProxy";
import { backendConfigured, BACKEND_URL, SKIP_MESSAGE } from "./testing/page";
import { runSharedTorture } from "./testing/sharedTorture";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)("three devices on the same records", () => {
  let proxy: FaultProxy | null = null;
  afterAll(async () => {
    proxy?.setDown(false);
    await proxy?.close();
  });

  it(
    "loses, revives, diverges, strands and goes over nothing",
    async () => {
      proxy = await startFaultProxy(BACKEND_URL);
      const seed = Number(process.env.QUELVAR_TORTURE_SEED ?? 20261217);
      const report = await runSharedTorture(proxy, { seed, operations: 300 });
      expect(report.records).toBeGreaterThan(40);
      expect({
        seed,
        lost: report.lost,
        revived: report.revived,
        diverged: report.diverged,
        stuck: report.stuck,
        lostEdits: report.lostEdits,
        samples: report.samples,
      }).toEqual({
        seed,
        lost: 0,
        revived: 0,
        diverged: 0,
        stuck: 0,
        lostEdits: 0,
        samples: [],
      });
    },
    within(240_000),
  );
});
