import { describe, expect, it } from "vitest";
import {
  createArtistListLoader,
  mergeArtists,
  nextGrid,
  reachableLocalArtists,
  type ArtistListDeps,
} from "./artistList";
import { recordingLogger } from "./testLog";
import type { ArtistLink, ArtistRecord, HomeUser } from "./types";

const a = (
  id: string,
  name: string,
  owner_email: string | null = null,
): ArtistRecord => ({ id, name, owner_email });
const ids = (list: ArtistRecord[]) => list.map((x) => x.id);
const USER: HomeUser = { id: "u1", email: "  Ann@Example.test " };

describe("merging artists", () => {
  it("keeps one entry per id and sorts by name, locale-aware", () => {
    const owned = [a("3", "Zed"), a("1", "alpha")];
    const linked = [a("2", "Émile"), a("1", "alpha (dup)"), a("4", "Beta")];
    expect(mergeArtists(owned, linked).map((x) => x.name)).toEqual([
      "alpha",
      "Beta",
      "Émile",
      "Zed",
    ]);
  });

  it("is the same from either side and idempotent", () => {
    const x = [a("1", "B"), a("2", "A")];
    const y = [a("3", "C"), a("2", "A")];
    expect(ids(mergeArtists(x, y))).toEqual(ids(mergeArtists(y, x)));
    expect(mergeArtists(mergeArtists(x, y), y)).toEqual(mergeArtists(x, y));
  });

  it("keeps two artists with the same name", () => {
    expect(ids(mergeArtists([a("1", "Twin")], [a("2", "Twin")]))).toHaveLength(
      2,
    );
  });
});

describe("local pass selection", () => {
  const artists = [
    a("own", "Own", " ANN@example.TEST"),
    a("mem", "Member", "boss@x.test"),
    a("foreign", "Foreign", "zoe@x.test"),
    a("blank", "Blank", ""),
  ];
  it.each<[string, string, ArtistLink[], string[]]>([
    [
      "owner by e-mail ignoring case and blanks",
      "ann@example.test",
      [],
      ["own"],
    ],
    [
      "plus memberships",
      "ann@example.test",
      [{ artist_id: "mem" }],
      ["own", "mem"],
    ],
    [
      "no e-mail matches no owner (not even a blank one)",
      "",
      [{ artist_id: "mem" }],
      ["mem"],
    ],
  ])("%s", (_n, email, memberships, expected) => {
    expect(ids(reachableLocalArtists(artists, email, memberships))).toEqual(
      expected,
    );
  });
  it.each<[string, ArtistLink[], ArtistLink[], string[]]>([
    [
      "a permission alone reaches its artist",
      [],
      [{ artist_id: "foreign" }],
      ["own", "foreign"],
    ],
    [
      "membership and permission of one artist list it once",
      [{ artist_id: "mem" }],
      [{ artist_id: "mem" }],
      ["own", "mem"],
    ],
    [
      "a permission for an artist not held locally adds nothing",
      [],
      [{ artist_id: "gone" }],
      ["own"],
    ],
  ])("%s", (_n, memberships, permissions, expected) => {
    expect(
      ids(
        reachableLocalArtists(
          artists,
          "ann@example.test",
          memberships,
          permissions,
        ),
      ),
    ).toEqual(expected);
  });
});

describe("grid rule", () => {
  const shownList = [a("1", "A")];
  it.each<[string, boolean, ArtistRecord[], ArtistRecord[], string[], boolean]>(
    [
      ["non-empty replaces", true, shownList, [a("2", "B")], ["2"], true],
      ["empty keeps a shown grid", true, shownList, [], ["1"], true],
      ["empty empties when nothing was shown", false, [], [], [], false],
    ],
  )("%s", (_n, shown, current, answer, expected, shownAfter) => {
    const next = nextGrid(shown, current, answer);
    expect(ids(next.list)).toEqual(expected);
    expect(next.shown).toBe(shownAfter);
  });
});

