import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it, vi } from "vitest";
import { jsPDF } from "jspdf";
import { documentDigest, pdfBytes } from "../../data/testing/documentBytes";
import { buildRiderPdf, type RiderPdfInput } from "./riderPdf";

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

describe("rider PDF byte for byte", () => {
  // A deliberate change to the rider updates its digest; the bytes of the last run are left in
  // <tmp>/quelvar-documents to compare with the ones before.
  const PNG =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
  const channels = Array.from({ length: 48 }, (_, i) => ({
    id: `ch${i}`,
    channel_number: 48 - i,
    source_name: `Source ${48 - i}`,
    mic_di: i % 3 ? "SM57" : "DI",
    stand: i % 2 ? "Short" : "",
    notes: i === 5 ? "Pad" : "",
  }));
  const FULL: RiderPdfInput = {
    rider: {
      id: "pack",
      tm_contact: "Ann Lee +44 7700 900000",
      foh_contact: "Bo",
      notes: "Four piece – “loud” band…\nA r r i v e s at noon",
      channel_notes: "Channels 1–8 are the drum kit.",
      party_custom_columns: ["Diet"],
    },
    artistName: "The Larks",
    stagePlot: { id: "plot", stage_width: "10m", stage_depth: "8m" },
    channels,
    backline: [
      {
        id: "b1",
        category: "drums",
        item: "Kick",
        qty: 1,
        provided_by: "band",
      },
      {
        id: "b2",
        category: "drums",
        item: "Snare",
        notes: "Spare skin • please",
      },
      {
        id: "b3",
        category: "keys",
        item: "Nord",
        qty: 2,
        provided_by: "venue",
      },
    ],
    hospitality: {
      id: "hosp",
      text_requirements: "Water, towels\nHot food at six",
      accommodation: "Two twins",
      dietary_notes: "",
      buyout_policy: "£15 a head",
    },
    attachments: [
      { id: "f1", category: "stage_plot", file_name: "plot.pdf" },
      { id: "f2", category: "other", file_name: "map.png" },
    ],
    customSections: [
      { id: "c2", title: "Parking", body: "Two bays", sort_order: 2 },
      { id: "c1", title: "Merch", body: "", sort_order: 1 },
    ],
    partyMembers: [
      {
        id: "m1",
        name: "Ann Lee",
        role: "TM",
        custom_fields: { Diet: "Vegan" },
      },
      { id: "m2", name: "Bo", role: "FOH" },
    ],
  };

  it.each([
    [
      "text",
      FULL,
      "67c392b731784578569648f94edfa8ad721043003911b229748b5426d032b6f9",
    ],
    [
      "images",
      {
        ...FULL,
        logoData: PNG,
        logoDims: { w: 3, h: 1 },
        options: {
          fontScale: 1.1,
          stagePlotImage: PNG,
          sectionOrder: ["custom:c2", "stagePlot", "channels", "attachments"],
        },
      },
      "3a25acfdfcb7341dcbe1c35b88028f493e567207c1fcb4ed95efc1804e861d79",
    ],
  ])("%s", async (name, input, digest) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 5, 1));
    try {
      const doc = await buildRiderPdf(input);
      expect(documentDigest(`rider-${name}.pdf`, pdfBytes(doc))).toBe(digest);
    } finally {
      vi.useRealTimers();
    }
  });
});
