/**
 * Reading a routing document with AI: the file is stored privately, a short-lived signed
 * address is made for the reader only, and the reader's venues come back as deals.
 *
 * Safety:
 *  1. The stored object's name is `tour-routing/<ms>-<cleaned name>`: the user's file name is
 *     cleaned before it becomes part of a storage path.
 *  2. The tour keeps the stored object's stable reference (signed afresh whenever the app
 *     reads it), never the signed address, which expires after ten minutes.
 *  3. The reader's answer is outside input: it is coerced field by field (importedVenues.ts).
 */
import {
  api,
  getValidSession,
  sanitizeUploadName,
  storedUrlFor,
} from "../../sync";
import { importedVenuesToDeals, type RateLookup } from "./importedVenues";
import type { VenueDeal } from "../venueDeal";

export const ROUTING_BUCKET = "uploads";
export const READER_URL_SECONDS = 600;
export const ANALYZE_FUNCTION = "analyze-tour-document";

const SPREADSHEET_TYPES = [
  "application/vnd.ms-excel",
  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  "text/csv",
];

/** What the file chooser offers. */
export const ROUTING_FILE_ACCEPT = [
  "image/*",
  ".pdf",
  ".xlsx",
  ".xls",
  ".csv",
  "application/pdf",
  ...SPREADSHEET_TYPES,
].join(",");

/** Images, PDFs and spreadsheets are read; any other file is ignored. */
export function isRoutingFile(file: { type: string }): boolean {
  const type = file.type || "";
  return (
    type.startsWith("image/") ||
    type === "application/pdf" ||
    SPREADSHEET_TYPES.includes(type)
  );
}

/** How the drop zone describes an uploaded file. */
export function uploadedKind(file: {
  name: string;
  type: string;
}): "pdf" | "spreadsheet" | "image" {
  if (file.type === "application/pdf") return "pdf";
  if (
    /\.(xlsx|xls|csv)$/i.test(file.name) ||
    SPREADSHEET_TYPES.includes(file.type)
  ) {
    return "spreadsheet";
  }
  return "image";
}

function settings(): { backendUrl: string; anonKey: string } {
  const env = import.meta.env as Record<string, string | undefined>;
  return {
    backendUrl: (env.VITE_SUPABASE_URL ?? "").replace(/\/+$/, ""),
    anonKey: env.VITE_SUPABASE_ANON_KEY ?? "",
  };
}

/** Stores the file (safety 1); resolves to its stable reference and the reader's signed address. */
export async function uploadRoutingFile(
  file: File,
  now: number = Date.now(),
): Promise<{ reference: string; signedUrl: string }> {
  const path = `tour-routing/${now}-${sanitizeUploadName(file.name)}`;
  const up = await api.storage.upload(ROUTING_BUCKET, path, file, {
    contentType: file.type || undefined,
  });
  if (up.error) throw new Error(`Failed to upload file: ${up.error.message}`);
  const signed = await api.storage.signedUrl(
    ROUTING_BUCKET,
    path,
    READER_URL_SECONDS,
  );
  if (signed.error || !signed.data) {
    throw new Error(
      `Failed to get file URL: ${signed.error?.message ?? "no address returned"}`,
    );
  }
  return { reference: storedUrlFor(path), signedUrl: signed.data };
}

/** Asks the document reader for the venues of the file at `fileUrl`; throws with the alert's message. */
export async function analyzeRoutingDocument(
  fileUrl: string,
): Promise<unknown[]> {
  const session = await getValidSession();
  if (!session?.access_token)
    throw new Error("Not authenticated - please log in again");
  const { backendUrl, anonKey } = settings();
  const res = await fetch(`${backendUrl}/functions/v1/${ANALYZE_FUNCTION}`, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      Authorization: `Bearer ${session.access_token}`,
      apikey: anonKey,
    },
    body: JSON.stringify({ file_url: fileUrl }),
  });
  if (!res.ok) {
    const body = await res.text().catch(() => "");
    throw new Error(`Edge function error: ${res.status} - ${body}`);
  }
  const answer = (await res.json().catch(() => null)) as {
    error?: unknown;
    venues?: unknown;
  } | null;
  if (answer && answer.error) {
    throw new Error(
      typeof answer.error === "string"
        ? answer.error
        : JSON.stringify(answer.error),
    );
  }
  return Array.isArray(answer?.venues) ? answer.venues : [];
}

export interface RoutingImportResult {
  /** Stable reference of the stored document (safety 2). */
  reference: string;
  deals: VenueDeal[];
}

/**
 * The whole import. `onStored` runs as soon as the file is stored, so the dialog keeps the
 * document even when the reading fails afterwards.
 */
export async function importRoutingDocument(
  file: File,
  getRate: RateLookup,
  budgetCurrency: string,
  onStored: (reference: string) => void,
): Promise<RoutingImportResult> {
  const { reference, signedUrl } = await uploadRoutingFile(file);
  onStored(reference);
  const venues = await analyzeRoutingDocument(signedUrl);
  const deals = await importedVenuesToDeals(venues, getRate, budgetCurrency);
  return { reference, deals };
}
