import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { noteLines, todayPdf, type NotePiece } from "./todayPdf";

const plain = (text: string): NotePiece => ({
  text,
  bold: false,
  italic: false,
  underline: false,
});
const styled = (text: string, s: Partial<NotePiece>): NotePiece => ({
  ...plain(text),
  ...s,
});

describe("hotel notes on the TODAY sheet", () => {
  it.each([
    ["nothing", "", []],
    [
      "plain paragraphs",
      "<p>Park behind</p><p>Lift to 4</p>",
      [[plain("Park behind")], [plain("Lift to 4")]],
    ],
    [
      "an empty paragraph is one empty line",
      "<p>A</p><p><br></p><p>B</p>",
      [[plain("A")], null, [plain("B")]],
    ],
    [
      "bold, italic and underlined pieces on one line",
      "<p>Keys <strong>at desk</strong>, <em>late</em> <u>ok</u></p>",
      [
        [
          plain("Keys "),
          styled("at desk", { bold: true }),
          plain(", "),
          styled("late", { italic: true }),
          plain(" "),
          styled("ok", { underline: true }),
        ],
      ],
    ],
    [
      "a style goes on over a line break; entities and dashes made plain",
      "<p><b>Wi-Fi &amp; code<br>1234</b> — ask</p>",
      [
        [styled("Wi-Fi & code", { bold: true })],
        [styled("1234", { bold: true }), plain(" - ask")],
      ],
    ],
    [
      "plain text with line breaks",
      "one\ntwo",
      [[plain("one")], [plain("two")]],
    ],
  ])("%s", (_, html, want) => {
    expect(noteLines(html)).toEqual(want);
  });

  it("prints each stay's notes under its phone, before the contacts", () => {
    const doc = todayPdf({
      todayText: "Sunday, December 13, 2026",
      date: { id: "d", name: "Hall — East", city: "Leeds" },
      details: [],
      schedule: [],
      stays: [
        {
          id: "h",
          property_name: "Dock Hotel",
          address: "1 Quay",
          phone: "0113",
          notes:
            "<p>Parking behind the hall</p><p><br></p><p><strong>Late</strong> check-in <u>confirmed</u></p>",
        },
      ],
      contacts: [{ id: "c", name: "Rita", role: "Promoter" }],
      approvedGuests: 0,
    });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "today-pdf-"));
    const file = path.join(dir, "t.pdf");
    fs.writeFileSync(file, new Uint8Array(doc.output("arraybuffer")));
    const text = execFileSync("pdftotext", ["-layout", file, "-"])
      .toString()
      .replace(/[ \t]+/g, " ");
    fs.rmSync(dir, { recursive: true });
    const order = [
      "Hall - East",
      "Dock Hotel",
      "Phone: 0113",
      "Parking behind the hall",
      "Late check-in confirmed",
      "KEY CONTACTS",
      "Rita (Promoter)",
    ].map((s) => text.indexOf(s));
    expect(order.every((i) => i >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
  });
});
