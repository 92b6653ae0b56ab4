import { afterEach, describe, expect, it, vi } from "vitest";
import { isAndroid, isMobile, isNativePlatform } from "./platform";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("platform tests", () => {
  it.each([
    // user agent, mobile shell, native, mobile, android
    [
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
      undefined,
      false,
      false,
      false,
    ],
    [
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)",
      undefined,
      false,
      true,
      false,
    ],
    ["mozilla/5.0 (linux; android 14; pixel 8)", undefined, false, true, false],
    [
      "Mozilla/5.0 (X11; Linux x86_64)",
      { isNativePlatform: () => true, getPlatform: () => "android" },
      true,
      true,
      true,
    ],
    [
      "Mozilla/5.0 (X11; Linux x86_64)",
      { isNativePlatform: () => true, getPlatform: () => "ios" },
      true,
      true,
      false,
    ],
    [
      "Mozilla/5.0 (X11; Linux x86_64)",
      { isNativePlatform: () => false, getPlatform: () => "web" },
      false,
      false,
      false,
    ],
  ])("%s with shell %o", (agent, shell, native, mobile, android) => {
    vi.stubGlobal("navigator", { userAgent: agent });
    vi.stubGlobal("Capacitor", shell);
    expect([isNativePlatform(), isMobile(), isAndroid()]).toEqual([
      native,
      mobile,
      android,
    ]);
  });
});
