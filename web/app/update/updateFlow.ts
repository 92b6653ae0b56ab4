/**
 * The update prompt's state and its steps, kept outside the route components so that
 * navigating between pages neither repeats the check nor brings a dismissed prompt back.
 * One store per page life; a new page load starts again.
 *
 *   Hidden --check finds an update--> Offered --"Update Now"--> Installing --> Relaunching
 *     |                                  | "Later" / close          | failure: back to Offered
 *     +-- check fails or no update       v                          | no update any more: Hidden
 *         (stays Hidden)              Dismissed
 *
 * | transition                 | performed by         |
 * |----------------------------|----------------------|
 * | Hidden -> (check)          | `scheduleCheck`      |
 * | Hidden -> Offered          | `runCheck`           |
 * | Offered -> Dismissed       | `dismiss`            |
 * | Offered -> Installing      | `updateNow`          |
 * | Installing -> Relaunching  | `updateNow`          |
 * | Installing -> Offered      | `updateNow` (error)  |
 * | Installing -> Hidden       | `updateNow` (none)   |
 */
import type { DownloadEvent, PendingUpdate } from "../../data/host";

/** Delay between the prompt's first mount and the check, in milliseconds. */
export const CHECK_DELAY_MS = 5000;

export interface UpdateInfo {
  version: string;
  notes: string;
  date: string | null;
}

export interface UpdatePromptState {
  updateFound: boolean;
  info: UpdateInfo | null;
  installing: boolean;
  /** Whole percent of the package received; 0 while the size is unknown. */
  progress: number;
  dismissed: boolean;
}

export interface UpdateFlowDeps {
  isDesktop: () => boolean;
  check: () => Promise<PendingUpdate | null>;
  relaunch: () => Promise<unknown>;
  log: (message: string, detail: unknown) => void;
  setTimer: (fn: () => void, ms: number) => unknown;
}

export const initialUpdatePromptState: UpdatePromptState = {
  updateFound: false,
  info: null,
  installing: false,
  progress: 0,
  dismissed: false,
};

/** Percent of `received` out of `total`, rounded; 0 when the total was not announced. */
export function progressPercent(
  received: number,
  total: number | null | undefined,
): number {
  if (!total || total <= 0) return 0;
  return Math.min(100, Math.round((received / total) * 100));
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface UpdateFlow {
  getState(): UpdatePromptState;
  subscribe(listener: () => void): () => void;
  /** Called on every mount; only the first one of the page's life starts the timer. */
  scheduleCheck(): void;
  /** The check itself (exposed for the timer and for tests). */
  runCheck(): Promise<void>;
  updateNow(): Promise<void>;
  dismiss(): void;
}

export function createUpdateFlow(deps: UpdateFlowDeps): UpdateFlow {
  let state = initialUpdatePromptState;
  let checkScheduled = false;
  const listeners = new Set<() => void>();
  const set = (patch: Partial<UpdatePromptState>) => {
    state = { ...state, ...patch };
    listeners.forEach((l) => l());
  };

  const flow: UpdateFlow = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    scheduleCheck() {
      // Never in a browser; once per page life in the desktop program.
      if (checkScheduled || !deps.isDesktop()) return;
      checkScheduled = true;
      deps.setTimer(() => void flow.runCheck(), CHECK_DELAY_MS);
    },
    async runCheck() {
      try {
        const update = await deps.check();
        if (update?.available) {
          set({
            updateFound: true,
            info: {
              version: update.version,
              notes: update.body,
              date: update.date,
            },
          });
          void update.close().catch(() => undefined);
        }
      } catch (error) {
        deps.log("[Updater] Not available:", messageOf(error));
      }
    },
    async updateNow() {
      if (state.installing) return;
      set({ installing: true, progress: 0 });
      let update: PendingUpdate | null = null;
      try {
        update = await deps.check();
        if (!update?.available) {
          // Nothing to install any more: leave "Downloading..." instead of hanging at 0 %.
          set({ installing: false, updateFound: false });
          return;
        }
        let total: number | null | undefined;
        let received = 0;
        await update.downloadAndInstall((event: DownloadEvent) => {
          if (event.event === "Started") {
            total = event.data.contentLength;
          } else if (event.event === "Progress") {
            received += event.data.chunkLength;
            set({ progress: progressPercent(received, total) });
          }
        });
        await deps.relaunch();
      } catch (error) {
        deps.log("[Updater] Update failed:", error);
        set({ installing: false });
        // The next attempt checks again; this handle is of no further use.
        void update?.close().catch(() => undefined);
      }
    },
    dismiss() {
      set({ dismissed: true });
    },
  };
  return flow;
}
