/** Copying a venue's answers into the day's venue-day records (the server decides and writes). */
import type { QueryClient } from "@tanstack/react-query";
import { clearTableCacheForVenue } from "../sync";
import { createLogger, messageOf } from "../data/logger";
import { invokeFunction } from "./data";

const log = createLogger("advance-copy");

export type CopyAnswer =
  | {
      needs_manual_selection: true;
      available_days: {
        id: string;
        venue_name?: string;
        city?: string;
        date?: string;
      }[];
    }
  | {
      needs_confirmation: true;
      existing_values: Record<string, { current: string; new: string }>;
      updates: Record<string, string>;
      quelvar_day_id: string;
    }
  | {
      success: true;
      venue_id: string;
      tour_id: string;
      updated_fields: number;
      debug?: { form_fields_found: string[] };
    };

export async function copyResponse(
  responseId: string,
  confirmOverwrite: boolean,
  manualDayId: string | null,
): Promise<CopyAnswer> {
  return (await invokeFunction("copy-response-to-quelvar", {
    response_id: responseId,
    confirm_overwrite: confirmOverwrite,
    manual_day_id: manualDayId,
  })) as CopyAnswer;
}

/** The day-sheet lists a copy writes into, as the venue-day pages cache them. */
const DAY_ENTITIES = [
  "QuelvarScheduleItem",
  "QuelvarNote",
  "QuelvarContact",
  "QuelvarVenueDetail",
  "GuestListEntry",
  "QuelvarTask",
];

/**
 * After a copy the server holds newer rows than this device: the date's local copy is dropped so
 * its schedule, contacts, notes, venue details, tasks and guest lists are read again.
 */
export async function refreshCopiedDay(
  qc: QueryClient,
  tourId: string,
  dayId: string,
): Promise<void> {
  try {
    await clearTableCacheForVenue(tourId, dayId);
  } catch (e) {
    log.warn("Clearing the day's local copy failed:", messageOf(e));
  }
  await Promise.all([
    qc.invalidateQueries({ queryKey: ["quelvarTourDates", tourId] }),
    ...DAY_ENTITIES.map((entity) =>
      qc.invalidateQueries({ queryKey: ["quelvarDay", entity, tourId, dayId] }),
    ),
  ]);
}

/** The panel's success alert; when nothing was written it lists what the form held. */
export function copiedAlert(
  answer: Extract<CopyAnswer, { success: true }>,
): string {
  const head = `✅ Copied to Quelvar day sheet (${answer.updated_fields} fields updated)`;
  const found = answer.debug?.form_fields_found;
  if (answer.updated_fields > 0 || !found) return head;
  return [
    head,
    "",
    "⚠️ Debug Info:",
    `Form fields found: ${found.length}`,
    "",
    "Field names:",
    ...found.map((f) => `  • ${f}`),
    "",
    found.length
      ? "💡 These field names need to be mapped in the copy function."
      : "❌ The form response is empty!",
  ].join("\n");
}
