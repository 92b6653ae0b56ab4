import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { buildRiderPdf } from "./riderPdf";

const DPI = 100;
const PX_PER_MM = DPI / 25.4;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "rider-cover-"));
afterAll(() => fs.rmSync(dir, { recursive: true, force: true }));

/**
 * The inked columns of page 1 between two heights (mm), as the page is printed: the page is
 * rendered in grey and every column with a dark pixel in the band counts.
 */
function inkedSpan(pdf: Uint8Array, fromMm: number, toMm: number) {
  const file = path.join(dir, `${Math.random().toString(36).slice(2)}.pdf`);
  fs.writeFileSync(file, pdf);
  const top = Math.round(fromMm * PX_PER_MM);
  const height = Math.round((toMm - fromMm) * PX_PER_MM);
  const out = execFileSync("pdftoppm", [
    ...["-f", "1", "-l", "1", "-r", String(DPI), "-gray"],
    ...["-x", "0", "-y", String(top), "-W", "827", "-H", String(height)],
    file,
  ]);
  // Binary PGM: "P5\n<w> <h>\n255\n" then one byte per pixel.
  const header = out
    .toString("latin1", 0, 40)
    .match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  const [, w, h] = header!.map(Number);
  const start = header![0].length;
  let left = Infinity;
  let right = -Infinity;
  for (let y = 0; y < h!; y++)
    for (let x = 0; x < w!; x++)
      if (out[start + y * w! + x]! < 128) {
        left = Math.min(left, x);
        right = Math.max(right, x + 1);
      }
  return { left: left / PX_PER_MM, right: right / PX_PER_MM };
}

describe("rider PDF cover", () => {
  // The fault this guards: the spacing between letters widens the title, and centring it on its
  // unspaced width pushes it right by half the added width.
  it.each([
    ["Abba", 1],
    ["Sigur Rós", 0.9],
    ["The Quick Brown Foxes", 1],
    ["The Quick Brown Foxes", 1.1],
  ])(
    "prints the name %s (scale %s) spaced out and centred on the A4 page",
    async (artistName, fontScale) => {
      const doc = await buildRiderPdf({
        rider: { id: "pack" },
        artistName,
        options: { fontScale },
      });
      // The name stands on y 30 mm; "PRODUCTION RIDER" starts below 36 mm.
      const { left, right } = inkedSpan(
        new Uint8Array(doc.output("arraybuffer")),
        18,
        33,
      );
      expect(Math.abs((left + right) / 2 - 105)).toBeLessThan(0.6);
      // Spaced out: wider than the same text without spacing.
      doc.setFont("helvetica", "bold");
      doc.setFontSize(30 * fontScale);
      expect(right - left).toBeGreaterThan(
        doc.getTextWidth(artistName.toUpperCase()) + artistName.length - 3,
      );
    },
  );
});
