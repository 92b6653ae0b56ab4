import { useCallback, useRef, useState } from "react";

/**
 * A write started from a button, run once at a time: a second press (a double click, Enter
 * pressed twice) while the first still runs is ignored, and `busy` disables the button meanwhile.
 * The guard is a ref, so two presses within one render both see the first one running.
 */
export function useOnce<A extends unknown[]>(
  action: (...args: A) => Promise<unknown>,
): { run: (...args: A) => Promise<void>; busy: boolean } {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const latest = useRef(action);
  latest.current = action;
  const run = useCallback(async (...args: A) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await latest.current(...args);
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { run, busy };
}

/**
 * A form whose submit writes, sent once at a time: Enter pressed twice or a double click on its
 * submit button while the first send runs sends nothing more. The page never follows the form.
 */
export function useOnceSubmit(action: () => Promise<unknown>): {
  onSubmit: (event: { preventDefault(): void }) => void;
  busy: boolean;
} {
  const { run, busy } = useOnce(action);
  const onSubmit = useCallback(
    (event: { preventDefault(): void }) => {
      event.preventDefault();
      void run();
    },
    [run],
  );
  return { onSubmit, busy };
}

/**
 * The id of the record a form is about to create, kept until the create succeeded (`next`):
 * sending the same create again after a failure or a lost answer meets the record it made
 * instead of making a second one.
 */
export function useNewId(): { id: string; next: () => void } {
  const [id, setId] = useState(() => crypto.randomUUID());
  const next = useCallback(() => setId(crypto.randomUUID()), []);
  return { id, next };
}

/**
 * A create made of several writes that must all stand or none. Each step names how to take it
 * back (by the id its record carries); when a step fails, every step begun so far is taken
 * back, last first, the failed one included (its write may have landed without an answer), and
 * the failure is thrown on. A take-back that fails too is handed to `onUndoFailure`.
 */
export async function allOrNone<T>(
  build: (
    step: <R>(
      make: () => Promise<R>,
      undo: () => Promise<unknown>,
    ) => Promise<R>,
  ) => Promise<T>,
  onUndoFailure?: (e: unknown) => void,
): Promise<T> {
  const undos: (() => Promise<unknown>)[] = [];
  try {
    return await build((make, undo) => {
      undos.push(undo);
      return make();
    });
  } catch (e) {
    for (const undo of undos.reverse())
      await undo().catch((u: unknown) => onUndoFailure?.(u));
    throw e;
  }
}
