import { createLogger } from "../data/logger";
import { format, isValid, parseISO } from "date-fns";

const logger = createLogger("dates");

const CALENDAR_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** A calendar date as screens show it to users: "12 Sep 2025". */
export const DAY_FORMAT = "d MMM yyyy";

/**
 * Calendar dates ("YYYY-MM-DD") are days, not instants: they are read at local midnight so
 * that a show on the 14th stays on the 14th in every time zone.
 */
export function parseLocalDate(
  value: string | Date | null | undefined,
): Date | null {
  if (value === null || value === undefined || value === "") return null;
  if (value instanceof Date) return value;
  if (CALENDAR_DATE.test(value)) {
    const [y, m, d] = value.split("-").map(Number);
    return new Date(y, m - 1, d);
  }
  return new Date(value);
}

/** Formats with a date-fns pattern; the fallback for empty or invalid values. */
export function formatDate(
  value: string | Date | null | undefined,
  pattern = "MMM d, yyyy",
  fallback = "—",
): string {
  if (value === null || value === undefined || value === "") return fallback;
  try {
    // parseISO reads a date-only text at local midnight, like parseLocalDate.
    const date = value instanceof Date ? value : parseISO(value);
    if (!isValid(date)) return fallback;
    return format(date, pattern);
  } catch (e) {
    logger.warn("Date formatting error:", e, value);
    return fallback;
  }
}
