/**
 * The inventory rules: stock rows by (item, variant), reconcile, stock adjustments, the editor's
 * starting-stock rule, and reading items from a stock sheet.
 */
import { num } from "./money";
import { MERCH_CURRENCIES } from "./money";

export type Row = Record<string, unknown> & { id: string };

export const variantsOf = (item: Record<string, unknown> | null | undefined) =>
  Array.isArray(item?.variants) ? (item.variants as unknown[]).map(String) : [];

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

/** The stock row of (item, variant): the exact variant, else the item's empty-variant row. */
export function stockRowFor<T extends Record<string, unknown>>(
  stockRows: readonly T[],
  itemId: string,
  variant: string | null | undefined,
): T | undefined {
  const v = text(variant);
  const mine = stockRows.filter((s) => s.item_id === itemId);
  return (
    mine.find((s) => text(s.variant) === v) ??
    mine.find((s) => text(s.variant) === "")
  );
}

/**
 * The variant a sale or movement is stored and counted under: trimmed; empty, or an item without
 * variants, gives ""; otherwise the item's variant equal to it ignoring case, else "".
 */
export function storageVariant(
  item: Record<string, unknown> | null | undefined,
  variant: unknown,
): string {
  const v = text(variant).trim();
  const variants = variantsOf(item);
  if (!v || variants.length === 0) return "";
  return variants.find((x) => x.toLowerCase() === v.toLowerCase()) ?? "";
}

/**
 * The on-hand figure after a change: stock stops at 0, and a figure already below 0 (written
 * before this rule) is never lowered further. The change that really happens is the new figure
 * minus the old one; that is what the movement log records, so log and on-hand agree.
 */
export function stockAfter(onHand: number, delta: number): number {
  return Math.max(Math.min(onHand, 0), onHand + delta);
}

/**
 * The on-hand figure after deleting a sale or a comp gives `back` units to stock. It never rises
 * above what the starting figure and the rest of the log account for (`accounted`, as reconcile
 * counts it), unless it already stood higher: a starting stock lowered below the units sold
 * stopped on-hand at 0, and giving the whole sale back then would count those units twice.
 */
export function stockGivenBack(
  onHand: number,
  back: number,
  accounted: number,
): number {
  return Math.min(onHand + back, Math.max(onHand, accounted));
}

export interface StockFix {
  row: Row;
  name: string;
  variant: string;
  now: number;
  fixed: number;
  delta: number;
}

/**
 * On-hand figures rebuilt from starting quantities and the movement log, never below 0. Restocks
 * are left out of the sum: a restock already raised `starting_quantity`, so counting its movement
 * again would double it.
 */
export function reconcileFixes(
  items: readonly Row[],
  stockRows: readonly Row[],
  movements: readonly Record<string, unknown>[],
): StockFix[] {
  const byId = new Map(items.map((i) => [i.id, i]));
  const sums = new Map<string, number>();
  for (const m of movements) {
    if (m.reason === "restock") continue;
    const itemId = text(m.item_id);
    const key = `${itemId}\u0000${storageVariant(byId.get(itemId), m.variant)}`;
    sums.set(key, (sums.get(key) ?? 0) + num(m.delta));
  }
  const fixes: StockFix[] = [];
  for (const s of stockRows) {
    const itemId = text(s.item_id);
    const variant = text(s.variant);
    const fixed = Math.max(
      0,
      num(s.starting_quantity) + (sums.get(`${itemId}\u0000${variant}`) ?? 0),
    );
    const now = num(s.quantity_on_hand);
    if (fixed !== now)
      fixes.push({
        row: s,
        name: text(byId.get(itemId)?.name) || "(unknown)",
        variant,
        now,
        fixed,
        delta: fixed - now,
      });
  }
  return fixes.sort(
    (a, b) =>
      a.name.localeCompare(b.name) || a.variant.localeCompare(b.variant),
  );
}

export const STOCK_MOVEMENT_REASONS = [
  {
    key: "restock",
    label: "Restock",
    sign: 1,
    note: "Add new units to the stock pool.",
  },
  {
    key: "damage",
    label: "Damaged",
    sign: -1,
    note: "Written off — unsellable.",
  },
  {
    key: "loss",
    label: "Lost / stolen",
    sign: -1,
    note: "Missing from the box.",
  },
  {
    key: "correction",
    label: "Correction",
    sign: 0,
    note: "Fix a bad count. Use + to add, – to subtract.",
  },
] as const;

export type ReasonKey = (typeof STOCK_MOVEMENT_REASONS)[number]["key"];

/** The signed change of one adjustment row; 0 for none. */
export function adjustmentChange(
  reason: ReasonKey,
  quantity: string,
  rowSign: 1 | -1,
): number {
  const n = Math.abs(parseInt(quantity, 10));
  if (!Number.isFinite(n) || n === 0) return 0;
  const sign =
    reason === "correction"
      ? rowSign
      : STOCK_MOVEMENT_REASONS.find((r) => r.key === reason)!.sign;
  return sign * n;
}

/**
 * The editor's new starting figure for a stock row: the units already sold stay sold, and the
 * on-hand figure never goes below 0.
 */
