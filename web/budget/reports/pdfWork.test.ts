import { jsPDF } from "jspdf";
import autoTable from "jspdf-autotable";
import { describe, expect, it } from "vitest";
import { measureOnce, skipRightToLeftSteps } from "./pdfWork";

// Texts of every kind a budget can hold: Latin with the document's own signs, Arabic and Hebrew
// (shaped and reordered by jsPDF), a mixed line, a direction mark, a character beyond the basic
// plane, lines to wrap and an empty cell.
const TEXTS = [
  "Crew 12 – £2,500.00 · +£59.97",
  "محمد علي 123",
  "מנהל (סיור) 5",
  "Hotel שלום · Leeds",
  "Left\u200Fmark",
  "Emoji 🎸 bass",
  "A long note that the table has to wrap over several lines in a narrow column of the schedule",
  "",
];

/** The same table drawn with and without the helpers, as bytes. */
function drawn(helped: boolean) {
  const pdf = new jsPDF({ unit: "mm", format: "a4" });
  if (helped) {
    measureOnce(pdf);
    skipRightToLeftSteps(pdf);
  }
  for (const size of [8, 6.5])
    autoTable(pdf, {
      theme: "grid",
      styles: { fontSize: size },
      columnStyles: { 1: { halign: "right" }, 2: { halign: "center" } },
      head: [["Line", "Amount", "Notes"]],
      body: [...TEXTS, ...TEXTS].map((t, i) => [
        t,
        t,
        i % 2 ? `${t}\n${t}` : t,
      ]),
      didParseCell: (d) => {
        if (d.row.index % 3 === 0) d.cell.styles.fontStyle = "bold";
      },
    });
  pdf.text(TEXTS, 20, 20, { align: "right" });
  pdf.setCreationDate(new Date(2025, 0, 1));
  pdf.setFileId("0".repeat(32));
  return Buffer.from(pdf.output("arraybuffer"));
}

// Drawn before any document here is given the helpers.
const REFERENCE = drawn(false);

describe("budget PDF work done once", () => {
  it("draws exactly the bytes jsPDF draws without the helpers, in every script, and leaves other documents as they were", () => {
    expect(drawn(true).equals(REFERENCE)).toBe(true);
    expect(drawn(false).equals(REFERENCE)).toBe(true);
  });

  it("measures per font, size and spacing, and hands out lines the caller may change", () => {
    const plain = new jsPDF();
    const helped = new jsPDF();
    measureOnce(helped);
    const cases: [string, "normal" | "bold", number, number][] = [
      ["£1,234.56", "normal", 8, 0],
      ["£1,234.56", "bold", 8, 0],
      ["£1,234.56", "bold", 12, 0],
      ["£1,234.56", "bold", 12, 0.5],
      ["WWW iii", "normal", 8, 0],
    ];
    // Measured twice in each state, in turn, so a remembered width of another state shows.
    for (let round = 0; round < 2; round++)
      for (const [text, style, size, space] of cases) {
        for (const doc of [plain, helped]) {
          doc.setFont("helvetica", style);
          doc.setFontSize(size);
          doc.setCharSpace(space);
        }
        expect(helped.getTextWidth(text)).toBe(plain.getTextWidth(text));
        expect(helped.splitTextToSize(`${text} ${text} ${text}`, 20)).toEqual(
          plain.splitTextToSize(`${text} ${text} ${text}`, 20),
        );
      }
    const first = helped.splitTextToSize("one two three four", 10);
    first.splice(0);
    expect(helped.splitTextToSize("one two three four", 10)).toEqual(
      plain.splitTextToSize("one two three four", 10),
    );
  });
});
