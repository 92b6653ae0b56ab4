// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { ALL_SECTIONS, buildDaySheetHtml } from "./daySheet";
import { RASTER_LIMIT_MS, renderSheetsToPdf, sheetNodes } from "./daySheetPdf";

// A drawing that never finishes, as html2canvas's did in a frame whose scripts were off.
vi.mock("html2canvas", () => ({ default: () => new Promise(() => {}) }));

const sheet = (noteHtml: string) =>
  buildDaySheetHtml({
    tour: { name: "Tour", artist_name: "Band" },
    date: { id: "d", date: "2026-04-01", name: "Hall" },
    schedule: [{ title: "Load in", start_time: "10:00" }],
    notes: [{ section: "general", content: noteHtml }],
    contacts: [],
    stays: [],
    travel: [],
    guests: [],
    venueDetails: [],
    include: ALL_SECTIONS,
    productUrl: "https://example.test",
  });

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe("sheetNodes", () => {
  it("keeps the sheet's words and style, and no way to run a script even past the builder", () => {
    // Markup that reached the sheet's HTML unescaped must still not bring script into the page.
    const html = sheet("<p>Towels</p>").replace(
      "Towels",
      'Towels<script>window.ran=1</script><img src=x onerror="window.ran=1"><a href="javascript:window.ran=1">x</a><iframe srcdoc="<script>parent.ran=1</script>"></iframe>',
    );
    const { style, sheet: nodes } = sheetNodes(html);
    const box = document.createElement("div");
    box.append(nodes);
    expect(style).toContain(".sheet{");
    expect(box.querySelector(".sheet")?.textContent).toContain("Load in");
    expect(box.textContent).toContain("Towels");
    expect(box.querySelector("script, iframe, [onerror]")).toBeNull();
    expect(box.querySelector("a[href^=javascript]")).toBeNull();
    expect(box.querySelector("#qvs-footer-link")).not.toBeNull();
  });
});

describe("renderSheetsToPdf", () => {
  it("fails, saying so, when drawing a sheet does not finish in time; nothing is left in the page", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) =>
      queueMicrotask(() => f(0)),
    );
    const done = renderSheetsToPdf(1, () => sheet("<p>Towels</p>"));
    const failed = expect(done).rejects.toThrow(
      `The day sheet could not be drawn within ${RASTER_LIMIT_MS / 1000} seconds`,
    );
    await vi.advanceTimersByTimeAsync(RASTER_LIMIT_MS);
    await failed;
    expect(document.body.children).toHaveLength(0);
    vi.unstubAllGlobals();
  });
});
