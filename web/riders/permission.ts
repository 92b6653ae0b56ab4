// The rider permission rule, as a pure function of the facts about a user and an artist.
const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

export interface RiderFacts {
  profileRole?: string | null;
  email?: string | null;
  ownerEmail?: string | null;
  permissionLevel?: string | null;
  memberRole?: string | null;
}

/** "editor", another permission level, or null. */
export function riderPermission(f: RiderFacts): string | null {
  if (f.profileRole === "admin") return "editor";
  if (f.email && norm(f.ownerEmail) === norm(f.email)) return "editor";
  if (f.permissionLevel) return f.permissionLevel;
  if (f.memberRole === "admin" || f.memberRole === "editor") return "editor";
  return null;
}
