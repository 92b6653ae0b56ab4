// The one writer of spreadsheet cells for every CSV and workbook the app exports. Exported text
// comes from records other people wrote (descriptions, names, currencies, notes), and a
// spreadsheet that opens a CSV runs a cell starting with "=", "+", "-" or "@" as a formula (a tab
// or carriage return in front hides the same start from the eye): such a text gets a leading
// apostrophe, which spreadsheets show as text and never evaluate. Workbook cells hold text as
// text; their formulas are built from cell references and numbers only, never from stored text.

const FORMULA_START = /^[=+\-@\t\r]/;

/**
 * A phone number in international form: "+", then digits with spaces, dots, hyphens or brackets
 * between them. It starts with "+", but made only of digits and those separators it can name no
 * function, cell or other program, so even a spreadsheet that reads it as arithmetic runs
 * nothing; it is written as typed, which is how the guest list shows it. How many digits it has
 * does not matter for that: a short one ("+44 1", an extension) is as harmless as a full one.
 */
const PHONE = /^\+\d(?:[\d ().-]*\d)?$/;
const isPhoneNumber = (text: string) => PHONE.test(text);

/** The text a cell holds: a text a spreadsheet would run as a formula starts with an apostrophe. */
export function sheetText(value: unknown): string {
  if (value === null || value === undefined) return "";
  const text = String(value);
  return FORMULA_START.test(text) && !isPhoneNumber(text) ? `'${text}` : text;
}

const NEEDS_QUOTES = /[",\r\n]/;

/**
 * One CSV field. Numbers are written as they are; any other value as `sheetText`, in double
 * quotes (inner quotes doubled) when `quote` is "always" or when it holds a quote, a comma, a
 * carriage return or a line feed, so no stored text can break the columns or rows.
 */
export function csvField(
  value: unknown,
  quote: "always" | "when-needed" = "when-needed",
): string {
  if (typeof value === "number" && quote === "when-needed")
    return String(value);
  const text = typeof value === "number" ? String(value) : sheetText(value);
  return quote === "always" || NEEDS_QUOTES.test(text)
    ? `"${text.replace(/"/g, '""')}"`
    : text;
}

/** One CSV line of fields joined by commas, each written by `csvField`. */
export function csvLine(
  values: readonly unknown[],
  quote: "always" | "when-needed" = "when-needed",
): string {
  return values.map((v) => csvField(v, quote)).join(",");
}

/**
 * A workbook cell's value from stored data: numbers, booleans and dates as they are, anything
 * else as text. An object is never handed on, since the workbook library reads one as a formula,
 * a hyperlink or rich text.
 */
export function sheetValue(
  value: unknown,
): string | number | boolean | Date | null {
  if (value === null || value === undefined) return null;
  if (
    typeof value === "number" ||
    typeof value === "boolean" ||
    value instanceof Date
  )
    return value;
  return String(value);
}
