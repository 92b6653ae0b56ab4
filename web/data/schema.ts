/**
 * Layout of the local SQLite database: version, data tables with their indexed JSON
 * fields, internal tables, and the statement list that creates all of it.
 *
 * Invariants guarded here:
 *  S1. Every table and column name that ever reaches SQL text comes from the lists in
 *      this module (`isKnownTable`, `internalColumns`, `indexedFieldsOf`). Values are
 *      always bound.
 *  S2. No statement alters or drops a table: reconciliation only adds what is missing,
 *      so a table that exists keeps its columns and rows.
 *  S3. A JSON index is created on exactly `json_extract(data, '$.<field>')`, the form
 *      the adapter's queries use, so lookups by that field can use the index.
 */

export const SCHEMA_VERSION = 20;

/** Data tables in schema order: "id" first, then the fields that get an index. */
export const TABLE_SCHEMAS: Readonly<Record<string, readonly string[]>> =
  Object.freeze({
    tasks: ["id", "created_by", "tour_id", "artist_id", "due_date"],
    task_templates: ["id", "artist_id", "is_active"],
    task_template_items: ["id", "template_id", "sort_order"],
    personal_events: ["id", "user_id", "starts_at"],
    tours: ["id", "artist_id", "artist_name", "status"],
    artists: ["id", "name"],
    profiles: ["id", "email"],
    budgets: ["id", "tour_id"],
    budget_items: ["id", "budget_id", "tour_id"],
    budget_notes: ["id", "tour_id", "line_item_type"],
    budget_snapshots: ["id", "tour_id"],
    budget_allocations: ["id", "budget_id", "tour_id"],
    salary_line_items: ["id", "budget_id"],
    accommodation_line_items: ["id", "budget_id"],
    bus_expense_items: ["id", "budget_id"],
    manual_actuals: ["id", "tour_id"],
    actual_adjustments: ["id", "tour_id", "scenario_id"],
    rapid_budgets: ["id", "tour_id"],
    income: ["id", "tour_id"],
    funding_sources: ["id", "budget_id", "scenario_id"],
    expenses: ["id", "tour_id"],
    cash_entries: ["id", "tour_id"],
    tour_dates: ["id", "tour_id"],
    day_type_overrides: ["id", "artist_id", "tour_id", "tour_date_id"],
    quelvar_schedule_items: ["id", "tour_date_id", "tour_id", "venue_id"],
    quelvar_contacts: ["id", "tour_date_id", "tour_id", "venue_id"],
    quelvar_tasks: ["id", "tour_date_id", "tour_id", "venue_id"],
    quelvar_attachments: ["id", "tour_date_id", "tour_id", "venue_id"],
    quelvar_notes: ["id", "tour_date_id", "tour_id", "venue_id"],
    quelvar_venue_details: ["id", "tour_date_id", "tour_id", "venue_id"],
    quelvar_travel_info: ["id", "tour_date_id", "tour_id", "venue_id"],
    accommodations: ["id", "tour_date_id", "tour_id", "venue_id"],
    guest_list_entries: ["id", "tour_date_id", "tour_id", "venue_id"],
    guest_list_limits: ["id", "tour_date_id", "tour_id", "venue_id"],
    travel_plans: ["id", "tour_id"],
    quelvar_day_sheet_templates: ["id", "tour_id", "created_by"],
    merch_items: ["id", "tour_id", "artist_id"],
    merch_prices: ["id", "item_id", "currency"],
    merch_stock: ["id", "item_id", "variant"],
    merch_sales_uploads: ["id", "tour_date_id", "tour_id", "reconciled_at"],
    merch_sales: ["id", "tour_date_id", "item_id", "upload_id"],
    merch_stock_movements: ["id", "item_id", "tour_date_id", "created_at"],
    merch_concessions: ["id", "tour_date_id"],
    merch_seller_fees: ["id", "tour_date_id"],
    merch_cash_receipts: ["id", "tour_date_id", "receipt_type", "issued_at"],
    rider_packs: ["id", "artist_id"],
    rider_stage_plots: ["id", "rider_pack_id"],
    rider_channels: ["id", "rider_pack_id"],
    rider_hospitality: ["id", "rider_pack_id"],
    rider_backline: ["id", "rider_pack_id"],
    rider_attachments: ["id", "rider_pack_id"],
    rider_comments: ["id", "rider_pack_id"],
    rider_assets: ["id", "rider_pack_id"],
    advance_bookings: ["id", "tour_id"],
    advance_contact_groups: ["id", "tour_id"],
    advance_form_templates: ["id"],
    advance_requests: ["id", "tour_id"],
    advance_responses: ["id", "advance_request_id", "tour_id"],
    advance_allocations: ["id"],
    advance_email_threads: ["id", "advance_request_id"],
    advance_email_messages: ["id", "thread_id"],
    advance_quelvar_mappings: ["id"],
    advance_messages: ["id", "advance_request_id"],
    tour_members: ["id", "tour_id", "user_id", "role"],
    organisation_members: ["id", "organisation_id", "user_id", "role"],
    organisations: ["id", "name"],
    artist_members: ["id", "artist_id", "user_id", "role"],
    artist_permissions: ["id", "user_email"],
    tour_module_links: ["id", "tour_id"],
    user_module_access: ["id", "artist_member_id", "module"],
    teams: ["id", "owner_user_id"],
    team_members: ["id", "team_id"],
    invitations: ["id"],
    messages: ["id", "recipient_email", "sender_email", "status"],
    notifications: ["id", "user_id"],
    comments: ["id", "tour_id"],
    crew_members: ["id", "artist_name"],
    artist_contacts: ["id", "artist_id"],
    artist_access_requests: ["id"],
    email_connections: ["id"],
    custom_budget_categories: ["id", "tour_id", "parent_tab"],
    budget_templates: ["id", "created_by", "artist_id", "is_system_template"],
    rider_templates: ["id", "created_by", "artist_id", "is_system_template"],
    rider_custom_sections: ["id", "rider_pack_id", "sort_order"],
    rider_party_members: ["id", "rider_pack_id", "sort_order"],
    global_venue_details: ["id", "venue_name", "city", "country"],
    venues: ["id", "name", "city", "country", "google_place_id"],
    user_roles: ["id", "email", "role"],
    audit_logs: [
      "id",
      "created_at",
      "user_id",
      "event_type",
      "resource_type",
      "resource_id",
    ],
    artist_vehicles: ["id", "artist_id"],
    tour_fleet: ["id", "tour_id", "artist_vehicle_id"],
    travel_leg_vehicles: ["id", "travel_info_id", "tour_fleet_id"],
    routing_cache: ["id", "cache_key"],
  });

