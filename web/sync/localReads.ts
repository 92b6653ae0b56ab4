/**
 * Local reads and the news that a background read changed what they give.
 *
 * Reads show the local copy at once and ask the backend afterwards; when that later answer
 * changes the local copy, listeners hear the table's name so the page can read it again.
 */
import type { Table } from "dexie";
import { firstInOrderByIndex } from "../data/orderedIndex";
import { TABLE_SCHEMAS, type FirstInOrder } from "../data/schema";
import { ENTITY_TABLES } from "./entities";
import type { EntityRecord, LocalTable } from "./types";

/** Values a store index can look up (booleans, null and objects cannot). */
function isIndexKey(value: unknown): boolean {
  return (
    typeof value === "string" ||
    (typeof value === "number" && !Number.isNaN(value))
  );
}

/**
 * The local records the criteria may match, asked of the store by index and bound values
 * where it can (callers still compare every criterion). Fails when the store cannot be read.
 */
export async function readMatching(
  t: LocalTable,
  table: string,
  criteria: Record<string, unknown>,
): Promise<EntityRecord[]> {
  const pairs = Object.entries(criteria);
  if (pairs.length > 0 && t.readWhereOrFail) return t.readWhereOrFail(criteria);
  if (pairs.length > 0) {
    // A browser-side table: narrowed by one indexed criterion.
    const indexed = TABLE_SCHEMAS[table] ?? [];
    const by = pairs.find(([f, v]) => indexed.includes(f) && isIndexKey(v));
    if (by) return t.where(by[0]).equals(by[1]).toArray();
  }
  return t.readAllOrFail ? t.readAllOrFail() : t.toArray();
}

/**
 * The local records the criteria may match that come first in the order, with every record
 * tied with the last (see `StorageAdapter.readFirstInOrderOrFail`), or null when the store
 * has no ordered index for the read and every match must be read. Fails when the store
 * cannot be read.
 */
export async function readFirstMatching(
  t: LocalTable,
  criteria: Record<string, unknown>,
  order: FirstInOrder,
): Promise<EntityRecord[] | null> {
  if (t.readFirstInOrderOrFail)
    return t.readFirstInOrderOrFail(criteria, order);
  // The browser-side store's own table.
  const dexie = t as unknown as Partial<Table>;
  if (dexie.schema && dexie.db)
    return firstInOrderByIndex(dexie as Table, criteria, order);
  return null;
}

type Listener = (table: string) => void;
const listeners = new Set<Listener>();

/** Calls `listener` with a table's name after a background read changed its local copy. */
export function onLocalRowsRefreshed(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function tellLocalRowsRefreshed(table: string): void {
  for (const listener of listeners) {
    try {
      listener(table);
    } catch {
      /* one listener's fault does not keep the others from hearing */
    }
  }
}

/** The names a page may know a table by: the table's own and its entities'. */
export function namesOfTable(table: string): string[] {
  return [
    table,
    ...Object.entries(ENTITY_TABLES)
      .filter(([, t]) => t === table)
      .map(([entity]) => entity),
  ];
}
