import { describe, expect, it } from "vitest";
import { allOrNone } from "./once";

describe("allOrNone", () => {
  it.each([
    // The step that fails, and what is left standing afterwards.
    [null, ["request", "thread", "message"]],
    ["message", []],
    ["thread", []],
    ["request", []],
  ])("a failure at %s leaves %j", async (failAt, left) => {
    const made = new Set<string>();
    const undoFailures: unknown[] = [];
    const run = allOrNone(
      async (step) => {
        for (const name of ["request", "thread", "message"])
          await step(
            async () => {
              // A step that fails may still have landed (an answer lost on the way).
              made.add(name);
              if (name === failAt) throw new Error(`${name} failed`);
            },
            async () => void made.delete(name),
          );
        return "done";
      },
      (e) => undoFailures.push(e),
    );
    if (failAt) await expect(run).rejects.toThrow(`${failAt} failed`);
    else await expect(run).resolves.toBe("done");
    expect([...made]).toEqual(left);
    expect(undoFailures).toEqual([]);
  });

  it("takes back every earlier step though one take-back fails, and hands that failure on", async () => {
    const undone: string[] = [];
    const heard: unknown[] = [];
    await expect(
      allOrNone(
        async (step) => {
          await step(
            async () => 1,
            async () => void undone.push("first"),
          );
          await step(
            async () => 2,
            async () => {
              throw new Error("offline");
            },
          );
          await step(
            async () => {
              throw new Error("third failed");
            },
            async () => void undone.push("third"),
          );
        },
        (e) => heard.push((e as Error).message),
      ),
    ).rejects.toThrow("third failed");
    expect(undone).toEqual(["third", "first"]);
    expect(heard).toEqual(["offline"]);
  });
});
