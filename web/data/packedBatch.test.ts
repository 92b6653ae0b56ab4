import { describe, expect, it } from "vitest";
import { packBatch } from "./packedBatch";
import { unpackBatch } from "./testing/packedBatchReader";

describe("packed batch", () => {
  it("carries every kind of value and reads back as sent", () => {
    const cases: Array<[string, unknown, unknown]> = [
      // [what, sent, read back]
      ["null", null, null],
      ["ascii text", "plain", "plain"],
      ["text with JSON inside", '{"a":"b\\"c"}', '{"a":"b\\"c"}'],
      ["accents and emoji", "Zürich 🎸 café", "Zürich 🎸 café"],
      ["empty text", "", ""],
      ["a lone surrogate becomes U+FFFD", "a\ud800b", "a\ufffdb"],
      ["largest safe integer", 9007199254740991, 9007199254740991],
      ["negative integer", -9007199254740991, -9007199254740991],
      ["minus one", -1, -1],
      ["real", 1.25, 1.25],
      ["integer past the safe range stays a real", 2 ** 60, 2 ** 60],
      ["true", true, 1],
      ["bytes", Uint8Array.from([0, 1, 255]), Uint8Array.from([0, 1, 255])],
      ["byte list", [7, 8], Uint8Array.from([7, 8])],
      ["empty bytes", new Uint8Array(0), new Uint8Array(0)],
    ];
    const rows = cases.map(([, sent]) => [sent, "tail"]);
    const back = unpackBatch(
      packBatch("sqlite:x.db", "INSERT INTO t VALUES (?, ?)", rows as never),
    );
    expect(back.db).toBe("sqlite:x.db");
    expect(back.query).toBe("INSERT INTO t VALUES (?, ?)");
    cases.forEach(([what, , expected], i) =>
      expect(back.rows[i], what).toEqual([expected, "tail"]),
    );
  });

  it("grows past its first guess when later rows are longer", () => {
    const long = "x".repeat(100_000);
    const rows = [["a"], [long], ["é".repeat(50_000)]];
    expect(unpackBatch(packBatch("d", "q", rows)).rows).toEqual(rows);
  });

  it("refuses rows of different lengths", () => {
    expect(() => packBatch("d", "q", [["a", 1], ["b"]])).toThrow(
      "batch rows differ in length (1 values, the first has 2)",
    );
  });
});
