import { createLogger } from "../../../data/logger";
import { isDesktopHost } from "../../../data/host";
import type { DialogFilter } from "../../../data/host";
import { showExportToast } from "./exportToast";
import { browserDownload, saveThroughHost } from "./hostSave";
import { safeFileName } from "./safeFileName";

const logger = createLogger("exportHelpers");

export { showExportToast };

/** The part of a jsPDF document the helpers need. */
export interface PdfDocument {
  output(type: "arraybuffer"): ArrayBuffer;
  save(filename: string): unknown;
}

const XLSX_TYPE =
  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const CSV_TYPE = "text/csv;charset=utf-8;";

/**
 * Desktop first; a failure there is logged and the browser download runs instead, so a
 * document is never lost to a host error. A cancelled dialog ends quietly.
 * Never throws at the caller; resolves to whether the document was saved or handed to the
 * browser (false when the dialog was cancelled or both ways failed).
 */
async function exportDocument(
  bytes: Uint8Array,
  fileName: string,
  filter: DialogFilter,
  browser: () => void,
): Promise<boolean> {
  if (isDesktopHost()) {
    try {
      const path = await saveThroughHost(bytes, safeFileName(fileName), [
        filter,
      ]);
      if (path) showExportToast(path);
      return !!path;
    } catch (e) {
      logger.error(
        "[exportHelpers] desktop save failed, downloading instead:",
        e,
      );
    }
  }
  try {
    browser();
    showExportToast(fileName);
    return true;
  } catch (e) {
    logger.error("[exportHelpers] download failed:", e);
    return false;
  }
}

/** Saves a PDF; resolves to false when it was not saved (dialog cancelled, or a failure). */
export async function savePdf(
  doc: PdfDocument,
  fileName: string,
): Promise<boolean> {
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(doc.output("arraybuffer"));
  } catch (e) {
    logger.error("[exportHelpers] could not render the PDF:", e);
    return false;
  }
  return exportDocument(
    bytes,
    fileName,
    { name: "PDF", extensions: ["pdf"] },
    () => doc.save(fileName),
  );
}

export async function saveExcel(
  buffer: ArrayBuffer | Uint8Array,
  fileName: string,
): Promise<void> {
  const bytes = buffer instanceof Uint8Array ? buffer : new Uint8Array(buffer);
  await exportDocument(
    bytes,
    fileName,
    { name: "Excel Workbook", extensions: ["xlsx"] },
    () =>
      browserDownload(
        new Blob([bytes as BlobPart], { type: XLSX_TYPE }),
        fileName,
      ),
  );
}

export async function saveCsv(text: string, fileName: string): Promise<void> {
  // UTF-8 without a byte-order mark.
  const bytes = new TextEncoder().encode(text);
  await exportDocument(
    bytes,
    fileName,
    { name: "CSV", extensions: ["csv"] },
    () =>
      browserDownload(
        new Blob([bytes as BlobPart], { type: CSV_TYPE }),
        fileName,
      ),
  );
}
