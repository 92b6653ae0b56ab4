// The merchandise pages' reads and writes, all through the api's repositories (local first, synced
// to the backend), with the query keys both pages refresh after a write.
import { useEffect, useRef, useState } from "react";
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { api } from "../sync";
import { num } from "./money";
import {
  stockAfter,
  stockGivenBack,
  stockRowFor,
  storageVariant,
  type Row,
} from "./inventory";

const repo = (entity: string) =>
  (api.entities as unknown as Record<string, typeof api.entities.Tour>)[
    entity
  ]!;

export const merchRepo = repo;

export const merchKeys = {
  tour: (id: string) => ["merch", "tour", id],
  artist: (id: string) => ["merch", "artist", id],
  show: (id: string) => ["merch", "show", id],
  dates: (tourId: string) => ["merch", "dates", tourId],
  inventory: (tourId: string) => ["merch", "inventory", tourId],
  night: (showId: string) => ["merch", "night", showId],
};

const offline = { networkMode: "offlineFirst" as const };

export function useRecord(
  entity: "Tour" | "Artist" | "QuelvarTourDate",
  id: string,
) {
  const key =
    entity === "Tour"
      ? merchKeys.tour(id)
      : entity === "Artist"
        ? merchKeys.artist(id)
        : merchKeys.show(id);
  return useQuery({
    queryKey: key,
    queryFn: async () => ((await repo(entity).get(id)) as Row | null) ?? null,
    enabled: !!id,
    staleTime: 300_000,
    ...offline,
  });
}

export function useTourDates(tourId: string) {
  return useQuery({
    queryKey: merchKeys.dates(tourId),
    queryFn: async () =>
      (
        (await repo("QuelvarTourDate").filter({ tour_id: tourId })) as Row[]
      ).sort((a, b) =>
        String(a.date ?? "").localeCompare(String(b.date ?? "")),
      ),
    enabled: !!tourId,
    ...offline,
  });
}

export interface Inventory {
  items: Row[];
  prices: Row[];
  stock: Row[];
}

/** Prices and stock of the given items, read item by item. */
export async function readPricesAndStock(
  items: readonly Row[],
): Promise<Omit<Inventory, "items">> {
  const per = await Promise.all(
    items.map(async (i) => ({
      prices: (await repo("MerchPrice").filter({ item_id: i.id })) as Row[],
      stock: (await repo("MerchStock").filter({ item_id: i.id })) as Row[],
    })),
  );
  return {
    prices: per.flatMap((p) => p.prices),
    stock: per.flatMap((p) => p.stock),
  };
}

/** The tour's items with their prices and stock. */
export async function readInventory(tourId: string): Promise<Inventory> {
  const items = (await repo("MerchItem").filter({ tour_id: tourId })) as Row[];
  return { items, ...(await readPricesAndStock(items)) };
}

/**
 * Prices and stock of the listed items, read afresh each time a document dialog opens (the
 * page's copy may be a minute old); until then, and when the read fails, the page's copy.
 */
export function useOpenedPrices(
  open: boolean,
  items: readonly Row[],
  page: Inventory,
  onFailure: (e: unknown) => void,
): Omit<Inventory, "items"> & { reading: boolean } {
  const [read, setRead] = useState<Omit<Inventory, "items"> | null>(null);
  const [reading, setReading] = useState(false);
  const ids = items.map((i) => i.id).join(",");
  const latest = useRef({ items, onFailure });
  latest.current = { items, onFailure };
  useEffect(() => {
    if (!open) return;
    let live = true;
    setRead(null);
    setReading(true);
    readPricesAndStock(latest.current.items)
      .then((r) => live && setRead(r))
      .catch((e: unknown) => live && latest.current.onFailure(e))
      .finally(() => live && setReading(false));
    return () => {
      live = false;
    };
  }, [open, ids]);
  const listed = new Set(ids.split(","));
  const source = read ?? page;
  return {
    prices: source.prices.filter((p) => listed.has(String(p.item_id))),
    stock: source.stock,
    reading,
  };
}

