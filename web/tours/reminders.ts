/**
 * Reminders of schedule items: a desktop notification a chosen number of minutes before an item
 * starts. Each reminder lives twice: as a record in local storage under "reminder:<item id>"
 * (survives restarts) and as a page timer (lives while the page runs). `rearmReminders` rebuilds
 * the timers from the records at every start; reminders whose time passed while the program was
 * closed are dropped without a notification.
 *
 * Invariants:
 *  1. At most one timer per notification id: arming cancels the one held before.
 *  2. A fire time further ahead than the longest single page timer is reached by a chain of
 *     timers, never by firing early.
 */
import { createLogger } from "../data/logger";
import { HostNotifications, isDesktopHost } from "../data/host";

const logger = createLogger("Reminders");

export const REMINDER_PREFIX = "reminder:";
/** The longest delay a single page timer accepts. */
export const MAX_TIMER_MS = 2_147_483_647;
const MIN_LEAD_MS = 5_000;

export interface ReminderRequest {
  itemId: string;
  itemTitle?: string | null;
  showDate: string;
  startTime: string;
  dateOffset: "day_before" | "day_of" | "day_after";
  minutesBefore: number;
  tourName?: string | null;
  venueName?: string | null;
}

export interface ReminderRecord {
  minutesBefore: number;
  fireAtIso: string;
  notificationId: number;
  title: string;
  body: string;
}

export type ReminderResult =
  | { ok: true; fireAt: Date }
  | {
      ok: false;
      reason: "in_past" | "no_permission" | "schedule_failed";
      error?: string;
    };

/** What the service touches, so tests can hand in a recorder and a driven clock. */
export interface ReminderDeps {
  storage: Pick<
    Storage,
    "getItem" | "setItem" | "removeItem" | "key" | "length"
  >;
  notifications: {
    isPermissionGranted(): Promise<boolean>;
    requestPermission(): Promise<string>;
    sendNotification(o: { title: string; body?: string }): Promise<unknown>;
  };
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

const defaultDeps = (): ReminderDeps => ({
  storage: window.localStorage,
  notifications: HostNotifications,
  now: () => Date.now(),
  setTimer: (fn, ms) => window.setTimeout(fn, ms),
  clearTimer: (h) => window.clearTimeout(h as number),
});

/** Timers by notification id (invariant 1). */
const timers = new Map<number, unknown>();

/** A 32-bit hash of the id's UTF-16 units (h × 31 + unit), then |h| mod 2,000,000,000. */
export function notificationIdOf(itemId: string): number {
  let h = 0;
  for (let i = 0; i < itemId.length; i++)
    h = (Math.imul(h, 31) + itemId.charCodeAt(i)) | 0;
  return Math.abs(h) % 2_000_000_000;
}

/** Local fire time of a request, or null when its date or time cannot be read. */
export function fireTimeOf(r: ReminderRequest): Date | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(r.showDate ?? "");
  const t = /^(\d{1,2}):(\d{2})$/.exec(r.startTime ?? "");
  if (!d || !t) return null;
  const shift =
    r.dateOffset === "day_before" ? -1 : r.dateOffset === "day_after" ? 1 : 0;
  const at = new Date(
    Number(d[1]),
    Number(d[2]) - 1,
    Number(d[3]) + shift,
    Number(t[1]),
    Number(t[2]) - (Number(r.minutesBefore) || 0),
  );
  return Number.isNaN(at.getTime()) ? null : at;
}

/** "2 hr until start · <venue> · <tour>", "45 min until start · Quelvar Suite". */
export function reminderBody(r: ReminderRequest): string {
  const m = Number(r.minutesBefore) || 0;
  const lead = m >= 60 ? `${Math.round(m / 60)} hr` : `${m} min`;
  const where = [r.venueName, r.tourName].filter(Boolean).join(" · ");
  return `${lead} until start · ${where || "Quelvar Suite"}`;
}

