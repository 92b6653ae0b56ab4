/**
 * The full per-user sync: everything the signed-in user works with, artist by artist and
 * tour by tour. One runs at a time; later callers share it. Every store of backend rows
 * goes through the pending test [I1] and through one serialized chain of bulk writes.
 */
import { selectFrom } from "./backendErrors";
import { browserOnline } from "./forcedOffline";
import { clearHydrationState } from "./hydration";
import { errorText, logger } from "./logger";
import { localStore, readyDb } from "./localStore";
import { beginRead } from "./backendRows";
import {
  fetchAllRows,
  hydrateTable,
  removeOrphans,
  storeRead,
  type PagedResult,
} from "./pullSync";
import { backendClient } from "./supabaseClient";
import { fullSyncProgress } from "./syncStatus";
import type { EntityRecord, FullSyncProgress, LocalDb } from "./types";

export const FULL_SYNC_STEPS = 36;
/** Ids sent in one `in` filter, so request lines stay short. */
export const ID_BATCH = 100;

export const TOUR_TABLES: ReadonlyArray<[string, string]> = [
  ["tour_dates", "Tour dates"],
  ["expenses", "Expenses"],
  ["income", "Income"],
  ["budgets", "Budgets"],
  ["budget_items", "Budget items"],
  ["budget_allocations", "Budget allocations"],
  ["salary_line_items", "Salaries"],
  ["accommodation_line_items", "Accommodation costs"],
  ["bus_expense_items", "Bus expenses"],
  ["manual_actuals", "Manual actuals"],
  ["actual_adjustments", "Actual adjustments"],
  ["cash_entries", "Cash entries"],
  ["travel_plans", "Travel plans"],
  ["advance_contact_groups", "Advance contacts"],
  ["advance_requests", "Advance requests"],
  ["tour_members", "Tour members"],
  ["custom_budget_categories", "Custom budget categories"],
];
export const VENUE_DAY_TABLES: ReadonlyArray<[string, string]> = [
  ["quelvar_venue_details", "Venue details"],
  ["quelvar_travel_info", "Travel info"],
  ["quelvar_schedule_items", "Schedules"],
  ["quelvar_contacts", "Venue contacts"],
  ["quelvar_attachments", "Attachments"],
  ["quelvar_notes", "Notes"],
  ["accommodations", "Accommodations"],
];
export const RIDER_TABLES: ReadonlyArray<[string, string]> = [
  ["rider_stage_plots", "Stage plots"],
  ["rider_channels", "Channel lists"],
  ["rider_hospitality", "Hospitality riders"],
  ["rider_backline", "Backline"],
  ["rider_attachments", "Rider attachments"],
];
export const PERMISSION_TABLES = [
  "artist_members",
  "user_module_access",
  "tour_members",
  "profiles",
  "tours",
  "artists",
];

/* ---------- serialized bulk writes ---------- */

let writeChain: Promise<unknown> = Promise.resolve();
let writeNumber = 0;

/** Runs a bulk local write after every earlier one; a failure is logged, never thrown. */
export function serializedWrite<T>(
  write: () => Promise<T>,
): Promise<T | undefined> {
  const n = ++writeNumber;
  const run = writeChain.then(write).catch((e) => {
    logger.warn(`[SyncEngine] Serialized write #${n} failed:`, errorText(e));
    return undefined;
  });
  writeChain = run;
  return run;
}

/* ---------- progress ---------- */

export function onInitialSyncProgress(
  listener: (p: FullSyncProgress) => void,
): () => void {
  return fullSyncProgress.subscribe(listener);
}

function step(current: string): void {
  fullSyncProgress.set({ current });
}

function done(): void {
  const p = fullSyncProgress.get();
  fullSyncProgress.set({ completed: p.completed + 1 });
}

class NetworkLost extends Error {
  constructor() {
    super("Network lost during sync");
  }
}

function requireNetwork(): void {
  if (!browserOnline()) throw new NetworkLost();
}

function chunks<T>(items: T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size)
    out.push(items.slice(i, i + size));
  return out;
}

