import { afterEach, describe, expect, it, vi } from "vitest";
import {
  afterForegroundReads,
  foregroundRead,
  LONGEST_WAIT_MS,
} from "./readPriority";

/** A read the test ends by hand. */
function heldRead() {
  let end: () => void = () => undefined;
  const done = foregroundRead(
    () => new Promise<void>((resolve) => (end = resolve)),
  );
  return { end, done };
}

describe("the page's reads before background refreshes", () => {
  afterEach(() => vi.useRealTimers());

  it("a refresh starts only once no read is under way, reads chained on an answer included", async () => {
    vi.useFakeTimers();
    const order: string[] = [];
    const first = heldRead();
    const second = heldRead();
    void afterForegroundReads().then(() => order.push("refresh"));
    first.end();
    await first.done;
    await vi.advanceTimersByTimeAsync(50);
    expect(order).toEqual([]);
    // The next read of a chain starts on the answer of the one before.
    const chained = heldRead();
    second.end();
    await second.done;
    await vi.advanceTimersByTimeAsync(50);
    expect(order).toEqual([]);
    chained.end();
    await chained.done;
    order.push("reads done");
    await vi.advanceTimersByTimeAsync(10);
    expect(order).toEqual(["reads done", "refresh"]);
  });

  it("with no read under way a refresh starts at once, and a page that never stops reading still gets it", async () => {
    vi.useFakeTimers();
    let started = false;
    void afterForegroundReads().then(() => (started = true));
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toBe(true);

    const endless = heldRead();
    started = false;
    void afterForegroundReads().then(() => (started = true));
    await vi.advanceTimersByTimeAsync(LONGEST_WAIT_MS - 10);
    expect(started).toBe(false);
    await vi.advanceTimersByTimeAsync(10);
    expect(started).toBe(true);
    endless.end();
    await endless.done;
  });
});
