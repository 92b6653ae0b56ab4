/** The pricelist: a branded A4 sheet of item names and prices in one currency. */
import { rasteriseHtml } from "../riders";
import { MERCH_CURRENCIES, num, symbolOf } from "./money";
import type { Row } from "./inventory";
import { drawLogo, type Logo } from "./logo";
import { merchPdf } from "./pdfFont";

const GBP = [
  "UK",
  "GB",
  "UNITED KINGDOM",
  "GREAT BRITAIN",
  "ENGLAND",
  "SCOTLAND",
  "WALES",
  "N. IRELAND",
  "NORTHERN IRELAND",
];
const USD = ["US", "USA", "UNITED STATES", "UNITED STATES OF AMERICA"];
const CHF = ["CH", "SWITZERLAND"];
const JPY = ["JP", "JAPAN"];
const EUR = [
  ..."DE FR IT ES NL BE AT PT IE FI GR LU SI SK EE LV LT MT CY HR".split(" "),
  "GERMANY",
  "FRANCE",
  "ITALY",
  "SPAIN",
  "NETHERLANDS",
  "BELGIUM",
  "AUSTRIA",
  "PORTUGAL",
  "IRELAND",
  "FINLAND",
  "GREECE",
  "LUXEMBOURG",
  "SLOVENIA",
  "SLOVAKIA",
  "ESTONIA",
  "LATVIA",
  "LITHUANIA",
  "MALTA",
  "CYPRUS",
  "CROATIA",
];

export function countryCurrency(country: unknown): string {
  const c = String(country ?? "")
    .trim()
    .toUpperCase();
  if (GBP.includes(c)) return "GBP";
  if (USD.includes(c)) return "USD";
  if (CHF.includes(c)) return "CHF";
  if (JPY.includes(c)) return "JPY";
  if (EUR.includes(c)) return "EUR";
  return "GBP";
}

/** The currency of the next show's country: the first date on or after today, else the first. */
export function recommendedCurrency(
  dates: readonly Row[],
  today: string,
): string {
  const sorted = [...dates].sort((a, b) =>
    String(a.date ?? "").localeCompare(String(b.date ?? "")),
  );
  const next = sorted.find((d) => String(d.date ?? "") >= today) ?? sorted[0];
  return countryCurrency(next?.country ?? next?.venue_country);
}

/** The five codes that occur in the prices, in their fixed order; GBP alone when none. */
export function pricedCurrencies(prices: readonly Row[]): string[] {
  const have = new Set(prices.map((p) => String(p.currency).toUpperCase()));
  const list = MERCH_CURRENCIES.filter((c) => have.has(c));
  return list.length ? list : ["GBP"];
}

export function priceText(
  itemId: string,
  prices: readonly Row[],
  currency: string,
): string {
  const mine = prices.filter(
    (p) =>
      p.item_id === itemId && String(p.currency).toUpperCase() === currency,
  );
  const sym = symbolOf(currency);
  const def = mine.find((p) => !p.variant);
  const variants = mine.filter((p) => p.variant);
  if (!def && variants.length === 0) return "—";
  if (!def)
    return `from ${sym} ${Math.min(...variants.map((p) => num(p.amount))).toFixed(2)}`;
  const d = num(def.amount);
  return `${sym} ${d.toFixed(2)}${variants.some((p) => num(p.amount) !== d) ? "+" : ""}`;
}

export interface PricelistRow {
  name: string;
  price: string;
}

/** Ticked items with their sheet names; equal name and default price make one row; by name. */
export function pricelistRows(
  items: readonly Row[],
  names: Record<string, string>,
  ticked: ReadonlySet<string>,
  prices: readonly Row[],
  currency: string,
): PricelistRow[] {
  const seen = new Set<string>();
  const rows: PricelistRow[] = [];
  for (const item of items) {
    if (!ticked.has(item.id)) continue;
    const name = (names[item.id] ?? "").trim() || String(item.name ?? "");
    const def = prices.find(
      (p) =>
        p.item_id === item.id &&
        !p.variant &&
        String(p.currency).toUpperCase() === currency,
    );
    const key = `${name.toLowerCase()}|${def ? num(def.amount).toFixed(2) : ""}`;
    if (seen.has(key)) continue;
    seen.add(key);
    rows.push({ name, price: priceText(item.id, prices, currency) });
  }
  const collator = new Intl.Collator(undefined, { sensitivity: "base" });
  return rows.sort((a, b) => collator.compare(a.name, b.name));
}

