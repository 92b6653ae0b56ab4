// @vitest-environment jsdom
/**
 * A seeded random run of a few hundred edits with network cuts, lost answers and restarts:
 * afterwards this device's store, the backend and a second device's full sync all hold
 * exactly the expected records and fields, and nothing is left in the queue.
 */
import "fake-indexeddb/auto";
import { afterAll, describe, expect, it } from "vitest";
import { startFaultProxy, type FaultProxy } from "./testing/faultProxy";
import { backendConfigured, BACKEND_URL, SKIP_MESSAGE } from "./testing/page";
import { runTorture } from "./testing/torture";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)("seeded random run under faults", () => {
  let proxy: FaultProxy | null = null;
  afterAll(async () => proxy?.close());

  it(
    "loses, revives, duplicates, alters and strands nothing",
    async () => {
      proxy = await startFaultProxy(BACKEND_URL);
      const seed = Number(process.env.QUELVAR_TORTURE_SEED ?? 20261214);
      const report = await runTorture(proxy, {
        seed,
        operations: 300,
        restarts: 4,
      });
      expect(report.records).toBeGreaterThan(50);
      expect({
        seed,
        lost: report.lost,
        revived: report.revived,
        duplicated: report.duplicated,
        wrongField: report.wrongField,
        stuck: report.stuck,
        samples: report.samples,
      }).toEqual({
        seed,
        lost: 0,
        revived: 0,
        duplicated: 0,
        wrongField: 0,
        stuck: 0,
        samples: [],
      });
    },
    within(120_000),
  );
});
