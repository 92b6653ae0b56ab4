/** The tour summary: units sold per show and item, the tour's totals and its settlement. */
import {
  byName,
  stockRowFor,
  storageVariant,
  variantsOf,
  type Row,
} from "./inventory";
import { drawLogo, type Logo } from "./logo";
import { currencyOf, fromPence, money, num, PenceByCurrency } from "./money";
import {
  breakdownTable,
  calcSettlement,
  salePence,
  type CardProcessor,
  type Settlement,
} from "./settlement";
import { merchPdf } from "./pdfFont";

export interface SummaryRow {
  name: string;
  variant: string;
  start: number | null;
  perShow: Map<string, number>;
  total: number;
}

export interface TourSummary {
  shows: Row[];
  rows: SummaryRow[];
  totals: { currency: string; gross: number; card: number; cash: number }[];
  unitsPerShow: Map<string, number>;
  units: number;
  settlement: Settlement;
}

export function tourSummary({
  items,
  stockRows,
  dates,
  sales,
  concessions,
  fees,
  cardProcessor,
}: {
  items: Row[];
  stockRows: Row[];
  dates: Row[];
  sales: Row[];
  concessions: Row[];
  fees: Row[];
  cardProcessor: CardProcessor | null;
}): TourSummary {
  const shows = dates
    .filter((d) => d.day_type !== "travel_day")
    .sort((a, b) => String(a.date ?? "").localeCompare(String(b.date ?? "")));
  const rows = new Map<string, SummaryRow>();
  const keyOf = (id: string, v: string) => `${id}\u0000${v}`;
  for (const item of items) {
    const vs = variantsOf(item);
    for (const v of vs.length ? vs : [""]) {
      const stock = stockRowFor(stockRows, item.id, v);
      rows.set(keyOf(item.id, v), {
        name: String(item.name ?? ""),
        variant: v,
        start: stock ? num(stock.starting_quantity) : null,
        perShow: new Map(),
        total: 0,
      });
    }
  }
  const byId = new Map(items.map((i) => [i.id, i]));
  const gross = new PenceByCurrency();
  const card = new PenceByCurrency();
  const cash = new PenceByCurrency();
  const unitsPerShow = new Map<string, number>();
  let units = 0;
  for (const s of sales) {
    const item = byId.get(String(s.item_id));
    const v = storageVariant(item, s.variant);
    const key = keyOf(String(s.item_id ?? s.item_name_raw ?? ""), v);
    let row = rows.get(key);
    if (!row) {
      row = {
        name: String(item?.name || s.item_name_raw || "(unknown)"),
        variant: v,
        start: null,
        perShow: new Map(),
        total: 0,
      };
      rows.set(key, row);
    }
    const q = num(s.quantity);
    const show = String(s.tour_date_id ?? "");
    row.perShow.set(show, (row.perShow.get(show) ?? 0) + q);
    row.total += q;
    unitsPerShow.set(show, (unitsPerShow.get(show) ?? 0) + q);
    units += q;
    const cur = currencyOf(s.currency);
    const value = salePence(s);
    gross.add(cur, value);
    (s.payment_method === "cash" ? cash : card).add(cur, value);
  }
  return {
    shows,
    rows: [...rows.values()].sort(
      (a, b) =>
        byName({ name: a.name }, { name: b.name }) ||
        a.variant.localeCompare(b.variant),
    ),
    totals: gross.currencies().map((c) => ({
      currency: c,
      gross: fromPence(gross.get(c)),
      card: fromPence(card.get(c)),
      cash: fromPence(cash.get(c)),
    })),
    unitsPerShow,
    units,
    settlement: calcSettlement({ sales, concessions, fees, cardProcessor }),
  };
}

export const tourSummaryFileName = (tourName: string) =>
  `merch-tour-summary-${tourName.replace(/[^\p{L}\p{N}_-]+/gu, "_")}.pdf`;

const CELL_PADDING = 5;

const showLabel = (d: Row) => String(d.venue_name || d.name || "Show");

