import type { QueryClient } from "@tanstack/react-query";
import { namesOfTable, onLocalRowsRefreshed } from "../../sync";

/** Changes heard within this window are answered with one re-read, in ms. */
const GATHER_MS = 50;

/**
 * Re-reads the shown queries that name a table (or one of its entities) in their key after
 * a background read changed that table's local copy: pages show local rows at once, and
 * this brings the backend's newer answer onto the screen without waiting for the next poll.
 * Gives the function that stops listening.
 */
export function rereadOnRefresh(client: QueryClient): () => void {
  const pending = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  const flush = () => {
    timer = null;
    const names = [...pending].flatMap(namesOfTable);
    pending.clear();
    void client.invalidateQueries({
      refetchType: "active",
      predicate: (query) =>
        query.queryKey.some(
          (part) => typeof part === "string" && names.includes(part),
        ),
    });
  };
  const stop = onLocalRowsRefreshed((table) => {
    pending.add(table);
    timer ??= setTimeout(flush, GATHER_MS);
  });
  return () => {
    stop();
    if (timer) clearTimeout(timer);
  };
}
