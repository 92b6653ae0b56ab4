import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A fresh store per test: its state is module-level.
async function freshStore() {
  vi.resetModules();
  return import("./toastStore");
}

describe("toast store", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps the 20 newest, newest first, with ids from a counter", async () => {
    const s = await freshStore();
    for (let i = 1; i <= 21; i++) s.toast({ title: `t${i}` });
    const ids = s.getToasts().map((t) => t.id);
    expect(ids).toHaveLength(20);
    expect(ids[0]).toBe("21");
    expect(ids[19]).toBe("2"); // the first one was pushed out
  });

  it.each([
    { variant: "default" as const, closesAt: 5_000 },
    { variant: "destructive" as const, closesAt: 10_000 },
  ])(
    "a $variant toast closes after $closesAt ms and leaves 5 s later",
    async ({ variant, closesAt }) => {
      const s = await freshStore();
      const { id } = s.toast({ title: "x", variant });
      await vi.advanceTimersByTimeAsync(closesAt - 1);
      expect(s.getToasts()[0]).toMatchObject({ id, open: true });
      await vi.advanceTimersByTimeAsync(1);
      expect(s.getToasts()[0]).toMatchObject({ id, open: false });
      await vi.advanceTimersByTimeAsync(s.REMOVE_DELAY_MS - 1);
      expect(s.getToasts()).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(s.getToasts()).toHaveLength(0);
    },
  );

  it("dismisses one or all, schedules each removal once, and merges updates", async () => {
    const s = await freshStore();
    const a = s.toast({ title: "a" });
    const b = s.toast({ title: "b" });
    b.update({ description: "more" });
    expect(s.getToasts().find((t) => t.id === b.id)).toMatchObject({
      title: "b",
      description: "more",
      open: true,
    });
    await vi.advanceTimersByTimeAsync(1_000);
    a.dismiss();
    expect(s.getToasts().map((t) => [t.id, t.open])).toEqual([
      [b.id, true],
      [a.id, false],
    ]);
    await vi.advanceTimersByTimeAsync(3_000);
    s.dismiss(); // all; a's removal must keep its first schedule
    await vi.advanceTimersByTimeAsync(2_000);
    expect(s.getToasts().map((t) => t.id)).toEqual([b.id]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(s.getToasts()).toEqual([]);
  });
});

describe("a failure told in a toast", () => {
  it.each([
    [
      "Could not save: AbortError: Network timeout",
      "Could not save: The server did not answer in time; try again",
    ],
    ["Network timeout", "The server did not answer in time; try again"],
    [
      "TypeError: Failed to fetch",
      "The server could not be reached; try again",
    ],
    [
      "FetchError: NetworkError when attempting to fetch resource.",
      "The server could not be reached; try again",
    ],
    // The server's own reason is its words already.
    [
      'duplicate key value violates unique constraint "x"',
      'duplicate key value violates unique constraint "x"',
    ],
  ])("%s → %s", async (raw, said) => {
    const s = await freshStore();
    s.toast({ title: "Failed", description: raw, variant: "destructive" });
    s.toast({ title: raw, variant: "destructive" });
    s.toast({ title: "Saved", description: raw });
    // Newest first.
    const [other, plainTitle, plainDescription] = s.getToasts();
    expect(plainTitle.title).toBe(said);
    expect(plainDescription.description).toBe(said);
    // A notice that is no failure is shown as written.
    expect(other.description).toBe(raw);
  });
});
