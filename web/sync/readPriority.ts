/**
 * The page's own reads of the local store go first. A read's backend refresh, and the pull
 * that a table's first read starts, wait until no repository read is under way: a page that
 * opens reads several tables at once and then, answer by answer, what those answers point to
 * (the user's rights), and each of its refreshes brings the backend's rows back through the
 * same store and the same page thread. Left to run at once, they made the page's later reads
 * wait behind them. A refresh waits one second at most, so a page that never stops reading
 * still gets its refreshes.
 */

/** The longest a background refresh waits for the page's reads. */
export const LONGEST_WAIT_MS = 1_000;

let reading = 0;
const waiting: Array<() => void> = [];
let looking = false;

/** Runs one of the page's reads; background refreshes wait while any is under way. */
export async function foregroundRead<T>(work: () => Promise<T>): Promise<T> {
  reading++;
  try {
    return await work();
  } finally {
    reading--;
    if (reading === 0) releaseSoon();
  }
}

/**
 * A page's next reads follow its last answers within the same turn (a chain of reads) or
 * with its next render: the background goes only when no read started meanwhile.
 */
function releaseSoon(): void {
  if (looking || waiting.length === 0) return;
  looking = true;
  const look = () => {
    looking = false;
    if (reading === 0) for (const go of waiting.splice(0)) go();
  };
  if (typeof requestAnimationFrame === "function")
    requestAnimationFrame(() => setTimeout(look, 0));
  else setTimeout(look, 0);
}

/** Resolves once the page has no read under way, or after `LONGEST_WAIT_MS`. */
export function afterForegroundReads(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(go, LONGEST_WAIT_MS);
    waiting.push(go);
    if (reading === 0) releaseSoon();
  });
}
