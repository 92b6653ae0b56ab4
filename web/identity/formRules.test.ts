import { describe, expect, it } from "vitest";
import {
  joinFullName,
  offlineRefusal,
  passwordProblem,
  splitFullName,
  thrownMessage,
} from "./formRules";

describe("form rules", () => {
  it("password checks: mismatch first, then length; six characters pass", () => {
    const cases: Array<[string, string, string | null]> = [
      ["secret", "secret", null],
      ["12345", "12345", "Password must be at least 6 characters"],
      ["secret1", "secret2", "Passwords do not match"],
      ["", "", "Password must be at least 6 characters"],
    ];
    for (const [p, c, want] of cases)
      expect(passwordProblem(p, c), `${p}/${c}`).toBe(want);
  });

  it("offline refusals and thrown failures", () => {
    expect([
      offlineRefusal("signin"),
      offlineRefusal("signup"),
      offlineRefusal("forgot"),
    ]).toEqual([
      null,
      "You need an internet connection to create an account.",
      "You need an internet connection to reset your password.",
    ]);
    const cases: Array<[unknown, boolean, string]> = [
      [
        new TypeError("Failed to fetch"),
        true,
        "Network error. Check your internet connection.",
      ],
      [
        new Error("network down"),
        false,
        "Unable to sign in offline. Make sure you've logged in at least once while online.",
      ],
      [new Error("Quota"), true, "Quota"],
      [new Error(""), true, "An error occurred."],
      [{}, true, "An error occurred."],
    ];
    for (const [e, online, want] of cases)
      expect(thrownMessage(e, online)).toBe(want);
  });

  it("names split at blanks and join without empty parts", () => {
    expect(splitFullName("  Ada  King Lovelace ")).toEqual({
      first: "Ada",
      last: "King Lovelace",
    });
    expect(splitFullName(null)).toEqual({ first: "", last: "" });
    expect(joinFullName("Ada", " ")).toBe("Ada");
    expect(joinFullName(" ", "Lovelace")).toBe("Lovelace");
  });
});
