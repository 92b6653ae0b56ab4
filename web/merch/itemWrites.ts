// Saving a merch item: the item itself, then its prices (a default per currency and, when asked
// for, an override per variant; rows no longer wanted are deleted) and its starting stock per
// variant (rows of variants no longer listed are deleted).
import { merchRepo as repo, type Inventory } from "./data";
import { restartedStock, type Row } from "./inventory";

export interface PriceRow {
  id?: string;
  currency: string;
  amount: string;
}

export async function saveItem({
  item,
  name: trimmed,
  image,
  variants,
  prices,
  perVariant,
  overrides,
  stock,
  tourId,
  artistId,
  inventory,
}: {
  item: Row | null;
  /** The item's name, trimmed and not blank. */
  name: string;
  image: string | null;
  variants: string[];
  prices: PriceRow[];
  perVariant: boolean;
  overrides: Record<string, Record<string, string>>;
  stock: Record<string, string>;
  tourId: string;
  artistId: string | null;
  inventory: Inventory;
}) {
  const keep: {
    id?: string;
    variant: string;
    currency: string;
    amount: number;
  }[] = [];
  const seen = new Set<string>();
  const add = (
    id: string | undefined,
    variant: string,
    cur: string,
    amount: string,
  ) => {
    const c = cur.trim().toUpperCase();
    if (!c || amount.trim() === "" || !Number.isFinite(Number(amount))) return;
    const key = `${variant}\u0000${c}`;
    if (seen.has(key)) return;
    seen.add(key);
    keep.push({ id, variant, currency: c, amount: Number(amount) });
  };
  for (const p of prices) add(p.id, "", p.currency, p.amount);
  const existing = inventory.prices.filter(
    (p) => item && p.item_id === item.id,
  );
  if (perVariant)
    for (const v of variants)
      for (const [cur, amount] of Object.entries(overrides[v] ?? {}))
        add(
          existing.find((p) => p.variant === v && p.currency === cur)?.id,
          v,
          cur,
          amount,
        );
  let itemId = item?.id;
  if (item)
    await repo("MerchItem").update(item.id, {
      name: trimmed,
      variants,
      image_url: image ?? null,
      artist_id: artistId ?? item.artist_id ?? null,
    });
  else
    itemId = (
      await repo("MerchItem").create({
        tour_id: tourId,
        artist_id: artistId ?? null,
        name: trimmed,
        variants,
        image_url: image ?? null,
      })
    ).id as string;
  const keptIds = new Set(keep.map((k) => k.id).filter(Boolean));
  for (const p of existing)
    if (!keptIds.has(p.id)) await repo("MerchPrice").delete(p.id);
  for (const k of keep) {
    const body = {
      item_id: itemId,
      variant: k.variant,
      currency: k.currency,
      amount: k.amount,
    };
    if (k.id) await repo("MerchPrice").update(k.id, body);
    else await repo("MerchPrice").create(body);
  }
  const stockVariants = variants.length ? variants : [""];
  const rows = inventory.stock.filter((s) => item && s.item_id === item.id);
  for (const s of rows)
    if (!stockVariants.includes(String(s.variant ?? "")))
      await repo("MerchStock").delete(s.id);
  for (const v of stockVariants) {
    const t = (stock[v] ?? "").trim();
    if (!/^\d+$/.test(t)) continue;
    const n = parseInt(t, 10);
    const row = rows.find((s) => String(s.variant ?? "") === v);
    if (row)
      await repo("MerchStock").update(row.id, {
        variant: v,
        ...restartedStock(row, n),
      });
    else
      await repo("MerchStock").create({
        item_id: itemId,
        variant: v,
        starting_quantity: n,
        quantity_on_hand: n,
      });
  }
}
