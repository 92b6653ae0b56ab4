/**
 * Pure rules of the artist roster: which artists a user owns, the figures above the tiles,
 * the search, the tile caption and how a failed rename is told to the user.
 */

export type Row = Record<string, unknown>;

/** Trimmed, lower-cased text; empty for anything that is not text. */
export function normalizeText(value: unknown): string {
  return typeof value === "string" ? value.trim().toLowerCase() : "";
}

/** Artists whose owner e-mail is the user's (ignoring case and blanks), sorted by name. */
export function ownedArtists(artists: readonly Row[], email: unknown): Row[] {
  const me = normalizeText(email);
  if (!me) return [];
  return artists
    .filter((a) => normalizeText(a.owner_email) === me)
    .sort((a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")));
}

export interface RosterFigures {
  artists: number;
  crew: number;
  activeTours: number;
}

/** The roster's three figures for the listed artists. */
export function rosterFigures(
  artists: readonly Row[],
  crew: readonly Row[],
  tours: readonly Row[],
): RosterFigures {
  const names = new Set(artists.map((a) => String(a.name ?? "")));
  return {
    artists: artists.length,
    crew: crew.filter((c) => names.has(String(c.artist_name ?? ""))).length,
    activeTours: tours.filter(
      (t) => names.has(String(t.artist_name ?? "")) && t.status !== "completed",
    ).length,
  };
}

/** Artists whose name contains the search text, ignoring case. */
export function searchArtists(artists: readonly Row[], text: string): Row[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...artists];
  return artists.filter((a) =>
    String(a.name ?? "")
      .toLowerCase()
      .includes(needle),
  );
}

/** "<n> crew", followed by " · <m> tour(s)" when the artist has tours. */
export function tileCaption(crewCount: number, tourCount: number): string {
  const crew = `${crewCount} crew`;
  if (tourCount <= 0) return crew;
  return `${crew} · ${tourCount} ${tourCount === 1 ? "tour" : "tours"}`;
}

/**
 * The artist among `artists` whose name equals `name` exactly after trimming, ignoring case.
 * Plain comparison on purpose: no pattern characters of the typed name are interpreted.
 */
export function findNameClash(
  artists: readonly Row[],
  name: string,
  exceptId?: string,
): Row | null {
  const wanted = normalizeText(name);
  if (!wanted) return null;
  return (
    artists.find(
      (a) => a.id !== exceptId && normalizeText(a.name) === wanted,
    ) ?? null
  );
}

export interface ToastText {
  title: string;
  description: string;
}

export const NAME_TAKEN_TOAST: ToastText = {
  title: "Artist name already exists",
  description:
    "This artist already exists - please contact the admin to join the crew or try another name",
};

/** The toast for a failed rename, chosen by the backend procedure's error text. */
export function renameFailureToast(text: string | null | undefined): ToastText {
  const t = text ?? "";
  if (t.includes("name_taken")) return NAME_TAKEN_TOAST;
  if (t.includes("not_authorised")) {
    return {
      title: "Not authorised",
      description: "You need to be an admin of this artist to rename it.",
    };
  }
  if (t.includes("name_required"))
    return {
      title: "Name required",
      description: "Please enter a name for the artist.",
    };
  return { title: "Error", description: t || "Failed to update artist." };
}