export function useInventory(tourId: string) {
  return useQuery({
    queryKey: merchKeys.inventory(tourId),
    queryFn: () => readInventory(tourId),
    enabled: !!tourId,
    staleTime: 60_000,
    ...offline,
  });
}

export interface Night {
  sales: Row[];
  comps: Row[];
  concessions: Row[];
  fees: Row[];
  receipts: Row[];
}

export async function readNight(showId: string): Promise<Night> {
  const by = { tour_date_id: showId };
  const [sales, comps, concessions, fees, receipts] = await Promise.all([
    repo("MerchSale").filter(by),
    repo("MerchStockMovement").filter({ ...by, reason: "comp" }),
    repo("MerchConcession").filter(by),
    repo("MerchSellerFee").filter(by),
    repo("MerchCashReceipt").filter(by),
  ]);
  return {
    sales: (sales as Row[]).sort((a, b) =>
      String(a.sold_at ?? "").localeCompare(String(b.sold_at ?? "")),
    ),
    comps: comps as Row[],
    concessions: concessions as Row[],
    fees: fees as Row[],
    receipts: receipts as Row[],
  };
}

export function useNight(showId: string) {
  return useQuery({
    queryKey: merchKeys.night(showId),
    queryFn: () => readNight(showId),
    enabled: !!showId,
    staleTime: 30_000,
    ...offline,
  });
}

export async function refreshMerch(
  qc: QueryClient,
  tourId: string,
  showId?: string,
) {
  await Promise.all([
    qc.invalidateQueries({ queryKey: merchKeys.inventory(tourId) }),
    showId ? qc.invalidateQueries({ queryKey: merchKeys.night(showId) }) : null,
    showId ? qc.invalidateQueries({ queryKey: merchKeys.show(showId) }) : null,
  ]);
}

// ─── Stock writes ────────────────────────────────────────────────────────────────────────────────

/** Where a change of (item, variant) lands: its stock row, the new figure and the real change. */
function stockStep(
  stockRows: Row[],
  itemId: string,
  variant: string,
  delta: number,
) {
  const row = stockRowFor(stockRows, itemId, variant);
  if (!row) return null;
  const now = num(row.quantity_on_hand);
  const next = stockAfter(now, delta);
  return { row, next, applied: next - now };
}

async function writeStep(step: ReturnType<typeof stockStep>) {
  if (!step) return;
  await repo("MerchStock").update(step.row.id, { quantity_on_hand: step.next });
  step.row.quantity_on_hand = step.next;
}

/**
 * Moves a stock row's on-hand figure by `delta` (never below 0) and keeps the new figure in the
 * caller's list, so several lines of one import subtract cumulatively without re-reading.
 */
export async function moveStock(
  stockRows: Row[],
  itemId: string,
  variant: string,
  delta: number,
): Promise<void> {
  await writeStep(stockStep(stockRows, itemId, variant, delta));
}

/**
 * Logs a movement and moves its stock row. The movement records the change that really happens
 * (stock stops at 0), so that the log, on-hand and what a deletion gives back all agree; without
 * a stock row nothing is tracked and the requested change is logged.
 */
export async function logMovement(
  stockRows: Row[],
  movement: Record<string, unknown> & {
    item_id: string;
    variant: string;
    delta: number;
  },
): Promise<Row> {
  const step = stockStep(
    stockRows,
    movement.item_id,
    movement.variant,
    movement.delta,
  );
  const created = (await repo("MerchStockMovement").create({
    ...movement,
    delta: step ? step.applied : movement.delta,
  })) as Row;
  await writeStep(step);
  return created;
}

/** Lines that would take a stock row below 0: what is asked against what is on hand. */
export function shortfalls(
  stockRows: readonly Row[],
  lines: readonly {
    itemId: string;
    variant: string;
    quantity: number;
    label: string;
  }[],
): string[] {
  const left = new Map<string, number>();
  const out: string[] = [];
  for (const l of lines) {
    const row = stockRowFor(stockRows, l.itemId, l.variant);
    if (!row) continue;
    const have = left.get(row.id) ?? num(row.quantity_on_hand);
    if (l.quantity > have)
      out.push(`${l.label}: ${have} on hand, ${l.quantity} taken`);
    left.set(row.id, have - l.quantity);
  }
  return out;
}

