import { describe, expect, it } from "vitest";
import {
  baseName,
  extensionOf,
  safeFileName,
  uniqueName,
} from "./safeFileName";
import { nameFromUrl } from "./saveFile";

describe("file names", () => {
  it.each([
    ["Show 12/03: Paris.pdf", "Show 12-03- Paris.pdf"],
    ['a\\b*c?d"e<f>g|h.csv', "a-b-c-d-e-f-g-h.csv"],
    ["../../etc/passwd", "..-..-etc-passwd"],
    ["..", "file"],
    [".", "file"],
    ["", "file"],
    ["tab\there", "tab-here"],
    ["Budget – Été 2025.xlsx", "Budget – Été 2025.xlsx"],
  ])("safeFileName(%j) = %j", (input, output) =>
    expect(safeFileName(input)).toBe(output),
  );

  it("gives every archive entry once", () => {
    const taken = new Set<string>();
    const names = [
      "receipt.pdf",
      "receipt.pdf",
      "Receipt.PDF",
      "notes",
      "notes",
      "receipt (2).pdf",
    ];
    expect(names.map((n) => uniqueName(n, taken))).toEqual([
      "receipt.pdf",
      "receipt (2).pdf",
      "Receipt (3).PDF",
      "notes",
      "notes (2)",
      "receipt (2) (2).pdf",
    ]);
  });

  it.each([
    ["https://h/x/report%20final.pdf?token=1", "report final.pdf"],
    ["https://h/x/", "file"],
    ["blob:https://h/uuid", "uuid"],
  ])("nameFromUrl(%j) = %j", (url, name) =>
    expect(nameFromUrl(url)).toBe(name),
  );

  it.each([
    ["C:\\Users\\a\\Downloads\\x.pdf", "x.pdf", "pdf"],
    ["/home/a/Downloads/archive.tar.gz", "archive.tar.gz", "gz"],
    ["README", "README", ""],
    [".env", ".env", ""],
  ])("baseName/extensionOf(%j)", (p, base, ext) => {
    expect(baseName(p)).toBe(base);
    expect(extensionOf(base)).toBe(ext);
  });
});
