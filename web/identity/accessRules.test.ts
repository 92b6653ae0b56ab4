import { describe, expect, it } from "vitest";
import {
  artistCapabilities,
  clientVerdict,
  effectivePermissions,
  escapeHtml,
  generateInviteToken,
  normalizeEmail,
} from "./accessRules";

describe("effective permissions on a tour", () => {
  // standing → canView canEdit canComment isTourAdmin isOrgAdmin isSuperAdmin tourRole
  const T = true,
    F = false;
  const cases: Array<
    [
      string,
      { superAdmin: boolean; tourRole: string | null; orgAdmin: boolean },
      unknown[],
    ]
  > = [
    [
      "super admin",
      { superAdmin: T, tourRole: null, orgAdmin: F },
      [T, T, T, T, T, T, "admin"],
    ],
    [
      "tour admin",
      { superAdmin: F, tourRole: "admin", orgAdmin: F },
      [T, T, T, T, F, F, "admin"],
    ],
    [
      "tour editor",
      { superAdmin: F, tourRole: "editor", orgAdmin: F },
      [T, T, T, F, F, F, "editor"],
    ],
    [
      "tour commenter",
      { superAdmin: F, tourRole: "commenter", orgAdmin: F },
      [T, F, T, F, F, F, "commenter"],
    ],
    [
      "tour viewer",
      { superAdmin: F, tourRole: "viewer", orgAdmin: F },
      [T, F, F, F, F, F, "viewer"],
    ],
    [
      "org admin, no tour role",
      { superAdmin: F, tourRole: null, orgAdmin: T },
      [T, T, T, F, T, F, "viewer"],
    ],
    [
      "org admin who is a viewer",
      { superAdmin: F, tourRole: "viewer", orgAdmin: T },
      [T, T, T, F, T, F, "viewer"],
    ],
    [
      "stranger",
      { superAdmin: F, tourRole: null, orgAdmin: F },
      [F, F, F, F, F, F, null],
    ],
    [
      "unknown role string",
      { superAdmin: F, tourRole: "owner", orgAdmin: F },
      [F, F, F, F, F, F, null],
    ],
  ];
  it.each(cases)("%s", (_name, standing, row) => {
    const p = effectivePermissions(standing);
    expect([
      p.canView,
      p.canEdit,
      p.canComment,
      p.isTourAdmin,
      p.isOrgAdmin,
      p.isSuperAdmin,
      p.tourRole,
    ]).toEqual(row);
  });
});

describe("artist capabilities and the client-side module rule", () => {
  it("capabilities per artist role", () => {
    const table: Array<[string | null, [boolean, boolean, boolean]]> = [
      ["owner", [true, true, true]],
      ["admin", [true, true, true]],
      ["editor", [true, false, false]],
      ["viewer", [false, false, false]],
      [null, [false, false, false]],
    ];
    for (const [role, want] of table) {
      const c = artistCapabilities(role);
      expect(
        [c.canEdit, c.canCreateTour, c.canDeleteTour],
        String(role),
      ).toEqual(want);
    }
  });

  it("verdict per fact set, with the exact reasons", () => {
    const base = {
      userId: "u",
      artistId: "a",
      memberRole: "viewer" as string | undefined,
      granted: false,
    };
    const table: Array<[Partial<typeof base>, boolean, string]> = [
      [{ userId: null as unknown as string }, false, "Not authenticated"],
      [
        { artistId: null as unknown as string },
        false,
        "Could not determine artist",
      ],
      [{ memberRole: undefined }, false, "User is not a member of this artist"],
      [{ memberRole: "admin" }, true, "Artist admin has full access"],
      [{ granted: true }, true, "Module access granted via user_module_access"],
      [{}, false, "No merch module access for this user"],
    ];
    for (const [change, allowed, reason] of table) {
      const v = clientVerdict("merch", { ...base, ...change });
      expect([v.allowed, v.reason]).toEqual([allowed, reason]);
    }
  });
});

describe("e-mail and invitation helpers", () => {
  it("normalises e-mails and escapes every HTML-significant character", () => {
    expect(normalizeEmail("  Ann_O%Brien@Example.TEST ")).toBe(
      "ann_o%brien@example.test",
    );
    expect(escapeHtml(`<img src=x onerror="a('b')">&`)).toBe(
      "&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;",
    );
  });

  it("tokens: base 36, ≥128 random bits, the time at the end, never repeated", () => {
    const now = Date.UTC(2026, 0, 2);
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const t = generateInviteToken(now);
      expect(t).toMatch(/^[0-9a-z]+$/);
      expect(t.endsWith(now.toString(36))).toBe(true);
      // 5 words of 32 bits, each written in 7 base-36 digits
      expect(t.length - now.toString(36).length).toBe(35);
      seen.add(t);
    }
    expect(seen.size).toBe(200);
  });
});
