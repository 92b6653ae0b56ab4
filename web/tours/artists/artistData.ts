/**
 * The artist-management page's reads and writes, all through the `api` object and the
 * backend client of web/sync. Every function here states what it returns and when it throws.
 */
import { createLogger } from "../../data/logger";
import {
  api,
  checkPasswordSignIn,
  DuplicateRecordError,
  pullSync,
} from "../../sync";
import { fetchOwnedArtists } from "../home/serverReads";
import { findNameClash, ownedArtists, type Row } from "./artistRoster";

const logger = createLogger("ArtistManagement");

type Repo = {
  list(order?: string): Promise<Row[]>;
  filter(criteria: Row, order?: string): Promise<Row[]>;
  create(record: Row, options?: { rejectDuplicate?: boolean }): Promise<Row>;
  update(id: string, changes: Row): Promise<Row>;
  delete(id: string): Promise<void>;
};

/** The repository of an entity. */
export function repo(name: string): Repo {
  return (api.entities as unknown as Record<string, Repo>)[name]!;
}

const TAG = "[ArtistManagement]";

function online(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

/** Text of any failure. */
export function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (
    e &&
    typeof e === "object" &&
    typeof (e as { message?: unknown }).message === "string"
  )
    return (e as { message: string }).message;
  return e ? String(e) : "";
}

/** The roster's artists, and the failure to show when none could be read. */
export interface OwnedArtists {
  artists: Row[];
  error: string | null;
}

/**
 * The artists the user owns: from the backend while online, from the local store otherwise.
 * Sorted by name. A failed backend read falls back to the local copies; with none there, the
 * failure is returned so the page says so instead of claiming the user has no artists.
 * Never throws.
 */
export async function loadOwnedArtists(email: unknown): Promise<OwnedArtists> {
  const local = async () =>
    ownedArtists(
      await repo("Artist")
        .list()
        .catch(() => [] as Row[]),
      email,
    );
  if (online()) {
    try {
      // The same owner read as Home's: matched on the backend, then exactly here.
      const owned = await fetchOwnedArtists(
        api.remote.rows,
        typeof email === "string" ? email : "",
      );
      return { artists: ownedArtists(owned as Row[], email), error: null };
    } catch (e) {
      const text = failureText(e) || "unknown error";
      logger.error(`${TAG} Failed to load artists:`, text);
      const cached = await local();
      return { artists: cached, error: cached.length > 0 ? null : text };
    }
  }
  return { artists: await local(), error: null };
}

export type CreateOutcome =
  | { kind: "created"; artist: Row }
  /** The name is held by another artist; `existing` when this user may see that artist. */
  | { kind: "taken"; existing: Row | null };

/**
 * Creates an artist owned by the user and the user's admin membership of it. While online the
 * name is first compared with the artists the backend shows this user (trimmed, ignoring case,
 * as plain text), and a refusal by the backend's unique name is returned as "taken" instead of
 * being queued, so the user is told at once. Offline the artist is created locally and synced
 * later. Throws on any other failure of the artist's creation; a failed membership is logged.
 */
export async function createArtist(
  user: { id: string; email?: unknown },
  name: string,
): Promise<CreateOutcome> {
  const trimmed = name.trim();
  if (online()) {
    const { data, error } = await api.remote.rows("artists", {
      columns: "id, name",
    });
    if (!error) {
      const clash = findNameClash(data ?? [], trimmed);
      if (clash) return { kind: "taken", existing: clash };
    }
  }
  let artist: Row;
  try {
    artist = await repo("Artist").create(
      { name: trimmed, owner_email: user.email ?? null },
      { rejectDuplicate: true },
    );
  } catch (e) {
    if (e instanceof DuplicateRecordError)
      return { kind: "taken", existing: null };
    throw e;
  }
  try {
    await repo("ArtistMember").create({
      artist_id: artist.id,
      user_id: user.id,
      role: "admin",
    });
  } catch (e) {
    logger.error(
      `${TAG} Failed to create the admin membership:`,
      failureText(e),
    );
  }
  return { kind: "created", artist };
}

/** Calls the backend's rename; resolves to the error text, or null on success. Never throws. */
export async function renameArtistOnBackend(
  artistId: string,
  newName: string,
): Promise<string | null> {
  try {
    const { error } = await api.remote.rpc("rename_artist", {
      p_artist_id: artistId,
      p_new_name: newName,
    });
    return error ? failureText(error) || "Failed to update artist." : null;
  } catch (e) {
    return failureText(e) || "Failed to update artist.";
  }
}

/**
 * The artist's bank details, which the backend keeps apart from the artist row (every reader of
 * the artist syncs that row) and answers only to the artist's owner and administrators.
 * Resolves to the five bank fields, or null when they cannot be read (offline, not allowed).
 * Never throws.
 */
export async function readBankDetails(artistId: string): Promise<Row | null> {
  if (!online()) return null;
  try {
    const { data, error } = await api.remote.rpc<Row>(
      "get_artist_bank_details",
      { p_artist_id: artistId },
    );
    if (error) throw error;
    return data ?? null;
  } catch (e) {
    logger.warn("Could not read the bank details:", failureText(e));
    return null;
  }
}

/** Brings the local copies of artists, tours and crew up to date after a rename. Never throws. */
export async function refreshRenamedCopies(): Promise<void> {
  await Promise.all(
    ["artists", "tours", "crew_members"].map((t) =>
      pullSync(t).catch(() => undefined),
    ),
  );
}

export type PasswordVerdict = "ok" | "wrong" | "failed";

/** Re-checks the user's password on a separate, non-persisting client. Never throws. */
export async function verifyPassword(
  email: string,
  password: string,
): Promise<PasswordVerdict> {
  try {
    const r = await checkPasswordSignIn(email, password);
    return r.ok ? "ok" : "wrong";
  } catch {
    return "failed";
  }
}
