// Decoder of the HERE Flexible Polyline encoding, in which the routing service returns a
// vehicle's route. Plain number arithmetic (no 32-bit bit operations), so large coordinate
// deltas keep their precision.

const ALPHABET =
  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const VALUE = new Map([...ALPHABET].map((c, i) => [c, i]));

function* unsignedValues(text: string): Generator<number> {
  let result = 0;
  let scale = 1;
  for (const c of text) {
    const v = VALUE.get(c);
    if (v === undefined) throw new Error(`Invalid polyline character "${c}"`);
    result += (v % 32) * scale;
    if (v < 32) {
      yield result;
      result = 0;
      scale = 1;
    } else scale *= 32;
  }
  if (scale !== 1) throw new Error("Polyline ends inside a value");
}

// Zig-zag: even values are positive, odd ones negative.
const signed = (v: number) => (v % 2 === 1 ? -(v + 1) / 2 : v / 2);

/** The [lat, lng] points of an encoded polyline; empty or non-text input gives []. */
export function decodeFlexiblePolyline(text: unknown): [number, number][] {
  if (typeof text !== "string" || !text) return [];
  const values = unsignedValues(text);
  const version = values.next();
  const header = values.next();
  if (version.done || header.done) return [];
  if (version.value !== 1)
    throw new Error(`Unknown polyline version ${version.value}`);
  const precision = header.value % 16;
  const thirdDim = Math.floor(header.value / 16) % 8;
  const factor = 10 ** precision;
  const width = thirdDim ? 3 : 2;
  const last = [0, 0, 0];
  const points: [number, number][] = [];
  let i = 0;
  for (const v of values) {
    last[i % width] += signed(v);
    if (i % width === width - 1)
      points.push([last[0] / factor, last[1] / factor]);
    i += 1;
  }
  if (i % width !== 0) throw new Error("Polyline ends inside a point");
  return points;
}
