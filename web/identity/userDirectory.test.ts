import { describe, expect, it } from "vitest";
import {
  filterUsers,
  legacyTourAccess,
  mayManageUsers,
  moduleAbbreviation,
  visibleUsers,
} from "./userDirectory";

const profiles = [
  {
    id: "1",
    email: "dev@x.test",
    full_name: "Dana Dev",
    role: "developer",
    status: "active",
  },
  {
    id: "2",
    email: "team_mate@x.test",
    full_name: "Tom Team",
    status: "active",
  },
  {
    id: "3",
    email: "holder@x.test",
    full_name: "Hana Holder",
    status: "disabled",
  },
  {
    id: "4",
    email: "teamXmate@x.test",
    full_name: "Not Matching",
    status: "invited",
  },
];
const artists = [
  { id: "a1", name: "Mine", owner_email: "boss@x.test" },
  { id: "a2", name: "Theirs", owner_email: "else@x.test" },
];
const permissions = [
  { user_email: "HOLDER@x.test", artist_id: "a1", artist_name: "Mine" },
  { user_email: "teamxmate@x.test", artist_id: "a2", artist_name: "Theirs" },
];

describe("user directory", () => {
  it("who may open the page", () => {
    const table: Array<[string | undefined, boolean, boolean, boolean]> = [
      ["developer", false, false, true],
      ["admin", false, false, true],
      ["user", true, false, true],
      ["user", false, true, true],
      ["user", false, false, false],
    ];
    for (const [role, sa, owner, want] of table)
      expect(mayManageUsers({ role }, sa, owner)).toBe(want);
  });

  it("whom each viewer sees; '_' in an address is no wildcard", () => {
    const ids = (
      viewer: { email: string; role?: string },
      superAdmin = false,
    ) =>
      visibleUsers({
        viewer,
        superAdmin,
        profiles,
        teamMemberEmails: ["team_mate@x.test"],
        permissions,
        artists,
      }).map((u) => u.id);
    expect(ids({ email: "dev@x.test", role: "developer" })).toEqual([
      "1",
      "2",
      "3",
      "4",
    ]);
    expect(ids({ email: "boss@x.test", role: "admin" })).toEqual(["2", "3"]);
    expect(ids({ email: "boss@x.test" }, true)).toEqual(["2", "3"]);
    expect(ids({ email: "boss@x.test", role: "user" })).toEqual([]);
  });

  it("filters: search, status and artist together", () => {
    const run = (search: string, status: string, artist: string) =>
      filterUsers(profiles, permissions, { search, status, artist }).map(
        (u) => u.id,
      );
    expect(run("HANA", "all", "all")).toEqual(["3"]);
    expect(run("x.test", "disabled", "all")).toEqual(["3"]);
    expect(run("", "all", "Mine")).toEqual(["3"]);
    expect(run("", "invited", "Theirs")).toEqual(["4"]);
    expect(
      ["on_the_road", "quelvar", "merch", "riders", "advance", "budgeting"].map(
        moduleAbbreviation,
      ),
    ).toEqual(["OTR", "QV", "M", "R", "A", "B"]);
  });
});

describe("legacy tour access lists", () => {
  const tours = [
    { id: "t1", artist_name: "Mine" },
    { id: "t2", artist_name: "Mine" },
    { id: "t3", artist_name: "Theirs" },
    { id: "t4", artist_name: "mine" }, // another artist: names match exactly
    { id: "t5", artist_name: "Empty Artist Elsewhere" },
  ];
  const cases: Array<
    [string, Record<string, unknown>[], string[], string[], string[]]
  > = [
    ["no permissions", [], [], [], []],
    [
      "viewer sees, edits nothing",
      [{ artist_name: "Mine", permission_level: "viewer" }],
      ["t1", "t2"],
      [],
      ["Mine"],
    ],
    [
      "editor on one, viewer on another",
      [
        { artist_name: "Mine", permission_level: "editor" },
        { artist_name: "Theirs", permission_level: "commenter" },
      ],
      ["t1", "t2", "t3"],
      ["t1", "t2"],
      ["Mine", "Theirs"],
    ],
    [
      "a permission twice lists its tours once",
      [
        { artist_name: "Mine", permission_level: "viewer" },
        { artist_name: "Mine", permission_level: "editor" },
      ],
      ["t1", "t2"],
      ["t1", "t2"],
      ["Mine"],
    ],
    [
      "an artist without tours is still named",
      [{ artist_name: "No Tours", permission_level: "editor" }],
      [],
      [],
      ["No Tours"],
    ],
  ];
  for (const [name, perms, accessible, editable, names] of cases) {
    it(name, () => {
      expect(legacyTourAccess(perms, tours)).toEqual({
        accessible_tour_ids: accessible,
        editable_tour_ids: editable,
        assigned_artist_names: names,
      });
    });
  }
});
