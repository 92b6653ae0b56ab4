import type { supabase } from "../../sync";
import { normalizedEmail, type ArtistLink, type ArtistRecord } from "./types";

/**
 * The three artist reads of the Home page's server pass, made with the backend client.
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

type ReadClient = Pick<typeof supabase, "from">;

export async function fetchOwnedArtists(client: ReadClient, email: string): Promise<ArtistRecord[]> {
  const me = normalizedEmail(email);
  if (!me) return [];
  const rows = rowsOf<ArtistRecord>(await client.from("artists").select("*").ilike("owner_email", likeExact(me)));
  return rows.filter((a) => normalizedEmail(a.owner_email) === me);
}

export async function fetchMemberships(client: ReadClient, userId: string): Promise<ArtistLink[]> {
  if (!userId) return [];
  return rowsOf<ArtistLink>(await client.from("artist_members").select("id, artist_id, user_id, role").eq("user_id", userId));
}

export async function fetchPermissions(client: ReadClient, email: string): Promise<ArtistLink[]> {
  const me = normalizedEmail(email);
  if (!me) return [];
  const rows = rowsOf<ArtistLink>(
    await client
      .from("artist_permissions")
      .select("id, artist_id, user_email, permission_level")
      .ilike("user_email", likeExact(me)),
  );
  return rows.filter((p) => normalizedEmail(p.user_email) === me);
}

export async function fetchArtistsByIds(client: ReadClient, ids: string[]): Promise<ArtistRecord[]> {
  if (ids.length === 0) return [];
  return rowsOf<ArtistRecord>(await client.from("artists").select("*").in("id", ids));
}