export const rowHeight = (size: number) => size * 1.7 + 4;
/** Each further line of a wrapped name adds this much to its row. */
export const wrapStep = (size: number) => size * 1.15;

/**
 * The chosen size, or for auto the largest of 14…8 at which every row fits (8 when none);
 * `wrapped(size)` counts the further lines that long names take at that size.
 */
export function fontSizeFor(
  chosen: number | "auto",
  rows: number,
  space: number,
  wrapped: (size: number) => number = () => 0,
): number {
  if (chosen !== "auto") return chosen;
  for (const s of [14, 13, 12, 11, 10, 9, 8])
    if (rows * rowHeight(s) + wrapped(s) * wrapStep(s) <= space) return s;
  return 8;
}

export const pricelistFileName = (artistName: string, currency: string) =>
  `${(artistName || "pricelist").replace(/[^\p{L}\p{N}_-]+/gu, "_")}-pricelist-${currency}.pdf`;

const hasText = (html: string) =>
  html
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/g, " ")
    .trim() !== "";

export async function pricelistPdf({
  artistName,
  subtitle,
  rows,
  size,
  noteHtml,
  logo = null,
}: {
  artistName: string;
  subtitle: string;
  rows: PricelistRow[];
  size: number | "auto";
  noteHtml: string;
  logo?: Logo | null;
}) {
  const doc = await merchPdf(
    { unit: "pt", format: "a4" },
    { artistName, subtitle, rows },
  );
  const W = doc.internal.pageSize.getWidth();
  const H = doc.internal.pageSize.getHeight();
  const M = 40;
  const content = W - 2 * M;
  let y = 50;
  const drawn = drawLogo(doc, logo, W / 2, y, 70, 220, true);
  doc.setFont("helvetica", "bold");
  if (drawn === null) {
    doc.setFontSize(22);
    doc.text((artistName || "").toUpperCase(), W / 2, y + 16, {
      align: "center",
    });
    y += 40;
  } else y += drawn + 14 + 16;
  doc.setFontSize(16);
  doc.text("PRICELIST", W / 2, y, { align: "center" });
  y += 16;
  if (subtitle.trim()) {
    doc.setFont("helvetica", "normal");
    doc.setFontSize(10);
    doc.setTextColor(110);
    doc.text(subtitle.trim(), W / 2, y, { align: "center" });
    doc.setTextColor(0);
    y += 14;
  }
  y += 10;
  let bottom = H - M;
  if (hasText(noteHtml)) {
    // The note is other users' markup: it is sanitised before it is laid out for the picture.
    const raster = await rasteriseHtml(noteHtml);
    let w = content;
    let h = (raster.height / raster.width) * w;
    if (h > 140) {
      w *= 140 / h;
      h = 140;
    }
    doc.addImage(
      raster.slice(0, raster.height),
      "PNG",
      (W - w) / 2,
      H - M - 12 - h,
      w,
      h,
    );
    bottom = H - M - 12 - h - 16 - 12;
  }
  // Names wrap within 72 % of the width; the price sits on the row's first line.
  doc.setFont("helvetica", "bold");
  const linesAt = (s: number) => {
    doc.setFontSize(s);
    return rows.map(
      (r) =>
        doc.splitTextToSize(r.name || "(unnamed)", content * 0.72) as string[],
    );
  };
  const fontSize = fontSizeFor(size, rows.length, bottom - y, (s) =>
    linesAt(s).reduce((n, l) => n + Math.max(0, l.length - 1), 0),
  );
  const lines = linesAt(fontSize);
  const step = rowHeight(fontSize);
  rows.forEach((r, i) => {
    y += step;
    doc.setFont("helvetica", "bold");
    doc.text(lines[i], M, y, { lineHeightFactor: 1.15 });
    doc.setFont("helvetica", "normal");
    doc.text(r.price, W - M, y, { align: "right" });
    y += (lines[i].length - 1) * wrapStep(fontSize);
  });
  return doc;
}
