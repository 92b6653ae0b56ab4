// The kit's components follow the light and dark themes: each dialog kind (dialog, sheet,
// confirmation, destructive confirmation) and the card and alert are opened in both themes, and
// every enabled button in them must reach the WCAG AA contrast of 4.5:1 between its text and
// what is actually behind it; the surfaces themselves must be dark in the dark theme.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import { buildApp } from "./backend-session.mjs";

/** In the page: contrast of each enabled button inside `selector`, and the surface's luminance. */
function measure(selector) {
  const parse = (c) => {
    const m = c.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1]
      .split(/[ ,/]+/)
      .filter(Boolean)
      .map(Number);
    return { r, g, b, a };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a),
    g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a),
    a: 1,
  });
  // What is painted behind an element: its own and its ancestors' backgrounds, composed.
  const backdrop = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c && c.a > 0) layers.push(c);
      if (c && c.a >= 1) break;
    }
    let colour = { r: 255, g: 255, b: 255, a: 1 };
    for (const layer of layers.reverse()) colour = over(layer, colour);
    return colour;
  };
  const luminance = ({ r, g, b }) => {
    const lin = (v) =>
      (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const ratio = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  const root = document.querySelector(selector);
  if (!root) return null;
  const buttons = [...root.querySelectorAll("button")].filter(
    (b) => !b.disabled,
  );
  return {
    surface: luminance(backdrop(root)),
    buttons: buttons.map((b) => {
      const back = backdrop(b);
      let alpha = 1;
      for (let e = b; e && e !== root.parentElement; e = e.parentElement)
        alpha *= Number(getComputedStyle(e).opacity);
      const text = parse(getComputedStyle(b).color);
      const seen = over({ ...text, a: text.a * alpha }, back);
      return {
        label: b.textContent.trim() || b.getAttribute("aria-label") || "(icon)",
        ratio: Math.round(ratio(seen, back) * 100) / 100,
      };
    }),
  };
}

const KINDS = [
  ["dialog", "open dialog", "[data-testid=kit-dialog]"],
  ["sheet", "open sheet", "[data-testid=kit-sheet]"],
  ["confirmation", "open confirm", "[data-testid=confirm-dialog]"],
  [
    "destructive confirmation",
    "open destructive confirm",
    "[data-testid=confirm-dialog]",
  ],
  ["card", null, "[data-testid=kit-card]"],
  ["alert", null, "[data-testid=kit-alert]"],
];

describe("kit components in both themes", () => {
  let dist, site, browser, page;
  before(async () => {
    dist = await buildApp("kit-theme", {
      page: "tours/testing/kit-theme.html",
    });
    site = await serve(dist);
    browser = await launch();
    page = await browser.newPage();
  });
  after(async () => {
    await browser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  for (const theme of ["light", "dark"]) {
    it(`${theme}: every dialog kind, card and alert has AA button contrast on a ${theme} surface`, async () => {
      const problems = [];
      for (const [kind, opener, selector] of KINDS) {
        await page.goto(`${site.url}/?theme=${theme}`);
        if (opener)
          await page.getByRole("button", { name: opener, exact: true }).click();
        await page.locator(selector).waitFor();
        // Let the opening animation finish before reading colours.
        await page.waitForTimeout(400);
        const m = await page.evaluate(measure, selector);
        assert.ok(m, `${kind} not found`);
        const darkSurface = m.surface < 0.2;
        if (darkSurface !== (theme === "dark"))
          problems.push(
            `${kind}: surface luminance ${m.surface.toFixed(3)} in the ${theme} theme`,
          );
        if (opener)
          assert.ok(
            m.buttons.length >= 2,
            `${kind}: buttons found ${JSON.stringify(m.buttons)}`,
          );
        for (const b of m.buttons)
          if (b.ratio < 4.5)
            problems.push(`${kind}: "${b.label}" ${b.ratio}:1`);
      }
      assert.deepEqual(problems, []);
    });
  }
});
