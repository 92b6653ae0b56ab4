import { describe, expect, it } from "vitest";
import { onSignOut, runSignOutHooks } from "./signOutHooks";

describe("sign-out hooks", () => {
  it("run in order, each once, past a failing one, until removed", async () => {
    const ran: string[] = [];
    const removers = [
      onSignOut(async () => void ran.push("first")),
      onSignOut(() => Promise.reject(new Error("offline"))),
      onSignOut(async () => void ran.push("last")),
    ];
    await runSignOutHooks();
    expect(ran).toEqual(["first", "last"]);
    for (const remove of removers) remove();
    await runSignOutHooks();
    expect(ran).toEqual(["first", "last"]);
  });
});
