// @vitest-environment jsdom
/**
 * Roles, module gates and access requests per persona against the real local backend and the
 * real local store: owner, artist admin, editor (one module), viewer, stranger, super admin;
 * online (server function) and offline (client-side rule on the synced local copy).
 */
import "fake-indexeddb/auto";
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  backendConfigured,
  createAccount,
  openIdentityPage,
  serviceClient,
  SKIP_MESSAGE,
  type IdentityPage,
} from "./testing/backend";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

type Persona =
  "owner" | "admin" | "editor" | "viewer" | "stranger" | "superadmin";
const PERSONAS: Persona[] = [
  "owner",
  "admin",
  "editor",
  "viewer",
  "stranger",
  "superadmin",
];

describe.skipIf(!backendConfigured)("access per persona", () => {
  let page: IdentityPage;
  const people = {} as Record<
    Persona,
    Awaited<ReturnType<typeof createAccount>>
  >;
  const artist = {
    id: randomUUID(),
    name: `Access Artist ${randomUUID().slice(0, 8)}`,
  };
  const tour = { id: randomUUID(), name: "Access Tour" };
  let admin: ReturnType<typeof serviceClient>;
  const id = () => page.identity;

  async function signInAs(who: Persona) {
    await id().auth.logout({ navigate: false });
    const res = await id().auth.signIn(people[who].email, people[who].password);
    if (res.error) throw new Error(res.error.message);
    id().invalidateModuleAccessCache();
    id().invalidatePermissionCache();
    id().resetPermissionCachesForTests();
    await page.sync.syncAllUserData(people[who].id);
    return people[who];
  }

  beforeAll(async () => {
    admin = serviceClient();
    for (const p of PERSONAS) people[p] = await createAccount(`acc-${p}`);
    const must = (r: { error: unknown }) => {
      if (r.error) throw new Error(JSON.stringify(r.error));
    };
    must(
      await admin.from("artists").insert({
        id: artist.id,
        name: artist.name,
        owner_email: people.owner.email,
      }),
    );
    must(
      await admin.from("tours").insert({
        id: tour.id,
        name: tour.name,
        artist_id: artist.id,
        artist_name: artist.name,
      }),
    );
    const members = [
      {
        id: randomUUID(),
        artist_id: artist.id,
        user_id: people.admin.id,
        role: "admin",
      },
      {
        id: randomUUID(),
        artist_id: artist.id,
        user_id: people.editor.id,
        role: "editor",
      },
      {
        id: randomUUID(),
        artist_id: artist.id,
        user_id: people.viewer.id,
        role: "viewer",
      },
    ];
    must(await admin.from("artist_members").insert(members));
    must(
      await admin.from("user_module_access").insert({
        id: randomUUID(),
        artist_member_id: members[1]!.id,
        module: "budgeting",
      }),
    );
    must(
      await admin.from("user_roles").insert({
        id: randomUUID(),
        email: people.superadmin.email,
        role: "super_admin",
      }),
    );
    page = await openIdentityPage();
  }, within(60_000));

  afterAll(() => page?.online());

  // persona → [budgeting online, merch online, canAccessModule budgeting, budgeting offline reason]
  const table: Array<[Persona, boolean, boolean, boolean, string]> = [
    ["owner", false, false, false, "User is not a member of this artist"],
    ["admin", true, true, true, "Artist admin has full access"],
    [
      "editor",
      true,
      false,
      true,
      "Module access granted via user_module_access",
    ],
    ["viewer", false, false, false, "No budgeting module access for this user"],
    ["stranger", false, false, false, "Could not determine artist"],
    // A super administrator who belongs to no artist holds no local copy of it.
    ["superadmin", true, true, true, "Could not determine artist"],
  ];

  it.each(table)(
    "%s: module verdicts online and offline",
    async (who, budgeting, merch, gate, offlineReason) => {
      const me = await signInAs(who);
      await id().isSuperAdminAsync(me.email);
      const online = await id().checkModulesAccess(
        me.id,
        artist.name,
        tour.id,
        ["budgeting", "merch"],
      );
      expect([online.budgeting!.allowed, online.merch!.allowed]).toEqual([
        budgeting,
        merch,
      ]);
      expect(await id().canAccessModule(me.id, tour.id, "budgeting")).toBe(
        gate,
      );
      page.offline();
      try {
        id().invalidateModuleAccessCache();
        const offline = await id().checkModuleAccess(
          me.id,
          artist.name,
          tour.id,
          "budgeting",
        );
        expect(offline.reason).toBe(offlineReason);
      } finally {
        page.online();
      }
    },
    30_000,
  );

  it(
    "the resolver cache: repeats stay local, debug always asks and leaves it, invalidation asks again",
    async () => {
      const me = await signInAs("editor");
      const functions = page.sync.api.functions as {
        invoke: (...a: unknown[]) => Promise<unknown>;
      };
      const real = functions.invoke;
      const asked: unknown[] = [];
      functions.invoke = (...a: unknown[]) => (asked.push(a[1]), real(...a));
      try {
        const ask = (debug = false) =>
          id().checkModuleAccess(
            me.id,
            artist.name,
            tour.id,
            "budgeting",
            debug,
          );
        const first = await ask();
        expect(await ask()).toBe(first);
        expect(asked).toHaveLength(1);
        const traced = await ask(true);
        // The server keeps its trace (ids, rows consulted) for administrators; the verdict is the same.
        expect([traced.allowed, traced.reason, traced.debug]).toEqual([
          first.allowed,
          first.reason,
          undefined,
        ]);
        expect(await ask()).toBe(first); // the debug answer did not replace the cached one
        expect(asked).toHaveLength(2);
        id().invalidateModuleAccessCache();
        await ask();
        expect(asked).toHaveLength(3);
      } finally {
        functions.invoke = real;
      }
    },
    within(30_000),
  );

  it(
    "roles on the artist and the tour per persona",
    async () => {
      const expected: Record<Persona, [string | null, boolean, boolean]> = {
        owner: ["owner", true, true],
        admin: ["admin", true, true],
        editor: ["editor", true, false],
        viewer: ["viewer", false, false],
        stranger: [null, false, false],
        superadmin: ["owner", true, true],
      };
      for (const who of PERSONAS) {
        await signInAs(who);
        await id().isSuperAdminAsync(people[who].email);
        const role = await id().getCurrentUserArtistRole(artist.id);
        expect(
          [
            role,
            await id().canEditArtist(artist.id),
            await id().canCreateTourForArtist(artist.id),
          ],
          who,
        ).toEqual(expected[who]);
      }
      const perms = await id().getEffectivePermissions(
        people.viewer.id,
        tour.id,
      ); // still the super admin signed in
      expect(perms.isSuperAdmin).toBe(true);
    },
    within(60_000),
  );

  it(
    "nobody promotes themselves or changes their own status; the backend refuses",
    async () => {
      await signInAs("editor");
      await expect(id().auth.updateMe({ role: "developer" })).rejects.toThrow(
        /super administrator/,
      );
      await expect(
        id().auth.updateMe({ status: "active", role: "admin" }),
      ).rejects.toThrow(/super administrator/);
      const { data } = await admin
        .from("profiles")
        .select("role")
        .eq("id", people.editor.id)
        .single();
      expect(data!.role).toBe("user");
      expect(
        (await id().auth.updateMe({ full_name: "Eddie Editor" })).full_name,
      ).toBe("Eddie Editor");
    },
    within(30_000),
  );

  it(
    "administrators enable and disable ordinary users, and change no role",
    async () => {
      await admin
        .from("profiles")
        .update({ role: "admin" })
        .eq("id", people.admin.id);
      await admin
        .from("profiles")
        .update({ role: "developer" })
        .eq("id", people.owner.id);
      await signInAs("admin");
      const db = await page.sync.backendClient();
      // [who, changes, refused?]
      const cases: Array<[Persona, Record<string, string>, boolean]> = [
        ["viewer", { status: "disabled" }, false],
        ["viewer", { status: "active" }, false],
        ["viewer", { role: "admin" }, true],
        ["owner", { status: "disabled" }, true], // a developer is no ordinary user
        ["admin", { status: "disabled" }, true], // not oneself
      ];
      for (const [who, changes, refused] of cases) {
        const { data, error } = await db
          .from("profiles")
          .update(changes)
          .eq("id", people[who].id)
          .select("id");
        expect(
          error !== null || (data ?? []).length === 0,
          `${who} ${JSON.stringify(changes)}`,
        ).toBe(refused);
      }
      const { data } = await admin
        .from("profiles")
        .select("role, status")
        .eq("id", people.viewer.id)
        .single();
      expect(data).toEqual({ role: "user", status: "active" });
    },
    within(30_000),
  );

  it(
    "access request: one pending per artist, approved once, one permission",
    async () => {
      await signInAs("stranger");
      const req = await id().sendAccessRequest({
        artist,
        requestedRole: "editor",
        message: "please",
      });
      await expect(
        id().sendAccessRequest({ artist, requestedRole: "viewer" }),
      ).rejects.toThrow(id().DUPLICATE_REQUEST);
      await page.drain();
      await signInAs("owner");
      await id().approveAccessRequest(String(req.id));
      await expect(id().approveAccessRequest(String(req.id))).rejects.toThrow(
        /already been resolved/,
      );
      const { data } = await admin
        .from("artist_permissions")
        .select("permission_level, assigned_by_email")
        .eq("artist_id", artist.id)
        .eq("user_email", people.stranger.email);
      expect(data).toEqual([
        { permission_level: "editor", assigned_by_email: people.owner.email },
      ]);
      await signInAs("viewer");
      await expect(id().approveAccessRequest(String(req.id))).rejects.toThrow(
        /administrators|not found/,
      );
    },
    within(60_000),
  );
});
