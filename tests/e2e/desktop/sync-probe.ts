/**
 * Test support for the desktop end-to-end suite: bundled at test time (with the backend
 * address of the test's own instance) and injected into a page of the real program, it
 * exposes the real local store, backend client, `api` object and sync engine as
 * `window.__syncProbe`.
 */
import { baseProbe, table } from "./probe-base";

const probe = {
  ...baseProbe,
  /** The local artist row (as the entity layer stores it), or null. */
  localArtist: async (id: string) => (await table("artists").get(id)) ?? null,
  /** The queue entries naming `recordId`. */
  queued: async (recordId: string) =>
    (await table("_sync_queue").toArray())
      .filter((e) => e.recordId === recordId)
      .map((e) => ({
        tableName: e.tableName,
        operation: e.operation,
        status: e.status,
      })),
};

(window as unknown as { __syncProbe: typeof probe }).__syncProbe = probe;
