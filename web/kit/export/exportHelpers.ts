import { createLogger } from "../../data/logger";
import { isDesktopHost } from "../../data/host";
import type { DialogFilter } from "../../data/host";
import { showExportToast } from "./exportToast";
import { browserDownload, saveThroughHost } from "./hostSave";
import { phoneSharePlugins, shareThroughPhone } from "./phoneShare";
import { safeFileName } from "./safeFileName";
import {
  cancelled,
  failed,
  saved,
  type SaveNotice,
  type SaveOutcome,
} from "./saveOutcome";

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
 * On a phone: the file goes to the share sheet (CSV as text, the rest as bytes); when that
 * fails, a browser download. No toast: the share sheet is the phone's own answer.
 * Inside the desktop host: the native save dialog and the host's file service; a failure
 * there is reported as it is, since the host's web view does not take browser downloads and
 * falling back to one would claim a file that never reached the disk. In a browser: a download
 * handed to the browser. Never throws at the caller.
 */
async function exportDocument(
  bytes: Uint8Array,
  fileName: string,
  filter: DialogFilter,
  browser: () => void,
  text?: string,
  notice = true,
): Promise<SaveOutcome> {
  if (phoneSharePlugins()) {
    const name = safeFileName(fileName);
    try {
      await shareThroughPhone(text ?? bytes, name);
      return saved(name);
    } catch (e) {
      logger.error("[exportHelpers] phone share failed:", e);
    }
  } else if (isDesktopHost()) {
    try {
      const path = await saveThroughHost(bytes, safeFileName(fileName), [
        filter,
      ]);
      if (!path) return cancelled;
      if (notice) showExportToast(path);
      return saved(path);
    } catch (e) {
      logger.error("[exportHelpers] desktop save failed:", e);
      return failed(e);
    }
  }
  try {
    browser();
    if (notice) showExportToast(fileName);
    return saved(fileName);
  } catch (e) {
    logger.error("[exportHelpers] download failed:", e);
    return failed(e);
  }
}

/**
 * Saves a PDF; resolves to what became of it (saved, cancelled or failed with a reason).
 * `bytes` are the document's bytes when the caller has made them already; otherwise they are
 * made here, once, and only where they are written (without them a browser download is the
 * document's own save, which makes them itself). A caller that announces the saved file in
 * its own words passes `notice: false`, so one save shows one notice.
 */
export async function savePdf(
  doc: PdfDocument,
  fileName: string,
  bytes?: Uint8Array | null,
  { notice = true }: SaveNotice = {},
): Promise<SaveOutcome> {
  let made: Uint8Array;
  try {
    made =
      bytes ??
      (phoneSharePlugins() || isDesktopHost()
        ? new Uint8Array(doc.output("arraybuffer"))
        : new Uint8Array(0));
  } catch (e) {
    logger.error("[exportHelpers] could not render the PDF:", e);
    return failed(e, "The PDF could not be made");
  }
  return exportDocument(
    made,
    fileName,
    { name: "PDF", extensions: ["pdf"] },
    () =>
      bytes
        ? browserDownload(
            new Blob([bytes as BlobPart], { type: "application/pdf" }),
            fileName,
          )
        : doc.save(fileName),
    undefined,
    notice,
  );
}

export async function saveExcel(
  buffer: ArrayBuffer | Uint8Array,
  fileName: string,
): Promise<SaveOutcome> {
  const bytes = buffer instanceof Uint8Array ? buffer : new Uint8Array(buffer);
  return exportDocument(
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

export async function saveCsv(
  text: string,
  fileName: string,
): Promise<SaveOutcome> {
  // UTF-8 without a byte-order mark.
  const bytes = new TextEncoder().encode(text);
  return exportDocument(
    bytes,
    fileName,
    { name: "CSV", extensions: ["csv"] },
    () =>
      browserDownload(
        new Blob([bytes as BlobPart], { type: CSV_TYPE }),
        fileName,
      ),
    text,
  );
}
