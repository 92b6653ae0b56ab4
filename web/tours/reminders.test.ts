import { beforeEach, describe, expect, it } from "vitest";
import {
  MAX_TIMER_MS,
  cancelReminder,
  getReminder,
  notificationIdOf,
  rearmReminders,
  reminderBody,
  scheduleReminder,
  type ReminderDeps,
  type ReminderRequest,
} from "./reminders";

const DAY = 86_400_000;

/** A driven clock with page timers, a map as storage and a notification recorder. */
function world(permission: "granted" | "denied" = "granted") {
  let now = new Date(2026, 5, 1, 12, 0, 0).getTime();
  let seq = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  const store = new Map<string, string>();
  const sent: { title: string; body?: string }[] = [];
  const deps: ReminderDeps = {
    storage: {
      getItem: (k) => store.get(k) ?? null,
      setItem: (k, v) => void store.set(k, v),
      removeItem: (k) => void store.delete(k),
      key: (i) => [...store.keys()][i] ?? null,
      get length() {
        return store.size;
      },
    },
    notifications: {
      isPermissionGranted: async () => permission === "granted",
      requestPermission: async () => permission,
      sendNotification: async (o) => void sent.push(o),
    },
    now: () => now,
    setTimer: (fn, ms) => {
      if (ms > MAX_TIMER_MS) throw new Error("timer too long");
      timers.set(++seq, { at: now + ms, fn });
      return seq;
    },
    clearTimer: (h) => void timers.delete(h as number),
  };
  /** Moves the clock on, firing due timers in order. */
  const advance = (ms: number) => {
    const until = now + ms;
    for (;;) {
      const next = [...timers.entries()].sort((a, b) => a[1].at - b[1].at)[0];
      if (!next || next[1].at > until) break;
      timers.delete(next[0]);
      now = next[1].at;
      next[1].fn();
    }
    now = until;
  };
  return { deps, store, sent, timers, advance, at: () => now };
}

const req = (over: Partial<ReminderRequest> = {}): ReminderRequest => ({
  itemId: "item-1",
  itemTitle: "Doors",
  showDate: "2026-06-02",
  startTime: "19:00",
  dateOffset: "day_of",
  minutesBefore: 60,
  tourName: "Run",
  venueName: "Hall",
  ...over,
});

describe("reminders", () => {
  let w: ReturnType<typeof world>;
  beforeEach(() => {
    w = world();
  });

  it.each([
    [45, "Hall", "Run", "45 min until start · Hall · Run"],
    [90, "Hall", null, "2 hr until start · Hall"],
    [120, null, null, "2 hr until start · Quelvar Suite"],
  ])("%s minutes before reads the body", (m, venue, tour, body) => {
    expect(
      reminderBody(req({ minutesBefore: m, venueName: venue, tourName: tour })),
    ).toBe(body);
  });

  it("refuses a fire time 3 seconds ahead, or an unreadable time, as in the past", async () => {
    const soon = new Date(w.at() + 3000 + 60 * 60_000);
    const pad = (n: number) => String(n).padStart(2, "0");
    const r = req({
      showDate: `${soon.getFullYear()}-${pad(soon.getMonth() + 1)}-${pad(soon.getDate())}`,
      startTime: `${pad(soon.getHours())}:${pad(soon.getMinutes())}`,
      minutesBefore: 60,
    });
    // The minute resolution puts the fire time at most 3 s ahead.
    expect(await scheduleReminder(r, w.deps)).toEqual({
      ok: false,
      reason: "in_past",
    });
    expect(
      await scheduleReminder(req({ startTime: "25:99x" }), w.deps),
    ).toEqual({ ok: false, reason: "in_past" });
  });

  it("without permission nothing is stored", async () => {
    const denied = world("denied");
    expect(await scheduleReminder(req(), denied.deps)).toEqual({
      ok: false,
      reason: "no_permission",
    });
    expect(denied.store.size).toBe(0);
  });

  it("fires once at the fire time, and one 40 days ahead fires 40 days later, not at once", async () => {
    const r1 = await scheduleReminder(
      req({ dateOffset: "day_before" }),
      w.deps,
    );
    expect(r1.ok && r1.fireAt.getTime()).toBe(
      new Date(2026, 5, 1, 18, 0).getTime(),
    );
    await scheduleReminder(
      req({
        itemId: "far",
        showDate: "2026-07-11",
        minutesBefore: 0,
        startTime: "12:00",
      }),
      w.deps,
    );
    w.advance(6 * 60 * 60_000 - 1);
    expect(w.sent).toEqual([]);
    w.advance(1);
    expect(w.sent).toEqual([
      { title: "Doors", body: "1 hr until start · Hall · Run" },
    ]);
    w.advance(39 * DAY);
    expect(w.sent).toHaveLength(1);
    w.advance(DAY);
    expect(w.sent.map((s) => s.title)).toEqual(["Doors", "Doors"]);
  });

  it("scheduling the same item twice keeps one timer; cancelling removes record and timer", async () => {
    await scheduleReminder(req(), w.deps);
    await scheduleReminder(req({ minutesBefore: 30 }), w.deps);
    expect(w.timers.size).toBe(1);
    expect(getReminder("item-1", w.deps)).toMatchObject({
      minutesBefore: 30,
      notificationId: notificationIdOf("item-1"),
    });
    cancelReminder("item-1", w.deps);
    expect(getReminder("item-1", w.deps)).toBeNull();
    w.advance(2 * DAY);
    expect(w.sent).toEqual([]);
  });

  it("after a restart re-arms what lies ahead and drops what passed while closed", async () => {
    w.store.set(
      "reminder:tomorrow",
      JSON.stringify({
        fireAtIso: new Date(w.at() + DAY).toISOString(),
        notificationId: 7,
        title: "",
        body: "b",
      }),
    );
    w.store.set(
      "reminder:passed",
      JSON.stringify({
        fireAtIso: new Date(w.at() - 1000).toISOString(),
        notificationId: 8,
        title: "Old",
      }),
    );
    w.store.set("reminder:broken", "{");
    w.store.set("other", "x");
    await rearmReminders(w.deps);
    expect([...w.store.keys()].sort()).toEqual([
      "other",
      "reminder:broken",
      "reminder:tomorrow",
    ]);
    w.advance(DAY);
    expect(w.sent).toEqual([{ title: "Schedule reminder", body: "b" }]);
  });

  it("notification ids follow the 31-hash", () => {
    expect(notificationIdOf("")).toBe(0);
    expect(notificationIdOf("a")).toBe(97);
    expect(notificationIdOf("ab")).toBe(97 * 31 + 98);
  });
});
