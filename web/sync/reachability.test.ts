import { describe, expect, it } from "vitest";
import { Reachability } from "./reachability";

/** Steps: "P+"/"P-" a probe that succeeds/fails, "R+"/"R-" a request outcome, "t<ms>" time passes. */
async function run(steps: string[]) {
  let now = 1_000_000;
  const outcomes: boolean[] = [];
  let probes = 0;
  const r = new Reachability(
    async () => {
      probes++;
      return outcomes.shift() ?? false;
    },
    () => now,
  );
  const verdicts: Array<boolean | null> = [];
  for (const s of steps) {
    if (s.startsWith("t")) now += Number(s.slice(1));
    else if (s === "P+" || s === "P-") {
      outcomes.push(s === "P+");
      await r.probe();
    } else if (s === "R+" || s === "R-") r.report(s === "R+");
    verdicts.push(r.getVerdict());
  }
  return { verdicts, probes };
}

describe("reachability verdict", () => {
  it.each([
    { steps: ["P-"], last: false, why: "first failed probe: unreachable" },
    {
      steps: ["P+", "t30000", "P-"],
      last: true,
      why: "one failure keeps a reachable verdict",
    },
    {
      steps: ["P+", "t30000", "P-", "t5000", "P-"],
      last: false,
      why: "second failure in a row",
    },
    {
      steps: ["R+", "R-"],
      last: true,
      why: "one failed request leaves the verdict",
    },
    { steps: ["R+", "R-", "R-"], last: false, why: "two failed requests" },
    { steps: ["P-", "R+"], last: true, why: "a successful request resets" },
  ])("$why", async ({ steps, last }) => {
    const { verdicts } = await run(steps);
    expect(verdicts.at(-1)).toBe(last);
  });

  it("reuses verdicts while fresh, probes again when stale, and shares one probe", async () => {
    let clock = 0;
    let probes = 0;
    const outcomes = [false, false];
    const r = new Reachability(
      async () => {
        probes++;
        return outcomes.shift() ?? true;
      },
      () => clock,
    );
    await r.probe(); // fails: unreachable, kept 5 s
    await r.probe();
    expect(probes).toBe(1);
    clock += 5_000;
    await r.probe(); // stale: probes again and fails
    expect([probes, r.getVerdict()]).toEqual([2, false]);
    clock += 5_000;
    await Promise.all([r.probe(), r.probe(), r.probe()]);
    expect([probes, r.getVerdict()]).toEqual([3, true]);
    clock += 29_999;
    await r.probe();
    expect(probes).toBe(3);
  });
});
