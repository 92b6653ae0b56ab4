/**
 * The compact form of a batch write between the page and the host: the database key, one
 * statement and a flat run of typed values, as bytes. Sent as the raw body of
 * `HostDatabase.execute`, it spares the page a JSON text of every row (with each row's own
 * JSON escaped inside it) and spares the host parsing that text back: texts travel as their
 * UTF-8 bytes and the host binds them where they lie.
 *
 * Layout (integers little-endian):
 *   "QVB1"
 *   u32 length, UTF-8 bytes      the database key
 *   u32 length, UTF-8 bytes      the statement
 *   u32 rows, u32 columns
 *   rows × columns values, each a one-byte tag and its body:
 *     0 NULL | 1 INTEGER, i64 | 2 REAL, f64 | 3 TEXT, u32 length + UTF-8 | 4 BLOB, u32 length + bytes
 */
import type { SqlValue } from "./sqlValues";

export const PACKED_BATCH_MAGIC = "QVB1";

/** The one-byte tag before each value. */
export const PackedTag = {
  Null: 0,
  Integer: 1,
  Real: 2,
  Text: 3,
  Blob: 4,
} as const;

export const TWO_32 = 2 ** 32;
const encoder = new TextEncoder();

class ByteWriter {
  private bytes: Uint8Array;
  private view: DataView;
  length = 0;

  constructor(capacity: number) {
    this.bytes = new Uint8Array(Math.max(64, capacity));
    this.view = new DataView(this.bytes.buffer);
  }

  /** Makes room for `more` bytes after the current end. */
  reserve(more: number) {
    const needed = this.length + more;
    if (needed <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(needed, this.bytes.length * 2));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
    this.view = new DataView(grown.buffer);
  }

  u8(value: number) {
    this.reserve(1);
    this.bytes[this.length++] = value;
  }

  u32(value: number) {
    this.reserve(4);
    this.view.setUint32(this.length, value, true);
    this.length += 4;
  }

  /** A safe integer as a signed 64-bit value. */
  i64(value: number) {
    this.reserve(8);
    const high = Math.floor(value / TWO_32);
    this.view.setUint32(this.length, value - high * TWO_32, true);
    this.view.setInt32(this.length + 4, high, true);
    this.length += 8;
  }

  f64(value: number) {
    this.reserve(8);
    this.view.setFloat64(this.length, value, true);
    this.length += 8;
  }

  /** A u32 byte length and the text's UTF-8 bytes. */
  text(value: string) {
    // UTF-8 takes at most three bytes per UTF-16 unit.
    this.reserve(4 + value.length * 3);
    const { written } = encoder.encodeInto(
      value,
      this.bytes.subarray(this.length + 4),
    );
    this.view.setUint32(this.length, written, true);
    this.length += 4 + written;
  }

  blob(value: ArrayLike<number>) {
    this.reserve(4 + value.length);
    this.view.setUint32(this.length, value.length, true);
    this.bytes.set(value, this.length + 4);
    this.length += 4 + value.length;
  }

  result(): Uint8Array {
    return this.bytes.subarray(0, this.length);
  }
}

function writeValue(out: ByteWriter, value: SqlValue | undefined) {
  if (value === null || value === undefined) out.u8(PackedTag.Null);
  else if (typeof value === "string") {
    out.u8(PackedTag.Text);
    out.text(value);
  } else if (typeof value === "number") {
    if (Number.isSafeInteger(value)) {
      out.u8(PackedTag.Integer);
      out.i64(value);
    } else {
      out.u8(PackedTag.Real);
      out.f64(value);
    }
  } else if (typeof value === "boolean") {
    out.u8(PackedTag.Integer);
    out.i64(value ? 1 : 0);
  } else {
    out.u8(PackedTag.Blob);
    out.blob(value);
  }
}

/**
 * Packs one statement and its rows of values. Every row must have the same number of values
 * (the statement's parameters); the host checks that count against the statement.
 */
export function packBatch(
  db: string,
  query: string,
  rows: readonly (readonly SqlValue[])[],
): Uint8Array {
  const columns = rows.length > 0 ? rows[0]!.length : 0;
  let estimate = 32 + (db.length + query.length) * 3;
  // A first guess from the first row; the writer grows when the rows are longer.
  if (rows.length > 0) {
    let first = 0;
    for (const v of rows[0]!)
      first += 9 + (typeof v === "string" ? v.length : 0);
    estimate += Math.ceil(first * rows.length * 1.1);
  }
  const out = new ByteWriter(estimate);
  for (const c of PACKED_BATCH_MAGIC) out.u8(c.charCodeAt(0));
  out.text(db);
  out.text(query);
  out.u32(rows.length);
  out.u32(columns);
  for (const row of rows) {
    if (row.length !== columns)
      throw new Error(
        `batch rows differ in length (${row.length} values, the first has ${columns})`,
      );
    for (const value of row) writeValue(out, value);
  }
  return out.result();
}