/** All rows whose `field` is among `ids`, in id batches, each batch read page by page. */
async function fetchByIds(
  table: string,
  field: string,
  ids: string[],
): Promise<PagedResult> {
  const supabase = await backendClient();
  const rows: EntityRecord[] = [];
  const read = beginRead();
  for (const batch of chunks(ids, ID_BATCH)) {
    const res = await fetchAllRows(() =>
      selectFrom(supabase, table).in(field, batch),
    );
    rows.push(...res.rows);
    if (res.error) return { rows, read, complete: false, error: res.error };
  }
  return { rows, read, complete: true, error: null };
}

async function syncTableByIds(
  db: LocalDb,
  table: string,
  field: string,
  ids: string[],
): Promise<EntityRecord[]> {
  if (ids.length === 0) {
    logger.log(`[SyncEngine] Synced 0 records from ${table}`);
    return [];
  }
  const res = await fetchByIds(table, field, ids);
  if (res.error)
    logger.warn(`[SyncEngine] Could not fetch ${table}:`, res.error.message);
  const outcome = await serializedWrite(() => storeRead(db, table, res));
  logger.log(
    `[SyncEngine] Synced ${outcome?.stored ?? 0} records from ${table} (skipped ${outcome?.skipped ?? 0} pending)`,
  );
  // Rows of these parents that the complete read no longer gave were deleted elsewhere [I5].
  // The parents are the user's own as the backend just gave them (their tours, those tours'
  // dates, their artists and rider packs), so an empty answer is no sign of a mismatch.
  if (res.complete) {
    const asked = new Set(ids);
    await serializedWrite(async () =>
      removeOrphans(
        db,
        table,
        (await db.table(table).toArray()).filter((r) =>
          asked.has(String(r[field])),
        ),
        res,
        false,
      ),
    );
  }
  return res.rows;
}

/* ---------- memberships and tours ---------- */

function escapeLike(text: string): string {
  return text.replace(/[\\%_*]/g, (c) => `\\${c}`);
}

/** The user's artist ids, from memberships, ownership and per-artist permissions. */
export async function syncArtistMemberships(userId: string): Promise<string[]> {
  const supabase = await backendClient();
  logger.log("[SyncEngine] syncArtistMemberships started for userId:", userId);
  const db = await readyDb();
  const ids = new Set<string>();
  let email = "";
  const profile = await supabase
    .from("profiles")
    .select("email")
    .eq("id", userId)
    .maybeSingle();
  if (profile.error)
    logger.warn("[SyncEngine] Could not fetch profile:", profile.error.message);
  else
    email = String(
      (profile.data as EntityRecord | null)?.email ?? "",
    ).toLowerCase();

  const members = await fetchAllRows(() =>
    selectFrom(supabase, "artist_members").eq("user_id", userId),
  );
  if (members.rows.length) {
    await serializedWrite(() => storeRead(db, "artist_members", members));
    const artistIds = [
      ...new Set(members.rows.map((m) => String(m.artist_id)).filter(Boolean)),
    ];
    const artists = await fetchByIds("artists", "id", artistIds);
    await serializedWrite(() => storeRead(db, "artists", artists));
    for (const a of artists.rows) ids.add(String(a.id));
  }
  if (email) {
    const owned = await fetchAllRows(() =>
      selectFrom(supabase, "artists").ilike("owner_email", escapeLike(email)),
    );
    const mine = owned.rows.filter(
      (a) => String(a.owner_email ?? "").toLowerCase() === email,
    );
    if (mine.length) {
      logger.log(
        `[SyncEngine] Found ${mine.length} owned artists:`,
        mine.map((a) => a.name),
      );
      await serializedWrite(() =>
        storeRead(db, "artists", { rows: mine, read: owned.read }),
      );
      for (const a of mine) ids.add(String(a.id));
    } else logger.log("[SyncEngine] No owned artists found");

    const perms = await fetchAllRows(() =>
      selectFrom(supabase, "artist_permissions").ilike(
        "user_email",
        escapeLike(email),
      ),
    );
    const myPerms = perms.rows.filter(
      (p) => String(p.user_email ?? "").toLowerCase() === email,
    );
    const permArtistIds = [
      ...new Set(myPerms.map((p) => String(p.artist_id)).filter(Boolean)),
    ];
    if (permArtistIds.length) {
      const artists = await fetchByIds("artists", "id", permArtistIds);
      await serializedWrite(() => storeRead(db, "artists", artists));
      for (const a of artists.rows) ids.add(String(a.id));
    }
    if (myPerms.length)
      await serializedWrite(() =>
        storeRead(db, "artist_permissions", {
          rows: myPerms,
          read: perms.read,
        }),
      );
  }
  if (members.rows.length) {
    const access = await fetchByIds(
      "user_module_access",
      "artist_member_id",
      members.rows.map((m) => String(m.id)),
    );
    await serializedWrite(() => storeRead(db, "user_module_access", access));
  }
  logger.log(
    "[SyncEngine] syncArtistMemberships complete, total artist IDs:",
    ids.size,
  );
  return [...ids];
}

