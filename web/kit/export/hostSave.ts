import {
  HostDialog,
  HostFiles,
  HostPaths,
  type DialogFilter,
} from "../../data/host";

/**
 * The desktop save: the native save dialog opened in the Downloads folder with the safe
 * name, then the bytes written through the host's file service.
 * Resolves to the chosen path, or null when the user cancelled; rejects when the dialog or
 * the write fails.
 */
export async function saveThroughHost(
  bytes: Uint8Array,
  safeName: string,
  filters: DialogFilter[],
): Promise<string | null> {
  let folder: string | null = null;
  try {
    folder = await HostPaths.downloadDir();
  } catch {
    folder = null;
  }
  const defaultPath = folder
    ? `${folder.replace(/[\\/]+$/, "")}/${safeName}`
    : safeName;
  const path = await HostDialog.save({ defaultPath, filters });
  if (!path) return null;
  await HostFiles.writeFile(path, bytes);
  return path;
}

/** A browser download of `blob` under `name` through a temporary link. */
export function browserDownload(
  blob: Blob,
  name: string,
  revokeAfterMs = 0,
): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.rel = "noopener";
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  a.remove();
  if (revokeAfterMs > 0)
    setTimeout(() => URL.revokeObjectURL(url), revokeAfterMs);
  else URL.revokeObjectURL(url);
}

export async function toBytes(
  data: Blob | ArrayBuffer | Uint8Array,
): Promise<Uint8Array> {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  return new Uint8Array(await data.arrayBuffer());
}
