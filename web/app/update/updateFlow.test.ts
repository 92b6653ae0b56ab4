import { describe, expect, it } from "vitest";
import type { DownloadEvent, PendingUpdate } from "../../data/host";
import {
  CHECK_DELAY_MS,
  createUpdateFlow,
  progressPercent,
  type UpdateFlowDeps,
} from "./updateFlow";

type Answer = "update" | "none" | Error;

/** A flow over scripted host answers; records logs, timers, relaunches and progress. */
function harness(opts: {
  desktop?: boolean;
  checks: Answer[];
  events?: DownloadEvent[];
  installError?: Error;
}) {
  const log: string[] = [];
  const timers: number[] = [];
  const calls: string[] = [];
  const answers = [...opts.checks];
  const pending = (): PendingUpdate => ({
    rid: 1,
    version: "1.2.1",
    currentVersion: "1.2.0",
    date: null,
    body: "Fixes",
    rawJson: {},
    available: true,
    downloadAndInstall: async (onEvent) => {
      calls.push("download");
      (opts.events ?? []).forEach((e) => onEvent?.(e));
      if (opts.installError) throw opts.installError;
    },
    close: async () => void calls.push("close"),
  });
  let fire: () => void = () => undefined;
  const deps: UpdateFlowDeps = {
    isDesktop: () => opts.desktop ?? true,
    check: async () => {
      calls.push("check");
      const a = answers.shift() ?? "none";
      if (a instanceof Error) throw a;
      return a === "update" ? pending() : null;
    },
    relaunch: async () => void calls.push("relaunch"),
    log: (message, detail) =>
      log.push(
        `${message} ${detail instanceof Error ? detail.message : String(detail)}`,
      ),
    setTimer: (fn, ms) => {
      timers.push(ms);
      fire = fn;
    },
  };
  const flow = createUpdateFlow(deps);
  const progress: number[] = [];
  flow.subscribe(() => {
    const p = flow.getState().progress;
    if (flow.getState().installing && p !== progress[progress.length - 1])
      progress.push(p);
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    flow,
    log,
    timers,
    calls,
    progress,
    fireTimer: async () => (fire(), settle()),
  };
}

const chunks = (size: number | null, ...lengths: number[]): DownloadEvent[] => [
  { event: "Started", data: { contentLength: size } },
  ...lengths.map((chunkLength) => ({
    event: "Progress" as const,
    data: { chunkLength },
  })),
  { event: "Finished" },
];

describe("update prompt flow", () => {
  it("checks once, 5 s after the first mount, and only inside the desktop program", async () => {
    const browser = harness({ desktop: false, checks: ["update"] });
    browser.flow.scheduleCheck();
    expect(browser.timers).toEqual([]);

    const desktop = harness({ checks: ["update"] });
    desktop.flow.scheduleCheck();
    desktop.flow.scheduleCheck(); // a second mount after navigation
    expect(desktop.timers).toEqual([CHECK_DELAY_MS]);
    expect(desktop.flow.getState().updateFound).toBe(false);
    await desktop.fireTimer();
    expect(desktop.flow.getState()).toMatchObject({
      updateFound: true,
      info: { version: "1.2.1", notes: "Fixes", date: null },
      installing: false,
    });
    expect(desktop.calls).toEqual(["check", "close"]);
  });

  it.each([
    ["no update", "none" as Answer, []],
    [
      "a failing check",
      new Error("cannot download https://u: refused") as Answer,
      ["[Updater] Not available: cannot download https://u: refused"],
    ],
  ])("shows nothing after %s", async (_name, answer, logged) => {
    const h = harness({ checks: [answer] });
    h.flow.scheduleCheck();
    await h.fireTimer();
    expect(h.flow.getState().updateFound).toBe(false);
    expect(h.log).toEqual(logged);
  });

  it.each([
    {
      name: "1,000 bytes in 250-byte chunks",
      events: chunks(1000, 250, 250, 250, 250),
      progress: [0, 25, 50, 75, 100],
    },
    {
      name: "an unannounced size",
      events: chunks(null, 400, 600),
      progress: [0],
    },
  ])("installs and relaunches: $name", async ({ events, progress }) => {
    const h = harness({ checks: ["update", "update"], events });
    await h.flow.runCheck();
    await h.flow.updateNow();
    expect(h.progress).toEqual(progress);
    expect(h.calls).toEqual([
      "check",
      "close",
      "check",
      "download",
      "relaunch",
    ]);
    expect(h.log).toEqual([]);
  });

  it.each([
    {
      name: "refused package",
      closes: 2,
      checks: ["update", "update"] as Answer[],
      installError: new Error("the signature does not verify"),
      state: { updateFound: true, installing: false },
      log: ["[Updater] Update failed: the signature does not verify"],
    },
    {
      name: "failing second check",
      closes: 1,
      checks: ["update", new Error("offline")] as Answer[],
      installError: undefined,
      state: { updateFound: true, installing: false },
      log: ["[Updater] Update failed: offline"],
    },
    {
      name: "update gone at the second check",
      closes: 1,
      checks: ["update", "none"] as Answer[],
      installError: undefined,
      state: { updateFound: false, installing: false },
      log: [],
    },
  ])(
    "never relaunches after a $name",
    async ({ checks, installError, state, log, closes }) => {
      const h = harness({ checks, events: chunks(1000, 1000), installError });
      await h.flow.runCheck();
      await h.flow.updateNow();
      expect(h.flow.getState()).toMatchObject(state);
      expect(h.log).toEqual(log);
      expect(h.calls).not.toContain("relaunch");
      // Every handle the host gave out is released.
      expect(h.calls.filter((c) => c === "close")).toHaveLength(closes);
    },
  );

  it("stays dismissed for the page's life", async () => {
    const h = harness({ checks: ["update"] });
    await h.flow.runCheck();
    h.flow.dismiss();
    h.flow.scheduleCheck();
    expect(h.flow.getState().dismissed).toBe(true);
  });

  it.each([
    [250, 1000, 25],
    [1000, 1000, 100],
    [1, 3, 33],
    [2, 3, 67],
    [500, null, 0],
    [500, 0, 0],
  ])("percent of %d of %s is %d", (received, total, percent) => {
    expect(progressPercent(received, total)).toBe(percent);
  });
});
