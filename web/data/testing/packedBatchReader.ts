/**
 * Test support: a packed batch (see packedBatch.ts) read back, as the host reads it, so the
 * host stand-in answers the page's compact batch writes like the real host.
 */
import type { SqlValue } from "../host";
import { PACKED_BATCH_MAGIC, PackedTag, TWO_32 } from "../packedBatch";

/** The packed batch read back (the test host's side of the form). */
export function unpackBatch(bytes: Uint8Array): {
  db: string;
  query: string;
  rows: SqlValue[][];
} {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const decoder = new TextDecoder("utf-8", { fatal: true });
  let at = 0;
  const need = (n: number) => {
    if (at + n > bytes.length) throw new Error("packed batch is truncated");
  };
  const u32 = () => {
    need(4);
    const v = view.getUint32(at, true);
    at += 4;
    return v;
  };
  const chunk = () => {
    const n = u32();
    need(n);
    const part = bytes.subarray(at, at + n);
    at += n;
    return part;
  };
  need(4);
  if (decoder.decode(bytes.subarray(0, 4)) !== PACKED_BATCH_MAGIC)
    throw new Error("not a packed batch");
  at = 4;
  const db = decoder.decode(chunk());
  const query = decoder.decode(chunk());
  const count = u32();
  const columns = u32();
  const rows: SqlValue[][] = [];
  for (let r = 0; r < count; r++) {
    const row: SqlValue[] = [];
    for (let c = 0; c < columns; c++) {
      need(1);
      const tag = bytes[at++];
      switch (tag) {
        case PackedTag.Null:
          row.push(null);
          break;
        case PackedTag.Integer:
          need(8);
          row.push(
            view.getInt32(at + 4, true) * TWO_32 + view.getUint32(at, true),
          );
          at += 8;
          break;
        case PackedTag.Real:
          need(8);
          row.push(view.getFloat64(at, true));
          at += 8;
          break;
        case PackedTag.Text:
          row.push(decoder.decode(chunk()));
          break;
        case PackedTag.Blob:
          row.push(Uint8Array.from(chunk()));
          break;
        default:
          throw new Error(`packed batch value has an unknown tag ${tag}`);
      }
    }
    rows.push(row);
  }
  if (at !== bytes.length) throw new Error("packed batch has trailing bytes");
  return { db, query, rows };
}