function arm(
  id: number,
  fireAt: number,
  title: string,
  body: string,
  deps: ReminderDeps,
) {
  const held = timers.get(id);
  if (held !== undefined) deps.clearTimer(held);
  const step = () => {
    const left = fireAt - deps.now();
    if (left > MAX_TIMER_MS) {
      timers.set(id, deps.setTimer(step, MAX_TIMER_MS));
      return;
    }
    timers.set(
      id,
      deps.setTimer(
        () => {
          timers.delete(id);
          deps.notifications
            .sendNotification({ title, body })
            .catch((e: unknown) =>
              logger.error("[Reminders] Notification failed:", e),
            );
        },
        Math.max(0, left),
      ),
    );
  };
  step();
}

async function permitted(deps: ReminderDeps): Promise<boolean> {
  try {
    if (await deps.notifications.isPermissionGranted()) return true;
    return (await deps.notifications.requestPermission()) === "granted";
  } catch (e) {
    logger.error("[Reminders] Permission check failed:", e);
    return false;
  }
}

export async function scheduleReminder(
  r: ReminderRequest,
  deps: ReminderDeps = defaultDeps(),
): Promise<ReminderResult> {
  const fireAt = fireTimeOf(r);
  if (!fireAt || fireAt.getTime() - deps.now() <= MIN_LEAD_MS)
    return { ok: false, reason: "in_past" };
  if (!(await permitted(deps))) return { ok: false, reason: "no_permission" };
  try {
    const record: ReminderRecord = {
      minutesBefore: r.minutesBefore,
      fireAtIso: fireAt.toISOString(),
      notificationId: notificationIdOf(r.itemId),
      title: r.itemTitle || "Schedule reminder",
      body: reminderBody(r),
    };
    arm(
      record.notificationId,
      fireAt.getTime(),
      record.title,
      record.body,
      deps,
    );
    deps.storage.setItem(REMINDER_PREFIX + r.itemId, JSON.stringify(record));
    return { ok: true, fireAt };
  } catch (e) {
    logger.error("[Reminders] Scheduling failed:", e);
    return {
      ok: false,
      reason: "schedule_failed",
      error: e instanceof Error ? e.message : String(e),
    };
  }
}

export function getReminder(
  itemId: string,
  deps: ReminderDeps = defaultDeps(),
): ReminderRecord | null {
  try {
    const raw = deps.storage.getItem(REMINDER_PREFIX + itemId);
    return raw ? (JSON.parse(raw) as ReminderRecord) : null;
  } catch {
    return null;
  }
}

export function cancelReminder(
  itemId: string,
  deps: ReminderDeps = defaultDeps(),
): void {
  const id = notificationIdOf(itemId);
  const held = timers.get(id);
  if (held !== undefined) deps.clearTimer(held);
  timers.delete(id);
  deps.storage.removeItem(REMINDER_PREFIX + itemId);
}

/** Re-arms every stored reminder still ahead; removes those whose time has passed. */
export async function rearmReminders(deps?: ReminderDeps): Promise<void> {
  // Page timers are the desktop host's way; elsewhere nothing is re-armed.
  if (!deps && !isDesktopHost()) return;
  const d = deps ?? defaultDeps();
  await rearm(d);
}

async function rearm(deps: ReminderDeps): Promise<void> {
  try {
    const keys: string[] = [];
    for (let i = 0; i < deps.storage.length; i++) {
      const k = deps.storage.key(i);
      if (k?.startsWith(REMINDER_PREFIX)) keys.push(k);
    }
    for (const k of keys) {
      let record: Partial<ReminderRecord>;
      try {
        record = JSON.parse(deps.storage.getItem(k) ?? "") as ReminderRecord;
      } catch {
        continue;
      }
      const at = Date.parse(record.fireAtIso ?? "");
      if (!record.fireAtIso || Number.isNaN(at) || at <= deps.now()) {
        deps.storage.removeItem(k);
        continue;
      }
      arm(
        record.notificationId ??
          notificationIdOf(k.slice(REMINDER_PREFIX.length)),
        at,
        record.title || "Schedule reminder",
        record.body ?? "",
        deps,
      );
    }
  } catch (e) {
    logger.error("[Reminders] Re-arming failed:", e);
  }
}
