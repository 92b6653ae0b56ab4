// Documents as comparable bytes: the few fields that name the moment of writing are fixed, so
// two builds of the same document compare byte for byte.
import { createHash } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import type ExcelJS from "exceljs";
import type { jsPDF } from "jspdf";
import JSZip from "jszip";

const MOMENT = new Date(Date.UTC(2025, 0, 1));

/** The PDF with its creation date and file identifier fixed. */
export function pdfBytes(doc: jsPDF): Uint8Array {
  doc.setCreationDate("D:20250101000000+00'00'");
  doc.setFileId("0123456789ABCDEF0123456789ABCDEF");
  return new Uint8Array(doc.output("arraybuffer"));
}

/**
 * The workbook's package parts in name order, each as its name and bytes: the zip around
 * them stamps each entry with the time it was written.
 */
export async function workbookBytes(wb: ExcelJS.Workbook): Promise<Uint8Array> {
  wb.modified = MOMENT;
  const zip = await JSZip.loadAsync(
    (await wb.xlsx.writeBuffer()) as ArrayBuffer,
  );
  const names = Object.keys(zip.files)
    .filter((n) => !zip.files[n]!.dir)
    .sort();
  const parts: Buffer[] = [];
  for (const n of names)
    parts.push(
      Buffer.from(`\n--- ${n}\n`),
      Buffer.from(await zip.files[n]!.async("uint8array")),
    );
  return new Uint8Array(Buffer.concat(parts));
}

/**
 * The SHA-256 of a document's bytes. The bytes are also left in the temporary folder under
 * `name`, so a changed document can be read and compared with the one before.
 */
export function documentDigest(name: string, bytes: Uint8Array): string {
  const dir = path.join(os.tmpdir(), "quelvar-documents");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, name), bytes);
  return createHash("sha256").update(bytes).digest("hex");
}
