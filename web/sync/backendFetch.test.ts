// @vitest-environment jsdom
import http from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { createBackendFetch, FORCED_OFFLINE_MESSAGE } from "./backendFetch";
import { FORCE_OFFLINE_KEY } from "./forcedOffline";

// A real local server: "/slow" answers after 1.5 s, everything else at once with 200.
let server: http.Server;
let base = "";
beforeAll(async () => {
  server = http.createServer((req, res) => {
    const delay = req.url?.includes("slow") ? 1_500 : 0;
    setTimeout(() => res.end("ok"), delay);
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => {
  server.closeAllConnections();
  server.close();
});
beforeEach(() => localStorage.removeItem(FORCE_OFFLINE_KEY));

function harness() {
  const reports: boolean[] = [];
  const f = createBackendFetch({
    report: (ok) => reports.push(ok),
    fetchImpl: (i, init) => fetch(i, init),
    timeoutMs: 1_000,
    captiveDelayMs: 50,
  });
  return { f, reports };
}

describe("backendFetch", () => {
  it.each([
    { path: "/rest/v1/tours", outcome: "ok", reports: [true] },
    { path: "/rest/v1/slow", outcome: "Network timeout", reports: [false] },
    // Storage transfers and server functions are never cut off.
    { path: "/storage/v1/object/uploads/slow", outcome: "ok", reports: [true] },
    { path: "/functions/v1/slow", outcome: "ok", reports: [true] },
  ])("$path → $outcome", async ({ path, outcome, reports }) => {
    const h = harness();
    const result = await h.f(`${base}${path}`).then(
      (r) => (r.ok ? "ok" : `status ${r.status}`),
      (e: Error) => e.message,
    );
    expect(result).toBe(outcome);
    expect(h.reports).toEqual(reports);
  });

  it("a caller's own cancellation is not counted against the backend", async () => {
    const h = harness();
    const c = new AbortController();
    const p = h.f(`${base}/rest/v1/slow`, { signal: c.signal });
    setTimeout(() => c.abort(), 20);
    await expect(p).rejects.toBeTruthy();
    expect(h.reports).toEqual([]);
  });

  it.each([
    { value: "1", message: FORCED_OFFLINE_MESSAGE, name: "TypeError" },
    {
      value: "2",
      message: "Forced offline captive-portal simulation",
      name: "AbortError",
    },
  ])(
    "switch $value fails every request without reaching the network",
    async ({ value, message, name }) => {
      localStorage.setItem(FORCE_OFFLINE_KEY, value);
      const h = harness();
      const err = (await h.f(`${base}/rest/v1/tours`).catch((e) => e)) as Error;
      expect([err.name, err.message]).toEqual([name, message]);
      expect(h.reports).toEqual([]);
    },
  );
});
