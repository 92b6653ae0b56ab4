import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function pages(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory())
      return ["node_modules", "dist"].includes(e.name) ? [] : pages(p);
    return e.name.endsWith(".tsx") && !e.name.includes(".test.") ? [p] : [];
  });
}

// A pound sign written before a number the page rounds itself ("£{x.toFixed(2)}") shows
// "£3400.00" where every other screen shows "£3,400.00": money on screen goes through the kit.
const RAW_POUNDS = /£(\$)?\{[^{}]*\.toFixed\(/g;

describe("money on screen", () => {
  it("is never a pound sign before a number rounded by the page itself", () => {
    const found = pages(web).flatMap((file) =>
      [...fs.readFileSync(file, "utf8").matchAll(RAW_POUNDS)].map(
        (m) => `${path.relative(web, file)}: ${m[0]}`,
      ),
    );
    expect(found).toEqual([]);
  });
});
