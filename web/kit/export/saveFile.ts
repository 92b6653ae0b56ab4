import { createLogger } from "../../data/logger";
import { isDesktopHost } from "../../data/host";
import { showExportToast } from "./exportToast";
import { browserDownload, saveThroughHost, toBytes } from "./hostSave";
import { phoneSharePlugins, shareThroughPhone } from "./phoneShare";
import {
  baseName,
  extensionOf,
  safeFileName,
  uniqueName,
} from "./safeFileName";
import {
  cancelled,
  failed,
  saved,
  type SaveNotice,
  type SaveOutcome,
} from "./saveOutcome";

const logger = createLogger("downloadFile");

/**
 * Saving downloaded or generated files. Every operation resolves to what became of the file
 * (saved, cancelled in the dialog, or failed with a reason) and never throws.
 */

export async function saveBlobToFile(
  data: Blob | ArrayBuffer | Uint8Array,
  fileName: string,
  { notice = true }: SaveNotice = {},
): Promise<SaveOutcome> {
  const name = safeFileName(fileName);
  if (isDesktopHost()) {
    try {
      const ext = extensionOf(name);
      const filters = ext
        ? [{ name: ext.toUpperCase(), extensions: [ext] }]
        : [];
      const path = await saveThroughHost(await toBytes(data), name, filters);
      if (!path) return cancelled;
      if (notice) showExportToast(path);
      return saved(path);
    } catch (e) {
      logger.error("[downloadFile]", e);
      return failed(e);
    }
  }
  // On a phone the share sheet is the only way out; a failure is reported, not downloaded.
  if (phoneSharePlugins()) {
    try {
      await shareThroughPhone(await toBytes(data), name);
      return saved(name);
    } catch (e) {
      logger.error("[downloadFile]", e);
      return failed(e);
    }
  }
  try {
    const blob =
      data instanceof Blob
        ? data
        : new Blob([(await toBytes(data)) as BlobPart]);
    browserDownload(blob, name, 1_000);
    if (notice) showExportToast(name);
    return saved(name);
  } catch (e) {
    logger.error("[downloadFile]", e);
    return failed(e);
  }
}

/** The name an address's path ends with (before any query), or "file". */
export function nameFromUrl(url: string): string {
  const path = url.split("?")[0].split("#")[0];
  let last = baseName(path);
  try {
    last = decodeURIComponent(last);
  } catch {
    // keep it encoded
  }
  return last && !last.includes(":") ? last : "file";
}

export async function downloadFile(
  url: string,
  fileName?: string,
): Promise<SaveOutcome> {
  if (!url) return failed(null, "The file has no address");
  try {
    const res = await fetch(url);
    if (!res.ok)
      throw new Error(`The file could not be fetched (status ${res.status})`);
    return await saveBlobToFile(await res.blob(), fileName || nameFromUrl(url));
  } catch (e) {
    logger.error("[downloadFile]", e);
    return failed(e, "The file could not be fetched");
  }
}

export interface ZipItem {
  url: string;
  name: string;
}

export async function downloadFilesAsZip(
  items: ZipItem[],
  zipName = "archive.zip",
): Promise<SaveOutcome> {
  const wanted = (items ?? []).filter((i) => i && i.url);
  if (wanted.length === 0) return failed(null, "There are no files to save");
  const fetched = await Promise.all(
    wanted.map(async (item) => {
      try {
        const res = await fetch(item.url);
        if (!res.ok) throw new Error("Fetch " + res.status);
        return {
          name: item.name,
          bytes: new Uint8Array(await res.arrayBuffer()),
        };
      } catch (e) {
        logger.warn("[downloadFile] zip skip", item.url, e);
        return null;
      }
    }),
  );
  const files = fetched.filter((f) => f !== null);
  if (files.length === 0)
    return failed(null, "None of the files could be fetched");
  let bytes: Uint8Array;
  try {
    const { default: JSZip } = await import("jszip");
    const zip = new JSZip();
    const taken = new Set<string>();
    // Entries are flat names: no folder parts and no "." or "..", so unpacking stays put.
    for (const f of files)
      zip.file(uniqueName(safeFileName(f.name), taken), f.bytes);
    bytes = await zip.generateAsync({ type: "uint8array" });
  } catch (e) {
    logger.error("[downloadFile] zip", e);
    return failed(e, "The archive could not be made");
  }
  return saveBlobToFile(bytes, zipName);
}
