/** Copying a venue's answers into the day's venue-day records (the server decides and writes). */
import { invokeFunction } from "./data";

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
