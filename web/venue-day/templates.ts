// Day-sheet templates: which items a template keeps, the shows a date range covers, and
// appending the items to shows' schedules.
import { useQuery } from "@tanstack/react-query";
import { repo, type TourDate } from "./data";
import type { Row } from "./vocabulary";

export interface TemplateItem {
  title: string;
  start_time: string;
  end_time: string | null;
  description: string | null;
  item_type: string;
  travel_sub_type: string | null;
  date_offset: string;
}

export const plural = (n: number, word: string) =>
  `${n} ${word}${n === 1 ? "" : "s"}`;

/** The tour's templates, read while a template dialog is open. */
export function useTemplates(tourId: string, open: boolean) {
  return useQuery({
    queryKey: ["quelvarTemplates", tourId],
    queryFn: () => repo("QuelvarDaySheetTemplate").filter({ tour_id: tourId }),
    enabled: open,
    staleTime: 30_000,
    networkMode: "offlineFirst",
  });
}

/** A template's items; the stored data may come back from the local store as JSON text. */
export function templateItems(
  template: Row | null | undefined,
): TemplateItem[] {
  let data: unknown = template?.template_data;
  if (typeof data === "string") {
    try {
      data = JSON.parse(data);
    } catch {
      data = null;
    }
  }
  const items = (data as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as TemplateItem[]) : [];
}

/** The items a template saves: those with a title and a start, trimmed and defaulted. */
export function normaliseTemplateItems(items: TemplateItem[]): TemplateItem[] {
  return items
    .filter((i) => i.title.trim() && i.start_time)
    .map((i) => ({
      title: i.title.trim(),
      start_time: i.start_time,
      end_time: i.end_time || null,
      description: i.description?.trim() || null,
      item_type: i.item_type || "general",
      travel_sub_type:
        i.item_type === "travel" ? i.travel_sub_type || null : null,
      date_offset: i.date_offset || "day_of",
    }));
}

/** The record a template is saved as: the name and description trimmed, only the kept items. */
export function templateRecord(
  tourId: string,
  name: string,
  description: string,
  items: TemplateItem[],
) {
  return {
    tour_id: tourId,
    name: name.trim(),
    description: description.trim() || null,
    template_data: { items: normaliseTemplateItems(items) },
  };
}

/** The tour's shows whose date lies between from and to inclusive ("YYYY-MM-DD"), in date order. */
export const rangeTargets = (dates: TourDate[], from: string, to: string) =>
  dates
    .filter((d) => d.date >= from && d.date <= to)
    .sort((a, b) => a.date.localeCompare(b.date));

// Made once: a formatter costs far more to build than to use.
const SHOW_DATE = new Intl.DateTimeFormat("en-GB", {
  weekday: "short",
  day: "numeric",
  month: "short",
  year: "numeric",
});
/** A show's date as the template dialogs write it: "Tue, 5 May 2026". */
export const showDateText = (ymd: string) => {
  const d = new Date(`${ymd}T00:00:00`);
  return Number.isNaN(d.getTime()) ? ymd : SHOW_DATE.format(d);
};

/** How many of a range's shows the preview names; the rest are counted. */
export const RANGE_PREVIEW_SHOWN = 6;

/** The preview of a range: one line per show up to six, and how many more there are. */
export function rangePreview(targets: TourDate[]): {
  lines: string[];
  more: number;
} {
  const named = (d: TourDate) => String(d.raw.name || d.raw.city || "Untitled");
  return {
    lines: targets
      .slice(0, RANGE_PREVIEW_SHOWN)
      .map((d) => `${showDateText(d.date)} — ${named(d)}`),
    more: Math.max(0, targets.length - RANGE_PREVIEW_SHOWN),
  };
}

/**
 * Appends every item of the template to each target's schedule, one write after another; stops
 * at the first failure (the items created before it remain) and answers the count and error.
 */
export async function applyTemplate(
  template: Row | null,
  targets: TourDate[],
  tourId: string,
): Promise<{ created: number; error?: string }> {
  if (!template) return { created: 0, error: "No template selected" };
  const items = templateItems(template);
  if (items.length === 0) return { created: 0, error: "Template has no items" };
  if (targets.length === 0) return { created: 0, error: "No shows selected" };
  let created = 0;
  try {
    for (const d of targets)
      for (const it of items) {
        const record: Record<string, unknown> = {
          tour_id: tourId,
          venue_id: d.id,
          title: it.title,
          start_time: it.start_time,
          time: it.start_time,
          activity: it.title,
          description: it.description ?? null,
          item_type: it.item_type || "general",
          travel_sub_type:
            it.item_type === "travel" ? (it.travel_sub_type ?? null) : null,
          date_offset: it.date_offset || "day_of",
          visibility_mode: "everyone",
          visible_user_ids: [],
        };
        if (it.end_time) record.end_time = it.end_time;
        await repo("QuelvarScheduleItem").create(record);
        created++;
      }
    return { created };
  } catch (e) {
    return { created, error: (e as Error)?.message || "Apply failed" };
  }
}