/** Server answers per attempt: rows, or an Error for a failing attempt. */
interface Script {
  local?: ArtistRecord[];
  localMembers?: ArtistLink[];
  localPerms?: ArtistLink[] | Error;
  owned?: (ArtistRecord[] | Error)[];
  members?: (ArtistLink[] | Error)[];
  perms?: (ArtistLink[] | Error)[];
  byIds?: ArtistRecord[] | Error;
  reachable?: boolean;
  session?: boolean;
}

function loaderFor(script: Script) {
  const log = recordingLogger();
  let screen: ArtistRecord[] = [];
  const shows: string[][] = [];
  const sleeps: number[] = [];
  const asked = { byIds: [] as string[][], refresh: 0 };
  let attempt = { owned: 0, members: 0, perms: 0 };
  const next = <T>(
    list: (T[] | Error)[] | undefined,
    i: number,
  ): Promise<T[]> => {
    const v = list?.[Math.min(i, (list?.length ?? 1) - 1)] ?? [];
    return v instanceof Error ? Promise.reject(v) : Promise.resolve(v);
  };
  const deps: ArtistListDeps = {
    clearHydrationState: () => {},
    listLocalArtists: async () => script.local ?? [],
    listLocalMemberships: async () => script.localMembers ?? [],
    listLocalPermissions: async () => {
      if (script.localPerms instanceof Error) throw script.localPerms;
      return script.localPerms ?? [];
    },
    canReachNetwork: () => script.reachable ?? true,
    browserOnline: () => true,
    hasSession: async () => script.session ?? true,
    refreshSession: async () => {
      asked.refresh++;
      return false;
    },
    fetchOwnedArtists: () => next(script.owned, attempt.owned++),
    fetchMemberships: () => next(script.members, attempt.members++),
    fetchPermissions: () => next(script.perms, attempt.perms++),
    fetchArtistsByIds: async (list) => {
      asked.byIds.push(list);
      if (script.byIds instanceof Error) throw script.byIds;
      return script.byIds ?? [];
    },
    sleep: async (ms) => void sleeps.push(ms),
    log,
  };
  const loader = createArtistListLoader(deps, {
    show: (list) => {
      screen = list;
      shows.push(ids(list));
    },
    current: () => screen,
  });
  const reset = () => (attempt = { owned: 0, members: 0, perms: 0 });
  return {
    loader,
    log,
    shows,
    sleeps,
    asked,
    screen: () => ids(screen),
    reset,
  };
}

const FAIL = new Error("Failed to fetch");

