import { describe, expect, it } from "vitest";
import {
  budgetDebugLines,
  budgetRights,
  type BudgetAccessFacts,
} from "./rights";

const facts = (f: Partial<BudgetAccessFacts>): BudgetAccessFacts => ({
  resolvedArtistId: "artist-1",
  legacyLevel: null,
  membership: null,
  moduleKeys: [],
  ...f,
});

describe("the budget's refusal explained", () => {
  it.each([
    [
      "no membership at all",
      facts({}),
      ["NO", "NONE", "NO", "NO_ARTIST_MEMBERSHIP"],
    ],
    [
      "a viewer member without the budgeting module",
      facts({
        membership: { role: "viewer", id: "m-1" },
        moduleKeys: ["quelvar", "riders"],
      }),
      [
        "YES (role: viewer, id: m-1)",
        "quelvar, riders",
        "NO",
        "NO_BUDGETING_MODULE_ACCESS",
      ],
    ],
    [
      "an editor member without the budgeting module",
      facts({ membership: { role: "editor", id: "m-2" } }),
      [
        "YES (role: editor, id: m-2)",
        "NONE",
        "NO",
        "NO_BUDGETING_MODULE_ACCESS",
      ],
    ],
  ])("%s", (_name, f, [membership, modules, budgeting, reason]) => {
    const rights = budgetRights({
      isAdmin: false,
      legacyLevel: f.legacyLevel,
      memberRole: f.membership?.role ?? null,
      moduleKeys: f.moduleKeys,
      assigned: false,
    });
    expect(rights.canView).toBe(false);
    const lines = Object.fromEntries(
      budgetDebugLines({
        url: "http://app/#/tour-budget?id=t-1",
        tourId: "t-1",
        user: { email: "sam@example.test", role: "user" },
        tour: { id: "t-1", artist_name: "The Band", artist_id: null },
        rights,
        facts: f,
      }),
    );
    expect(lines).toEqual({
      url: "http://app/#/tour-budget?id=t-1",
      tourId: "t-1",
      userEmail: "sam@example.test",
      userRole: "user",
      loadedTourId: "t-1",
      tourArtistName: "The Band",
      tourArtistId: "NULL",
      resolvedArtistId: "artist-1",
      effectiveAdmin: "NO",
      legacyPermission: "NONE",
      artistMembership: membership,
      moduleAccess: modules,
      hasBudgetingAccess: budgeting,
      denyReason: reason,
    });
  });

  it.each([
    ["a legacy viewer", { legacyLevel: "viewer" }],
    ["an assigned user", { assigned: true }],
    [
      "a member with the budgeting module",
      { memberRole: "viewer", moduleKeys: ["budgeting"] },
    ],
    ["an artist admin without modules", { memberRole: "admin" }],
  ])("lets %s view", (_name, f) => {
    expect(
      budgetRights({
        isAdmin: false,
        legacyLevel: null,
        memberRole: null,
        moduleKeys: [],
        assigned: false,
        ...f,
      }).canView,
    ).toBe(true);
  });
});
