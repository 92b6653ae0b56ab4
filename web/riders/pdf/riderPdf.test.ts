import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { jsPDF } from "jspdf";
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
  // unspaced width pushes it right by half the added width. The printed title is compared with
  // the same name set without spacing and centred by the PDF library itself, so that the
  // renderer's stand-in font for Helvetica affects both alike.
  it.each([
    ["Abba", 1],
    ["Sigur Rós", 0.9],
    ["The Quick Brown Foxes", 1],
    ["The Quick Brown Foxes", 1.1],
  ])(
    "prints the name %s (scale %s) with 1 mm letter spacing, centred on the page",
    async (artistName, fontScale) => {
      const doc = await buildRiderPdf({
        rider: { id: "pack" },
        artistName,
        options: { fontScale },
      });
      const plain = new jsPDF({ unit: "mm", format: "a4" });
      plain.setFont("helvetica", "bold");
      plain.setFontSize(30 * fontScale);
      plain.text(artistName.toUpperCase(), 105, 30, { align: "center" });
      // The name stands on y 30 mm; "PRODUCTION RIDER" starts below 36 mm.
      const [title, reference] = [doc, plain].map((d) =>
        inkedSpan(new Uint8Array(d.output("arraybuffer")), 18, 33),
      );
      const centre = (s: { left: number; right: number }) =>
        (s.left + s.right) / 2;
      const width = (s: { left: number; right: number }) => s.right - s.left;
      expect(Math.abs(centre(title!) - centre(reference!))).toBeLessThan(0.3);
      expect(
        Math.abs(
          width(title!) - width(reference!) - ([...artistName].length - 1),
        ),
      ).toBeLessThan(0.3);
    },
  );
});
