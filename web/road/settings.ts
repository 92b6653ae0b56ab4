/**
 * Build-time settings of the on-the-road finance module (VITE_* variables written by setup
 * into var/web.env). Each has a public default so a build without settings still runs; tests
 * and self-hosted teams point them at their own services.
 */
import { buildSetting as setting } from "../kit";

/** The model that reads receipts (a setting; the backend may map it to its own provider). */
export function receiptModel(): string {
  return setting("VITE_RECEIPT_MODEL") ?? "claude-haiku-4-5-20251001";
}

/** How long a receipt viewer's or download's signed address lives, in seconds. */
export const VIEWER_SIGNED_SECONDS = 3_600;
/** How long a receipt link in an exported report lives: 21 days, in seconds. */
export const REPORT_SIGNED_SECONDS = 1_814_400;
