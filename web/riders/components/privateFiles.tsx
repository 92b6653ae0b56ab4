// Rider files live in the private bucket, filed under the artist so that the artist's readers
// may open them and its editors replace them. They are opened only through short-lived signed
// URLs; the stored value is the file's storage address, never a public link.
import { useState } from "react";
import { Download } from "lucide-react";
import { openableFileUrl, openExternal } from "../../kit";
import {
  StorageImage,
  api,
  sanitizeUploadName,
  storedUrlFor,
} from "../../sync";
import { isDesktopHost, HostOpener } from "../../data/host";
import type { Row } from "../data";
import { tooLargeMessage } from "../fileLimits";

/** Uploads a rider file and answers its stored URL. Throws with a readable message. */
export async function uploadRiderFile(pack: Row, file: File): Promise<string> {
  const tooLarge = tooLargeMessage(file);
  if (tooLarge) throw new Error(tooLarge);
  const owner = pack.artist_id
    ? `artists/${String(pack.artist_id)}/riders`
    : "riders";
  const path = `${owner}/${pack.id}/${Date.now()}-${sanitizeUploadName(file.name)}`;
  const { error } = await api.storage.upload("uploads", path, file, {
    contentType: file.type || undefined,
  });
  if (error) throw new Error(error.message);
  return storedUrlFor(path);
}

/** Opens a stored rider file through a signed URL. */
export async function openPrivateFile(url: string): Promise<void> {
  const signed = await openableFileUrl(url);
  if (isDesktopHost())
    await HostOpener.openUrl(signed).catch(() => openExternal(signed));
  else openExternal(signed);
}

export function PrivateFileLink({
  url,
  label,
  image,
}: {
  url: string;
  label?: string;
  image?: boolean;
}) {
  const [error, setError] = useState<string | null>(null);
  const open = () =>
    openPrivateFile(url).catch((e: Error) => setError(e.message));
  if (image && !/\.pdf($|\?)/i.test(url))
    return (
      <StorageImage
        src={url}
        alt="Stage plot"
        className="max-h-96 rounded border border-slate-700"
      />
    );
  return (
    <span className="inline-flex items-center gap-1">
      <button
        type="button"
        className="inline-flex items-center gap-1 text-pink-400 underline"
        onClick={() => void open()}
      >
        <Download className="h-4 w-4" /> {label ?? "Open file"}
      </button>
      {error && <span className="text-xs text-red-400">{error}</span>}
    </span>
  );
}
