// The module landing's rules: which tours and artists a user is offered, and current versus
// previous tours.
import type { Row } from "./vocabulary";

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();
const DAY_MS = 86_400_000;

/** A tour is previous 7 days after its end (else start) date; one with neither is current. */
export function isPreviousTour(tour: Row, now: Date = new Date()): boolean {
  const last = String(tour.end_date || tour.start_date || "");
  if (!last) return false;
  return now.getTime() > new Date(`${last}T00:00:00`).getTime() + 7 * DAY_MS;
}

export interface LandingFacts {
  tours: Row[];
  artists: Row[];
  permissions: Row[];
  links: Row[];
  user: { email?: string | null; role?: string | null };
  /** Lower-cased addresses of the configured developers. */
  developerEmails?: readonly string[];
}

/** The configured developer addresses (`VITE_DEVELOPER_EMAILS`, comma-separated; none by default). */
export function developerEmails(): string[] {
  const raw =
    (import.meta.env as Record<string, string | undefined>)
      .VITE_DEVELOPER_EMAILS ?? "";
  return raw
    .split(",")
    .map((e) => norm(e))
    .filter(Boolean);
}

const allowsQuelvar = (p: Row) => {
  const mods = p.allowed_modules;
  return !Array.isArray(mods) || mods.length === 0 || mods.includes("quelvar");
};

/** The module's tours the user may see, and the artists offered for choosing. */
export function landingView(f: LandingFacts) {
  const developer =
    f.user.role === "developer" ||
    (!!norm(f.user.email) &&
      (f.developerEmails ?? []).includes(norm(f.user.email)));
  const admin = f.user.role === "admin";
  const ownerOf = (name: unknown) =>
    f.artists.some(
      (a) =>
        norm(a.name) === norm(name) &&
        norm(a.owner_email) === norm(f.user.email),
    );
  const visible = f.tours.filter(
    (t) =>
      !["deleted", "archived"].includes(String(t.status)) &&
      !t.deleted_at &&
      (t.status !== "offer" || developer || ownerOf(t.artist_name)),
  );
  const linked = new Set(
    f.links
      .filter((l) => l.module_name === "quelvar")
      .map((l) => String(l.tour_id)),
  );
  const moduleTours = developer
    ? visible
    : visible.filter((t) => linked.has(t.id));
  const names = (list: Row[]) =>
    [
      ...new Set(
        list.map((t) => String(t.artist_name ?? "").trim()).filter(Boolean),
      ),
    ].sort();
  const artists =
    admin || developer
      ? names(moduleTours)
      : names(
          f.permissions
            .filter(allowsQuelvar)
            .map((p) => ({ id: "", artist_name: p.artist_name }))
            .filter((p) =>
              moduleTours.some(
                (t) => norm(t.artist_name) === norm(p.artist_name),
              ),
            ),
        );
  const toursOf = (artist: string | null) =>
    moduleTours
      .filter((t) => {
        if (admin || developer)
          return !artist || norm(t.artist_name) === norm(artist);
        if (!artist || norm(t.artist_name) !== norm(artist)) return false;
        const assigned =
          Array.isArray(t.assigned_users) &&
          t.assigned_users.some((e: unknown) => norm(e) === norm(f.user.email));
        return (
          assigned ||
          f.permissions.some(
            (p) => norm(p.artist_name) === norm(artist) && allowsQuelvar(p),
          )
        );
      })
      .sort((a, b) =>
        String(a.start_date ?? "").localeCompare(String(b.start_date ?? "")),
      );
  // Artists the new-tour dialog offers: every named one to administrators and developers,
  // else those the user edits.
  const creatable =
    admin || developer
      ? names(f.artists.map((a) => ({ id: "", artist_name: a.name })))
      : names(
          f.permissions
            .filter((p) => p.permission_level === "editor")
            .map((p) => ({ id: "", artist_name: p.artist_name })),
        );
  return {
    visible,
    moduleTours,
    artists,
    toursOf,
    /** What an artist's card counts: the tours its Current and Previous lists hold. */
    tourCount: (artist: string) => toursOf(artist).length,
    admin,
    developer,
    creatable,
  };
}