/**
 * Two-field indexes for reading a group's first rows in an order without reading the whole
 * group: table → [the group's field, the field it is ordered by]. A tour's log of its newest
 * expenses reads 500 of thousands this way.
 */
export const ORDERED_INDEXES: Readonly<
  Record<string, readonly [group: string, order: string]>
> = Object.freeze({ expenses: ["tour_id", "expense_date"] });

/** Internal tables: key first, then the indexed fields (same lists as the browser store). */
export const INTERNAL_TABLE_SCHEMAS: Readonly<
  Record<string, readonly string[]>
> = Object.freeze({
  _file_upload_queue: [
    "localId",
    "fileName",
    "fileType",
    "targetTable",
    "targetId",
    "status",
    "created_at",
  ],
  _sync_queue: [
    "localId",
    "tableName",
    "operation",
    "recordId",
    "timestamp",
    "status",
  ],
  _sync_meta: ["tableName"],
  _conflicts: ["id", "tableName", "recordId", "detectedAt"],
  _permission_cache: ["key", "data", "expires_at"],
  _auth_cache: ["key", "data", "expires_at", "created_at"],
  _offline_credentials: [
    "email",
    "passwordHash",
    "salt",
    "userId",
    "createdAt",
    "lastUsedAt",
  ],
  _image_cache: ["url", "mimeType", "size", "cachedAt"],
});