export async function tourSummaryPdf(
  summary: TourSummary,
  {
    tourName,
    artistName,
    logo = null,
  }: { tourName: string; artistName: string; logo?: Logo | null },
) {
  const { autoTable } = await import("jspdf-autotable");
  const doc = await merchPdf(
    { unit: "pt", format: "a4", orientation: "landscape" },
    { summary, tourName, artistName },
  );
  const W = doc.internal.pageSize.getWidth();
  const H = doc.internal.pageSize.getHeight();
  const M = 40;
  const end = () =>
    (doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable
      .finalY;
  if (drawLogo(doc, logo, M, 30, 36, 140) === null) {
    doc.setFont("helvetica", "bold");
    doc.setFontSize(20);
    doc.text(artistName || "Merch tour summary", M, 56);
  }
  doc.setFont("helvetica", "normal");
  doc.setFontSize(11);
  doc.setTextColor(110);
  doc.text("Merch tour summary", M, 72);
  doc.setFontSize(10);
  const shows = summary.shows;
  const venues = doc.splitTextToSize(
    shows.map(showLabel).join(" · "),
    W / 2,
  ) as string[];
  const venueLines =
    venues.length > 3
      ? [...venues.slice(0, 3), `+ ${venues.length - 3} more…`]
      : venues;
  const fmt = (ymd: string, opts: Intl.DateTimeFormatOptions) =>
    new Intl.DateTimeFormat("en-GB", { ...opts, timeZone: "UTC" }).format(
      new Date(`${ymd.slice(0, 10)}T00:00:00Z`),
    );
  const first = String(shows[0]?.date ?? "");
  const last = String(shows.at(-1)?.date ?? "");
  const range = !first
    ? ""
    : shows.length === 1
      ? fmt(first, { day: "numeric", month: "long", year: "numeric" })
      : `${fmt(first, { day: "numeric", month: "short" })} – ${fmt(last, { day: "numeric", month: "short", year: "numeric" })}`;
  [tourName, ...venueLines, range, `Shows: ${shows.length}`].forEach((t, i) =>
    doc.text(t, W - M, 50 + i * 14, { align: "right" }),
  );
  let y = 50 + (venueLines.length + 3) * 14;
  // A column as wide as its widest text, the bold heading included, plus the cells' padding
  // (5 pt a side), so "Variant" is never broken across two lines.
  const widthOf = (text: string, bold: boolean) => {
    doc.setFont("helvetica", bold ? "bold" : "normal");
    doc.setFontSize(8);
    return doc.getTextWidth(text);
  };
  const variantWidth =
    Math.max(
      widthOf("Variant", true),
      ...summary.rows.map((r) => widthOf(r.variant || "—", false)),
    ) +
    CELL_PADDING * 2 +
    1;
  for (let i = 0; i < Math.max(1, shows.length); i += 8) {
    const group = shows.slice(i, i + 8);
    if (i > 0) {
      doc.addPage("a4", "landscape");
      y = 50;
    }
    const showWidth = Math.max(
      40,
      (W - 2 * M - 140 - variantWidth - 44 - 55) / Math.max(1, group.length),
    );
    const head = [
      "Item",
      "Variant",
      "Start",
      ...group.map(
        (d) =>
          `${fmt(String(d.date ?? ""), { day: "2-digit", month: "2-digit" })}\n${showLabel(d)}`,
      ),
      "Total sold",
    ];
    const body = summary.rows.map((r) => [
      r.name,
      r.variant || "—",
      r.start === null ? "—" : String(r.start),
      ...group.map((d) => String(r.perShow.get(d.id) ?? 0)),
      String(r.total),
    ]);
    body.push([
      "Total",
      "",
      String(summary.rows.reduce((a, r) => a + (r.start ?? 0), 0)),
      ...group.map((d) => String(summary.unitsPerShow.get(d.id) ?? 0)),
      String(summary.units),
    ]);
    // Figures sit under their headings: every column after the item's variant is centred,
    // as its heading is.
    const centred = { halign: "center" as const };
    autoTable(doc, {
      startY: y,
      margin: { left: M, right: M },
      styles: { fontSize: 8, cellPadding: CELL_PADDING },
      headStyles: {
        fillColor: [255, 106, 27],
        textColor: 255,
        fontStyle: "bold",
        halign: "center",
      },
      alternateRowStyles: { fillColor: [250, 247, 242] },
      columnStyles: {
        0: { cellWidth: 140 },
        1: { cellWidth: variantWidth },
        2: { cellWidth: 44, ...centred },
        ...Object.fromEntries(
          group.map((_, j) => [3 + j, { cellWidth: showWidth, ...centred }]),
        ),
        [3 + group.length]: { cellWidth: 55, ...centred },
      },
      head: [head],
      body,
      didParseCell: (data) => {
        if (data.section === "body" && data.row.index === body.length - 1)
          data.cell.styles.fontStyle = "bold";
      },
    });
    y = end() + 20;
  }
  if (H - y < 180) {
    doc.addPage("a4", "landscape");
    y = 50;
  }
  doc.setFont("helvetica", "bold");
  doc.setFontSize(11);
  doc.setTextColor(31, 41, 51);
  doc.text("Totals", M, y);
  autoTable(doc, {
    startY: y + 6,
    margin: { left: M },
    tableWidth: "wrap",
    styles: { fontSize: 9 },
    headStyles: { fillColor: [31, 41, 51] },
    head: [["Currency", "Card sale", "Cash sale", "Total"]],
    body: summary.totals.map((t) => [
      t.currency,
      money(t.currency, t.card),
      money(t.currency, t.cash),
      money(t.currency, t.gross),
    ]),
  });
  y = end() + 16;
  doc.setFont("helvetica", "normal");
  doc.setFontSize(10);
  doc.text(`Items sold: ${summary.units}`, M, y);
  y += 14;
  const attended = shows.filter((d) => num(d.attendance) > 0);
  if (attended.length) {
    const none = shows.filter((d) => !(num(d.attendance) > 0));
    const total = attended.reduce((a, d) => a + num(d.attendance), 0);
    doc.text(
      `Attendance: ${total} (${attended.map((d) => `${showLabel(d)} ${num(d.attendance)}`).join(", ")}${
        none.length
          ? ` – none logged for ${none.map(showLabel).join(", ")}`
          : ""
      })`,
      M,
      y,
    );
    y += 14;
  }
  const st = summary.settlement;
  const lines: string[] = [];
  const block = (
    title: string,
    list: { label: string; amount: number; currency: string }[],
  ) =>
    lines.push(
      "",
      title,
      ...(list.length
        ? list.map((l) => `• ${l.label} — ${money(l.currency, l.amount)}`)
        : ["(none logged)"]),
    );
  if (H - y < 140) {
    doc.addPage("a4", "landscape");
    y = 50;
  }
  block("Concessions / venue cut", st.concessionLines);
  block("Seller fees", st.feeLines);
  if (st.processorLines.length) block("Card processor fees", st.processorLines);
  for (const l of lines) {
    if (y > H - 50) {
      doc.addPage("a4", "landscape");
      y = 50;
    }
    doc.text(l, M, y);
    y += 14;
  }
  if (H - y < 120) {
    doc.addPage("a4", "landscape");
    y = 50;
  }
  const table = breakdownTable(st);
  doc.setFont("helvetica", "bold");
  doc.text("Net settlement", M, y + 6);
  autoTable(doc, {
    startY: y + 12,
    margin: { left: M, right: M },
    styles: { fontSize: 9 },
    headStyles: { fillColor: [255, 106, 27] },
    head: [table.head],
    body: table.body,
  });
  const today = new Intl.DateTimeFormat("en-GB", {
    day: "numeric",
    month: "long",
    year: "numeric",
  }).format(new Date());
  const pages = doc.getNumberOfPages();
  for (let p = 1; p <= pages; p += 1) {
    doc.setPage(p);
    doc.setFont("helvetica", "normal");
    doc.setFontSize(8);
    doc.setTextColor(110);
    doc.text(
      `Compiled from Quelvar Suite nightly sales sheets · ${today}`,
      M,
      H - 24,
    );
  }
  return doc;
}
