import { isDesktopHost } from "./host";

export { isDesktopHost };

/** The mobile shell's global, when the page runs inside it. */
interface MobileShell {
  isNativePlatform?: () => boolean;
  getPlatform?: () => string;
  Plugins?: Record<string, unknown>;
}

export function mobileShell(): MobileShell | null {
  const g = globalThis as { Capacitor?: MobileShell };
  return g.Capacitor ?? null;
}

/** The page runs inside the mobile shell and the shell reports a native platform. */
export function isNativePlatform(): boolean {
  try {
    return mobileShell()?.isNativePlatform?.() === true;
  } catch {
    return false;
  }
}

const MOBILE_AGENT =
  /Android|webOS|iPhone|iPad|iPod|BlackBerry|IEMobile|Opera Mini/i;

export function isMobile(): boolean {
  const agent = typeof navigator !== "undefined" ? navigator.userAgent : "";
  return isNativePlatform() || MOBILE_AGENT.test(agent);
}

export function isAndroid(): boolean {
  return isNativePlatform() && mobileShell()?.getPlatform?.() === "android";
}
