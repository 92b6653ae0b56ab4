import { describe, expect, it } from "vitest";
import { landingView, type LandingFacts } from "./landing";

const facts = (user: LandingFacts["user"], developers: string[] = []) => ({
  tours: [
    { id: "t1", name: "Linked", artist_name: "Larks", status: "active" },
    { id: "t2", name: "Unlinked", artist_name: "Larks", status: "active" },
    { id: "t3", name: "Offer", artist_name: "Owls", status: "offer" },
  ],
  artists: [
    { id: "a1", name: "Larks", owner_email: "owner@x.test" },
    { id: "a2", name: "Owls", owner_email: "owner@x.test" },
  ],
  permissions: [
    { id: "p1", artist_name: "Larks", permission_level: "editor" },
    { id: "p2", artist_name: "Owls", permission_level: "viewer" },
  ],
  links: [
    { id: "l1", tour_id: "t1", module_name: "quelvar" },
    { id: "l3", tour_id: "t3", module_name: "quelvar" },
  ],
  user,
  developerEmails: developers,
});

describe("the module landing's developers", () => {
  it.each([
    // who, developer list → developer?, module tours, tours offered for "Larks", creatable
    [
      "a listed address, any case",
      { email: "Dev@X.test", role: "user" },
      ["dev@x.test"],
      true,
      ["t1", "t2", "t3"],
      ["t1", "t2"],
      ["Larks", "Owls"],
    ],
    [
      "the developer role",
      { email: "r@x.test", role: "developer" },
      [],
      true,
      ["t1", "t2", "t3"],
      ["t1", "t2"],
      ["Larks", "Owls"],
    ],
    [
      "an address not listed",
      { email: "u@x.test", role: "user" },
      ["dev@x.test"],
      false,
      ["t1"],
      ["t1"],
      ["Larks"],
    ],
    [
      "no address at all",
      { email: "", role: "user" },
      [""],
      false,
      ["t1"],
      ["t1"],
      ["Larks"],
    ],
    [
      "a profile administrator",
      { email: "a@x.test", role: "admin" },
      [],
      false,
      ["t1"],
      ["t1"],
      ["Larks", "Owls"],
    ],
  ])("%s", (_, user, list, developer, moduleTours, larks, creatable) => {
    const view = landingView(facts(user, list));
    expect(view.developer).toBe(developer);
    expect(view.moduleTours.map((t) => t.id)).toEqual(moduleTours);
    expect(view.toursOf("Larks").map((t) => t.id)).toEqual(larks);
    // The artist's card counts what its lists hold, not every visible tour of the artist.
    expect(view.tourCount("Larks")).toBe(larks.length);
    expect(view.creatable).toEqual(creatable);
  });
});
