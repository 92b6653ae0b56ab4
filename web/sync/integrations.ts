/** `api.integrations.Core`: uploads and the server functions for AI, e-mail and extraction. */
import { getValidSession } from "./auth";
import { browserOnline } from "./forcedOffline";
import { logger, errorText } from "./logger";
import {
  ANON_KEY,
  BACKEND_URL,
  backendClient,
  backendFetch,
} from "./supabaseClient";

export const UPLOAD_BUCKET = "uploads";
export const NOT_AUTHENTICATED =
  "Not authenticated. Please log out and log back in.";
const MAX_NAME = 200;

/** The clean file name used in storage paths. */
export function sanitizeUploadName(name: string): string {
  return (name || "file")
    .normalize("NFKD")
    .replace(/[^\x20-\x7e]/g, "_")
    .replace(/[<>:"/\\|?*]/g, "-")
    .replace(/\s+/g, "_")
    .slice(0, MAX_NAME);
}

export function storedUrlFor(path: string): string {
  return `${BACKEND_URL}/storage/v1/object/authenticated/${UPLOAD_BUCKET}/${path}`;
}

function isHeic(file: File): boolean {
  const type = (file.type || "").toLowerCase();
  return (
    type === "image/heic" ||
    type === "image/heif" ||
    /\.hei[cf]$/i.test(file.name)
  );
}

function jpegName(name: string): string {
  return name.replace(/\.hei[cf]$/i, ".jpg");
}

async function convertHeic(file: File): Promise<File> {
  try {
    const { default: heic2any } = await import("heic2any");
    const out = await heic2any({
      blob: file,
      toType: "image/jpeg",
      quality: 0.9,
    });
    const blob = Array.isArray(out) ? out[0]! : out;
    const converted = new File([blob], jpegName(file.name), {
      type: "image/jpeg",
    });
    logger.log(
      "[UploadFile] HEIC converted via heic2any:",
      converted.name,
      converted.size,
    );
    return converted;
  } catch (e) {
    logger.warn(
      "[UploadFile] heic2any failed, trying canvas fallback:",
      errorText(e),
    );
  }
  try {
    const bitmap = await createImageBitmap(file);
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext("2d")?.drawImage(bitmap, 0, 0);
    const blob = await new Promise<Blob | null>((r) =>
      canvas.toBlob(r, "image/jpeg", 0.9),
    );
    if (blob && blob.size > 1000) {
      const converted = new File([blob], jpegName(file.name), {
        type: "image/jpeg",
      });
      logger.log(
        "[UploadFile] HEIC converted via canvas:",
        converted.name,
        converted.size,
      );
      return converted;
    }
    logger.warn(
      "[UploadFile] Canvas gave an empty or tiny image; uploading the original file",
    );
  } catch (e) {
    logger.warn(
      "[UploadFile] Canvas HEIC conversion also failed:",
      errorText(e),
    );
  }
  return file;
}

async function requireSession(offlineMessage: string): Promise<string> {
  if (!browserOnline()) throw new Error(offlineMessage);
  const session = await getValidSession();
  if (!session) throw new Error(NOT_AUTHENTICATED);
  return session.access_token;
}

async function callFunction(
  name: string,
  body: unknown,
  offlineMessage: string,
  failMessage: string,
): Promise<unknown> {
  const token = await requireSession(offlineMessage);
  const res = await backendFetch(`${BACKEND_URL}/functions/v1/${name}`, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token}`,
      apikey: ANON_KEY,
      "Content-Type": "application/json",
    },
    body: JSON.stringify(body),
  });
  return readReply(res, failMessage);
}

async function readReply(res: Response, failMessage: string): Promise<unknown> {
  if (!res.ok) {
    const body = (await res.json().catch(() => null)) as {
      error?: unknown;
    } | null;
    throw new Error(
      typeof body?.error === "string" && body.error ? body.error : failMessage,
    );
  }
  return res.json();
}

export interface UploadResult {
  file_url: string;
  url: string;
  signed_url: string;
}

export async function UploadFile({
  file,
}: {
  file: File;
}): Promise<UploadResult> {
  const supabase = await backendClient();
  await requireSession("File upload requires internet connection");
  const toSend = isHeic(file) ? await convertHeic(file) : file;
  const path = `receipts/${Date.now()}-${sanitizeUploadName(toSend.name)}`;
  const { error } = await supabase.storage
    .from(UPLOAD_BUCKET)
    .upload(path, toSend, { contentType: toSend.type || undefined });
  if (error) throw new Error(`Upload failed: ${error.message}`);
  const stored = storedUrlFor(path);
  const signed = await supabase.storage
    .from(UPLOAD_BUCKET)
    .createSignedUrl(path, 3_600);
  return {
    file_url: stored,
    url: stored,
    signed_url: signed.data?.signedUrl ?? stored,
  };
}

export const Core = {
  UploadFile,
  InvokeLLM: (a: {
    prompt?: string;
    file_urls?: string[];
    response_json_schema?: unknown;
    add_context_from_internet?: boolean;
    inline_image?: unknown;
  }) =>
    callFunction(
      "invoke-ai",
      {
        prompt: a.prompt,
        file_urls: a.file_urls,
        response_json_schema: a.response_json_schema,
        add_context_from_internet: a.add_context_from_internet,
        inline_image: a.inline_image,
      },
      "AI features require internet connection",
      "AI analysis failed",
    ),
  SendEmail: (a: {
    to?: string;
    subject?: string;
    body?: string;
    html?: string;
  }) =>
    callFunction(
      "send-email",
      { to: a.to, subject: a.subject, body: a.body, html: a.html },
      "Email sending requires internet connection",
      "Email sending failed",
    ),
  ExtractDataFromUploadedFile: (a: {
    file_url?: string;
    json_schema?: unknown;
  }) =>
    callFunction(
      "extract-file-data",
      { file_url: a.file_url, response_json_schema: a.json_schema },
      "File extraction requires internet connection",
      "File data extraction failed",
    ),
  GenerateImage: (a: { prompt?: string; size?: string }) =>
    callFunction(
      "generate-image",
      { prompt: a.prompt, size: a.size },
      "Image generation requires internet connection",
      "Image generation failed",
    ),
  CreateFileSignedUrl: (a: { file_path?: string; expires_in?: number }) =>
    callFunction(
      "create-signed-url",
      { file_path: a.file_path, expires_in: a.expires_in },
      "Signed URL creation requires internet connection",
      "Signed URL creation failed",
    ),
  async UploadPrivateFile({ file }: { file: File }): Promise<unknown> {
    const token = await requireSession(
      "File upload requires internet connection",
    );
    const form = new FormData();
    form.append("file", file);
    form.append("private", "true");
    const res = await backendFetch(`${BACKEND_URL}/functions/v1/upload-file`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, apikey: ANON_KEY },
      body: form,
    });
    return readReply(res, "Upload failed");
  },
};
