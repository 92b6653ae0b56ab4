/**
 * Push registration and the home-screen widget bridge. Both serve the mobile shell only: in the
 * desktop host and in a browser every operation returns at once without effect. The mobile
 * branches reach the shell's own plugins (PushNotifications, Preferences, SharedAppGroup) through
 * its global object; they cannot run here, where no such shell exists.
 */
import { api } from "../sync";
import { createLogger } from "../data/logger";

const pushLog = createLogger("push");
const widgetLog = createLogger("SharedAppGroup");

type Plugin = Record<string, (...args: unknown[]) => Promise<unknown>>;
interface MobileShell {
  isNativePlatform?: () => boolean;
  getPlatform?: () => string;
  Plugins?: Record<string, Plugin | undefined>;
}

function shell(): MobileShell | null {
  return (globalThis as { Capacitor?: MobileShell }).Capacitor ?? null;
}

/** "ios" or "android" inside the mobile shell; null everywhere else (desktop host, browser). */
export function mobilePlatform(): "ios" | "android" | null {
  try {
    const s = shell();
    if (s?.isNativePlatform?.() !== true) return null;
    const p = s.getPlatform?.();
    return p === "ios" || p === "android" ? p : null;
  } catch {
    return null;
  }
}

const plugin = (name: string): Plugin | null =>
  shell()?.Plugins?.[name] ?? null;

/** The token this page load registered, if any. */
let registeredToken: string | null = null;
let listenersInstalled = false;

export type PushData = Record<string, unknown>;

/** The page a tapped push refers to, or null when it names no tour. */
export function pushTarget(data: PushData | null | undefined): string | null {
  if (!data || typeof data !== "object" || !data.tour_id) return null;
  const enc = (v: unknown) => encodeURIComponent(String(v));
  const kind = String(data.kind ?? "");
  if (kind === "advance_response" || kind === "advance_message") {
    return (
      `/advance?id=${enc(data.tour_id)}` +
      (data.venue_id ? `&venueId=${enc(data.venue_id)}` : "") +
      (data.category ? `&category=${enc(data.category)}` : "")
    );
  }
  if (kind === "broadcast" || kind === "schedule_change") {
    return (
      `/quelvar-tour?id=${enc(data.tour_id)}` +
      (data.venue_date ? `&date=${enc(data.venue_date)}` : "") +
      (data.venue_id ? `&venueId=${enc(data.venue_id)}` : "")
    );
  }
  return null;
}

export function openFromPushData(data: PushData | null | undefined): void {
  try {
    const target = pushTarget(data);
    if (target) window.location.href = target;
  } catch (e) {
    pushLog.warn("[push] tap navigation failed", e);
  }
}

export async function getForegroundToastsEnabled(): Promise<boolean> {
  const prefs = plugin("Preferences");
  if (!prefs) return true;
  try {
    const r = (await prefs.get({ key: "push:foreground_toasts" })) as {
      value?: string | null;
    };
    return r?.value !== "false";
  } catch {
    return true;
  }
}

export async function setForegroundToastsEnabled(
  enabled: boolean,
): Promise<void> {
  const prefs = plugin("Preferences");
  if (!prefs) return;
  try {
    await prefs.set({ key: "push:foreground_toasts", value: String(enabled) });
  } catch (e) {
    pushLog.warn("[push] pref save failed", e);
  }
}

async function storeToken(token: string, platform: string): Promise<void> {
  registeredToken = token;
  const { data } = await api.session.account();
  const userId = data.user?.id;
  if (!userId) {
    pushLog.warn("[push] no auth user — skipping token save");
    return;
  }
  await api.remote.upsert(
    "device_push_tokens",
    {
      user_id: userId,
      token,
      platform,
      last_seen_at: new Date().toISOString(),
    },
    "token",
  );
}

