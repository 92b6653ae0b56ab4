// What every bench does with its samples: the machine's load beside the figures, min and median,
// warm-up and invalid samples dropped, and each figure printed beside its floor in one shape:
//   <label>: n=<kept> min <t> median <t> | floor min <t> median <t> | ratio <r>× | goal ≤ <g>: met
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
 * caches); `of` picks the figure from a sample that holds several.
 */
export function stats(xs, { warm = 0, of = (x) => x } = {}) {
  const v = xs
    .slice(warm)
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
 * and median, the floor's, the ratio of the medians and, with `goal` (ms), whether the median
 * met it. Answers the figure's stats.
 */
export function besideFloor(
  label,
  samples,
  floor,
  { goal, warm = 0, of, format = inMs(1) } = {},
) {
  const a = stats(samples, { warm, of });
  const parts = [`${label}: n=${a.n} min ${format(a.min)} median ${format(a.median)}`];
  if (floor) {
    const f = stats(floor, { warm, of });
    parts.push(
      `floor min ${format(f.min)} median ${format(f.median)}`,
      `ratio ${(a.median / f.median).toFixed(2)}×`,
    );
  }
  if (goal !== undefined)
    parts.push(
      `goal ≤ ${format(goal)}: ${a.median <= goal ? "met" : "missed"}`,
    );
  console.log(parts.join(" | "));
  return a;
}

/**
 * Chromium with one page the size of a laptop's screen, signed in to `site` as the user, and a
 * fresh access token of that user for the floors' own reads.
 */
export async function signedInPage(site, email, password) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page, site, email, password, { timeout: 20_000 });
  const token = (
    await backend("/auth/v1/token?grant_type=password", {
      method: "POST",
      body: { email, password },
    })
  ).json.access_token;
  return { browser, page, token };
}
