// Attachments in the real program: a stored file is copied into the "attachments" folder of the
// program's local data under a safe name and opened with the system's program; a shell script is
// refused by the host, and the page offers its folder instead.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { freshDirs, startDriver, waitFor } from "./harness.mjs";
import { pageProbe, skipWithoutBackend } from "./probe.mjs";

const skip = skipWithoutBackend("the desktop venue-day test");
const venueDayProbe = pageProbe({
  entry: "venue-day-probe.ts",
  globalName: "__venueDayProbe",
});
const probe = venueDayProbe.run;

describe("venue-day attachments in the program", { skip }, () => {
  let driver;
  before(async () => {
    await venueDayProbe.bundle();
    driver = await startDriver();
  });
  after(async () => {
    await driver?.stop();
  });

  it("copies a file into the attachments folder and opens it; refuses a script", async () => {
    const app = await venueDayProbe.open(driver, freshDirs());
    try {
      const opened = await probe(
        app,
        "return await p.openText(args[0], args[1]);",
        "Rider_v2_(final).pdf",
        "rider body",
      );
      assert.deepEqual(opened, { ok: true });
      const [uri] = await waitFor(
        () => driver.opened().length >= 1 && driver.opened(),
      );
      assert.match(uri, /^file:\/\/.*\/attachments\/Rider_v2__final_\.pdf$/);
      const file = fileURLToPath(uri);
      assert.equal(readFileSync(file, "utf8"), "rider body");

      const script = await probe(
        app,
        "return await p.openText(args[0], args[1]);",
        "setup.sh",
        "#!/bin/sh\necho hi\n",
      );
      assert.equal(script.ok, false);
      assert.equal(script.refused, true, script.error);
      assert.match(script.error, /refused to open .*\/attachments\/setup\.sh/);
      assert.ok(existsSync(script.path), "the script was copied, not run");
      assert.equal(
        driver.opened().length,
        1,
        "nothing was launched for the script",
      );

      await probe(
        app,
        "await p.showInFolder(args[0]); return true;",
        script.path,
      );
      const after = await waitFor(
        () => driver.opened().length >= 2 && driver.opened(),
      );
      assert.match(
        after[1],
        /^file:\/\/.*\/attachments$/,
        "its folder is shown instead",
      );
    } finally {
      await app.stop();
    }
  });
});