async function syncToursOfArtists(
  db: LocalDb,
  artistIds: string[],
): Promise<string[]> {
  if (!artistIds.length) return [];
  const artists = await fetchByIds("artists", "id", artistIds);
  if (artists.error) {
    logger.warn(
      "[SyncEngine] Could not fetch artist names:",
      artists.error.message,
    );
    return [];
  }
  const names = [
    ...new Set(artists.rows.map((a) => String(a.name ?? "")).filter(Boolean)),
  ];
  const tours = await fetchByIds("tours", "artist_name", names);
  if (tours.error) {
    logger.warn("[SyncEngine] Could not fetch tours:", tours.error.message);
    return [];
  }
  await serializedWrite(() => storeRead(db, "tours", tours));
  const tourIds = tours.rows.map((t) => String(t.id));
  // The module tour lists read which module each tour is listed in.
  await syncTableByIds(db, "tour_module_links", "tour_id", tourIds);
  return tourIds;
}

/* ---------- the full sync ---------- */

const IMAGE_HINTS = [
  ".jpg",
  ".jpeg",
  ".png",
  ".gif",
  ".webp",
  ".svg",
  "/image/",
  "render=image",
];
export const MAX_PRECACHED_IMAGES = 200;

export function looksLikeImage(url: string): boolean {
  const l = url.toLowerCase();
  return IMAGE_HINTS.some((h) => l.includes(h));
}

