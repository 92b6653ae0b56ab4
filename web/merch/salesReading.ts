// Reading a terminal's sales summary: the file is kept in storage with an upload record, and the AI
// reads its sales (a CSV as text, a PDF or image inline).
import { api } from "../sync";
import { merchRepo as repo } from "./data";
import type { Row } from "./inventory";
import {
  answerText,
  safeUploadName,
  saleLinesOf,
  salesSummaryPrompt,
  sourcePlatform,
} from "./sales";

function bytesToBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

/** The status of a failed function call, when the client gave one. */
const statusOf = (error: unknown) =>
  (error as { context?: { status?: number } } | null)?.context?.status;

async function bodyOf(error: unknown): Promise<string> {
  const ctx = (error as { context?: { text?: () => Promise<string> } } | null)
    ?.context;
  try {
    return ctx?.text ? await ctx.text() : "";
  } catch {
    return "";
  }
}

/** Stores the file and its upload record; gives the record's id. */
export async function storeSalesFile(
  file: File,
  tourId: string,
  tourDateId: string,
): Promise<string> {
  const path = `merch-sales/${Date.now()}-${safeUploadName(file.name)}`;
  const stored = await api.storage.upload("uploads", path, file, {
    contentType: file.type || undefined,
  });
  if (stored.error) throw new Error(`Upload failed: ${stored.error.message}`);
  const upload = (await repo("MerchSalesUpload").create({
    tour_id: tourId,
    tour_date_id: tourDateId,
    file_url: path,
    file_type: file.type,
    source_platform: sourcePlatform(file.name),
  })) as Row;
  return upload.id;
}

/** The sales the AI reads in the file. */
export async function readSalesFile(file: File) {
  const isCsv = /\.csv$/i.test(file.name) || file.type === "text/csv";
  const body = isCsv
    ? {
        prompt: `${salesSummaryPrompt}\n\nHere is the CSV content:\n<CSV>\n${await file.text()}\n</CSV>`,
      }
    : {
        prompt: salesSummaryPrompt,
        inline_image: {
          base64: bytesToBase64(new Uint8Array(await file.arrayBuffer())),
          media_type: file.type || "application/pdf",
        },
      };
  const { data, error: fnError } = await api.functions.invoke(
    "invoke-ai",
    body,
  );
  if (fnError) {
    const text = await bodyOf(fnError);
    throw new Error(
      `AI returned HTTP ${statusOf(fnError) ?? 0}${text ? ` — ${text.slice(0, 200)}` : ""}`,
    );
  }
  return saleLinesOf(answerText(data));
}
