/**
 * Test support for the desktop end-to-end suite: the on-the-road dashboard's real save of an
 * expense with a receipt photographed offline, and its sending of waiting receipts, exposed as
 * `window.__roadProbe` in a page of the real program.
 */
import { baseProbe, table } from "./probe-base";
import { api } from "../../../web/sync/api";
import {
  saveDashboardExpense,
  sendWaitingReceipts,
} from "../../../web/road/dashboardSave";
import type { ManualExpenseData } from "../../../web/road/expenseMoney";

const probe = {
  ...baseProbe,
  createTour: async (name: string, artistId: string) => {
    const tour = await api.entities.Tour.create({
      name,
      artist_id: artistId,
      status: "active",
    });
    return String(tour.id);
  },
  /** Saves an expense as the dashboard does, with a PNG receipt (Base64) kept on the device. */
  saveWithPhoto: async (
    data: ManualExpenseData,
    tourId: string,
    pngBase64: string,
  ) => {
    const bytes = Uint8Array.from(atob(pngBase64), (c) => c.charCodeAt(0));
    const photo = new File([bytes], "receipt-photo.png", { type: "image/png" });
    const saved = await saveDashboardExpense(
      data,
      tourId,
      photo,
      crypto.randomUUID(),
    );
    return saved.id;
  },
  sendWaitingReceipts: () => sendWaitingReceipts(),
  waitingUploads: async () =>
    (await table("_file_upload_queue").toArray()).map((e) => ({
      fileName: e.fileName,
      targetId: e.targetId,
      status: e.status,
    })),
  localExpense: async (id: string) => (await table("expenses").get(id)) ?? null,
};

(window as unknown as { __roadProbe: typeof probe }).__roadProbe = probe;
