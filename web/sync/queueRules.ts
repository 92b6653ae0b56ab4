/**
 * Pure rules of the sync queue: each rule is one function, used everywhere it applies.
 */
import type { DrainSummary, EntityRecord, SyncQueueEntry } from "./types";

/**
 * In a queued record: the versions of earlier entries of the record that the start-up
 * clean-up folded into this one. The backend may hold any of them already [I9].
 */
export const REPLACED_VERSIONS = "_replacedVersions";

/** Fields that never leave the client. */
export const LOCAL_ONLY_FIELDS = [
  "_pendingSync",
  "_lastSyncedUpdatedAt",
  "_localOnly",
  "localId",
  REPLACED_VERSIONS,
];

/**
 * Numeric fields whose empty text or missing value is sent as null. The budget line and
 * bus-expense tables are listed under their real names so their numbers get the same care.
 */
export const NUMERIC_FIELDS: Readonly<Record<string, readonly string[]>> = {
  salary_line_items: [
    "show_day_rate",
    "travel_day_rate",
    "number_of_show_days",
    "number_of_travel_days",
    "per_diem_rate",
    "total_cost",
    "order",
  ],
  accommodation_line_items: [
    "number_of_rooms",
    "rate_per_room",
    "total_cost",
    "order",
  ],
  income: [
    "amount",
    "amount_gbp",
    "guaranteed_amount",
    "potential_amount",
    "guaranteed_amount_gbp",
    "potential_amount_gbp",
    "guaranteed_net_gbp",
    "potential_net_gbp",
    "net_income_gbp",
    "confidence_level",
  ],
  expenses: ["amount"],
  budget_items: ["quantity", "unit_cost", "total_cost", "order"],
  bus_expense_items: ["total_cost", "order"],
};

/** Per table, fields kept only on this device and never sent (schedule items' `date`). */
export const LOCAL_ONLY_COLUMNS: Readonly<Record<string, readonly string[]>> = {
  quelvar_schedule_items: ["date"],
};

/** The pending-record rule [I1]: a local record a backend row must not replace. */
export function isPendingRecord(
  record: EntityRecord | null | undefined,
): boolean {
  return !!record && record._pendingSync === true;
}

/** The record without the local-only fields. */
export function withoutLocalFields<T extends EntityRecord>(
  record: T,
): EntityRecord {
  const out: EntityRecord = {};
  for (const [k, v] of Object.entries(record))
    if (!LOCAL_ONLY_FIELDS.includes(k)) out[k] = v;
  return out;
}

/** `prepareForServer` then `emptyToNull`: the row as the backend receives it. */
export function prepareForServer(
  table: string,
  record: EntityRecord,
): EntityRecord {
  const out = withoutLocalFields(record);
  for (const f of NUMERIC_FIELDS[table] ?? []) {
    if (out[f] === undefined || out[f] === "") out[f] = null;
  }
  for (const f of LOCAL_ONLY_COLUMNS[table] ?? []) delete out[f];
  for (const [k, v] of Object.entries(out)) if (v === "") out[k] = null;
  return out;
}

interface ErrorLike {
  name?: unknown;
  message?: unknown;
  code?: unknown;
  status?: unknown;
}

/** Message of a failure: its message, else its code, else its text, else "Unknown error". */
export function failureMessage(e: unknown): string {
  if (e && typeof e === "object") {
    const o = e as ErrorLike;
    if (typeof o.message === "string" && o.message) return o.message;
    if (typeof o.code === "string" && o.code) return o.code;
  }
  if (typeof e === "string" && e) return e;
  if (e !== null && e !== undefined && typeof e !== "object") return String(e);
  return "Unknown error";
}

const NETWORK_TEXTS = [
  "Fetch is aborted",
  "Load failed",
  "The operation was aborted",
  "Forced offline",
  "NetworkError",
];

/**
 * A network failure: the request never got an answer. Besides the browsers' texts this
 * covers "Failed to fetch" / "fetch failed" (Chromium, Node) and the time limit, so an
 * entry is never counted as a failed attempt because the backend was out of reach [I4].
 */