/** Registers this device for pushes; mobile shell only. */
export async function initPushNotifications(
  showToast?: (title: string, body: string, data: PushData) => void,
): Promise<void> {
  const platform = mobilePlatform();
  const push = plugin("PushNotifications");
  if (!platform || !push) return;
  void api.session.account().then(async ({ data }) => {
    if (!data.user) return;
    try {
      await api.entities.User.update(data.user.id, {
        current_timezone: Intl.DateTimeFormat().resolvedOptions().timeZone,
      });
    } catch (e) {
      pushLog.warn("[push] time zone save failed", e);
    }
  });
  if (!listenersInstalled) {
    listenersInstalled = true;
    await push.removeAllListeners?.();
    await push.addListener("registration", (t: unknown) =>
      storeToken(String((t as { value?: string }).value ?? ""), platform),
    );
    await push.addListener("registrationError", (e: unknown) =>
      pushLog.error("[push] registration error", e),
    );
    await push.addListener("pushNotificationReceived", async (n: unknown) => {
      if (!(await getForegroundToastsEnabled())) return;
      const p = n as { title?: string; body?: string; data?: PushData };
      showToast?.(p.title || "Notification", p.body ?? "", p.data ?? {});
    });
    await push.addListener("pushNotificationActionPerformed", (a: unknown) =>
      openFromPushData(
        (a as { notification?: { data?: PushData } }).notification?.data,
      ),
    );
  }
  let perm = (await push.checkPermissions()) as { receive?: string };
  if (perm.receive === "prompt" || perm.receive === "prompt-with-rationale")
    perm = (await push.requestPermissions()) as { receive?: string };
  if (perm.receive !== "granted") {
    pushLog.log("[push] permission not granted:", perm.receive);
    return;
  }
  await push.register();
}

/**
 * Removes this device's token at sign-out. Only a token this page load registered is removed,
 * so in the desktop host (which registers none) nothing is deleted.
 */
export async function unregisterCurrentDeviceToken(): Promise<void> {
  if (!registeredToken) return;
  try {
    const { data } = await api.session.account();
    if (!data.user) return;
    const { error } = await api.remote.delete("device_push_tokens", {
      user_id: data.user.id,
      token: registeredToken,
    });
    if (error) throw error;
    registeredToken = null;
  } catch (e) {
    pushLog.warn("[push] token unregister failed", e);
  }
}

/** A test push to the signed-in account, through the server function `send-push`. */
export async function sendTestPushToSelf(): Promise<unknown> {
  const { data } = await api.session.account();
  if (!data.user) throw new Error("Not signed in");
  const { data: answer, error } = await api.functions.invoke("send-push", {
    user_ids: [data.user.id],
    title: "Test push",
    body: "If you can see this, the pipeline is alive.",
    data: { source: "debug-test-button" },
  });
  if (error) throw error instanceof Error ? error : new Error(String(error));
  return answer;
}

/** The key-value bridge to the mobile home-screen widget; does nothing off the mobile shell. */
async function widgetCall<T>(
  op: string,
  args: unknown,
  fallback: T,
): Promise<T> {
  const native = mobilePlatform() ? plugin("SharedAppGroup") : null;
  if (!native?.[op]) return fallback;
  try {
    return ((await native[op](args)) as T) ?? fallback;
  } catch (e) {
    widgetLog.warn("[SharedAppGroup] native call failed:", e);
    return fallback;
  }
}

export const SharedAppGroup = {
  setItem: (o: { key: string; value: string }) =>
    widgetCall("setItem", o, undefined),
  getItem: (o: { key: string }) =>
    widgetCall<{ value: string | null }>("getItem", o, { value: null }),
  removeItem: (o: { key: string }) => widgetCall("removeItem", o, undefined),
  clearAll: () => widgetCall("clearAll", {}, undefined),
  reloadWidgets: () => widgetCall("reloadWidgets", {}, undefined),
};

/** Test hook: forget the token of this page load. */
export function resetPushStateForTests(): void {
  registeredToken = null;
  listenersInstalled = false;
}
