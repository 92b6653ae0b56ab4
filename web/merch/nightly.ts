/** The nightly sales sheet: what sold, what was comped, stock before and after, totals, settlement. */
import { csvLine } from "../kit";
import {
  byName,
  stockRowFor,
  storageVariant,
  variantsOf,
  type Row,
} from "./inventory";
import { currencyOf, money, num, PenceByCurrency, fromPence } from "./money";
import {
  breakdownTable,
  calcSettlement,
  type CardProcessor,
  type Settlement,
} from "./settlement";
import { safePart } from "./receipts";
import { drawLogo, type Logo } from "./logo";
import { merchPdf } from "./pdfFont";

type Rec = Record<string, unknown>;

export interface NightlyInput {
  tourName: string;
  artistName: string;
  artistLogoUrl?: string | null;
  show: Rec;
  items: Row[];
  stockRows: Row[];
  sales: Row[];
  comps: Row[];
  concessions: Row[];
  fees: Row[];
  cardProcessor: CardProcessor | null;
}

export interface SheetRow {
  name: string;
  variant: string;
  unitPrice: number | null;
  currency: string;
  quantity: number;
  comped: number;
  card: number | null;
  cash: number | null;
  start: number | null;
  end: number | null;
  orphan: boolean;
}

export interface NightlySheet {
  venue: string;
  dateLabel: string;
  attendance: number | null;
  rows: SheetRow[];
  totals: { currency: string; card: number; cash: number; units: number }[];
  sold: number;
  comped: number;
  settlement: Settlement;
}

export function nightlySheet(input: NightlyInput): NightlySheet {
  const { show, items, stockRows, sales, comps } = input;
  const byId = new Map(items.map((i) => [i.id, i]));
  const venue = String(show.venue_name || show.name || "Show");
  const ymd = String(show.date ?? "").slice(0, 10);
  const dateLabel = ymd
    ? new Intl.DateTimeFormat("en-GB", {
        weekday: "long",
        day: "numeric",
        month: "long",
        year: "numeric",
      }).format(new Date(`${ymd}T00:00:00`))
    : "—";
  const groups = new Map<
    string,
    { row: SheetRow; itemId: string; card: number; cash: number }
  >();
  for (const s of sales) {
    const item = byId.get(String(s.item_id));
    const variant = storageVariant(item, s.variant);
    const currency = currencyOf(s.currency);
    const price = num(s.unit_price);
    const key = [s.item_id, variant, currency, price.toFixed(2)].join("|");
    let g = groups.get(key);
    if (!g) {
      g = {
        itemId: String(s.item_id ?? ""),
        card: 0,
        cash: 0,
        row: {
          name: String(item?.name ?? s.item_name_raw ?? "(unknown item)"),
          variant,
          unitPrice: price,
          currency,
          quantity: 0,
          comped: 0,
          card: 0,
          cash: 0,
          start: null,
          end: null,
          orphan: !item,
        },
      };
      groups.set(key, g);
    }
    const value = Math.round(price * 100) * num(s.quantity);
    g.row.quantity += num(s.quantity);
    if (s.payment_method === "cash") g.cash += value;
    else g.card += value;
  }
  const cmp = (a: SheetRow, b: SheetRow) =>
    a.name.localeCompare(b.name) ||
    a.variant.localeCompare(b.variant) ||
    a.currency.localeCompare(b.currency) ||
    (a.unitPrice ?? 0) - (b.unitPrice ?? 0);
  const saleGroups = [...groups.values()].sort((a, b) => cmp(a.row, b.row));
  const unitsOf = (
    list: Row[],
    itemId: string,
    variant: string,
    sign: number,
  ) =>
    list
      .filter(
        (x) =>
          x.item_id === itemId &&
          storageVariant(byId.get(itemId), x.variant) === variant,
      )
      .reduce((a, x) => a + sign * num(x.quantity ?? x.delta), 0);
  const used = new Set<string>();
  for (const g of saleGroups) {
    g.row.card = fromPence(g.card);
    g.row.cash = fromPence(g.cash);
    const stock = stockRowFor(stockRows, g.itemId, g.row.variant);
    if (!stock || used.has(stock.id)) continue;
    used.add(stock.id);
    const v = String(stock.variant ?? "");
    const sold = unitsOf(sales, g.itemId, v, 1);
    const comped = unitsOf(comps, g.itemId, v, -1);
    g.row.start = num(stock.quantity_on_hand) + sold + comped;
    g.row.end = num(stock.quantity_on_hand);
    g.row.comped = comped;
  }
  const unsold: SheetRow[] = [];
  for (const item of [...items].sort(byName)) {
    const vs = variantsOf(item);
    for (const variant of vs.length ? vs : [""]) {
      if (
        saleGroups.some(
          (g) => g.itemId === item.id && g.row.variant === variant,
        )
      )
        continue;
      const stock = stockRowFor(stockRows, item.id, variant);
      if (stock && used.has(stock.id)) continue;
      if (stock) used.add(stock.id);
      const comped = stock
        ? unitsOf(comps, item.id, String(stock.variant ?? ""), -1)
        : 0;
      unsold.push({
        name: String(item.name ?? ""),
        variant,
        unitPrice: null,
        currency: "",
        quantity: 0,
        comped,
        card: null,
        cash: null,
        start: stock ? num(stock.quantity_on_hand) + comped : null,
        end: stock ? num(stock.quantity_on_hand) : null,
        orphan: false,
      });
    }
  }
  const card = new PenceByCurrency();
  const cash = new PenceByCurrency();
  const units = new Map<string, number>();
  for (const g of saleGroups) {
    card.add(g.row.currency, g.card);
    cash.add(g.row.currency, g.cash);
    units.set(
      g.row.currency,
      (units.get(g.row.currency) ?? 0) + g.row.quantity,
    );
  }
  const attendance = num(show.attendance) > 0 ? num(show.attendance) : null;
  return {
    venue,
    dateLabel,
    attendance,
    rows: [...saleGroups.map((g) => g.row), ...unsold],
    totals: card.currencies().map((c) => ({
      currency: c,
      card: fromPence(card.get(c)),
      cash: fromPence(cash.get(c)),
      units: units.get(c) ?? 0,
    })),
    sold: saleGroups.reduce((a, g) => a + g.row.quantity, 0),
    comped: comps.reduce((a, c) => a + Math.abs(num(c.delta)), 0),
    settlement: calcSettlement({
      sales: input.sales,
      concessions: input.concessions,
      fees: input.fees,
      cardProcessor: input.cardProcessor,
    }),
  };
}

