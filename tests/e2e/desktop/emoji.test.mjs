// Emoji labels render as colour glyphs in the program's window, not as empty boxes (the setup
// installs a colour emoji font).
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, withApp } from "./harness.mjs";
import {
  COLOURED_PIXELS,
  LABEL_EMOJI,
  MIN_COLOURED_PIXELS,
} from "../emoji-render.mjs";

let driver;
before(async () => {
  driver = await startDriver();
});
after(async () => {
  await driver.stop();
});

it("draws the label emoji in colour with the application's font", async () => {
  await withApp(driver, {}, async (app) => {
    const r = await app.page(COLOURED_PIXELS, LABEL_EMOJI);
    assert.ok(r.ok, r.error);
    for (const emoji of LABEL_EMOJI) {
      assert.ok(
        r.value[emoji] >= MIN_COLOURED_PIXELS,
        `${emoji}: ${r.value[emoji]} coloured pixels`,
      );
    }
  });
});
