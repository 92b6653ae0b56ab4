/**
 * Reachability verdict of the backend.
 *
 *   (none) ──probe ok / request ok──▶ reachable(at)
 *   (none) ──probe fails──────────▶ unreachable(at)
 *   reachable ──1st failure (probe)──▶ reachable(at = now − 25 s)  (re-probed 5 s later)
 *   any ──failures reach 2────────▶ unreachable(now)
 *   any ──"online" event──────────▶ (none), then a forced probe
 *
 * | transition                | function            |
 * |---------------------------|---------------------|
 * | probe outcome             | `probe` (via `finishProbe`) |
 * | real request outcome      | `report`            |
 * | browser online            | `clear`             |
 */

export const HEALTH_PATH = "/auth/v1/health";
export const PROBE_TIMEOUT_MS = 3_000;
export const REACHABLE_CACHE_MS = 30_000;
export const UNREACHABLE_CACHE_MS = 5_000;
export const FAILURE_THRESHOLD = 2;
export const REQUEST_TIMEOUT_MS = 8_000;

export interface Verdict {
  reachable: boolean;
  /** ms since the epoch when the verdict was set (may be back-dated, see above). */
  at: number;
}

/** Health answer → reachable: any status below 500 means the backend is up. */
export function statusMeansReachable(status: number): boolean {
  return status >= 200 && status <= 499;
}

export class Reachability {
  /** Current verdict; owned by this object, page thread only. */
  private verdict: Verdict | null = null;
  /** The probe every concurrent caller shares. */
  private inFlight: Promise<boolean> | null = null;
  /** Consecutive failed probes/requests. */
  private failures = 0;

  constructor(
    private readonly runProbe: () => Promise<boolean>,
    private readonly now: () => number = Date.now,
  ) {}

  getVerdict(): boolean | null {
    return this.verdict ? this.verdict.reachable : null;
  }

  /** The raw verdict, for tests and diagnosis. */
  snapshot(): Verdict | null {
    return this.verdict ? { ...this.verdict } : null;
  }

  private fresh(): boolean {
    if (!this.verdict) return false;
    const age = this.now() - this.verdict.at;
    return (
      age < (this.verdict.reachable ? REACHABLE_CACHE_MS : UNREACHABLE_CACHE_MS)
    );
  }

  async probe(force = false): Promise<boolean> {
    if (!force && this.verdict && this.fresh()) return this.verdict.reachable;
    if (this.inFlight) return this.inFlight;
    const run = (async () => {
      let ok = false;
      try {
        ok = await this.runProbe();
      } catch {
        ok = false;
      }
      return this.finishProbe(ok);
    })();
    this.inFlight = run;
    try {
      return await run;
    } finally {
      if (this.inFlight === run) this.inFlight = null;
    }
  }

  private finishProbe(ok: boolean): boolean {
    const now = this.now();
    if (ok) {
      this.failures = 0;
      this.verdict = { reachable: true, at: now };
    } else {
      this.failures += 1;
      if (this.failures >= FAILURE_THRESHOLD) {
        this.verdict = { reachable: false, at: now };
      } else if (this.verdict?.reachable) {
        // One failure after a good verdict: keep it, but let it expire in 5 s.
        this.verdict = {
          reachable: true,
          at: now - REACHABLE_CACHE_MS + UNREACHABLE_CACHE_MS,
        };
      } else {
        this.verdict = { reachable: false, at: now };
      }
    }
    return this.verdict.reachable;
  }

  report(ok: boolean): void {
    if (ok) {
      this.failures = 0;
      this.verdict = { reachable: true, at: this.now() };
      return;
    }
    this.failures += 1;
    if (this.failures >= FAILURE_THRESHOLD)
      this.verdict = { reachable: false, at: this.now() };
  }

  clear(): void {
    this.verdict = null;
  }
}