async function precacheImagesOfUser(db: LocalDb): Promise<void> {
  if (!browserOnline()) return;
  try {
    const urls: string[] = [];
    const take = async (
      table: string,
      fields: string[],
      imageOnly: boolean,
    ) => {
      for (const r of await db.table(table).toArray()) {
        for (const f of fields) {
          const v = r[f];
          if (typeof v === "string" && v && (!imageOnly || looksLikeImage(v)))
            urls.push(v);
        }
      }
    };
    await take("artists", ["logo_url", "image_url"], false);
    await take("profiles", ["avatar_url", "photo_url"], false);
    await take("quelvar_attachments", ["file_url"], true);
    await take("rider_attachments", ["file_url"], true);
    await take("expenses", ["receipt_url"], true);
    await take("rider_stage_plots", ["image_url"], false);
    const list = [...new Set(urls)]
      .filter((u) => /^https?:\/\//i.test(u))
      .slice(0, MAX_PRECACHED_IMAGES);
    if (!list.length) {
      logger.log("[SyncEngine] No images to cache");
      return;
    }
    logger.log(`[SyncEngine] Caching ${list.length} images...`);
    await localStore().precacheImages?.(list);
  } catch (e) {
    logger.warn("[SyncEngine] Image pre-caching failed:", errorText(e));
  }
}

async function runFullSync(userId: string): Promise<boolean> {
  fullSyncProgress.set({
    total: 0,
    completed: 0,
    current: "Starting...",
    inProgress: true,
  });
  try {
    const supabase = await backendClient();
    logger.log("[SyncEngine] Waiting for IndexedDB to be ready...");
    await localStore().dbReady;
    const db = await readyDb();
    logger.log("[SyncEngine] IndexedDB is ready, db.isOpen:", db.isOpen());
    logger.log("[SyncEngine] Starting full data sync for user:", userId);
    fullSyncProgress.set({ total: FULL_SYNC_STEPS, completed: 0 });

    requireNetwork();
    step("Syncing profile...");
    const profileRead = beginRead();
    const profile = await supabase
      .from("profiles")
      .select("*")
      .eq("id", userId)
      .maybeSingle();
    if (profile.error)
      logger.warn(
        "[SyncEngine] Could not fetch profile:",
        profile.error.message,
      );
    else if (profile.data) {
      const rows = [profile.data as EntityRecord];
      await serializedWrite(() =>
        storeRead(db, "profiles", { rows, read: profileRead }),
      );
    }

    requireNetwork();
    step("Finding your artists...");
    const artistIds = await syncArtistMemberships(userId);

    for (const [table, label, field] of [
      ["crew_members", "Crew members", "artist_name"],
      ["rider_packs", "Rider packs", "artist_id"],
      ["artist_contacts", "Artist contacts", "artist_id"],
    ] as const) {
      step(`Syncing ${label}...`);
      try {
        let keys = artistIds;
        if (field === "artist_name") {
          const artists = await db.table("artists").toArray();
          keys = artists
            .filter((a) => artistIds.includes(String(a.id)))
            .map((a) => String(a.name));
        }
        await syncTableByIds(db, table, field, keys);
      } catch (e) {
        logger.warn(`[SyncEngine] Error syncing ${table}:`, errorText(e));
      }
      done();
    }

    step("Finding your tours...");
    const tourIds = await syncToursOfArtists(db, artistIds);

    for (const [table, label] of TOUR_TABLES) {
      requireNetwork();
      step(`Syncing ${label}...`);
      await syncTableByIds(db, table, "tour_id", tourIds);
      done();
    }

    requireNetwork();
    step("Syncing budget notes...");
    if (tourIds.length) {
      const notes = await fetchByIds("budget_notes", "tour_id", tourIds);
      if (notes.error && notes.error.message.includes("does not exist")) {
        logger.warn(
          "[SyncEngine] budget_notes sync skipped - run migration 20260205_fix_budget_notes_schema.sql",
        );
      } else {
        await serializedWrite(() => storeRead(db, "budget_notes", notes));
      }
    }

    requireNetwork();
    const tourSet = new Set(tourIds);
    const dateIds = (await db.table("tour_dates").toArray())
      .filter((d) => tourSet.has(String(d.tour_id)))
      .map((d) => String(d.id));
    logger.log(`[SyncEngine] Found ${dateIds.length} tour dates`);

    requireNetwork();
    step("Syncing Guest lists...");
    await syncTableByIds(db, "guest_list_entries", "tour_date_id", dateIds);
    done();

    for (const [table, label] of VENUE_DAY_TABLES) {
      step(`Syncing ${label}...`);
      await syncTableByIds(db, table, "tour_id", tourIds);
      done();
    }

    const artistSet = new Set(artistIds);
    const packIds = (await db.table("rider_packs").toArray())
      .filter((p) => artistSet.has(String(p.artist_id)))
      .map((p) => String(p.id));
    for (const [table, label] of RIDER_TABLES) {
      step(`Syncing ${label}...`);
      await syncTableByIds(db, table, "rider_pack_id", packIds);
      done();
    }

    step("Syncing advance responses...");
    const requestIds = (await db.table("advance_requests").toArray())
      .filter((r) => tourSet.has(String(r.tour_id)))
      .map((r) => String(r.id));
    await syncTableByIds(
      db,
      "advance_responses",
      "advance_request_id",
      requestIds,
    );
    done();

    step("Syncing form templates...");
    await hydrateTable("advance_form_templates");
    done();

    step("Caching images for offline...");
    await precacheImagesOfUser(db);
    done();

    await writeChain;
    fullSyncProgress.set({ current: "Sync complete!", inProgress: false });
    await verify(db, artistIds.length, tourIds.length);
    logger.log("[SyncEngine] Full data sync completed successfully");
    dispatch("syncComplete", { success: true, userId });
    return true;
  } catch (e) {
    const message = errorText(e);
    logger.error("[SyncEngine] Full sync failed:", message);
    fullSyncProgress.set({
      current: `Sync failed: ${message}`,
      inProgress: false,
    });
    dispatch("syncComplete", { success: false, error: message });
    return false;
  }
}

async function verify(
  db: LocalDb,
  artistsFound: number,
  toursFound: number,
): Promise<void> {
  try {
    if (!db.isOpen()) {
      logger.log(
        "[SyncEngine] Database closed after sync, reopening for verification...",
      );
      await db.open();
    }
    const artists = await db.table("artists").count();
    const tours = await db.table("tours").count();
    const tourDates = await db.table("tour_dates").count();
    const scheduleItems = await db.table("quelvar_schedule_items").count();
    logger.log("[SyncEngine] FINAL VERIFICATION:");
    logger.log(`  - Artists: ${artists}`);
    logger.log(`  - Tours: ${tours}`);
    logger.log(`  - Tour dates: ${tourDates}`);
    logger.log(`  - Schedule items: ${scheduleItems}`);
    if (artists === 0 && artistsFound > 0) {
      logger.error(
        "[SyncEngine] CRITICAL: Expected artists but found 0 in IndexedDB!",
      );
      logger.error(
        "[SyncEngine] This indicates IndexedDB data is not persisting.",
      );
      logger.error(
        "[SyncEngine] Possible causes: browser storage limits, private browsing, or storage eviction",
      );
    }
    if (tours === 0 && toursFound > 0) {
      logger.error(
        "[SyncEngine] CRITICAL: Expected tours but found 0 in IndexedDB!",
      );
    }
    globalThis.localStorage?.setItem(
      "last_sync_verification",
      JSON.stringify({
        timestamp: Date.now(),
        artists,
        tours,
        tourDates,
        scheduleItems,
      }),
    );
  } catch (e) {
    logger.warn("[SyncEngine] Verification failed:", errorText(e));
  }
}

function dispatch(name: string, detail?: unknown): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(
    detail === undefined ? new Event(name) : new CustomEvent(name, { detail }),
  );
}