export interface SaleInput {
  tourDateId: string;
  item: Row;
  itemRaw: string;
  variant: string;
  quantity: number;
  unit_price: number;
  currency: string;
  payment_method: string;
  source: "upload" | "manual";
  uploadId: string | null;
}

/** A sale, its stock movement and the lowered stock row. */
export async function recordSale(stockRows: Row[], s: SaleInput): Promise<Row> {
  const sale = (await repo("MerchSale").create({
    tour_date_id: s.tourDateId,
    item_id: s.item.id,
    item_name_raw: s.itemRaw,
    variant: s.variant || null,
    quantity: s.quantity,
    unit_price: s.unit_price,
    currency: s.currency,
    payment_method: s.payment_method,
    source: s.source,
    upload_id: s.uploadId,
    sold_at: new Date().toISOString(),
  })) as Row;
  await logMovement(stockRows, {
    item_id: s.item.id,
    variant: s.variant,
    delta: -s.quantity,
    reason: "sale",
    tour_date_id: s.tourDateId,
    sale_id: sale.id,
  });
  return sale;
}

/**
 * Gives `units` of (item, variant) back to stock when the movements `leaving` are deleted: no
 * further than the starting figure and the rest of the log account for (restocks already raised
 * the starting figure, as reconcile counts them).
 */
async function giveBack(
  stockRows: Row[],
  itemId: string,
  variant: string,
  units: number,
  leaving: ReadonlySet<string>,
): Promise<void> {
  const row = stockRowFor(stockRows, itemId, variant);
  if (!row || units === 0) return;
  const [item, moves] = await Promise.all([
    repo("MerchItem").get(itemId) as Promise<Row | null>,
    repo("MerchStockMovement").filter({ item_id: itemId }) as Promise<Row[]>,
  ]);
  const rowVariant = String(row.variant ?? "");
  const accounted = moves
    .filter(
      (m) =>
        !leaving.has(m.id) &&
        m.reason !== "restock" &&
        storageVariant(item, m.variant) === rowVariant,
    )
    .reduce((sum, m) => sum + num(m.delta), num(row.starting_quantity));
  const now = num(row.quantity_on_hand);
  const next = stockGivenBack(now, units, accounted);
  if (next === now) return;
  await repo("MerchStock").update(row.id, { quantity_on_hand: next });
  row.quantity_on_hand = next;
}

/**
 * Gives a sale's units back to stock, removes its movements, then the sale. What goes back is
 * what its movements took (a sale recorded past the stock took less than its quantity); when
 * they cannot be read, the sale's quantity.
 */
export async function removeSale(
  stockRows: Row[],
  sale: Row,
  onMovementFailure?: (e: unknown) => void,
): Promise<void> {
  let moves: Row[] | null = null;
  try {
    moves = (await repo("MerchStockMovement").filter({
      sale_id: sale.id,
    })) as Row[];
  } catch (e) {
    onMovementFailure?.(e);
  }
  const taken = moves
    ? -moves.reduce((sum, m) => sum + num(m.delta), 0)
    : num(sale.quantity);
  if (sale.item_id && taken !== 0) {
    if (moves)
      await giveBack(
        stockRows,
        String(sale.item_id),
        String(sale.variant ?? ""),
        taken,
        new Set(moves.map((m) => m.id)),
      );
    else
      await moveStock(
        stockRows,
        String(sale.item_id),
        String(sale.variant ?? ""),
        taken,
      );
  }
  try {
    for (const m of moves ?? []) await repo("MerchStockMovement").delete(m.id);
  } catch (e) {
    onMovementFailure?.(e);
  }
  await repo("MerchSale").delete(sale.id);
}

/** Deletes a comp's movement and gives its units back to stock. */
export async function removeComp(stockRows: Row[], comp: Row): Promise<void> {
  await giveBack(
    stockRows,
    String(comp.item_id),
    String(comp.variant ?? ""),
    Math.abs(num(comp.delta)),
    new Set([comp.id]),
  );
  await repo("MerchStockMovement").delete(comp.id);
}
