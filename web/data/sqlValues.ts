/** A value bound to a statement, or read back from one. */
export type SqlValue = string | number | null | Uint8Array | number[] | boolean;

/** A name the schema's lists do not hold; refused before any SQL text is built. */
export class RefusedName extends Error {}

/** A result row as the host gives it: column name to value. */
export type Row = Record<string, unknown>;

export const now = () => new Date().toISOString();

/** A value as it is bound: booleans as 0/1, objects as JSON text, missing as NULL. */
export function bindable(value: unknown): SqlValue {
  if (value === undefined || value === null) return null;
  if (typeof value === "boolean") return value ? 1 : 0;
  if (typeof value === "number" || typeof value === "string") return value;
  return JSON.stringify(value);
}

/** JSON text of a value, leaving text as it is (it may already be JSON). */
export function jsonText(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  return typeof value === "string" ? value : JSON.stringify(value);
}

/** Text that holds a JSON object or list, parsed; any other value unchanged. */
export function parseMaybeJson(value: unknown): unknown {
  if (typeof value !== "string") return value;
  const t = value.trim();
  if (!(t.startsWith("{") || t.startsWith("["))) return value;
  try {
    return JSON.parse(t);
  } catch {
    return value;
  }
}

export function bytesToText(bytes: Uint8Array): string {
  return new TextDecoder().decode(bytes);
}

/** Bytes from a typed array, an ArrayBuffer or a list of numbers; null for anything else. */
export function toBytes(value: unknown): Uint8Array | null {
  if (ArrayBuffer.isView(value))
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  return null;
}
