/**
 * Test support for the desktop end-to-end suite: bundled at test time (with the backend
 * address of the test's own instance) and injected into a page of the real program, it
 * exposes the real local store, `api`, sync engine and the artist's tour-creation pipeline as
 * `window.__toursProbe`.
 */
import { baseProbe, table } from "./probe-base";
import {
  createTourForArtist,
  type Payload,
} from "../../../web/tours/pipelines";
import { getReminder, scheduleReminder } from "../../../web/tours/reminders";

const probe = {
  ...baseProbe,
  scheduleReminder,
  getReminder,
  /** Runs the artist's tours pipeline; any duplicate-name question is answered yes. */
  createTour: async (
    payload: Payload,
    artist: { id: string; name: string },
  ) => {
    const tour = await createTourForArtist(payload, {
      artist,
      confirm: async () => true,
    });
    return tour ? String(tour.id) : null;
  },
  /** Local rows of `tableName` (as the entity layer stores them) whose `field` equals `value`. */
  localRows: async (tableName: string, field: string, value: string) =>
    (await table(tableName).toArray()).filter((r) => r[field] === value),
  /** Queue entries of these tables, oldest first. */
  queued: async (tables: string[]) =>
    (await table("_sync_queue").toArray())
      .filter((e) => tables.includes(String(e.tableName)))
      .map((e) => ({
        tableName: e.tableName,
        operation: e.operation,
        recordId: e.recordId,
      })),
};

(window as unknown as { __toursProbe: typeof probe }).__toursProbe = probe;
