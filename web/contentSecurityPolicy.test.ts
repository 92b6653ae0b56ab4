import { describe, expect, it } from "vitest";
import { contentSecurityPolicy, sourceOf } from "./contentSecurityPolicy";
import { GEOCODER_URL, MAP_TILES_URL, ROUTING_URL } from "./maps/settings";
import { fxDatedBaseUrl, fxLatestBaseUrl } from "./money/settings";
import {
  WEATHER_ARCHIVE_URL,
  WEATHER_FORECAST_URL,
  WEATHER_GEOCODING_URL,
} from "./venue-day/travel/nearby";
import { backendBaseUrl } from "./identity/backendAddress";

function directive(policy: string, name: string): string[] {
  const found = policy
    .split("; ")
    .find((d) => d.startsWith(`${name} `))
    ?.split(" ")
    .slice(1);
  expect(found, name).toBeDefined();
  return found ?? [];
}

describe("the page's content-security policy", () => {
  it("allows every service address the build's modules use, as they read their settings", () => {
    const policy = contentSecurityPolicy(
      import.meta.env as Record<string, string>,
    );
    const connect = directive(policy, "connect-src");
    for (const address of [
      GEOCODER_URL,
      ROUTING_URL,
      fxLatestBaseUrl(),
      fxDatedBaseUrl(),
      WEATHER_ARCHIVE_URL,
      WEATHER_FORECAST_URL,
      WEATHER_GEOCODING_URL,
      backendBaseUrl(),
    ])
      expect(connect, address).toContain(sourceOf(address));
    expect(connect).toContain(
      sourceOf(backendBaseUrl())?.replace(/^http/, "ws"),
    );
    expect(directive(policy, "img-src")).toContain(sourceOf(MAP_TILES_URL));
  });

  it("names only the origins of configured services, never more", () => {
    const policy = contentSecurityPolicy(
      {
        VITE_SUPABASE_URL: "https://api.team.example:8443/base/",
        VITE_MAP_TILES_URL:
          "https://{s}.tiles.example/{z}/{x}/{y}.png?key={apiKey}",
        VITE_GEOCODER_URL: "https://user:secret@places.example/search",
        VITE_ROUTING_URL: "javascript:alert(1)",
      },
      ["'sha256-abc='"],
    );
    expect(directive(policy, "script-src")).toEqual([
      "'self'",
      "'unsafe-eval'",
      "'sha256-abc='",
    ]);
    expect(directive(policy, "img-src")).toEqual([
      "'self'",
      "data:",
      "blob:",
      "https://api.team.example:8443",
      "https://*.tiles.example",
    ]);
    const connect = directive(policy, "connect-src");
    expect(connect).toContain("wss://api.team.example:8443");
    expect(connect).toContain("https://places.example");
    expect(connect.join(" ")).not.toMatch(/secret|javascript|osrm/);
    expect(directive(policy, "object-src")).toEqual(["'none'"]);
  });
});
