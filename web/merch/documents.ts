/** The inventory export: a point-of-sale catalogue CSV and an A4 PDF of the same rows. */
import { csvLine } from "../kit";
import type { InventoryRow } from "./inventory";
import { merchPdf } from "./pdfFont";

const EXPORT_SYMBOLS: Record<string, string> = {
  GBP: "£",
  EUR: "€",
  USD: "$",
  CHF: "Fr",
  JPY: "¥",
  AUD: "$",
  CAD: "$",
  NZD: "$",
};
export const exportSymbol = (c: string) => EXPORT_SYMBOLS[c] ?? c;

/** "{tour}-inventory-{cur}": the tour's name in lower-case words joined by "-" (else "merch"). */
export function inventoryStem(tourName: string, currency: string): string {
  const base =
    tourName
      .replace(/[^\p{L}\p{N}]+/gu, "-")
      .replace(/-+/g, "-")
      .replace(/^-|-$/g, "")
      .toLowerCase() || "merch";
  return `${base}-inventory-${currency.toLowerCase()}`;
}

/** The CSV text (without the byte-order mark): CRLF after every line, the last one too. */
export function inventoryCsv(
  rows: readonly InventoryRow[],
  currency: string,
): string {
  const head = [
    "Item Name",
    "Variant",
    "Current Stock",
    "Starting Stock",
    `Price (${exportSymbol(currency)} ${currency})`,
  ];
  const lines = [
    head,
    ...rows.map((r) => [
      r.name,
      r.variant,
      r.current,
      r.starting,
      r.price === null ? "" : r.price.toFixed(2),
    ]),
  ];
  return lines.map((l) => csvLine(l) + "\r\n").join("");
}

export const longDate = (d: Date) =>
  new Intl.DateTimeFormat("en-GB", {
    day: "numeric",
    month: "long",
    year: "numeric",
  }).format(d);

export async function inventoryPdf(
  rows: readonly InventoryRow[],
  currency: string,
  tourName: string,
  today: Date,
) {
  const { autoTable } = await import("jspdf-autotable");
  const doc = await merchPdf(
    { unit: "pt", format: "a4", orientation: "portrait" },
    { rows, tourName },
  );
  const sym = exportSymbol(currency);
  doc.setFont("helvetica", "bold");
  doc.setFontSize(18);
  doc.text("Merch Inventory", 40, 50);
  doc.setFont("helvetica", "normal");
  doc.setFontSize(10);
  doc.setTextColor(100, 116, 139);
  doc.text(
    [tourName, longDate(today), `Prices in ${sym} ${currency}`].join("  ·  "),
    40,
    68,
  );
  autoTable(doc, {
    startY: 82,
    margin: { left: 40, right: 40 },
    theme: "grid",
    styles: { fontSize: 9, cellPadding: 5 },
    headStyles: {
      fillColor: [241, 245, 249],
      textColor: [31, 41, 51],
      fontStyle: "bold",
    },
    head: [["Item Name", "Variant", "Current", "Starting", `Price (${sym})`]],
    body: rows.map((r) => [
      r.name,
      r.variant || "—",
      String(r.current),
      String(r.starting),
      r.price === null ? "—" : r.price.toFixed(2),
    ]),
    columnStyles: {
      0: { cellWidth: "auto" },
      1: { cellWidth: 70 },
      2: { cellWidth: 55, halign: "right" },
      3: { cellWidth: 55, halign: "right" },
      4: { cellWidth: 70, halign: "right" },
    },
    didParseCell: (data) => {
      const r = rows[data.row.index];
      if (
        data.section === "body" &&
        data.column.index === 2 &&
        r &&
        r.starting > 0 &&
        r.current / r.starting < 0.2
      ) {
        data.cell.styles.textColor = [185, 28, 28];
        data.cell.styles.fontStyle = "bold";
      }
    },
  });
  return doc;
}
