import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { tellLocalRowsRefreshed } from "../../sync/localReads";
import { rereadOnRefresh } from "./rereadOnRefresh";

describe("re-reading shown queries after a background read changed a table", () => {
  let client: QueryClient;
  let stop: () => void;
  const reads: Record<string, number> = {};
  const watch = (key: unknown[], staleTime = 0) => {
    const name = JSON.stringify(key);
    reads[name] = 0;
    const observer = new QueryObserver(client, {
      queryKey: key,
      queryFn: () => ++reads[name]!,
      staleTime,
    });
    return observer.subscribe(() => undefined);
  };

  beforeEach(async () => {
    vi.useFakeTimers();
    client = new QueryClient();
    stop = rereadOnRefresh(client);
    watch(["quelvarDay", "QuelvarNote", "tour", "date"]);
    watch(["road", "expenses", "tour"]);
    watch(["quelvarDay", "QuelvarContact", "tour", "date"]);
    watch(["quelvarTourIndex", "QuelvarNote", "tour"], Infinity);
    await vi.runAllTimersAsync();
  });
  afterEach(() => {
    stop();
    client.clear();
    vi.useRealTimers();
  });

  it("re-reads once per gathered burst, only queries naming the table or its entity that may go stale, at most once a second", async () => {
    const counts = () => Object.values(reads);
    expect(counts()).toEqual([1, 1, 1, 1]);
    tellLocalRowsRefreshed("quelvar_notes");
    tellLocalRowsRefreshed("quelvar_notes");
    tellLocalRowsRefreshed("expenses");
    await vi.advanceTimersByTimeAsync(60);
    expect(counts()).toEqual([2, 2, 1, 1]);
    // A change heard right after waits out the spacing, then is answered.
    tellLocalRowsRefreshed("quelvar_notes");
    await vi.advanceTimersByTimeAsync(500);
    expect(counts()).toEqual([2, 2, 1, 1]);
    await vi.advanceTimersByTimeAsync(600);
    expect(counts()).toEqual([3, 2, 1, 1]);
    stop();
    tellLocalRowsRefreshed("quelvar_notes");
    await vi.advanceTimersByTimeAsync(2_000);
    expect(counts()).toEqual([3, 2, 1, 1]);
  });
});
