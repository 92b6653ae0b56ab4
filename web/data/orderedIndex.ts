/**
 * Reads of a group's first records in an order from the browser-side store's two-field
 * index (`ORDERED_INDEXES`), without reading the whole group: a tour's 500 newest of its
 * thousands of expenses.
 */
import type { Table } from "dexie";
import { orderedIndexFor, type FirstInOrder } from "./schema";
import type { StoredRecord } from "./types";

/**
 * The group's records up to the `limit`-th in the order, and every record tied with that
 * one, in the index's order (ties by key): a stable sort of them gives the same first `limit`
 * records as a sort of the whole group read by its one-field index.
 *
 * Null when the index cannot answer and the caller must read the whole group: the store has
 * no such index, or some of the group's records have no text in the ordered field. Those are
 * not in the index at all (no value, null) or sort apart from text (numbers), so the index's
 * first records would not be the group's.
 */
export async function firstInOrderByIndex(
  t: Table,
  criteria: Record<string, unknown>,
  order: FirstInOrder,
): Promise<StoredRecord[] | null> {
  const found = orderedIndexFor(t.name, criteria, order);
  const name = found && `[${found.group}+${found.field}]`;
  if (!found || !t.schema.indexes.some((i) => i.name === name)) return null;
  const { group, value, field } = found;
  // Every text sorts between the empty text and any array.
  const texts = t.where(name!).between([value, ""], [value, []], true, false);
  return t.db.transaction("r", t, async () => {
    const [all, withText] = await Promise.all([
      t.where(group).equals(value).count(),
      texts.clone().count(),
    ]);
    if (all !== withText) return null;
    const edge = (await (
      order.descending ? texts.clone().reverse() : texts.clone()
    )
      .offset(order.limit - 1)
      .first()) as StoredRecord | undefined;
    if (!edge) return (await texts.clone().toArray()) as StoredRecord[];
    const bound = edge[field] as string;
    const upTo = order.descending
      ? t.where(name!).between([value, bound], [value, []], true, false)
      : t.where(name!).between([value, ""], [value, bound], true, true);
    return (await upTo.toArray()) as StoredRecord[];
  });
}
