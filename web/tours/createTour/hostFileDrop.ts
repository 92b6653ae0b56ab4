/**
 * Files dragged onto the desktop window from the system, as the host reports them through its
 * events. The window's configuration normally leaves file drags to the page (ordinary HTML
 * drag-and-drop), in which case the host never emits these events and this subscription stays
 * silent; it exists so a host that does report them still reaches the dialog's drop zone.
 */
import { createLogger } from "../../data/logger";
import { HostEvents, HostFiles, isDesktopHost } from "../../data/host";

const logger = createLogger("CreateTour");

export const HOST_DRAG_OVER = "host:drag-over";
export const HOST_DRAG_LEAVE = "host:drag-leave";
export const HOST_DRAG_DROP = "host:drag-drop";

const TYPES_BY_EXTENSION: Readonly<Record<string, string>> = {
  pdf: "application/pdf",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  xls: "application/vnd.ms-excel",
  csv: "text/csv",
};

/** The last segment of a path, with either separator. */
export function fileNameOfPath(path: string): string {
  const parts = path.split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? "file";
}

/** The content type a dropped file gets from its extension. */
export function contentTypeOfPath(path: string): string {
  const name = fileNameOfPath(path);
  const dot = name.lastIndexOf(".");
  const ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
  return TYPES_BY_EXTENSION[ext] ?? "application/octet-stream";
}

export interface HostFileDropHandlers {
  /** Whether the dialog is open now; drags and drops while it is closed are ignored. */
  isOpen(): boolean;
  onHighlight(on: boolean): void;
  onFile(file: File): void;
  /** A dropped file could not be read; `message` is the whole alert text. */
  onReadError(message: string): void;
}

function dropMessage(e: unknown): string {
  const reason =
    e instanceof Error ? e.message : typeof e === "string" ? e : "";
  return (
    `Could not read the dropped file: ${reason || "Permission denied"}. ` +
    'Please use the "Choose File" button instead.'
  );
}

/**
 * Subscribes to the host's file-drag events when the page runs inside the desktop host.
 * Returns the function that ends every subscription; it is safe to call before the host has
 * confirmed them (they are ended as soon as they are confirmed).
 */
export function subscribeHostFileDrops(h: HostFileDropHandlers): () => void {
  if (!isDesktopHost()) return () => undefined;
  let ended = false;
  const stops: Array<() => unknown> = [];
  const add = <T>(event: string, handler: (payload: T) => void) => {
    HostEvents.listen<T>(event, (e) => {
      if (!ended) handler(e.payload);
    })
      .then((stop) => (ended ? void stop() : stops.push(stop)))
      .catch((e) =>
        logger.warn(`[CreateTour] could not subscribe to ${event}:`, e),
      );
  };
  add(HOST_DRAG_OVER, () => h.isOpen() && h.onHighlight(true));
  add(HOST_DRAG_LEAVE, () => h.onHighlight(false));
  add<{ paths?: unknown } | null>(HOST_DRAG_DROP, (payload) => {
    h.onHighlight(false);
    const paths = Array.isArray(payload?.paths) ? payload.paths : [];
    const first = paths.find(
      (p): p is string => typeof p === "string" && p !== "",
    );
    if (!h.isOpen() || !first) return;
    HostFiles.readFile(first).then(
      (bytes) =>
        h.onFile(
          new File([bytes], fileNameOfPath(first), {
            type: contentTypeOfPath(first),
          }),
        ),
      (e) => h.onReadError(dropMessage(e)),
    );
  });
  return () => {
    ended = true;
    for (const stop of stops.splice(0)) {
      Promise.resolve()
        .then(stop)
        .catch(() => undefined);
    }
  };
}
