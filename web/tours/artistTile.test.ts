import { describe, expect, it } from "vitest";
import {
  ARTIST_GRADIENTS,
  artistGradient,
  artistInitial,
  artistNameHash,
} from "./artistTile";

/**
 * The rule re-computed independently with BigInt: the shift happens on the value truncated to
 * a signed 32-bit integer and is wrapped to 32 bits again; subtraction and addition do not wrap.
 */
function referenceIndex(name: string): number {
  let h = 0n;
  for (let i = 0; i < name.length; i++) {
    const s = BigInt.asIntN(32, BigInt.asIntN(32, h) * 32n);
    h = s - h + BigInt(name.charCodeAt(i));
  }
  const abs = h < 0n ? -h : h;
  return Number(abs % 6n);
}

/** The tempting all-32-bit variant: it must pick different colours for some names. */
function wrappedEverywhereIndex(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++)
    h = ((h << 5) - h + name.charCodeAt(i)) | 0;
  return Math.abs(h) % 6;
}

const NAMES = [
  "A",
  "AB",
  "Radiohead",
  "The Quelvar Suite Orchestra",
  "Sigur Rós",
  "Björk",
  "坂本龍一",
  "Ёлка",
  "🎸 Guitar Heroes 🎸",
  "a".repeat(40),
  "Zz".repeat(33),
  "   leading blanks",
  "ÆØÅ æøå — long name with a dash and more words than usual to overflow",
];

describe("artist tile gradient", () => {
  it.each(NAMES)("picks the gradient of the reference rule for %j", (name) => {
    expect(artistGradient(name)).toBe(ARTIST_GRADIENTS[referenceIndex(name)]);
  });

  it("matches values worked out by hand", () => {
    // "A": 0 - 0 + 65 = 65 → 5; "AB": (65 << 5) - 65 + 66 = 2081 → 5; "b": 98 → 2.
    expect([
      artistNameHash("A"),
      artistNameHash("AB"),
      artistNameHash("b"),
    ]).toEqual([65, 2081, 98]);
    expect(artistGradient("b")).toBe(
      "linear-gradient(135deg, #f59e0b 0%, #ef4444 100%)",
    );
    expect(artistGradient("A")).toBe(
      "linear-gradient(135deg, #14b8a6 0%, #6366f1 100%)",
    );
  });

  it("gives the first gradient and '?' for an empty or missing name", () => {
    for (const name of ["", null, undefined]) {
      expect(artistGradient(name)).toBe(ARTIST_GRADIENTS[0]);
      expect(artistInitial(name)).toBe("?");
    }
  });

  it("differs from a hash that wraps every step, for long names", () => {
    const differing = NAMES.filter(
      (n) => referenceIndex(n) !== wrappedEverywhereIndex(n),
    );
    expect(differing.length).toBeGreaterThan(0);
  });

  it("shows the upper-cased first character", () => {
    expect(["björk", "élan", "1975"].map(artistInitial)).toEqual([
      "B",
      "É",
      "1",
    ]);
  });
});
