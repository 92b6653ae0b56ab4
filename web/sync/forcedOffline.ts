/** Local-storage key of the hand-set offline switch: "1" offline, "2" captive portal. */
export const FORCE_OFFLINE_KEY = "qvs_force_offline";

export type ForcedOfflineMode = "offline" | "captive" | null;

/** Reads the switch afresh; an unreadable storage counts as normal operation. */
export function readForcedOffline(): ForcedOfflineMode {
  try {
    const v = globalThis.localStorage?.getItem(FORCE_OFFLINE_KEY);
    if (v === "1") return "offline";
    if (v === "2") return "captive";
  } catch {
    /* storage unavailable: go on as normal */
  }
  return null;
}

/** Whether the switch is set (offline or captive portal): no direct backend call is tried. */
export function isForcedOffline(): boolean {
  return readForcedOffline() !== null;
}

/** The browser's own online flag (true where no browser exists). */
export function browserOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}
