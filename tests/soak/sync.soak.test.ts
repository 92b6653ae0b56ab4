// Soak (run by hand, see README.md): thousands of random edits under faults, then counts.
import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { startFaultProxy } from "../../web/sync/testing/faultProxy";
import {
  backendConfigured,
  BACKEND_URL,
  SKIP_MESSAGE,
} from "../../web/sync/testing/page";
import { runTorture } from "../../web/sync/testing/torture";
import { runSharedTorture } from "../../web/sync/testing/sharedTorture";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

const OPERATIONS = Number(process.env.QUELVAR_SOAK_OPERATIONS ?? 10_000);
const RESTARTS = Number(process.env.QUELVAR_SOAK_RESTARTS ?? 10);
const SEED = Number(process.env.QUELVAR_SOAK_SEED ?? Date.now() % 2 ** 31);
const DEVICES = Number(process.env.QUELVAR_SOAK_DEVICES ?? 1);
const print = (line: string) => process.stdout.write(`${line}\n`);

describe.skipIf(!backendConfigured || DEVICES !== 1)("sync soak", () => {
  it(`${OPERATIONS} operations, ${RESTARTS} restarts`, async () => {
    const proxy = await startFaultProxy(BACKEND_URL);
    const started = Date.now();
    print(
      `[soak] seed ${SEED}, ${OPERATIONS} operations, ${RESTARTS} restarts`,
    );
    try {
      const r = await runTorture(proxy, {
        seed: SEED,
        operations: OPERATIONS,
        restarts: RESTARTS,
        progress: print,
      });
      print(
        `[soak] records ${r.records} (${r.deleted} deleted), run ${((Date.now() - started) / 1000).toFixed(1)} s`,
      );
      for (const [place, c] of Object.entries(r.places)) {
        print(
          `[soak]   ${place.padEnd(13)} lost ${c.lost}  revived ${c.revived}  duplicated ${c.duplicated}  wrong field ${c.wrongField}`,
        );
      }
      print(
        `[soak] lost ${r.lost}  revived ${r.revived}  duplicated ${r.duplicated}  wrong field ${r.wrongField}  stuck ${r.stuck}  drain ${r.drainMs} ms`,
      );
      for (const s of r.samples) print(`[soak]   ${s}`);
      expect([r.lost, r.revived, r.duplicated, r.wrongField, r.stuck]).toEqual([
        0, 0, 0, 0, 0,
      ]);
    } finally {
      await proxy.close();
    }
  });
});

describe.skipIf(!backendConfigured || DEVICES !== 3)(
  "three-device sync soak",
  () => {
    it(`${OPERATIONS} operations on three devices`, async () => {
      const proxy = await startFaultProxy(BACKEND_URL);
      const started = Date.now();
      print(`[soak] seed ${SEED}, ${OPERATIONS} operations, three devices`);
      try {
        const r = await runSharedTorture(proxy, {
          seed: SEED,
          operations: OPERATIONS,
          progress: print,
        });
        print(
          `[soak] records ${r.records} (${r.deleted} deleted), ${r.edits} edits, ${r.conflictsSeen} conflicts shown, run ${((Date.now() - started) / 1000).toFixed(1)} s`,
        );
        for (const [place, c] of Object.entries(r.places)) {
          print(
            `[soak]   ${place.padEnd(8)} lost ${c.lost}  revived ${c.revived}  diverged ${c.diverged}`,
          );
        }
        print(
          `[soak] lost ${r.lost}  revived ${r.revived}  diverged ${r.diverged}  stuck ${r.stuck}  lost edits ${r.lostEdits}`,
        );
        for (const s of r.samples) print(`[soak]   ${s}`);
        expect([r.lost, r.revived, r.diverged, r.stuck, r.lostEdits]).toEqual([
          0, 0, 0, 0, 0,
        ]);
      } finally {
        proxy.setDown(false);
        await proxy.close();
      }
    });
  },
);
