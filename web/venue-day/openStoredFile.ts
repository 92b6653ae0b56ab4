// Opening a stored file: in the desktop host it is copied into the "attachments" folder of the
// program's local data and opened with the system's program; elsewhere it opens in a new window.
import { HostFiles, HostOpener, HostPaths, isDesktopHost } from "../data/host";
import { createLogger } from "../data/logger";

const log = createLogger("openFile");

/**
 * The local name of a file: runs of characters other than letters, digits, ".", "_" and "-"
 * become "_"; a name that would be "." or ".." (or nothing) is "file", so it can never name the
 * folder itself or its parent.
 */
export function localFileName(name: string | null | undefined): string {
  const safe = (name || "file").replace(/[^A-Za-z0-9._-]+/g, "_");
  return safe === "." || safe === ".." || safe === "" ? "file" : safe;
}

/** Thrown when the host will not open a file with the system's program (executables, scripts). */
export class RefusedToOpen extends Error {
  readonly name = "RefusedToOpen";
  constructor(
    message: string,
    readonly path: string,
  ) {
    super(message);
  }
}

const backendPrefix = String(
  (import.meta.env as Record<string, string | undefined>).VITE_SUPABASE_URL ??
    "",
).replace(/\/+$/, "");
const isBackendUrl = (url: string) =>
  !!backendPrefix && url.startsWith(backendPrefix);

export async function openStoredFile(
  url: string,
  fileName: string,
): Promise<void> {
  if (!isDesktopHost()) {
    window.open(url, "_blank");
    return;
  }
  if (!url.startsWith("blob:") && !isBackendUrl(url)) {
    try {
      await HostOpener.openUrl(url);
    } catch {
      window.open(url, "_blank");
    }
    return;
  }
  const res = await fetch(url);
  if (!res.ok) throw new Error(`Download failed: ${res.status}`);
  const bytes = new Uint8Array(await res.arrayBuffer());
  const dir = await HostPaths.join(
    await HostPaths.appLocalDataDir(),
    "attachments",
  );
  await HostFiles.mkdir(dir, { recursive: true }).catch(() => undefined);
  const path = await HostPaths.join(dir, localFileName(fileName));
  await HostFiles.writeFile(path, bytes);
  try {
    await HostOpener.openPath(path);
  } catch (e) {
    log.error("Native open failed:", e);
    const text = String((e as Error)?.message ?? e);
    if (/refused to open/i.test(text)) throw new RefusedToOpen(text, path);
    throw e;
  }
}

/** Shows the folder holding a file the host refused to open. */
export const showInFolder = (path: string) => HostOpener.revealItemInDir(path);