describe("artist list runs", () => {
  it("the local pass already shows a permission artist, so the server pass never drops it from the grid", async () => {
    const perm = a("p", "Perm", "boss@x.test");
    const h = loaderFor({
      local: [
        a("o", "Owned", "ann@example.test"),
        perm,
        a("f", "Foreign", "zoe@x.test"),
      ],
      localPerms: [{ artist_id: "p", user_email: "ann@example.test" }],
      owned: [[a("o", "Owned", "ann@example.test")]],
      perms: [[{ artist_id: "p" }]],
      byIds: [perm],
    });
    await h.loader.run(USER, true);
    expect(h.shows).toEqual([
      ["o", "p"],
      ["o", "p"],
    ]);
  });

  it("offline a failed local permission read still shows the owned artists", async () => {
    const h = loaderFor({
      local: [a("o", "Owned", "ann@example.test")],
      localPerms: FAIL,
      reachable: false,
    });
    await h.loader.run(USER, true);
    expect(h.shows).toEqual([["o"]]);
  });

  it("merges owned, membership and permission artists on the server pass", async () => {
    const h = loaderFor({
      owned: [[a("o", "Owned", "ann@example.test")]],
      members: [[{ artist_id: "m" }, { artist_id: "" }]],
      perms: [[{ artist_id: "p" }, { artist_id: "m" }, { artist_id: null }]],
      byIds: [a("p", "Perm"), a("m", "Member")],
    });
    expect(await h.loader.run(USER, true)).toBe("ran");
    expect(h.asked.byIds).toEqual([["m", "p"]]);
    expect(h.screen()).toEqual(["m", "o", "p"]);
    expect(h.loader.shown).toBe(true);
    expect(h.log.lines).toContain(
      "[Index] Server fetch - owned: 1 memberships: 2 permissions: 3",
    );
    expect(h.log.lines).toContain("[Index] Admin showing 3 artists");
  });

  it("shows cached artists first; an empty server answer keeps them", async () => {
    const h = loaderFor({
      local: [
        a("c", "Cached", "ann@example.test"),
        a("x", "Foreign", "zoe@x.test"),
      ],
      owned: [[]],
    });
    await h.loader.run(USER, true);
    expect(h.shows).toEqual([["c"], ["c"]]);
    expect(h.log.lines).toContain(
      "[Index] Showing 1 cached artists immediately",
    );
  });

  it("a single failed read counts as empty", async () => {
    const h = loaderFor({
      owned: [[a("o", "Owned")]],
      members: [FAIL],
      perms: [FAIL],
    });
    await h.loader.run(USER, true);
    expect(h.screen()).toEqual(["o"]);
    expect(h.sleeps).toEqual([]);
  });

  it("retries after 2,000 then 4,000 ms and then keeps what is shown", async () => {
    const h = loaderFor({
      local: [a("c", "Cached", "ann@example.test")],
      owned: [FAIL],
      members: [FAIL],
      perms: [FAIL],
    });
    await h.loader.run(USER, true);
    expect(h.sleeps).toEqual([2000, 4000]);
    expect(h.screen()).toEqual(["c"]);
    expect(
      h.log.lines.filter((l) => l.startsWith("[Index] Fetch attempt")),
    ).toHaveLength(3);
    expect(h.log.lines).toContain(
      "[Index] All attempts failed, keeping cached artists",
    );
  });

  it("a retry that succeeds replaces the grid", async () => {
    const h = loaderFor({
      owned: [FAIL, [a("o", "Owned")]],
      members: [FAIL, []],
      perms: [FAIL, []],
    });
    await h.loader.run(USER, true);
    expect(h.sleeps).toEqual([2000]);
    expect(h.screen()).toEqual(["o"]);
  });

  it("a failing read by id fails the attempt instead of showing a partial list", async () => {
    const h = loaderFor({
      local: [a("c", "Cached", "ann@example.test")],
      owned: [[a("o", "Owned")]],
      members: [[{ artist_id: "m" }]],
      byIds: FAIL,
    });
    await h.loader.run(USER, true);
    expect(h.screen()).toEqual(["c"]);
    expect(h.sleeps).toEqual([2000, 4000]);
  });

  it.each<[string, Script, boolean, HomeUser | null]>([
    [
      "unreachable network",
      { reachable: false, owned: [[a("o", "O")]] },
      true,
      USER,
    ],
    ["sign-in check incomplete", { owned: [[a("o", "O")]] }, false, USER],
  ])("no server pass when %s", async (_n, script, complete, user) => {
    const h = loaderFor(script);
    await h.loader.run(user, complete);
    expect(h.shows).toEqual([]);
  });

  it("does not run without a user e-mail, and drops a trigger while one runs", async () => {
    const h = loaderFor({ owned: [[a("o", "O")]] });
    expect(await h.loader.run(null, true)).toBe("skipped");
    expect(await h.loader.run({ id: "u1" }, true)).toBe("skipped");
    const first = h.loader.run(USER, true);
    expect(h.loader.running).toBe(true);
    expect(await h.loader.run(USER, true)).toBe("skipped");
    await first;
    expect(h.loader.running).toBe(false);
    expect(h.shows).toHaveLength(1);
  });

  it("asks for a session refresh when the client holds none", async () => {
    const h = loaderFor({ session: false, owned: [[a("o", "O")]] });
    await h.loader.run(USER, true);
    expect(h.asked.refresh).toBe(1);
    expect(h.log.lines).toContain("[Index] Could not refresh session");
    expect(h.screen()).toEqual(["o"]);
  });
});