let running: Promise<boolean> | null = null;

export async function syncAllUserData(userId: string): Promise<boolean> {
  if (!browserOnline()) {
    logger.log("[SyncEngine] Cannot sync - offline");
    return false;
  }
  if (running) {
    logger.log(
      "[SyncEngine] Sync already in progress, waiting for it to complete...",
    );
    return running;
  }
  const run = runFullSync(userId);
  running = run;
  try {
    return await run;
  } finally {
    if (running === run) running = null;
  }
}

export function isSyncInProgress(): boolean {
  return running !== null;
}

export async function waitForSync(timeLimitMs = 5_000): Promise<void> {
  const current = running;
  if (!current) return;
  logger.log("[SyncEngine] Waiting for in-progress sync to complete...");
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<"timeout">((r) => {
    timer = setTimeout(() => r("timeout"), timeLimitMs);
  });
  try {
    const outcome = await Promise.race([current, timeout]);
    if (outcome === "timeout") {
      logger.warn(
        `[SyncEngine] Sync wait timed out after ${timeLimitMs} ms - proceeding anyway`,
      );
    } else logger.log("[SyncEngine] In-progress sync completed");
  } catch (e) {
    logger.warn("[SyncEngine] In-progress sync failed:", errorText(e));
  } finally {
    clearTimeout(timer);
  }
}

export const INITIAL_SYNC_MARK = "_initial_sync";

export async function hasCompletedInitialSync(): Promise<boolean> {
  try {
    const db = await readyDb();
    const meta = (await db.table("_sync_meta").get(INITIAL_SYNC_MARK)) as {
      lastSyncedAt?: string;
    } | null;
    return !!meta?.lastSyncedAt;
  } catch {
    return false;
  }
}

export async function markInitialSyncComplete(): Promise<void> {
  const db = await readyDb();
  await db.table("_sync_meta").put({
    tableName: INITIAL_SYNC_MARK,
    lastSyncedAt: new Date().toISOString(),
  });
  void Promise.resolve(localStore().backupBootstrap?.()).catch(() => undefined);
}

