/** Files chosen offline wait here (as data URLs) until the backend can take them. */
import { browserOnline } from "./forcedOffline";
import { UploadFile } from "./integrations";
import { errorText, logger } from "./logger";
import { hasTable, readyDb } from "./localStore";
import { isNetworkAbort } from "./queueRules";

const TABLE = "_file_upload_queue";
export const MAX_UPLOAD_ATTEMPTS = 3;

export interface UploadQueueEntry {
  localId?: number;
  fileName: string;
  fileType: string;
  fileSize: number;
  base64Data: string;
  targetTable: string | null;
  targetId: string | null;
  fieldName: string | null;
  status: "pending" | "failed";
  created_at: string;
  retryCount?: number;
}

/** Writes a stored URL into a record through its repository (plugged in by the api). */
let writeField: (
  table: string,
  id: string,
  field: string,
  url: string,
) => Promise<unknown> = async () => undefined;
export function setUploadTargetWriter(fn: typeof writeField): void {
  writeField = fn;
}

function readAsDataUrl(file: Blob): Promise<string> {
  return file.arrayBuffer().then((buf) => {
    const bytes = new Uint8Array(buf);
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return `data:${file.type || "application/octet-stream"};base64,${btoa(s)}`;
  });
}

function fileFromDataUrl(dataUrl: string, name: string, type: string): File {
  const comma = dataUrl.indexOf(",");
  const bin = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new File([bytes], name, { type });
}

let processing: Promise<void> | null = null;

export const fileUploadQueue = {
  async queue(
    file: File,
    targetTable: string | null,
    targetId: string | null,
    fieldName: string | null,
  ): Promise<unknown> {
    const db = await readyDb();
    if (!hasTable(db, TABLE)) return null;
    const entry: UploadQueueEntry = {
      fileName: file.name,
      fileType: file.type,
      fileSize: file.size,
      base64Data: await readAsDataUrl(file),
      targetTable,
      targetId,
      fieldName,
      status: "pending",
      created_at: new Date().toISOString(),
    };
    const added = (await db.table(TABLE).add(entry as never)) as
      { localId?: number } | number;
    const key =
      typeof added === "object" && added !== null ? added.localId : added;
    logger.log(`[FileQueue] Queued file ${file.name} for upload (id: ${key})`);
    return key;
  },

  async getPending(): Promise<UploadQueueEntry[]> {
    const db = await readyDb();
    if (!hasTable(db, TABLE)) return [];
    return (await db
      .table(TABLE)
      .where("status")
      .equals("pending")
      .toArray()) as never;
  },

  /** Sends the pending uploads one after another; one run at a time. */
  async processQueue(): Promise<void> {
    if (processing) return processing;
    const run = (async () => {
      if (!browserOnline()) return;
      const db = await readyDb();
      if (!hasTable(db, TABLE)) return;
      const pending = (await fileUploadQueue.getPending()).sort(
        (a, b) => (a.localId ?? 0) - (b.localId ?? 0),
      );
      if (!pending.length) return;
      logger.log(`[FileQueue] Processing ${pending.length} pending uploads`);
      for (const entry of pending) {
        try {
          const file = fileFromDataUrl(
            entry.base64Data,
            entry.fileName,
            entry.fileType,
          );
          const result = await UploadFile({ file });
          if (
            result.file_url &&
            entry.targetTable &&
            entry.targetId &&
            entry.fieldName
          ) {
            await writeField(
              entry.targetTable,
              entry.targetId,
              entry.fieldName,
              result.file_url,
            );
            logger.log(
              `[FileQueue] Updated ${entry.targetTable}/${entry.targetId}.${entry.fieldName}`,
            );
          }
          await db.table(TABLE).delete(entry.localId);
          logger.log(`[FileQueue] Uploaded ${entry.fileName}`);
        } catch (e) {
          logger.warn(
            `[FileQueue] Failed to upload ${entry.fileName}:`,
            errorText(e),
          );
          // Out of reach is not the file's fault: it and the rest wait, unchanged.
          if (isNetworkAbort(e)) break;
          const attempts = (entry.retryCount ?? 0) + 1;
          await db
            .table(TABLE)
            .put({
              ...entry,
              retryCount: attempts,
              status: attempts >= MAX_UPLOAD_ATTEMPTS ? "failed" : "pending",
            } as never)
            .catch(() => undefined);
        }
      }
    })();
    processing = run;
    try {
      await run;
    } finally {
      processing = null;
    }
  },

  async clear(): Promise<void> {
    const db = await readyDb();
    if (!hasTable(db, TABLE)) return;
    await db.table(TABLE).clear();
    logger.log("[FileQueue] Cleared");
  },
};
