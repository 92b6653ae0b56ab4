import { describe, expect, it } from "vitest";
import { visibilityBadge } from "./components/VisibilitySelector";

describe("the badge of a user offered for visibility", () => {
  it.each([
    // profile role, permission level on the artist → badge
    ["admin", undefined, "Admin"],
    ["user", "admin", "Admin"],
    ["admin", "viewer", "Admin"],
    ["user", "editor", "Editor"],
    ["user", "commenter", "Commenter"],
    ["user", "viewer", "Viewer"],
    ["user", undefined, "Viewer"],
    [undefined, undefined, "Viewer"],
  ])("role %j, level %j reads %j", (role, level, badge) => {
    expect(visibilityBadge({ id: "u", role, permission_level: level })).toBe(
      badge,
    );
  });
});
