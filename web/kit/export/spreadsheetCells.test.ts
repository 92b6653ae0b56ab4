import { describe, expect, it } from "vitest";
import { csvField, csvLine, sheetText, sheetValue } from "./spreadsheetCells";

describe("the one spreadsheet cell writer", () => {
  it.each([
    // Texts a spreadsheet would run as a formula, whatever hides the start.
    ["=SUM(A1:A9)", "'=SUM(A1:A9)"],
    ["+1+1", "'+1+1"],
    ["-2", "'-2"],
    ["@SUM(1)", "'@SUM(1)"],
    ["\t=HYPERLINK(1)", "'\t=HYPERLINK(1)"],
    ["\r=1", "'\r=1"],
    ["=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"],
    // International phone numbers, short or long, stay as typed: digits and separators run
    // nothing. Anything more is not a phone number.
    ["+44 20 7946 0958", "+44 20 7946 0958"],
    ["+1 (555) 010-9999", "+1 (555) 010-9999"],
    ["+33.1.23.45.67.89", "+33.1.23.45.67.89"],
    ["+44 1", "+44 1"],
    ["+44 7700", "+44 7700"],
    ["+1234567890123456", "+1234567890123456"],
    ["+", "'+"],
    ["+44 1 SUM(1)", "'+44 1 SUM(1)"],
    ["+44 20 7946 0958+HYPERLINK(1)", "'+44 20 7946 0958+HYPERLINK(1)"],
    ["+44 20 7946 0958 ", "'+44 20 7946 0958 "],
    // Ordinary text and empties.
    ["Tee, black", "Tee, black"],
    ["a=b", "a=b"],
    [null, ""],
    [undefined, ""],
  ])("sheet text of %j is %j", (value, want) =>
    expect(sheetText(value)).toBe(want),
  );

  it.each([
    ["plain", "when-needed", "plain"],
    ["plain", "always", '"plain"'],
    [
      'GBP",D1:D2)+HYPERLINK("x")',
      "when-needed",
      '"GBP"",D1:D2)+HYPERLINK(""x"")"',
    ],
    ["a,b", "when-needed", '"a,b"'],
    ["two\nlines", "when-needed", '"two\nlines"'],
    ["cr\ronly", "when-needed", '"cr\ronly"'],
    ['=HYPERLINK("x")', "when-needed", `"'=HYPERLINK(""x"")"`],
    [-2, "when-needed", "-2"],
    [3.5, "always", '"3.5"'],
    [null, "always", '""'],
  ] as const)("CSV field %j (%s) is %s", (value, quote, want) =>
    expect(csvField(value, quote)).toBe(want),
  );

  it("writes a line field by field", () =>
    expect(csvLine(["=1", 2, "x,y"])).toBe(`'=1,2,"x,y"`));

  it.each([
    [{ formula: "HYPERLINK(1)" }, "[object Object]"],
    [{ text: "x", hyperlink: "javascript:1" }, "[object Object]"],
    ["=1+1", "=1+1"],
    [12.5, 12.5],
    [true, true],
    [null, null],
  ])("workbook value of %j is %j", (value, want) =>
    expect(sheetValue(value)).toEqual(want),
  );
});
