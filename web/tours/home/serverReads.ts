import type { RemoteQuery, RemoteResult } from "../../sync";
import { normalizedEmail, type ArtistLink, type ArtistRecord } from "./types";

/**
 * The artist reads of the Home page's server pass, made on the backend.
 *
 * E-mails are matched ignoring case with ILIKE, so every character that ILIKE (or the REST
 * filter syntax, where "*" stands for "%") would treat as a wildcard is neutralised first;
 * the rows are then checked for exact (lower-cased) equality, so an address such as
 * "a_b@x.io" never picks up the rows of "axb@x.io".
 */
export function likeExact(value: string): string {
  // "*" cannot be escaped in the filter syntax: it becomes a one-character wildcard, and the
  // exact check on the rows that come back removes anything it lets through.
  return value.replace(/[\\%_]/g, (c) => `\\${c}`).replace(/\*/g, "_");
}

function rowsOf<T>(result: { data: unknown; error: unknown }): T[] {
  if (result.error) throw result.error;
  return Array.isArray(result.data) ? (result.data as T[]) : [];
}

/** Reads rows from the backend: `api.remote.rows`, or a stand-in in tests. */
export type ReadRows = (
  table: string,
  query: RemoteQuery,
) => Promise<RemoteResult<unknown>>;

export async function fetchOwnedArtists(
  read: ReadRows,
  email: string,
): Promise<ArtistRecord[]> {
  const me = normalizedEmail(email);
  if (!me) return [];
  const rows = rowsOf<ArtistRecord>(
    await read("artists", { like: { owner_email: likeExact(me) } }),
  );
  return rows.filter((a) => normalizedEmail(a.owner_email) === me);
}

export async function fetchMemberships(
  read: ReadRows,
  userId: string,
): Promise<ArtistLink[]> {
  if (!userId) return [];
  return rowsOf<ArtistLink>(
    await read("artist_members", {
      columns: "id, artist_id, user_id, role",
      match: { user_id: userId },
    }),
  );
}

export async function fetchPermissions(
  read: ReadRows,
  email: string,
): Promise<ArtistLink[]> {
  const me = normalizedEmail(email);
  if (!me) return [];
  const rows = rowsOf<ArtistLink>(
    await read("artist_permissions", {
      columns: "id, artist_id, user_email, permission_level",
      like: { user_email: likeExact(me) },
    }),
  );
  return rows.filter((p) => normalizedEmail(p.user_email) === me);
}

export async function fetchArtistsByIds(
  read: ReadRows,
  ids: string[],
): Promise<ArtistRecord[]> {
  if (ids.length === 0) return [];
  return rowsOf<ArtistRecord>(await read("artists", { match: { id: ids } }));
}
