import type { DrainSummary, FullSyncProgress, SyncStatus } from "./types";

type Listener<T> = (value: T) => void;

/** A value with listeners that receive copies; a listener gets the current value at once. */
export class Observable<T extends object> {
  private readonly listeners = new Set<Listener<T>>();
  constructor(private value: T) {}

  get(): T {
    return { ...this.value };
  }

  set(changes: Partial<T>): void {
    this.value = { ...this.value, ...changes };
    const copy = this.get();
    for (const l of [...this.listeners]) {
      try {
        l(copy);
      } catch {
        /* a listener's failure is its own */
      }
    }
  }

  subscribe(listener: Listener<T>): () => void {
    this.listeners.add(listener);
    listener(this.get());
    return () => {
      this.listeners.delete(listener);
    };
  }
}

export const syncStatus = new Observable<SyncStatus>({
  syncing: false,
  pending: 0,
  conflicts: 0,
  failed: 0,
  lastError: null,
});

export const fullSyncProgress = new Observable<FullSyncProgress>({
  total: 0,
  completed: 0,
  current: "",
  inProgress: false,
});

declare global {
  var __lastSyncDrain: DrainSummary | undefined;
}
