// Guest lists: the figures of a date, who may do what, and the PDF and CSV exports.
import { jsPDF } from "jspdf";
import autoTable from "jspdf-autotable";
import { csvField } from "../kit";
import { labelOf, GUEST_STATUSES, PASS_TYPES, type Row } from "./vocabulary";

export const DEFAULT_GUEST_CAP = 10;

export interface GuestFigures {
  confirmed: number;
  seats: number;
  pending: number;
  cap: number;
}

const plusOnes = (g: Row) => {
  const n = Number(g.plus_ones);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
};

export function guestFigures(
  entries: Row[],
  limit: Row | null | undefined,
): GuestFigures {
  const max = Number(limit?.max_guests);
  return {
    confirmed: entries.filter(
      (g) => g.status === "confirmed" || g.status === "collected",
    ).length,
    seats: entries.reduce((s, g) => s + 1 + plusOnes(g), 0),
    pending: entries.filter((g) => g.status === "pending").length,
    cap: Number.isInteger(max) && max >= 1 ? max : DEFAULT_GUEST_CAP,
  };
}

/** A cap typed into "Max:": a whole number of at least 1, else null (refused). */
export function parseCap(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 ? n : null;
}

/** The rows of an export: confirmed and collected first (list order), then pending. */
export function exportRows(visible: Row[]): Row[] {
  return [
    ...visible.filter(
      (g) => g.status === "confirmed" || g.status === "collected",
    ),
    ...visible.filter((g) => g.status === "pending"),
  ];
}

export const exportFileName = (
  tour: string,
  venue: string,
  ext: "pdf" | "csv",
) => `Guest_List_${tour}_${venue}`.replace(/[^A-Za-z0-9]/g, "_") + `.${ext}`;

const ENTITIES: Record<string, string> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: " ",
};

/** The text an editor's HTML stands for: entities decoded in one pass ("&amp;lt;" is "&lt;"). */
function decodeEntities(text: string): string {
  return text.replace(
    /&(#\d+|#x[0-9a-f]+|[a-z]+);/gi,
    (whole, name: string) => {
      if (name[0] !== "#") return ENTITIES[name.toLowerCase()] ?? whole;
      const code =
        name[1] === "x" || name[1] === "X"
          ? parseInt(name.slice(2), 16)
          : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    },
  );
}

/** A guest's rich-text notes as one line of plain text. */
export const plainNotes = (html: unknown) =>
  decodeEntities(
    String(html ?? "")
      .replace(/<br\s*\/?>|<\/p>/gi, " ")
      .replace(/<[^>]*>/g, ""),
  )
    .replace(/\s+/g, " ")
    .trim();

const paymentLabel = (p: unknown) =>
  p === "paid" ? "Paid" : p === "comp" || !p ? "Comp" : "Pending";

export function guestCsv(rows: Row[], exportedAt: string): string {
  const lines = [
    "#,Name,+1s,Pass Type,Status,Payment,Email,Phone,Notes,Requested By",
  ];
  rows.forEach((g, i) =>
    lines.push(
      [
        i + 1,
        g.guest_name,
        plusOnes(g),
        labelOf(PASS_TYPES, g.pass_type, "Guest List"),
        labelOf(GUEST_STATUSES, g.status, "Pending"),
        paymentLabel(g.payment_status),
        g.contact_email,
        g.contact_phone,
        plainNotes(g.notes),
        g.requested_by,
      ]
        .map((v) => csvField(v, "always"))
        .join(","),
    ),
  );
  lines.push(
    "",
    `,${csvField(`Exported from Quelvar Suite - ${exportedAt}`, "always")}`,
  );
  return lines.join("\n");
}

export function guestPdf(
  rows: Row[],
  o: {
    tour: string;
    venue: string;
    date: string;
    figures: GuestFigures;
    exportedAt: string;
  },
): jsPDF {
  const doc = new jsPDF({ unit: "mm", format: "a4" });
  doc.setFont("helvetica", "bold").setFontSize(18).text("Guest List", 14, 20);
  doc.setFont("helvetica", "normal").setFontSize(12);
  doc.text(`${o.tour} - ${o.venue}`, 14, 28);
  doc.text(`Date: ${o.date}`, 14, 35);
  doc.text(
    `Total: ${o.figures.confirmed} confirmed / ${o.figures.cap} max (${o.figures.seats} seats)`,
    14,
    42,
  );
  autoTable(doc, {
    startY: 50,
    theme: "striped",
    head: [["#", "Name", "+1s", "Pass Type", "Status", "Email", "Phone"]],
    body: rows.map((g, i) => [
      String(i + 1),
      String(g.guest_name ?? ""),
      plusOnes(g) ? `+${plusOnes(g)}` : "-",
      labelOf(PASS_TYPES, g.pass_type, "Guest List"),
      labelOf(GUEST_STATUSES, g.status, "Pending"),
      String(g.contact_email || "-"),
      String(g.contact_phone || "-"),
    ]),
    headStyles: { fillColor: [234, 88, 12], textColor: 255 },
    styles: { fontSize: 9, cellPadding: 2 },
    columnStyles: {
      0: { cellWidth: 10 },
      1: { cellWidth: 35 },
      2: { cellWidth: 15 },
      3: { cellWidth: 25 },
      4: { cellWidth: 22 },
      5: { cellWidth: 40 },
      6: { cellWidth: 30 },
    },
    didDrawPage: () => {
      const h = doc.internal.pageSize.getHeight();
      doc.setFontSize(8).setTextColor(128);
      doc.text(`Exported from Quelvar Suite - ${o.exportedAt}`, 14, h - 10);
      doc.setTextColor(0);
    },
  });
  return doc;
}
