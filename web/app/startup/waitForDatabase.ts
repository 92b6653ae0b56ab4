/**
 * The root's wait for the local database inside the desktop host: whichever comes first of
 * "initialised", "failed" and the safety timer decides; the later ones are ignored.
 *
 *   waiting ──init resolves──► ready (error null)
 *   waiting ──init rejects───► ready (error = message)   logs "[App] Failed to initialize database:"
 *   waiting ──timer fires────► ready (error null)        logs "[App] SQLite init safety timeout — proceeding anyway"
 */
export const DB_SAFETY_TIMEOUT_MS = 3_000;

export interface DatabaseWait {
  /** Settles once with the error text to keep (null when none). */
  done: Promise<string | null>;
  /** Stops the timer and ignores whatever comes later (the root unmounted). */
  cancel: () => void;
}

export function waitForDatabase(
  init: () => Promise<unknown>,
  timeoutMs = DB_SAFETY_TIMEOUT_MS,
  log: Pick<Console, "error" | "warn"> = console,
): DatabaseWait {
  let settled = false;
  let timer: ReturnType<typeof setTimeout> | undefined = undefined;
  let finish: (error: string | null) => void = () => {};
  const done = new Promise<string | null>((resolve) => {
    finish = (error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(error);
    };
  });
  timer = setTimeout(() => {
    if (settled) return;
    log.warn("[App] SQLite init safety timeout — proceeding anyway");
    finish(null);
  }, timeoutMs);
  let started: Promise<unknown>;
  try {
    started = Promise.resolve(init());
  } catch (e) {
    started = Promise.reject(e);
  }
  started.then(
    () => finish(null),
    (e: unknown) => {
      if (settled) return;
      log.error("[App] Failed to initialize database:", e);
      finish(e instanceof Error ? e.message : String(e));
    },
  );
  return {
    done,
    cancel: () => {
      settled = true;
      clearTimeout(timer);
    },
  };
}