export function nightlyCsv(input: NightlyInput): string {
  const sheet = nightlySheet(input);
  const lines: unknown[][] = [];
  if (input.artistName) lines.push([input.artistName]);
  lines.push(
    ["Merch nightly sales sheet"],
    ["Tour", input.tourName],
    ["Venue", sheet.venue],
    ["Date", sheet.dateLabel],
  );
  if (sheet.attendance) lines.push(["Attendance", sheet.attendance]);
  lines.push(
    [],
    [
      "Item",
      "Variant",
      "Unit price",
      "Qty sold",
      "Comped",
      "Card sale",
      "Cash sale",
      "Start stock",
      "End stock",
    ],
  );
  for (const r of sheet.rows)
    lines.push([
      r.orphan ? `${r.name} (not in inventory)` : r.name,
      r.variant,
      r.unitPrice === null ? "" : money(r.currency, r.unitPrice),
      r.quantity,
      r.comped || "",
      r.card === null ? "" : money(r.currency, r.card),
      r.cash === null ? "" : money(r.currency, r.cash),
      r.start ?? "",
      r.end ?? "",
    ]);
  lines.push([], ["TOTALS"], ["Items sold", sheet.sold]);
  if (sheet.comped > 0) lines.push(["Items comped", sheet.comped]);
  for (const t of sheet.totals)
    lines.push(
      [`Card sale (${t.currency})`, money(t.currency, t.card)],
      [`Cash sale (${t.currency})`, money(t.currency, t.cash)],
      [`Total (${t.currency})`, money(t.currency, t.card + t.cash)],
    );
  if (sheet.attendance) {
    lines.push([], ["Attendance", sheet.attendance]);
    for (const t of sheet.totals)
      lines.push([
        `Spend per head (${t.currency})`,
        money(t.currency, (t.card + t.cash) / sheet.attendance),
      ]);
  }
  const st = sheet.settlement;
  const block = (
    title: string,
    list: { label: string; amount: number; currency: string }[],
    always = true,
  ) => {
    if (!always && list.length === 0) return;
    lines.push([], [title]);
    if (list.length === 0) lines.push(["(none logged)"]);
    for (const l of list) lines.push([l.label, money(l.currency, l.amount)]);
  };
  block("Concessions / venue cut", st.concessionLines);
  block("Seller fees", st.feeLines);
  block("Card processor fees", st.processorLines, false);
  const table = breakdownTable(st);
  lines.push([], ["NET SETTLEMENT"], table.head, ...table.body);
  return lines.map((l) => csvLine(l)).join("\n");
}

export function nightlyFileName(
  input: NightlyInput,
  ext: "csv" | "pdf",
): string {
  const sheet = nightlySheet(input);
  return `merch-${safePart(input.tourName || "tour")}-${String(input.show.date ?? "") || "show"}-${safePart(
    sheet.venue,
  )}.${ext}`;
}

