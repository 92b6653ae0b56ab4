import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DB_SAFETY_TIMEOUT_MS, waitForDatabase } from "./waitForDatabase";

/** An initialisation that settles after `ms` by resolving or rejecting. */
const initAfter = (ms: number, fail?: string) => () =>
  new Promise<boolean>((resolve, reject) =>
    setTimeout(() => (fail ? reject(new Error(fail)) : resolve(true)), ms),
  );

describe("waitForDatabase", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    {
      name: "initialised first",
      init: initAfter(400),
      readyAt: 400,
      error: null,
      warns: 0,
      errors: 0,
    },
    {
      name: "failed first",
      init: initAfter(200, "disk I/O error"),
      readyAt: 200,
      error: "disk I/O error",
      warns: 0,
      errors: 1,
    },
    {
      name: "timer first (5 s database)",
      init: initAfter(5_000),
      readyAt: DB_SAFETY_TIMEOUT_MS,
      error: null,
      warns: 1,
      errors: 0,
    },
    {
      name: "timer first, then a late failure",
      init: initAfter(4_000, "late"),
      readyAt: DB_SAFETY_TIMEOUT_MS,
      error: null,
      warns: 1,
      errors: 0,
    },
  ])("$name", async ({ init, readyAt, error, warns, errors }) => {
    const log = { warn: vi.fn(), error: vi.fn() };
    let settledAt: number | null = null;
    let result: string | null | undefined;
    const wait = waitForDatabase(init, DB_SAFETY_TIMEOUT_MS, log);
    void wait.done.then((e) => {
      settledAt = Date.now();
      result = e;
    });
    const start = Date.now();
    await vi.advanceTimersByTimeAsync(readyAt - 1);
    expect(settledAt).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(settledAt! - start).toBe(readyAt);
    expect(result).toBe(error);
    // Whatever comes later is ignored: no second log, no second outcome.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(log.warn).toHaveBeenCalledTimes(warns);
    expect(log.error).toHaveBeenCalledTimes(errors);
    if (warns)
      expect(log.warn).toHaveBeenCalledWith(
        "[App] SQLite init safety timeout — proceeding anyway",
      );
  });

  it("stays silent after cancel (the root unmounted)", async () => {
    const log = { warn: vi.fn(), error: vi.fn() };
    const onDone = vi.fn();
    const wait = waitForDatabase(
      initAfter(5_000, "boom"),
      DB_SAFETY_TIMEOUT_MS,
      log,
    );
    void wait.done.then(onDone);
    wait.cancel();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(onDone).not.toHaveBeenCalled();
    expect(log.warn).not.toHaveBeenCalled();
    expect(log.error).not.toHaveBeenCalled();
  });
});
