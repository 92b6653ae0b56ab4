import { describe, expect, it } from "vitest";
import { canLeaveArtist, leaveArtistWithConfirm } from "./leaveArtistFlow";
import type { ArtistRecord } from "./types";

describe("leave button", () => {
  it.each<[string, unknown, string | null, boolean]>([
    ["owner, same case", "ann@x.io", "ann@x.io", false],
    ["owner, other case and blanks", "Ann@X.io", " ANN@x.IO ", false],
    ["member of someone else's artist", "ann@x.io", "bob@x.io", true],
    ["artist without owner", "ann@x.io", null, true],
    ["user without e-mail", null, "ann@x.io", true],
    ["both empty", "", "", true],
  ])("%s → %s", (_n, me, owner, shown) => {
    expect(canLeaveArtist(me, { id: "a", name: "A", owner_email: owner })).toBe(
      shown,
    );
  });
});

describe("leaving an artist", () => {
  const artist: ArtistRecord = {
    id: "a1",
    name: "Neon",
    owner_email: "boss@x.io",
  };

  function run(answer: boolean, leave: () => Promise<void>) {
    const events: string[] = [];
    const asked: unknown[] = [];
    const done = leaveArtistWithConfirm(artist, {
      confirm: async (r) => {
        asked.push(r);
        return answer;
      },
      leaveArtist: async (id) => {
        events.push(`leave:${id}`);
        await leave();
      },
      invalidateModuleAccessCache: () => events.push("invalidate"),
      setLeaving: (id) => events.push(`leaving:${id}`),
      removeFromGrid: (id) => events.push(`remove:${id}`),
      alert: (m) => events.push(`alert:${m}`),
    });
    return { done, events, asked };
  }

  it.each<[string, boolean, () => Promise<void>, string[]]>([
    ["declined: nothing happens", false, async () => {}, []],
    [
      "confirmed: leaves, removes the tile, forgets cached access",
      true,
      async () => {},
      ["leaving:a1", "leave:a1", "remove:a1", "invalidate", "leaving:null"],
    ],
    [
      "refused by the backend: the tile stays and the user is told",
      true,
      () => Promise.reject(new Error("You are not a member of this artist.")),
      [
        "leaving:a1",
        "leave:a1",
        "alert:Couldn't leave: You are not a member of this artist.",
        "leaving:null",
      ],
    ],
  ])("%s", async (_n, answer, leave, expected) => {
    const h = run(answer, leave);
    await h.done;
    expect(h.events).toEqual(expected);
    expect(h.asked).toEqual([
      {
        title: "Leave Neon?",
        message:
          "You'll no longer see Neon on your home page. An admin can add you back later if needed.",
        confirmText: "Leave",
        cancelText: "Cancel",
        destructive: true,
      },
    ]);
  });
});