export function isNetworkAbort(e: unknown): boolean {
  const o = (e && typeof e === "object" ? e : {}) as ErrorLike;
  if (o.name === "AbortError") return true;
  // The backend client turns a request that got no answer into status 0.
  if (o.status === 0) return true;
  const m = failureMessage(e);
  if (m.startsWith("AbortError")) return true;
  if (NETWORK_TEXTS.some((t) => m.includes(t))) return true;
  return /failed to fetch|fetch failed|network timeout|ECONNREFUSED|ECONNRESET/i.test(
    m,
  );
}

const PERMANENT_TEXTS = [
  "violates foreign key constraint",
  "violates not-null constraint",
  "violates unique constraint",
  "duplicate key",
  "already exists",
];

export function isForeignKeyRefusal(e: unknown): boolean {
  const o = (e && typeof e === "object" ? e : {}) as ErrorLike;
  return (
    o.code === "23503" ||
    failureMessage(e).includes("violates foreign key constraint")
  );
}

/**
 * The record a parent column points to, by table: a child's row rules ask about its parent, so
 * a parent deleted elsewhere makes the rules refuse the child (42501) before the foreign key does.
 */
export const PARENT_TABLES: Readonly<Record<string, string>> = {
  tour_id: "tours",
  venue_id: "tour_dates",
  tour_date_id: "tour_dates",
  artist_id: "artists",
  budget_id: "budgets",
  rider_pack_id: "rider_packs",
  advance_request_id: "advance_requests",
  travel_info_id: "quelvar_travel_info",
  artist_member_id: "artist_members",
};

/** The parents a record names: [column, parent table, parent id]. */
export function parentsOf(
  record: EntityRecord | null | undefined,
): Array<[string, string, string]> {
  const out: Array<[string, string, string]> = [];
  for (const [column, table] of Object.entries(PARENT_TABLES)) {
    const v = record?.[column];
    if (typeof v === "string" && v) out.push([column, table, v]);
  }
  return out;
}

/** The backend's row rules refused the write (PostgreSQL's insufficient privilege). */
export function isRowRuleRefusal(e: unknown): boolean {
  const o = (e && typeof e === "object" ? e : {}) as ErrorLike;
  return (
    o.code === "42501" ||
    failureMessage(e).includes("violates row-level security policy")
  );
}

/**
 * A create refused because a record of this id was deleted on the backend: the create was sent
 * before (its answer lost) and another device has deleted the record since.
 */
export function isDeletedRecordRefusal(e: unknown): boolean {
  const o = (e && typeof e === "object" ? e : {}) as ErrorLike;
  return o.code === "QV410";
}

/** A failure meaning another record already holds this record's unique key. */
export function isUniqueKeyRefusal(e: unknown): boolean {
  const o = (e && typeof e === "object" ? e : {}) as ErrorLike;
  if (o.code === "23505") return true;
  const m = failureMessage(e);
  return (
    m.includes("duplicate key") || m.includes("violates unique constraint")
  );
}

export function isPermanentFailure(e: unknown): boolean {
  const o = (e && typeof e === "object" ? e : {}) as ErrorLike;
  if (o.status === 409) return true;
  if (o.code === "23503" || o.code === "23502" || o.code === "23505")
    return true;
  const m = failureMessage(e);
  return PERMANENT_TEXTS.some((t) => m.includes(t));
}

export type FailureClass = "network" | "permanent" | "other";

/** Failure classes in the order they are tested (conflicts are recognised before this). */
export function classifyFailure(e: unknown): FailureClass {
  if (isNetworkAbort(e)) return "network";
  if (isPermanentFailure(e)) return "permanent";
  return "other";
}

/** A create refused because the row already exists: turned into an update. */
export function isDuplicateRefusal(e: unknown): boolean {
  const o = (e && typeof e === "object" ? e : {}) as ErrorLike;
  if (o.code === "23505" || o.code === "409" || o.status === 409) return true;
  const m = failureMessage(e);
  return (
    m.includes("duplicate") ||
    m.includes("already exists") ||
    m.includes("conflict")
  );
}

