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

if (!backendConfigured) console.warn(SKIP_MESSAGE);

const OPERATIONS = Number(process.env.QUELVAR_SOAK_OPERATIONS ?? 10_000);
const RESTARTS = Number(process.env.QUELVAR_SOAK_RESTARTS ?? 10);
const SEED = Number(process.env.QUELVAR_SOAK_SEED ?? Date.now() % 2 ** 31);

describe.skipIf(!backendConfigured)("sync soak", () => {
  it(`${OPERATIONS} operations, ${RESTARTS} restarts`, async () => {
    const proxy = await startFaultProxy(BACKEND_URL);
    const started = Date.now();
    const print = (line: string) => process.stdout.write(`${line}\n`);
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
