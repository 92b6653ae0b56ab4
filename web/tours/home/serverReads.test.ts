import { describe, expect, it } from "vitest";
import type { RemoteError, RemoteQuery } from "../../sync";
import {
  fetchArtistsByIds,
  fetchOwnedArtists,
  fetchPermissions,
  likeExact,
  type ReadRows,
} from "./serverReads";

/** Records the queries and answers with fixed rows, the way a table that ignored the filter would. */
function fakeClient(rows: Record<string, unknown>[], error: unknown = null) {
  const calls: Array<{ table: string; query: RemoteQuery }> = [];
  const client: ReadRows = async (table, query) => {
    calls.push({ table, query });
    return { data: rows, error: error as RemoteError | null };
  };
  return { client, calls };
}

describe("server reads", () => {
  it("owned artists: escaped pattern, then only exact e-mail matches", async () => {
    const { client, calls } = fakeClient([
      { id: "1", owner_email: "A_B@x.io" },
      { id: "2", owner_email: "axb@x.io" },
      { id: "3", owner_email: null },
    ]);
    const rows = await fetchOwnedArtists(client, "  a_b@X.io ");
    expect(rows.map((r) => r.id)).toEqual(["1"]);
    expect(calls).toEqual([
      { table: "artists", query: { like: { owner_email: "a\\_b@x.io" } } },
    ]);
  });

  it("permissions: same exact rule on user_email", async () => {
    const { client } = fakeClient([
      { artist_id: "p1", user_email: "100%@x.io" },
      { artist_id: "p2", user_email: "1000@x.io" },
    ]);
    expect(
      (await fetchPermissions(client, "100%@x.io")).map((r) => r.artist_id),
    ).toEqual(["p1"]);
  });

  it("a backend error fails the read; nothing is asked for an empty e-mail or id list", async () => {
    const failing = fakeClient([], { message: "permission denied" });
    await expect(
      fetchArtistsByIds(failing.client, ["a"]),
    ).rejects.toMatchObject({ message: "permission denied" });
    const idle = fakeClient([{ id: "x", owner_email: "" }]);
    expect(await fetchOwnedArtists(idle.client, "  ")).toEqual([]);
    expect(await fetchArtistsByIds(idle.client, [])).toEqual([]);
    expect(idle.calls).toEqual([]);
  });
});

describe("ILIKE pattern of an e-mail", () => {
  it.each([
    ["ann@example.test", "ann@example.test"],
    ["a_b@x.io", "a\\_b@x.io"],
    ["100%@x.io", "100\\%@x.io"],
    ["back\\slash@x.io", "back\\\\slash@x.io"],
    ["star*@x.io", "star_@x.io"],
  ])("%s → %s", (email, pattern) => expect(likeExact(email)).toBe(pattern));
});
