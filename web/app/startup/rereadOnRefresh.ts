import type { QueryClient } from "@tanstack/react-query";
import { namesOfTable, onLocalRowsRefreshed } from "../../sync";

/** Changes heard within this window are answered with one re-read, in ms. */
const GATHER_MS = 50;
/**
 * Least time between two re-reads, in ms: a re-read starts background reads of its own, so
 * a copy that cannot settle (a write that keeps failing) costs at most one round a second.
 */
const SPACING_MS = 1_000;

/**
 * Re-reads the shown queries that name a table (or one of its entities) in their key after
 * a background read changed that table's local copy: pages show local rows at once, and
 * this brings the backend's newer answer onto the screen without waiting for the next poll.
 * Gives the function that stops listening.
 */
export function rereadOnRefresh(client: QueryClient): () => void {
  const pending = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let last = -Infinity;
  const flush = () => {
    timer = null;
    last = Date.now();
    const names = [...pending].flatMap(namesOfTable);
    pending.clear();
    void client.invalidateQueries({
      refetchType: "active",
      // A query read once per visit on purpose (it never goes stale) is left as it is.
      predicate: (query) =>
        query.queryKey.some(
          (part) => typeof part === "string" && names.includes(part),
        ) &&
        !query.observers.every(
          (observer) => observer.options.staleTime === Infinity,
        ),
    });
  };
  const stop = onLocalRowsRefreshed((table) => {
    pending.add(table);
    timer ??= setTimeout(
      flush,
      Math.max(GATHER_MS, last + SPACING_MS - Date.now()),
    );
  });
  return () => {
    stop();
    if (timer) clearTimeout(timer);
  };
}
