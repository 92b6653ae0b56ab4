import { HostFiles, HostPaths } from "./host";
import { log, messageOf } from "./logger";

/** Kinds of bytes kept beside the database because their table has no column for them. */
export type SideFileKind = "image-cache" | "upload-queue";

/**
 * Files under the program's local data folder that hold what the internal tables have no
 * column for: image-cache bytes and upload-queue file data. A row names its file by
 * `filePath`; the file is written before its row and removed after it.
 *
 * Invariant F1: only paths inside this store's own folders are ever written or removed,
 * whatever a `filePath` read from a row says, so a stored path can never reach another file.
 */
export class SideFileStore {
  /** Folder per kind, resolved once through the host. */
  private readonly dirs = new Map<SideFileKind, Promise<string>>();

  private dir(kind: SideFileKind): Promise<string> {
    let dir = this.dirs.get(kind);
    if (!dir) {
      dir = (async () => {
        const base = await HostPaths.appLocalDataDir();
        const path = await HostPaths.join(base, "local-store", kind);
        // The folder may exist already; a real failure shows up at the first write.
        await HostFiles.mkdir(path, { recursive: true }).catch(() => undefined);
        return path;
      })();
      dir.catch(() => this.dirs.delete(kind));
      this.dirs.set(kind, dir);
    }
    return dir;
  }

  /** A fresh path for a new file of that kind. */
  async newPath(kind: SideFileKind, extension: string): Promise<string> {
    const name = `${globalThis.crypto.randomUUID()}${extension}`;
    return HostPaths.join(await this.dir(kind), name);
  }

  /** True when the path lies inside the kind's folder (F1). */
  async owns(kind: SideFileKind, path: unknown): Promise<boolean> {
    if (typeof path !== "string" || path.includes("..")) return false;
    const dir = await this.dir(kind);
    const separator = path.charAt(dir.length);
    return (
      path.startsWith(dir) &&
      (separator === "/" || separator === "\\") &&
      path.length > dir.length + 1
    );
  }

  async write(
    kind: SideFileKind,
    path: string,
    bytes: Uint8Array,
  ): Promise<void> {
    if (!(await this.owns(kind, path)))
      throw new Error(`refused file path outside the store: ${path}`);
    await HostFiles.writeFile(path, bytes);
  }

  /** The file's bytes, or null when it is missing or unreadable. */
  async read(kind: SideFileKind, path: unknown): Promise<Uint8Array | null> {
    if (!(await this.owns(kind, path))) return null;
    try {
      return await HostFiles.readFile(path as string);
    } catch {
      return null;
    }
  }

  /** Removes the file; a missing file is fine, other failures are only logged. */
  async remove(kind: SideFileKind, path: unknown): Promise<void> {
    if (!(await this.owns(kind, path))) return;
    try {
      await HostFiles.remove(path as string);
    } catch (error) {
      log.warn(
        `[SQLiteAdapter] could not remove ${kind} file:`,
        messageOf(error),
      );
    }
  }
}