/** The version table is internal too, but read-only for callers and not in the browser store. */
export const SCHEMA_VERSION_TABLE = "_schema_version";

interface ColumnDef {
  readonly name: string;
  readonly type: string;
}

function cols(spec: string): readonly ColumnDef[] {
  return spec.split(",").map((part) => {
    const [name, ...rest] = part.trim().split(" ");
    return { name: name!, type: rest.join(" ") };
  });
}

/** Every column of every internal table, in order (S1: the only column names used in SQL). */
const INTERNAL_COLUMNS: Readonly<Record<string, readonly ColumnDef[]>> =
  Object.freeze({
    _schema_version: cols("key TEXT PRIMARY KEY, value INTEGER NOT NULL"),
    _sync_queue: cols(
      "localId INTEGER PRIMARY KEY AUTOINCREMENT, tableName TEXT NOT NULL, operation TEXT NOT NULL, " +
        "recordId TEXT NOT NULL, data TEXT, timestamp TEXT NOT NULL, status TEXT DEFAULT 'pending', " +
        "retryCount INTEGER DEFAULT 0, lastError TEXT, lastKnownServerUpdatedAt TEXT",
    ),
    _sync_meta: cols(
      "tableName TEXT PRIMARY KEY, lastSyncedAt TEXT, syncVersion INTEGER DEFAULT 0",
    ),
    _conflicts: cols(
      "id INTEGER PRIMARY KEY AUTOINCREMENT, tableName TEXT NOT NULL, recordId TEXT NOT NULL, " +
        "localVersion TEXT, serverVersion TEXT, detectedAt TEXT NOT NULL",
    ),
    _permission_cache: cols("key TEXT PRIMARY KEY, data TEXT, expires_at TEXT"),
    _auth_cache: cols(
      "key TEXT PRIMARY KEY, data TEXT, expires_at TEXT, created_at TEXT",
    ),
    _offline_credentials: cols(
      "email TEXT PRIMARY KEY, passwordHash TEXT NOT NULL, salt TEXT NOT NULL, userId TEXT, " +
        "createdAt TEXT, lastUsedAt TEXT",
    ),
    _image_cache: cols(
      "url TEXT PRIMARY KEY, filePath TEXT, mimeType TEXT, size INTEGER, cachedAt TEXT, expiresAt TEXT",
    ),
    _file_upload_queue: cols(
      "localId INTEGER PRIMARY KEY AUTOINCREMENT, fileName TEXT, fileType TEXT, filePath TEXT, " +
        "targetTable TEXT, targetId TEXT, fieldName TEXT, status TEXT DEFAULT 'pending', " +
        "created_at TEXT, error TEXT",
    ),
  });

/** Key column of each internal table, used to read and remove rows. */
export const INTERNAL_KEY_COLUMNS: Readonly<Record<string, string>> =
  Object.freeze({
    _schema_version: "key",
    _sync_queue: "localId",
    _sync_meta: "tableName",
    _conflicts: "id",
    _permission_cache: "key",
    _auth_cache: "key",
    _offline_credentials: "email",
    _image_cache: "url",
    _file_upload_queue: "localId",
  });

/** Columns of the row every data table has. */
export const DATA_TABLE_COLUMNS = Object.freeze([
  "id",
  "data",
  "updated_at",
  "_pending_sync",
  "_last_synced_updated_at",
  "_deleted",
] as const);

export function getDataTableNames(): string[] {
  return Object.keys(TABLE_SCHEMAS);
}

export function getInternalTableNames(): string[] {
  return Object.keys(INTERNAL_TABLE_SCHEMAS);
}

const own = (o: object, k: string) =>
  Object.prototype.hasOwnProperty.call(o, k);

export function isDataTable(name: string): boolean {
  return typeof name === "string" && own(TABLE_SCHEMAS, name);
}

/** The SQLite index of `ORDERED_INDEXES[table]` (live rows only), or none. */
export function orderedIndexName(table: string): string | null {
  const pair = own(ORDERED_INDEXES, table) ? ORDERED_INDEXES[table] : undefined;
  return pair ? `idx_${table}_${pair[0]}_${pair[1]}` : null;
}

