import { isNativePlatform } from "../../data";

/** The mobile shell's file and share plugins, as far as saving a document uses them. */
interface Filesystem {
  writeFile(options: {
    path: string;
    data: string;
    directory: string;
    encoding?: string;
  }): Promise<{ uri: string }>;
}
interface Share {
  share(options: {
    title?: string;
    dialogTitle?: string;
    files?: string[];
  }): Promise<unknown>;
}

/** The plugins when the page runs inside the mobile shell and it offers both; else null. */
export function phoneSharePlugins(): {
  filesystem: Filesystem;
  share: Share;
} | null {
  if (!isNativePlatform()) return null;
  const plugins = (
    globalThis as { Capacitor?: { Plugins?: Record<string, unknown> } }
  ).Capacitor?.Plugins;
  const fs = plugins?.Filesystem as Filesystem | undefined;
  const share = plugins?.Share as Share | undefined;
  return fs && typeof fs.writeFile === "function" && share
    ? typeof share.share === "function"
      ? { filesystem: fs, share }
      : null
    : null;
}

function base64Of(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

/**
 * Writes the document into the app's cache folder under `safeName` and opens the phone's share
 * sheet with it. Text (CSV) is written as UTF-8, anything else as Base64. Rejects when the
 * shell cannot write or share.
 */
export async function shareThroughPhone(
  content: Uint8Array | string,
  safeName: string,
): Promise<void> {
  const plugins = phoneSharePlugins();
  if (!plugins) throw new Error("The phone's share sheet is not available");
  const { uri } = await plugins.filesystem.writeFile(
    typeof content === "string"
      ? { path: safeName, data: content, directory: "CACHE", encoding: "utf8" }
      : { path: safeName, data: base64Of(content), directory: "CACHE" },
  );
  await plugins.share.share({
    title: safeName,
    dialogTitle: safeName,
    files: [uri],
  });
}