export function restartedStock(
  row: Record<string, unknown>,
  starting: number,
): { starting_quantity: number; quantity_on_hand?: number } {
  const oldStart = num(row.starting_quantity);
  if (starting === oldStart) return { starting_quantity: starting };
  const onHand =
    row.quantity_on_hand === null || row.quantity_on_hand === undefined
      ? oldStart
      : num(row.quantity_on_hand);
  const sold = oldStart - onHand;
  return {
    starting_quantity: starting,
    quantity_on_hand: Math.max(0, starting - sold),
  };
}

// ─── Import from a stock sheet ──────────────────────────────────────────────────────────────────

const NAME_HEADERS = ["name", "item", "item name", "product"];
const VARIANT_HEADERS = ["variant", "size", "variants"];
const STOCK_HEADERS = [
  "stock",
  "qty",
  "quantity",
  "starting stock",
  "starting_qty",
  "start",
];

export interface SheetColumns {
  name: number | null;
  variant: number | null;
  stock: number | null;
  prices: Record<string, number>;
}

export interface SheetItem {
  name: string;
  variants: string[];
  /** [variant, currency, amount] in reading order; the last per (variant, currency) wins. */
  prices: [string, string, number][];
  /** [variant, quantity] in reading order. */
  stock: [string, number][];
}

export function sheetColumns(header: readonly string[]): SheetColumns {
  const cols: SheetColumns = {
    name: null,
    variant: null,
    stock: null,
    prices: {},
  };
  header.forEach((h, i) => {
    const t = h.trim();
    const low = t.toLowerCase();
    if (NAME_HEADERS.includes(low)) cols.name = i;
    else if (VARIANT_HEADERS.includes(low)) cols.variant = i;
    else if (STOCK_HEADERS.includes(low)) cols.stock = i;
    else if ((MERCH_CURRENCIES as readonly string[]).includes(t.toUpperCase()))
      cols.prices[t.toUpperCase()] = i;
  });
  return cols;
}

const numeric = (s: string) => s !== "" && Number.isFinite(Number(s));

/** The items of a stock sheet's data rows, grouped by exact name in order of first appearance. */
export function sheetItems(
  rows: readonly string[][],
  cols: SheetColumns,
): SheetItem[] {
  if (cols.name === null) return [];
  const groups = new Map<string, SheetItem>();
  for (const row of rows) {
    const name = (row[cols.name] ?? "").trim();
    if (!name) continue;
    let g = groups.get(name);
    if (!g) {
      g = { name, variants: [], prices: [], stock: [] };
      groups.set(name, g);
    }
    const variant =
      cols.variant === null ? "" : (row[cols.variant] ?? "").trim();
    if (variant && !g.variants.includes(variant)) g.variants.push(variant);
    for (const [cur, i] of Object.entries(cols.prices)) {
      const cell = (row[i] ?? "").trim().replace(/[^0-9.-]/g, "");
      if (numeric(cell)) g.prices.push([variant, cur, Number(cell)]);
    }
    if (cols.stock !== null) {
      const cell = (row[cols.stock] ?? "").trim();
      if (numeric(cell)) g.stock.push([variant, Math.trunc(Number(cell))]);
    }
  }
  return [...groups.values()];
}

/** The records an imported item writes: its prices and stock rows, the last value winning. */
export function sheetRecords(item: SheetItem) {
  const prices = new Map<
    string,
    { variant: string; currency: string; amount: number }
  >();
  for (const [variant, currency, amount] of item.prices)
    prices.set(`${variant}\u0000${currency}`, { variant, currency, amount });
  const stock = new Map<string, number>();
  for (const [variant, qty] of item.stock) {
    if (variant === "" && item.variants.length > 0) continue;
    stock.set(variant, qty);
  }
  return {
    prices: [...prices.values()],
    stock: [...stock.entries()].map(([variant, qty]) => ({
      variant,
      starting_quantity: qty,
      quantity_on_hand: qty,
    })),
  };
}

// ─── Inventory export rows ──────────────────────────────────────────────────────────────────────

export interface InventoryRow {
  name: string;
  variant: string;
  current: number;
  starting: number;
  price: number | null;
}

const collator = new Intl.Collator(undefined, { sensitivity: "base" });
export const byName = (
  a: Record<string, unknown>,
  b: Record<string, unknown>,
) => collator.compare(text(a.name), text(b.name));

/** One row per item and variant, items by name; the price of the variant, else the default. */
export function inventoryRows(
  items: readonly Row[],
  prices: readonly Record<string, unknown>[],
  stockRows: readonly Record<string, unknown>[],
  currency: string,
): InventoryRow[] {
  const out: InventoryRow[] = [];
  for (const item of [...items].sort(byName)) {
    const vs = variantsOf(item);
    for (const variant of vs.length ? vs : [""]) {
      const stock = stockRows.find(
        (s) => s.item_id === item.id && text(s.variant) === variant,
      );
      const priceOf = (v: string) =>
        prices.find(
          (p) =>
            p.item_id === item.id &&
            text(p.variant) === v &&
            String(p.currency).toUpperCase() === currency,
        );
      const p = priceOf(variant) ?? priceOf("");
      out.push({
        name: text(item.name),
        variant,
        current: num(stock?.quantity_on_hand),
        starting: num(stock?.starting_quantity),
        price: p ? num(p.amount) : null,
      });
    }
  }
  return out;
}
