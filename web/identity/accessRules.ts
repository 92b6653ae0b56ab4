/**
 * The pure rules of the access model: what a standing grants. Callers gather the facts
 * (memberships, roles, grants); these functions only decide, so every page and the tests
 * share one answer.
 */

export const ALL_MODULES = [
  "budgeting",
  "on_the_road",
  "quelvar",
  "riders",
  "advance",
  "merch",
] as const;
export type ModuleKey = (typeof ALL_MODULES)[number];

export const DEFAULT_ALLOWED_MODULES: ModuleKey[] = [
  "budgeting",
  "on_the_road",
  "quelvar",
];

export type TourRole = "admin" | "editor" | "commenter" | "viewer";
export type ArtistRole = "owner" | "admin" | "editor" | "viewer";

export interface EffectivePermissions {
  canView: boolean;
  canEdit: boolean;
  canComment: boolean;
  isTourAdmin: boolean;
  isOrgAdmin: boolean;
  isSuperAdmin: boolean;
  tourRole: TourRole | null;
}

export const NO_RIGHTS: EffectivePermissions = Object.freeze({
  canView: false,
  canEdit: false,
  canComment: false,
  isTourAdmin: false,
  isOrgAdmin: false,
  isSuperAdmin: false,
  tourRole: null,
});

/** Rights on a tour from the caller's standing (super admin, tour role, organisation admin). */
export function effectivePermissions(standing: {
  superAdmin: boolean;
  tourRole: string | null | undefined;
  orgAdmin: boolean;
}): EffectivePermissions {
  if (standing.superAdmin) {
    return {
      canView: true,
      canEdit: true,
      canComment: true,
      isTourAdmin: true,
      isOrgAdmin: true,
      isSuperAdmin: true,
      tourRole: "admin",
    };
  }
  const known = ["admin", "editor", "commenter", "viewer"] as const;
  const tourRole = known.find((r) => r === standing.tourRole) ?? null;
  if (!tourRole && !standing.orgAdmin) return { ...NO_RIGHTS };
  const role: TourRole = tourRole ?? "viewer";
  return {
    canView: true,
    canEdit: role === "admin" || role === "editor" || standing.orgAdmin,
    canComment: role !== "viewer" || standing.orgAdmin,
    isTourAdmin: role === "admin",
    isOrgAdmin: standing.orgAdmin,
    isSuperAdmin: false,
    tourRole: role,
  };
}

export function artistCapabilities(role: string | null | undefined) {
  const full = role === "owner" || role === "admin";
  return {
    canEdit: full || role === "editor",
    canCreateTour: full,
    canDeleteTour: full,
  };
}

export interface Verdict {
  allowed: boolean;
  reason: string;
  module: string;
  error?: string;
  debug?: unknown;
}

/** The client-side module rule, from the facts found (null = not found). */
export function clientVerdict(
  module: string,
  facts: {
    userId: string | null;
    artistId: string | null;
    memberRole: string | null | undefined;
    granted: boolean;
  },
): Verdict {
  if (!facts.userId)
    return { allowed: false, reason: "Not authenticated", module };
  if (!facts.artistId)
    return { allowed: false, reason: "Could not determine artist", module };
  if (facts.memberRole === undefined)
    return {
      allowed: false,
      reason: "User is not a member of this artist",
      module,
    };
  if (facts.memberRole === "admin")
    return { allowed: true, reason: "Artist admin has full access", module };
  if (facts.granted)
    return {
      allowed: true,
      reason: "Module access granted via user_module_access",
      module,
    };
  return {
    allowed: false,
    reason: `No ${module} module access for this user`,
    module,
  };
}

/** E-mail as stored and compared everywhere: trimmed and lower-cased (exact equality, never a pattern). */
export function normalizeEmail(email: string | null | undefined): string {
  return (email ?? "").trim().toLowerCase();
}

const HTML_ESCAPES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

/** Text made safe for an HTML e-mail body or attribute. */
export function escapeHtml(text: unknown): string {
  return String(text ?? "").replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]!);
}

/**
 * Invitation token: random base-36 characters then the current time in base 36. The random
 * part carries 160 bits from the cryptographic source (each byte pair → up to 4 base-36 chars).
 */
export function generateInviteToken(now: number = Date.now()): string {
  const bytes = crypto.getRandomValues(new Uint8Array(20));
  let random = "";
  for (let i = 0; i < bytes.length; i += 4) {
    const word =
      ((bytes[i]! << 24) |
        (bytes[i + 1]! << 16) |
        (bytes[i + 2]! << 8) |
        bytes[i + 3]!) >>>
      0;
    random += word.toString(36).padStart(7, "0");
  }
  return random + now.toString(36);
}