export async function forceFullSync(): Promise<boolean> {
  try {
    const supabase = await backendClient();
    const { data } = await supabase.auth.getUser();
    const user = data.user;
    if (!user) {
      logger.log("[Sync] No authenticated user");
      return false;
    }
    logger.log("[Sync] Starting forced full sync for user:", user.id);
    const db = await readyDb();
    clearHydrationState(db.tables.map((t) => t.name));
    const ok = await syncAllUserData(user.id);
    if (ok) {
      globalThis.localStorage?.setItem(
        `last_full_sync_${user.id}`,
        String(Date.now()),
      );
      await markInitialSyncComplete();
    }
    return ok;
  } catch (e) {
    logger.warn("[Sync] Force sync failed:", errorText(e));
    return false;
  }
}

export async function syncPermissionData(): Promise<
  { success: string[]; failed: string[] } | undefined
> {
  if (!browserOnline()) {
    logger.log("[SyncEngine] Offline — skipping permission data sync");
    return undefined;
  }
  logger.log("[SyncEngine] Syncing permission data...");
  const success: string[] = [];
  const failed: string[] = [];
  for (const t of PERMISSION_TABLES) {
    try {
      await hydrateTable(t);
      success.push(t);
    } catch {
      failed.push(t);
    }
  }
  logger.log("[SyncEngine] Permission sync complete:", { success, failed });
  return { success, failed };
}

export async function hydratePermissionTables(): Promise<void> {
  if (!browserOnline()) return;
  for (const t of ["tour_members", "artist_members", "user_module_access"]) {
    try {
      await hydrateTable(t);
    } catch (e) {
      logger.warn(`[OfflineDB] Failed to hydrate ${t}:`, errorText(e));
    }
  }
}

const VENUE_CACHE_TABLES = [
  "quelvar_schedule_items",
  "quelvar_notes",
  "quelvar_contacts",
  "quelvar_venue_details",
  "quelvar_tasks",
  "guest_list_entries",
  "guest_list_limits",
];

export async function clearTableCacheForVenue(
  tourId: string,
  venueId: string,
): Promise<void> {
  const db = await readyDb();
  for (const table of VENUE_CACHE_TABLES) {
    let rows: EntityRecord[];
    try {
      rows = await db
        .table(table)
        .where({ tour_id: tourId, venue_id: venueId })
        .toArray();
    } catch {
      rows = await db.table(table).where("venue_id").equals(venueId).toArray();
    }
    if (rows.length) await db.table(table).bulkDelete(rows.map((r) => r.id));
    await db.table("_sync_meta").delete(table);
  }
  clearHydrationState(VENUE_CACHE_TABLES);
  logger.log("[supabaseClient] Cleared IndexedDB cache for venue:", venueId);
}

/** Reconnection: drain, uploads, session restore, full resync. */
export async function reconnectionRefresh(deps: {
  processQueue: () => Promise<void>;
  processUploads: () => Promise<void>;
}): Promise<void> {
  try {
    const supabase = await backendClient();
    void deps.processQueue();
    try {
      await deps.processUploads();
    } catch (e) {
      logger.warn(
        "[SyncEngine] File upload queue processing failed:",
        errorText(e),
      );
    }
    let { data } = await supabase.auth.getUser();
    if (!data.user) {
      logger.log(
        "[SyncEngine] Token expired after offline period, attempting refresh...",
      );
      const refreshed = await supabase.auth.refreshSession();
      if (refreshed.data.user) {
        logger.log("[SyncEngine] Session refreshed successfully");
        data = { user: refreshed.data.user };
      } else {
        logger.warn(
          "[SyncEngine] Session refresh failed:",
          refreshed.error?.message,
        );
      }
    }
    const user = data.user;
    if (!user) {
      logger.warn(
        "[SyncEngine] Could not restore session after reconnection — user will need to log in again",
      );
      return;
    }
    logger.log("[SyncEngine] Triggering full data refresh after reconnection");
    globalThis.localStorage?.removeItem(`last_full_sync_${user.id}`);
    if (await syncAllUserData(user.id)) {
      logger.log("[SyncEngine] Full resync completed after reconnection");
      dispatch("offlineDataRefreshed");
    }
  } catch (e) {
    logger.warn("[SyncEngine] Could not trigger resync:", errorText(e));
  }
}
