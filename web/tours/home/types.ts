import type { Logger } from "../../data/logger";
/** Shapes the Home page works with. Records come from the entity layer as loose objects. */

/** The merged current user: account fields overlaid by the profile, `id` the account id. */
export type HomeUser = Record<string, unknown> & {
  id?: string;
  email?: string | null;
  role?: string;
  home_timezone?: string | null;
  light_mode?: boolean | null;
};

export type ArtistRecord = Record<string, unknown> & {
  id: string;
  name?: string | null;
  owner_email?: string | null;
  logo_url?: string | null;
};

/** A row that points at an artist: a membership or a permission. */
export type ArtistLink = Record<string, unknown> & {
  artist_id?: string | null;
};

/** Where the page's "[Index]" lines go; the page passes its logger, tests a recorder. */
export type HomeLogger = Pick<Logger, "log" | "warn" | "error">;

/** The parts of Web Storage the page touches, so tests can hand in a plain map. */
export type KeyValueStore = Pick<Storage, "getItem" | "setItem">;

export function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && "message" in e)
    return String((e as { message: unknown }).message);
  return String(e);
}

/** E-mail as compared for ownership: trimmed and lower-cased; "" when absent. */
export function normalizedEmail(email: unknown): string {
  return typeof email === "string" ? email.trim().toLowerCase() : "";
}
