/**
 * Sales uploads: the prompt sent with a terminal's nightly summary, reading the model's answer,
 * matching its lines to the inventory and folding equal lines into review rows.
 */
import { num } from "./money";
import { variantsOf, type Row } from "./inventory";

export const salesSummaryPrompt = [
  "Analyse this card / cash sales summary from a merchandise point-of-sale terminal",
  "(SumUp, Zettle, Square, iZettle, etc.) and extract every individual sale line.",
  "",
  "For each line extract:",
  "- item: product name as it appears on the receipt (string)",
  '- variant: size / colour / edition if specified (string, "" if none)',
  "- quantity: number of units sold on this line (integer, default 1)",
  "- unit_price: price per unit in the currency's major unit (number)",
  "- currency: ISO 4217 code — GBP, EUR, USD, CHF, JPY etc. (string, 3 chars)",
  '- payment_method: "card" or "cash" if the receipt / summary distinguishes;',
  '    default to "card" if unclear (string)',
  "",
  "Return ONLY a JSON array (no prose, no markdown fences). Example:",
  "[",
  '  {"item": "Tour Tee", "variant": "L", "quantity": 2, "unit_price": 25, "currency": "GBP", "payment_method": "card"},',
  '  {"item": "Vinyl LP", "variant": "Black", "quantity": 1, "unit_price": 28, "currency": "GBP", "payment_method": "card"}',
  "]",
  "",
  'If the summary shows a line as "£50.00 for 2 × Tour Tee L" split it correctly:',
  "quantity 2, unit_price 25. If prices are summary totals, divide by quantity.",
  'Ignore refunds, taxes, tips, and non-merch line items (e.g. "ticket", "donation").',
  "If you cannot find any sales, return an empty array [].",
].join("\n");

/** The object name of an uploaded summary: unsafe characters become "_". */
export const safeUploadName = (name: string) =>
  (name || "merch-sales").replace(/[^a-zA-Z0-9._-]/g, "_");

export function sourcePlatform(name: string): string {
  if (!name) return "other";
  const n = name.toLowerCase();
  if (n.includes("sumup")) return "sumup";
  if (n.includes("zettle")) return "zettle";
  if (n.includes("square")) return "square";
  if (n.endsWith(".csv")) return "manual";
  return "other";
}

/** The sale lines of a model's answer text; throws the user's message when there are none. */
export function saleLinesOf(answerText: string): Record<string, unknown>[] {
  const cleaned = answerText.replace(/```(?:json)?\n?/g, "").trim();
  let parsed: unknown;
  try {
    parsed = JSON.parse(cleaned);
  } catch {
    const m = /\[[\s\S]*\]/.exec(cleaned);
    try {
      if (!m) throw new Error("no array");
      parsed = JSON.parse(m[0]);
    } catch {
      throw new Error(
        `Could not parse AI response as JSON. First 300 chars: ${cleaned.slice(0, 300)}`,
      );
    }
  }
  const lines = Array.isArray(parsed)
    ? parsed
    : parsed &&
        typeof parsed === "object" &&
        Array.isArray((parsed as Record<string, unknown>).sales)
      ? ((parsed as Record<string, unknown>).sales as unknown[])
      : [];
  if (lines.length === 0)
    throw new Error("No sales were extracted from this file.");
  return lines.map((l) =>
    l && typeof l === "object" ? (l as Record<string, unknown>) : {},
  );
}

export const normaliseName = (s: unknown) =>
  String(s ?? "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, " ")
    .trim();

/** The inventory item a line's name matches: the first best share of its words, at least ½. */
export function matchItem(name: unknown, items: readonly Row[]): Row | null {
  const line = normaliseName(name);
  if (!line || items.length === 0) return null;
  let best: Row | null = null;
  let bestScore = -1;
  for (const item of items) {
    const n = normaliseName(item.name);
    if (!n) continue;
    const words = n.split(" ");
    const score = words.filter((w) => line.includes(w)).length / words.length;
    if (score > bestScore) {
      best = item;
      bestScore = score;
    }
  }
  return bestScore >= 0.5 ? best : null;
}

export function matchVariant(
  item: Row | null,
  variant: unknown,
): string | null {
  const v = normaliseName(variant);
  if (!item || !v) return null;
  return variantsOf(item).find((x) => normaliseName(x) === v) ?? null;
}

export interface ReviewRow {
  keep: boolean;
  itemRaw: string;
  variantRaw: string;
  matchItemId: string | null;
  variant: string;
  quantity: number;
  unit_price: number;
  currency: string;
  payment_method: "card" | "cash";
}

/** Review rows: lines of the same item, variant, price, currency and method add up. */
export function reviewRows(
  lines: readonly Record<string, unknown>[],
  items: readonly Row[],
): ReviewRow[] {
  const rows = new Map<string, ReviewRow>();
  for (const l of lines) {
    const itemRaw = String(l.item ?? l.name ?? "");
    const item = matchItem(itemRaw, items);
    const variantRaw = String(l.variant ?? "");
    const variant = matchVariant(item, variantRaw);
    const q = parseInt(String(l.quantity ?? l.qty ?? 1), 10);
    const quantity = Number.isFinite(q) && q !== 0 ? q : 1;
    const p = parseFloat(String(l.unit_price ?? l.price ?? 0));
    const unit_price = Number.isFinite(p) ? p : 0;
    const currency = String(l.currency ?? "").toUpperCase() || "GBP";
    const payment_method =
      String(l.payment_method ?? "").toLowerCase() === "cash" ? "cash" : "card";
    const key = [
      item?.id ?? itemRaw.toLowerCase(),
      variant ?? variantRaw,
      unit_price,
      currency,
      payment_method,
    ].join("|");
    const seen = rows.get(key);
    if (seen) seen.quantity += quantity;
    else
      rows.set(key, {
        keep: true,
        itemRaw,
        variantRaw,
        matchItemId: item?.id ?? null,
        variant: variant ?? variantRaw,
        quantity,
        unit_price,
        currency,
        payment_method,
      });
  }
  return [...rows.values()];
}

/** The answer's text: its `text`, else its `content`, else the gateway's `response`, else empty. */
export function answerText(data: unknown): string {
  if (typeof data === "string") return data;
  const a = (data ?? {}) as Record<string, unknown>;
  for (const t of [a.text, a.content, a.response])
    if (typeof t === "string") return t;
  return "";
}

/** Sums of unit price × quantity of the kept rows, by method and currency, in pence. */
export function reviewChips(rows: readonly ReviewRow[]) {
  const sums = new Map<
    string,
    { method: string; currency: string; pence: number }
  >();
  for (const r of rows) {
    if (!r.keep) continue;
    const key = `${r.payment_method}|${r.currency}`;
    const s = sums.get(key) ?? {
      method: r.payment_method,
      currency: r.currency,
      pence: 0,
    };
    s.pence += Math.round(num(r.unit_price) * 100 * r.quantity);
    sums.set(key, s);
  }
  return [...sums.values()];
}
