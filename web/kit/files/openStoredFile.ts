// Opening a stored file. A file of the backend's storage is opened through a short-lived signed
// address (its stored address needs the user's session, which a new window or the system's
// program does not carry); an outside address only when it is a web address. In the desktop
// host a file of the backend (or a blob of this page) is copied into the "attachments" folder of
// the program's local data and opened with the system's program; elsewhere it opens in a new
// window without an opener.
import {
  HostFiles,
  HostOpener,
  HostPaths,
  isDesktopHost,
} from "../../data/host";
import { createLogger } from "../../data/logger";
import { getSignedUrl, isStoredFileUrl } from "../../sync";
import { safeUrl } from "../links";

const log = createLogger("openFile");

/** How long the signed address of an opened file works. */
const SIGNED_SECONDS = 300;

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

/** Thrown when a stored address is neither a stored file nor a web address. */
export class UnsafeAddress extends Error {
  readonly name = "UnsafeAddress";
  constructor() {
    super("This file's address cannot be opened");
  }
}

const backendPrefix = String(
  (import.meta.env as Record<string, string | undefined>).VITE_SUPABASE_URL ??
    "",
).replace(/\/+$/, "");
const isBackendUrl = (url: string) =>
  !!backendPrefix && url.startsWith(backendPrefix);

/**
 * The address to open for a stored value: a signed address for a file of the backend's storage,
 * the value itself for a web address or a blob of this page. Throws `UnsafeAddress` otherwise.
 */
export async function openableFileUrl(value: string): Promise<string> {
  if (isStoredFileUrl(value)) {
    const signed = safeUrl(await getSignedUrl(value.trim(), SIGNED_SECONDS));
    if (signed) return signed;
  }
  const url = safeUrl(value);
  if (!url) throw new UnsafeAddress();
  return url;
}

const openWindow = (url: string) =>
  void window.open(url, "_blank", "noopener,noreferrer");

export async function openStoredFile(
  value: string,
  fileName: string,
): Promise<void> {
  const url = await openableFileUrl(value);
  if (!isDesktopHost()) {
    openWindow(url);
    return;
  }
  if (!url.startsWith("blob:") && !isBackendUrl(url)) {
    try {
      await HostOpener.openUrl(url);
    } catch {
      openWindow(url);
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
