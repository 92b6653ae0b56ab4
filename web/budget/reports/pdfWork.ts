// Work jsPDF and its table plugin repeat for every cell of a long document, done once or left
// out where it cannot change a byte of the file. A 2,000-line budget draws some 25,000 cells:
// the plugin measures each cell's text three times (its width, its longest word, its lines)
// and jsPDF runs every text it draws through Arabic shaping and bidirectional reordering.
import type { jsPDF } from "jspdf";

interface Measuring {
  getStringUnitWidth(text: string, options?: unknown): number;
  splitTextToSize(
    text: string | string[],
    size: number,
    options?: Record<string, unknown>,
  ): string[];
  getCharSpace(): number;
  internal: { getFont(): { id: string }; getFontSize(): number };
}

/**
 * Remembers, for this document, the width of a text and its lines at a width, per font, size
 * and character spacing: the same amounts, dates and labels come back on every row. Calls with
 * options other than a font size are measured as before.
 */
export function measureOnce(pdf: jsPDF): void {
  const doc = pdf as unknown as Measuring;
  const current = () =>
    `${doc.internal.getFont().id}|${doc.internal.getFontSize()}|${doc.getCharSpace()}`;
  const width = doc.getStringUnitWidth.bind(pdf);
  const widths = new Map<string, number>();
  doc.getStringUnitWidth = (text, options) => {
    if (options !== undefined || typeof text !== "string")
      return width(text, options);
    const key = `${current()}|${text}`;
    let w = widths.get(key);
    if (w === undefined) widths.set(key, (w = width(text)));
    return w;
  };
  const split = doc.splitTextToSize.bind(pdf);
  const splits = new Map<string, string[]>();
  doc.splitTextToSize = (text, size, options) => {
    if (options && Object.keys(options).some((k) => k !== "fontSize"))
      return split(text, size, options);
    const what = Array.isArray(text) ? JSON.stringify(text) : `s${text}`;
    const key = `${current()}|${String(options?.fontSize)}|${size}|${what}`;
    let lines = splits.get(key);
    if (lines === undefined)
      splits.set(key, (lines = split(text, size, options)));
    // The plugin keeps the lines as the cell's text and may cut them where a page breaks.
    return [...lines];
  };
}

/**
 * Characters Arabic shaping or bidirectional reordering can act on: right-to-left scripts and
 * their presentation forms, the direction marks and embeddings, and any character beyond the
 * basic plane (surrogates), where more right-to-left scripts live.
 */
const RIGHT_TO_LEFT =
  /[\u0590-\u08FF\u200E\u200F\u202A-\u202E\u2066-\u2069\uFB1D-\uFEFF\uD800-\uDFFF]/;

const leftToRight = (text: unknown): boolean =>
  typeof text === "string"
    ? !RIGHT_TO_LEFT.test(text)
    : Array.isArray(text) &&
      text.every((t) => leftToRight(Array.isArray(t) ? t[0] : t));

interface TextPayload {
  text: unknown;
  mutex: {
    activeFontKey: string;
    fonts: Record<string, { encoding?: string }>;
  };
}

/**
 * jsPDF passes every text it draws through its text steps (Arabic shaping, the UTF-8 encoding
 * of embedded fonts, bidirectional reordering). For a text without a right-to-left character in
 * a standard font, none of them changes it: for this document they run only on texts that have
 * one, or in an embedded (Identity-H) font.
 */
export function skipRightToLeftSteps(pdf: jsPDF): void {
  const topics = pdf.internal.events.getTopics();
  for (const topic of ["preProcessText", "postProcessText"])
    for (const sub of Object.values(topics[topic] ?? {})) {
      const step = sub[0];
      sub[0] = function (this: unknown, payload: TextPayload) {
        const { fonts, activeFontKey } = payload.mutex;
        if (
          fonts[activeFontKey]?.encoding !== "Identity-H" &&
          leftToRight(payload.text)
        )
          return;
        step.call(this, payload);
      };
    }
}
