// Emoji labels render as colour glyphs in Chromium, not as empty boxes (the setup installs a
// colour emoji font).
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { launch } from "./harness.mjs";
import {
  COLOURED_PIXELS,
  LABEL_EMOJI,
  MIN_COLOURED_PIXELS,
} from "../emoji-render.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser.close();
});

it("draws the label emoji in colour", async () => {
  const page = await browser.newPage();
  await page.setContent("<body>⏳ Potential</body>");
  const counts = await page.evaluate(
    ([body, emoji]) => new Function("args", body)([emoji]),
    [COLOURED_PIXELS, LABEL_EMOJI],
  );
  for (const emoji of LABEL_EMOJI) {
    assert.ok(
      counts[emoji] >= MIN_COLOURED_PIXELS,
      `${emoji}: ${counts[emoji]} coloured pixels`,
    );
  }
});