/** Name of a column the backend lacks, from its error message; null when none is named. */
export function extractUnknownColumn(message: string): string | null {
  if (!message.includes("column")) return null;
  if (
    !message.includes("does not exist") &&
    !message.includes("Could not find")
  )
    return null;
  const patterns = [
    /["'`]([^"'`]+)["'`]\s+column/,
    /column\s+["'`]([^"'`]+)["'`]/,
    /column\s+([A-Za-z_][\w.]*)/,
  ];
  for (const p of patterns) {
    const m = message.match(p);
    if (m?.[1]) {
      const name = m[1];
      // "relation.column" forms name the column last.
      return name.includes(".") ? name.slice(name.lastIndexOf(".") + 1) : name;
    }
  }
  return null;
}

function instant(text: string): number {
  const t = Date.parse(text);
  return Number.isNaN(t) ? NaN : t;
}

/**
 * The conflict rule: the backend row changed after the change was based on it.
 * Compared as instants; texts that do not parse compare as text.
 */
export function serverChangedSince(
  serverUpdatedAt: unknown,
  lastKnownServerUpdatedAt: string | null | undefined,
): boolean {
  if (
    !lastKnownServerUpdatedAt ||
    typeof serverUpdatedAt !== "string" ||
    !serverUpdatedAt
  ) {
    return false;
  }
  const a = instant(serverUpdatedAt);
  const b = instant(lastKnownServerUpdatedAt);
  if (Number.isNaN(a) || Number.isNaN(b))
    return serverUpdatedAt > lastKnownServerUpdatedAt;
  return a > b;
}

const IGNORED_FOR_EQUALITY = new Set(["id", "created_at", "updated_at"]);

/** Normalised value of a field for the equality rule. */
export function normaliseValue(field: string, value: unknown): unknown {
  if (value === null || value === undefined || value === "") return null;
  if (typeof value === "string" && field.endsWith("_at")) {
    const t = Date.parse(value);
    if (!Number.isNaN(t)) return t;
  }
  return value;
}

/** JSON text with object keys sorted at every level. */
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(",")}]`;
  if (value && typeof value === "object") {
    const keys = Object.keys(value as object).sort();
    return `{${keys
      .map(
        (k) =>
          `${JSON.stringify(k)}:${canonicalJson((value as Record<string, unknown>)[k])}`,
      )
      .join(",")}}`;
  }
  return JSON.stringify(value ?? null);
}

/** Fields that differ between two versions under the equality rule. */
export function differingFields(
  a: EntityRecord,
  b: EntityRecord,
  skip: (field: string) => boolean = () => false,
): string[] {
  const fields = new Set([...Object.keys(a), ...Object.keys(b)]);
  const out: string[] = [];
  for (const f of fields) {
    if (f.startsWith("_") || IGNORED_FOR_EQUALITY.has(f) || skip(f)) continue;
    if (
      canonicalJson(normaliseValue(f, a[f])) !==
      canonicalJson(normaliseValue(f, b[f]))
    ) {
      out.push(f);
    }
  }
  return out.sort();
}

/** Two versions of a record say the same thing (a conflict between them is spurious). */
export function semanticallyEqual(
  a: EntityRecord | null | undefined,
  b: EntityRecord | null | undefined,
): boolean {
  if (a === null || a === undefined || b === null || b === undefined)
    return a === b;
  return differingFields(a, b).length === 0;
}

function sameInstant(a: unknown, b: unknown): boolean {
  if (typeof a !== "string" || typeof b !== "string") return false;
  const x = instant(a);
  const y = instant(b);
  return Number.isNaN(x) || Number.isNaN(y) ? a === b : x === y;
}

/**
 * Whether the backend row is exactly a version this device sent: the same `updated_at` and,
 * in every column both carry, the same value as the prepared record.
 */
export function isSentVersion(
  table: string,
  version: EntityRecord,
  server: EntityRecord,
): boolean {
  if (!sameInstant(version.updated_at, server.updated_at)) return false;
  const sent = prepareForServer(table, version);
  const shared = (f: string) => !(f in sent) || !(f in server);
  return differingFields(sent, server, shared).length === 0;
}

/**
 * Which of this device's versions of a record the backend row is [I9]: "this" (the entry's
 * own record, so the entry is already applied), "earlier" (a version it replaced), or null.
 */
export function ownVersionOnBackend(
  table: string,
  data: EntityRecord | null,
  server: EntityRecord,
): "this" | "earlier" | null {
  if (!data) return null;
  if (isSentVersion(table, data, server)) return "this";
  const replaced = Array.isArray(data[REPLACED_VERSIONS])
    ? (data[REPLACED_VERSIONS] as EntityRecord[])
    : [];
  return replaced.some((v) => isSentVersion(table, v, server))
    ? "earlier"
    : null;
}

/** Drain order [I3]: `timestamp`, then `localId` (the store reads the queue the same way). */
export { compareQueueEntries as compareQueueOrder } from "../data/StorageAdapter";

/**
 * The start-up dedupe: of entries with the same table, record and operation the latest is
 * kept, the rest go; each kept entry's record also carries the versions of the entries it
 * replaced, so a replaced version already on the backend is known as this device's [I9].
 * Gives the dropped entries and the new `data` of kept entries that replaced any.
 */
export function foldDuplicates(entries: SyncQueueEntry[]): {
  dropped: SyncQueueEntry[];
  replaced: Map<number | undefined, EntityRecord>;
} {
  const dropped = duplicateEntries(entries);
  const goneIds = new Set(dropped.map((e) => e.localId));
  const keyOf = (e: SyncQueueEntry) =>
    `${e.tableName}\u0000${e.recordId}\u0000${e.operation}`;
  const kept = new Map(
    entries.filter((e) => !goneIds.has(e.localId)).map((e) => [keyOf(e), e]),
  );
  const replaced = new Map<number | undefined, EntityRecord>();
  for (const d of dropped) {
    const k = kept.get(keyOf(d));
    if (!k?.data || !d.data) continue;
    const data = replaced.get(k.localId) ?? { ...k.data };
    const earlier =
      (d.data[REPLACED_VERSIONS] as EntityRecord[] | undefined) ?? [];
    const { [REPLACED_VERSIONS]: _nested, ...version } = d.data;
    void _nested;
    const known = (data[REPLACED_VERSIONS] as EntityRecord[] | undefined) ?? [];
    data[REPLACED_VERSIONS] = [...known, ...earlier, version];
    replaced.set(k.localId, data);
  }
  return { dropped, replaced };
}

/** Of entries with the same table, record and operation, keep the latest; the rest go. */
export function duplicateEntries(entries: SyncQueueEntry[]): SyncQueueEntry[] {
  const latest = new Map<string, SyncQueueEntry>();
  const dropped: SyncQueueEntry[] = [];
  for (const e of entries) {
    const key = `${e.tableName}\u0000${e.recordId}\u0000${e.operation}`;
    const kept = latest.get(key);
    if (!kept) latest.set(key, e);
    else if (e.timestamp >= kept.timestamp) {
      dropped.push(kept);
      latest.set(key, e);
    } else dropped.push(e);
  }
  return dropped;
}

const STARTUP_NETWORK_TEXTS = [
  "Fetch is aborted",
  "Load failed",
  "The operation was aborted",
  "AbortError",
  "Forced offline",
  "NetworkError",
];

/** A failed entry that failed only because the network was away: worth another go. */
export function failedByNetwork(lastError: string | null | undefined): boolean {
  return (
    !!lastError && STARTUP_NETWORK_TEXTS.some((t) => lastError.includes(t))
  );
}

export function isSchemaCacheMiss(
  lastError: string | null | undefined,
): boolean {
  if (!lastError) return false;
  const l = lastError.toLowerCase();
  return l.includes("schema cache") || l.includes("could not find the table");
}

/** Entries whose references are gone for good ("Clear stuck"). */
export function isOrphanedEntry(e: SyncQueueEntry): boolean {
  const err = e.lastError ?? "";
  if (
    err.includes("violates foreign key constraint") ||
    err.includes("violates not-null constraint")
  ) {
    return true;
  }
  return e.status === "failed" && e.retryCount >= 5;
}

export function drainSummaryLine(s: DrainSummary): string {
  let line = `[SyncEngine] Drain summary: ${s.synced}/${s.total} synced`;
  if (s.conflictsReal) line += `, ${s.conflictsReal} real conflicts`;
  if (s.conflictsSpurious)
    line += `, ${s.conflictsSpurious} spurious swallowed`;
  if (s.networkAborts)
    line += `, ${s.networkAborts} network aborts (kept pending)`;
  if (s.retries) line += `, ${s.retries} retries queued`;
  if (s.permanentFailures)
    line += `, ${s.permanentFailures} permanent failures dropped`;
  return line;
}

export function plural(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}
