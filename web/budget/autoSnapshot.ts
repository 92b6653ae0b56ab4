// When the budget page takes automatic versions: one 180,000 ms after the last qualifying change
// (each change restarts the single timer), a "Baseline" when the page opens and the newest
// version is older than 1,800,000 ms, at once when the window is hidden or unloaded with one
// pending, and none when the page is left with one pending. The clock and the timers are
// injected so the rules can be driven without waiting.

export const AUTO_SNAPSHOT_DELAY_MS = 180_000;
export const BASELINE_AGE_MS = 1_800_000;

/** Query keys whose updates count as a budget change. */
export const WATCHED_QUERY_KEYS = [
  "budgetLineItems",
  "salaries",
  "accommodations",
  "busExpenses",
  "incomes",
  "expenses",
  "manualActuals",
  "actualAdjustments",
  "budgetAllocations",
  "customBudgetCategories",
  "scenarios",
] as const;

export interface SnapshotClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: SnapshotClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as number),
};

/** Whether a query-cache event restarts the timer. */
export function isBudgetChange(event: {
  type?: string;
  action?: { type?: string };
  query?: { queryKey?: readonly unknown[] };
}): boolean {
  if (event.type !== "updated") return false;
  const action = event.action?.type;
  if (action !== "success" && action !== "invalidate") return false;
  const first = event.query?.queryKey?.[0];
  return (
    typeof first === "string" &&
    (WATCHED_QUERY_KEYS as readonly string[]).includes(first)
  );
}

/** Whether the newest version (its created_at, or none) calls for a "Baseline" now. */
export function needsBaseline(
  newestCreatedAt: string | null | undefined,
  now: number,
): boolean {
  if (!newestCreatedAt) return true;
  const t = Date.parse(newestCreatedAt);
  return !Number.isFinite(t) || now - t > BASELINE_AGE_MS;
}

export type TakeVersion = (note: string | null) => Promise<unknown>;

export class AutoSnapshotTimer {
  private pending: unknown = null;

  constructor(
    private readonly take: TakeVersion,
    private readonly clock: SnapshotClock = realClock,
    private readonly onError: (e: unknown) => void = () => {},
  ) {}

  get isPending(): boolean {
    return this.pending !== null;
  }

  /** A qualifying change: (re)start the single timer. */
  changed(): void {
    this.cancel();
    this.pending = this.clock.setTimeout(() => {
      this.pending = null;
      this.run(null);
    }, AUTO_SNAPSHOT_DELAY_MS);
  }

  /** The window is hidden or unloading: take a pending version now. */
  flush(): void {
    if (this.pending === null) return;
    this.cancel();
    this.run(null);
  }

  /** The page is left: drop a pending version. */
  cancel(): void {
    if (this.pending !== null) this.clock.clearTimeout(this.pending);
    this.pending = null;
  }

  private run(note: string | null): void {
    this.take(note).catch(this.onError);
  }
}
