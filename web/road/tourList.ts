// Which tours and artists the on-the-road tour list offers, and how the tours are ordered.

type Rec = Record<string, unknown>;

const low = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

export interface ListViewer {
  email: string;
  isAdmin: boolean;
  /** The user's older per-artist permission rows. */
  permissions: readonly Rec[];
}

/** The tours a user sees on the list page. */
export function visibleRoadTours<T extends Rec>(
  tours: readonly T[],
  artists: readonly Rec[],
  moduleLinks: readonly Rec[],
  viewer: ListViewer,
): T[] {
  const email = low(viewer.email);
  const ownerOf = (name: unknown) =>
    artists.find((a) => low(a.name) === low(name))?.owner_email;
  const live = tours.filter((t) => {
    if (t.status === "deleted" || t.status === "archived" || t.deleted_at)
      return false;
    if (t.status === "offer")
      return !!email && low(ownerOf(t.artist_name)) === email;
    return true;
  });
  if (viewer.isAdmin) return live;
  const linked = new Set(
    moduleLinks
      .filter((l) => l.module_name === "on_the_road")
      .map((l) => String(l.tour_id)),
  );
  const permitted = new Set(viewer.permissions.map((p) => low(p.artist_name)));
  return live.filter(
    (t) =>
      linked.has(String(t.id)) &&
      (permitted.has(low(t.artist_name)) ||
        (Array.isArray(t.assigned_users) &&
          (t.assigned_users as unknown[]).some((u) => low(u) === email))),
  );
}

/** Artists offered: every named artist for administrators, else those of the permission rows. */
export function offeredArtists<T extends Rec>(
  artists: readonly T[],
  viewer: ListViewer,
): T[] {
  const permitted = new Set(viewer.permissions.map((p) => low(p.artist_name)));
  return artists
    .filter((a) => a.name && (viewer.isAdmin || permitted.has(low(a.name))))
    .sort((a, b) => String(a.name).localeCompare(String(b.name)));
}

const FAR = "2099-12-31";
const DAY_MS = 86_400_000;

/** By start, then end (missing counts as far away), then newest creation first. */
export function sortRoadTours<T extends Rec>(tours: readonly T[]): T[] {
  return [...tours].sort((a, b) => {
    const s = String(a.start_date || FAR).localeCompare(
      String(b.start_date || FAR),
    );
    if (s) return s;
    const e = String(a.end_date || FAR).localeCompare(
      String(b.end_date || FAR),
    );
    if (e) return e;
    return String(b.created_date ?? b.created_at ?? "").localeCompare(
      String(a.created_date ?? a.created_at ?? ""),
    );
  });
}

/** A tour is past when its end (else start) plus 7 days lies before now. */
export function isPastTour(t: Rec, now: number): boolean {
  const day = (t.end_date || t.start_date) as string | undefined;
  if (!day) return false;
  const at = Date.parse(`${day.slice(0, 10)}T00:00:00`);
  return Number.isFinite(at) && at + 7 * DAY_MS < now;
}
