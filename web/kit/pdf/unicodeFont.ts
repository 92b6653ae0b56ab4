// The PDF's built-in Helvetica prints only Western European text. When a document holds other
// characters (Cyrillic, Greek, Hebrew, arrows…), an installed Unicode font that the build ships
// beside the page (fonts/) is embedded in its place, so they print instead of turning into stray
// symbols.
import type { jsPDF } from "jspdf";
import { createLogger } from "../../data/logger";

const logger = createLogger("pdfFont");

/** Characters the built-in fonts' Windows-1252 encoding can print. */
const BUILT_IN =
  /^[\t\n\r\u0020-\u00ff\u0152\u0153\u0160\u0161\u0178\u017d\u017e\u0192\u02c6\u02dc\u2013\u2014\u2018-\u201a\u201c-\u201e\u2020-\u2022\u2026\u2030\u2039\u203a\u20ac\u2122]*$/u;

export const needsUnicodeFont = (text: string) => !BUILT_IN.test(text);

const FACES = [
  ["DejaVuSans.ttf", "normal"],
  ["DejaVuSans-Bold.ttf", "bold"],
] as const;

let faces: Promise<string[] | null> | null = null;

function base64(bytes: ArrayBuffer): string {
  const view = new Uint8Array(bytes);
  let out = "";
  for (let i = 0; i < view.length; i += 0x8000)
    out += String.fromCharCode(...view.subarray(i, i + 0x8000));
  return btoa(out);
}

/** The font files, read once per page; null when the build has none. */
function loadFaces(): Promise<string[] | null> {
  faces ??= Promise.all(
    FACES.map(async ([file]) => {
      const res = await fetch(`/fonts/${file}`);
      if (!res.ok) throw new Error(`${file}: ${res.status}`);
      return base64(await res.arrayBuffer());
    }),
  ).catch((e: unknown) => {
    logger.warn("no Unicode font for PDFs; built-in font used", e);
    faces = null;
    return null;
  });
  return faces;
}

/**
 * Registers the Unicode font under the built-in family's name when `text` needs it, so every
 * `setFont("helvetica", …)` and table of the document uses it. Answers whether it did.
 */
export async function embedUnicodeFont(
  doc: jsPDF,
  text: string,
): Promise<boolean> {
  if (!needsUnicodeFont(text)) return false;
  const data = await loadFaces();
  if (!data) return false;
  FACES.forEach(([file, style], i) => {
    doc.addFileToVFS(file, data[i]);
    doc.addFont(file, "helvetica", style);
  });
  doc.setFont("helvetica", "normal");
  return true;
}
