/** Pure helpers for the repositories' local queries: criteria, sort keys and limits. */
import type { EntityRecord } from "./types";

/** Strict equality per field; a null criterion matches a null or missing field. */
export function matchesCriteria(
  record: EntityRecord,
  criteria: Record<string, unknown>,
): boolean {
  for (const [field, value] of Object.entries(criteria)) {
    const v = record[field];
    if (value === null) {
      if (v !== null && v !== undefined) return false;
    } else if (v !== value) return false;
  }
  return true;
}

export interface SortSpec {
  field: string;
  descending: boolean;
}

/** "-date" or "date:desc" → field and direction; none for an empty key. */
export function parseSort(key: string | undefined | null): SortSpec | null {
  if (!key) return null;
  if (key.startsWith("-")) return { field: key.slice(1), descending: true };
  const [field, dir] = key.split(":");
  if (!field) return null;
  return { field, descending: (dir ?? "").toLowerCase() === "desc" };
}

export function sortAndLimit(
  records: EntityRecord[],
  sort: SortSpec | null,
  limit?: number | null,
): EntityRecord[] {
  let out = records;
  if (sort) {
    const { field, descending } = sort;
    out = [...records].sort((a, b) => {
      const x = a[field] as never;
      const y = b[field] as never;
      if (x < y) return descending ? 1 : -1;
      if (x > y) return descending ? -1 : 1;
      return 0;
    });
  }
  return typeof limit === "number" && limit >= 0 ? out.slice(0, limit) : out;
}

/** The record as callers see it: no local-only flags. */
export function publicRecord(record: EntityRecord): EntityRecord {
  const { _pendingSync, _lastSyncedUpdatedAt, _localOnly, _deleted, ...rest } =
    record;
  void _pendingSync;
  void _lastSyncedUpdatedAt;
  void _localOnly;
  void _deleted;
  return rest;
}

/** A local copy that stays over the backend's row: pending, or edited after its last sync. */
export function localCopyWins(local: EntityRecord | null | undefined): boolean {
  if (!local) return false;
  if (local._pendingSync === true) return true;
  const updated = local.updated_at;
  const synced = local._lastSyncedUpdatedAt;
  return (
    typeof updated === "string" &&
    typeof synced === "string" &&
    updated > synced
  );
}