export async function nightlyPdf(
  input: NightlyInput,
  logo: Logo | null = null,
) {
  const sheet = nightlySheet(input);
  const { autoTable } = await import("jspdf-autotable");
  const doc = await merchPdf({ unit: "pt", format: "a4" }, { input, sheet });
  const W = doc.internal.pageSize.getWidth();
  const H = doc.internal.pageSize.getHeight();
  if (drawLogo(doc, logo, 40, 34, 36, 140) === null) {
    doc.setFont("helvetica", "bold");
    doc.setFontSize(20);
    doc.text(input.artistName || "Merch nightly sales sheet", 40, 60);
  }
  doc.setFont("helvetica", "normal");
  doc.setFontSize(11);
  doc.setTextColor(110);
  doc.text("Merch nightly sales sheet", 40, 76);
  doc.setFontSize(10);
  const right = [
    input.tourName,
    sheet.venue,
    sheet.dateLabel,
    ...(sheet.attendance ? [`Attendance: ${sheet.attendance}`] : []),
  ];
  right.forEach((t, i) => doc.text(t, W - 40, 50 + i * 14, { align: "right" }));
  const dash = (v: unknown) =>
    v === null || v === "" || v === undefined ? "—" : String(v);
  autoTable(doc, {
    startY: Math.max(76, 50 + (right.length - 1) * 14) + 16,
    margin: { left: 40, right: 40 },
    styles: { fontSize: 8, cellPadding: 4 },
    headStyles: {
      fillColor: [255, 106, 27],
      textColor: 255,
      fontStyle: "bold",
    },
    alternateRowStyles: { fillColor: [250, 247, 242] },
    head: [
      [
        "Item",
        "Variant",
        "Unit price",
        "Qty",
        "Comp",
        "Card sale",
        "Cash sale",
        "Start",
        "End",
      ],
    ],
    body: sheet.rows.map((r) => [
      r.orphan ? `${r.name} (not in inventory)` : r.name,
      dash(r.variant),
      r.unitPrice === null ? "—" : money(r.currency, r.unitPrice),
      String(r.quantity),
      dash(r.comped || ""),
      r.card === null ? "—" : money(r.currency, r.card),
      r.cash === null ? "—" : money(r.currency, r.cash),
      dash(r.start),
      dash(r.end),
    ]),
  });
  let y =
    (doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable
      .finalY + 20;
  doc.setTextColor(31, 41, 51);
  doc.setFont("helvetica", "bold");
  doc.setFontSize(11);
  doc.text("Totals", 40, y);
  autoTable(doc, {
    startY: y + 6,
    margin: { left: 40 },
    tableWidth: "wrap",
    styles: { fontSize: 9, halign: "right" },
    headStyles: { fillColor: [31, 41, 51] },
    columnStyles: { 0: { halign: "left", fontStyle: "bold" } },
    head: [
      [
        "Currency",
        "Card sale",
        "Cash sale",
        "Total",
        ...(sheet.attendance ? ["Spend / head"] : []),
      ],
    ],
    body: sheet.totals.map((t) => [
      t.currency,
      money(t.currency, t.card),
      money(t.currency, t.cash),
      money(t.currency, t.card + t.cash),
      ...(sheet.attendance
        ? [money(t.currency, (t.card + t.cash) / sheet.attendance)]
        : []),
    ]),
  });
  y =
    (doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable
      .finalY + 16;
  doc.setFont("helvetica", "normal");
  doc.setFontSize(10);
  const lines = [
    `Items sold: ${sheet.sold}`,
    ...(sheet.comped ? [`Items comped: ${sheet.comped}`] : []),
  ];
  const st = sheet.settlement;
  const block = (
    title: string,
    list: { label: string; amount: number; currency: string }[],
  ) => {
    lines.push(
      "",
      title,
      ...(list.length
        ? list.map((l) => `• ${l.label} — ${money(l.currency, l.amount)}`)
        : ["(none logged)"]),
    );
  };
  block("Concessions / venue cut", st.concessionLines);
  block("Seller fees", st.feeLines);
  if (st.processorLines.length) block("Card processor fees", st.processorLines);
  for (const l of lines) {
    if (y > H - 60) {
      doc.addPage();
      y = 50;
    }
    doc.text(l, 40, y);
    y += 14;
  }
  const table = breakdownTable(st);
  if (table.body.length) {
    doc.setFont("helvetica", "bold");
    doc.text("Net settlement", 40, y + 6);
    autoTable(doc, {
      startY: y + 12,
      margin: { left: 40, right: 40 },
      styles: { fontSize: 9 },
      headStyles: { fillColor: [255, 106, 27] },
      head: [table.head],
      body: table.body,
    });
  }
  doc.setFont("helvetica", "normal");
  doc.setFontSize(8);
  doc.setTextColor(110);
  doc.text(
    `Generated by Quelvar Suite · ${new Intl.DateTimeFormat("en-GB", { dateStyle: "short", timeStyle: "short" }).format(new Date())}`,
    40,
    H - 24,
  );
  return doc;
}