/** The first rows of a group in an order: what a read by an ordered index is asked. */
export interface FirstInOrder {
  field: string;
  descending: boolean;
  limit: number;
}

/**
 * The ordered index that answers a read of these criteria in this order: the criteria are
 * exactly the index's group field, with a text or number value, and the order is its other
 * field. Null when none does.
 */
export function orderedIndexFor(
  table: string,
  criteria: Record<string, unknown>,
  order: FirstInOrder,
): { group: string; value: string | number; field: string } | null {
  const pair = own(ORDERED_INDEXES, table) ? ORDERED_INDEXES[table] : undefined;
  const entries = Object.entries(criteria);
  if (!pair || entries.length !== 1 || order.field !== pair[1]) return null;
  const [field, value] = entries[0]!;
  if (field !== pair[0] || order.limit < 1 || !Number.isInteger(order.limit))
    return null;
  if (typeof value !== "string" && !Number.isFinite(value)) return null;
  return { group: field, value: value as string | number, field: pair[1] };
}

/** Internal tables including `_schema_version`. */
export function isInternalTable(name: string): boolean {
  return typeof name === "string" && own(INTERNAL_COLUMNS, name);
}

export function isKnownTable(name: string): boolean {
  return isDataTable(name) || isInternalTable(name);
}

/** The column names of an internal table, or an empty list for any other name. */
export function internalColumns(table: string): readonly string[] {
  return isInternalTable(table)
    ? INTERNAL_COLUMNS[table]!.map((c) => c.name)
    : [];
}

/** The indexed JSON fields of a data table (without "id" and "updated_at"). */
export function indexedFieldsOf(table: string): readonly string[] {
  if (!isDataTable(table)) return [];
  return TABLE_SCHEMAS[table]!.slice(1).filter((f) => f !== "updated_at");
}

function createInternal(table: string): string {
  const body = INTERNAL_COLUMNS[table]!.map((c) => `${c.name} ${c.type}`).join(
    ", ",
  );
  return `CREATE TABLE IF NOT EXISTS ${table} (${body})`;
}

/** The ordered statement texts that create (or complete) the whole schema (S2, S3). */
export function buildSchemaStatements(): string[] {
  const statements: string[] = [createInternal(SCHEMA_VERSION_TABLE)];
  for (const table of getDataTableNames()) {
    statements.push(
      `CREATE TABLE IF NOT EXISTS ${table} (id TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT, ` +
        `_pending_sync INTEGER DEFAULT 0, _last_synced_updated_at TEXT, _deleted INTEGER DEFAULT 0)`,
    );
    for (const field of indexedFieldsOf(table)) {
      statements.push(
        `CREATE INDEX IF NOT EXISTS idx_${table}_${field} ON ${table} (json_extract(data, '$.${field}'))`,
      );
    }
    const ordered = orderedIndexName(table);
    if (ordered) {
      const [group, order] = ORDERED_INDEXES[table]!;
      statements.push(
        `CREATE INDEX IF NOT EXISTS ${ordered} ON ${table} (json_extract(data, '$.${group}'), ` +
          `json_extract(data, '$.${order}')) WHERE _deleted = 0`,
      );
    }
    statements.push(
      `CREATE INDEX IF NOT EXISTS idx_${table}_updated_at ON ${table} (updated_at)`,
    );
    statements.push(
      `CREATE INDEX IF NOT EXISTS idx_${table}_pending_sync ON ${table} (_pending_sync)`,
    );
  }
  statements.push(
    `${createInternal("_sync_queue")};\n` +
      `CREATE INDEX IF NOT EXISTS idx_sync_queue_status ON _sync_queue (status);\n` +
      `CREATE INDEX IF NOT EXISTS idx_sync_queue_timestamp ON _sync_queue (timestamp);`,
  );
  for (const table of [
    "_sync_meta",
    "_conflicts",
    "_permission_cache",
    "_auth_cache",
    "_offline_credentials",
    "_image_cache",
    "_file_upload_queue",
  ]) {
    statements.push(createInternal(table));
  }
  return statements;
}
