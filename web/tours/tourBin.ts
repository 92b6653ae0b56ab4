/**
 * The tour bin's rules. A tour is in the bin while its `status` is "deleted" (a `deleted_at`
 * alone does not put it there); it is purged once 14 or more whole days have passed since
 * `deleted_at`.
 */
import type { TourRow } from "./tourLists";

export const BIN_DAYS = 14;
const DAY_MS = 86_400_000;

export function inBin(t: TourRow): boolean {
  return t.status === "deleted";
}

/** Whole days since the tour was binned (0 when `deleted_at` is missing or unreadable). */
export function daysInBin(t: TourRow, now: Date): number {
  const at = typeof t.deleted_at === "string" ? Date.parse(t.deleted_at) : NaN;
  if (Number.isNaN(at)) return 0;
  return Math.max(0, Math.floor((now.getTime() - at) / DAY_MS));
}

export function dueForPurge(t: TourRow, now: Date): boolean {
  return inBin(t) && !!t.deleted_at && daysInBin(t, now) >= BIN_DAYS;
}

export function daysLeft(t: TourRow, now: Date): number {
  return BIN_DAYS - daysInBin(t, now);
}
