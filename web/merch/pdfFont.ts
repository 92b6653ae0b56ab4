// The merchandise sheets' PDFs: a document that embeds the Unicode font when its content needs it.
import type { jsPDF, jsPDFOptions } from "jspdf";
import { embedUnicodeFont } from "../kit";

export { needsUnicodeFont } from "../kit";

/** A new document for the merchandise sheets; `content` is everything it will print. */
export async function merchPdf(
  options: jsPDFOptions,
  content: unknown,
): Promise<jsPDF> {
  const { jsPDF } = await import("jspdf");
  const doc = new jsPDF(options);
  await embedUnicodeFont(
    doc,
    typeof content === "string" ? content : (JSON.stringify(content) ?? ""),
  );
  return doc;
}
