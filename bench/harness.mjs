// What every bench does with its samples: the machine's load beside the figures, min and median,
// warm-up and invalid samples dropped, and each figure printed beside its floor in one shape:
//   <label>: n=<kept> min <t> median <t> | floor min <t> median <t> | ratio <r>× | goal ≤ <g>: met
// A goal is a time, or a ratio to the floor measured in the same run (`goal ≤ <r>×`).
import os from "node:os";
import { launch } from "../tests/e2e/browser/harness.mjs";
import { backend, signIn } from "../tests/e2e/browser/backend-session.mjs";

/** The load averages over 1, 5 and 15 minutes. */
export const load = () =>
  os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");

/** The line that says how busy the machine was while the figures were taken. */
export const machine = () => `load ${load()}; ${os.cpus().length} cores`;

/** The middle sample (the upper one of an even count). */
export const median = (xs) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * Count, min and median of samples after dropping the first `warm` (they load code and warm
 * caches) and the invalid ones, kept in place as null so that the warm-up stays the first runs;
 * `of` picks the figure from a sample that holds several.
 */
export function stats(xs, { warm = 0, of = (x) => x } = {}) {
  const v = xs
    .slice(warm)
    .filter((x) => x != null)
    .map(of)
    .sort((a, b) => a - b);
  return {
    n: v.length,
    min: v[0],
    median: v[Math.floor(v.length / 2)],
    max: v[v.length - 1],
  };
}

/** Splits samples into those `valid` accepts and the count of the others. */
export function keepValid(xs, valid) {
  const kept = xs.filter(valid);
  return { kept, dropped: xs.length - kept.length };
}

/** Milliseconds as text, to `digits` places. */
export const inMs =
  (digits = 1) =>
  (v) =>
    `${v.toFixed(digits)} ms`;
/** Milliseconds as seconds to the hundredth. */
export const inSeconds = (v) => `${(v / 1000).toFixed(2)} s`;

/**
 * Prints one figure beside its floor (either may be left out with null): the samples' count, min
 * and median, the floor's, the ratio of the medians and whether the median met `ratioGoal` (a
 * ratio to the floor's median) and `goal` (ms). Answers the figure's stats.
 */
export function besideFloor(
  label,
  samples,
  floor,
  { goal, ratioGoal, warm = 0, of, format = inMs(1) } = {},
) {
  // No sample left (every run dropped) shows as a dash, not as a failure to print.
  const show = (v) => (v === undefined ? "—" : format(v));
  const met = (ok) => (ok ? "met" : "missed");
  const a = stats(samples, { warm, of });
  const parts = [`${label}: n=${a.n} min ${show(a.min)} median ${show(a.median)}`];
  if (floor) {
    const f = stats(floor, { warm, of });
    const ratio = a.median / f.median;
    parts.push(
      `floor min ${show(f.min)} median ${show(f.median)}`,
      `ratio ${ratio.toFixed(2)}×`,
    );
    if (ratioGoal !== undefined)
      parts.push(`goal ≤ ${ratioGoal.toFixed(2)}×: ${met(ratio <= ratioGoal)}`);
  }
  if (goal !== undefined)
    parts.push(`goal ≤ ${show(goal)}: ${met(a.median <= goal)}`);
  console.log(parts.join(" | "));
  return a;
}

/**
 * Chromium with one page the size of a laptop's screen, signed in to `site` as the user (within
 * `timeout` ms), and a fresh access token of that user for the floors' own reads.
 */
export async function signedInPage(
  site,
  email,
  password,
  { timeout = 20_000 } = {},
) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page, site, email, password, { timeout });
  const token = (
    await backend("/auth/v1/token?grant_type=password", {
      method: "POST",
      body: { email, password },
    })
  ).json.access_token;
  return { browser, page, token };
}

/**
 * Runs `fn` under the page's CPU profiler (Chromium, through a CDP session of the Playwright
 * `page`) and prints the `top` functions by their own time, with where they are, the time by script
 * file, and the share
 * of the profile that was the page's script at all (the rest is idle or waiting).
 */
export async function profiled(page, label, fn, top = 15) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  const started = performance.now();
  await fn();
  const ms = performance.now() - started;
  const { profile } = await cdp.send("Profiler.stop");
  await cdp.detach();
  const own = new Map();
  const byFile = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const step = new Map();
  profile.samples.forEach((id, i) => step.set(id, (step.get(id) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000));
  let busy = 0;
  let total = 0;
  for (const [id, t] of step) {
    const { callFrame: f } = byId.get(id);
    total += t;
    if (["(idle)", "(program)", "(garbage collector)"].includes(f.functionName)) {
      own.set(f.functionName, (own.get(f.functionName) ?? 0) + t);
      continue;
    }
    busy += t;
    const file = f.url.split("/").pop() || "(native)";
    byFile.set(file, (byFile.get(file) ?? 0) + t);
    const where = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
    own.set(where, (own.get(where) ?? 0) + t);
  }
  console.log(`[profile] ${label}: ${ms.toFixed(0)} ms wall, ${total.toFixed(0)} ms sampled, script ${busy.toFixed(0)} ms; ${machine()}`);
  for (const [where, t] of [...own].sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`[profile]   ${t.toFixed(0).padStart(6)} ms  ${where}`);
  console.log(`[profile]   by file: ${[...byFile].sort((a, b) => b[1] - a[1]).slice(0, 8).map(([f, t]) => `${f} ${t.toFixed(0)} ms`).join(", ")}`);
}
