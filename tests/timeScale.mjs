// How much longer than on an idle 8-core machine the tests may wait for anything. Every timeout
// of the suites goes through `within`, so a busy or small machine gets longer last-resort limits
// while a test still passes the moment its condition holds. QUELVAR_TIME_SCALE overrides the
// figure; otherwise it follows the cores this process may use and the machine's load at the
// moment a limit is read: the suites load the machine themselves once they are under way, after
// their files have started.
import os from "node:os";

function machineScale() {
  const usable = os.availableParallelism?.() ?? os.cpus().length;
  const all = os.cpus().length || usable;
  const [load] = os.loadavg();
  const fewCores = Math.max(1, 8 / usable);
  const busy = 1 + load / all;
  return Math.min(12, fewCores * busy);
}

const set = Number(process.env.QUELVAR_TIME_SCALE);
const scaleNow = () => (set > 0 ? set : machineScale());
/** The figure when this module was loaded. */
export const timeScale = scaleNow();

/** `ms` (the limit on an idle 8-core machine) scaled to this machine as it is now. */
export function within(ms) {
  return Math.round(ms * scaleNow());
}

/**
 * Options `{ timeout }` whose limit is `within(ms)` at the moment a wait reads it, not when a test
 * file was loaded: the files that start first start on a machine the suites have not yet loaded.
 */
export const limit = (ms) => ({
  get timeout() {
    return within(ms);
  },
});

/**
 * A budget of `ms` on an idle 8-core machine, spent at the pace the machine allows: each stretch
 * of time counts scaled down by the load as it is then, so a long crawl whose machine became busy
 * after it started is not cut short. `left()` answers whether some of it is left.
 */
export function budget(ms) {
  let spent = 0;
  let last = Date.now();
  return {
    left() {
      const now = Date.now();
      spent += (now - last) / scaleNow();
      last = now;
      return spent < ms;
    },
  };
}

// `node tests/timeScale.mjs` prints the figure (the test script hands it to every suite).
if (process.argv[1] && import.meta.url === `file://${process.argv[1]}`)
  console.log(timeScale.toFixed(2));
