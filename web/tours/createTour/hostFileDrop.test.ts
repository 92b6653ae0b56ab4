// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { HostBridge } from "../../data/host";
import {
  contentTypeOfPath,
  fileNameOfPath,
  subscribeHostFileDrops,
} from "./hostFileDrop";

describe("dropped paths", () => {
  it.each([
    ["/home/me/Tour 2026.PDF", "Tour 2026.PDF", "application/pdf"],
    [
      "C:\\Users\\me\\routing.xlsx",
      "routing.xlsx",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    ],
    ["/a/b.xls", "b.xls", "application/vnd.ms-excel"],
    ["/a/b.csv", "b.csv", "text/csv"],
    ["/a/photo.JPG", "photo.JPG", "image/jpeg"],
    ["/a/photo.jpeg", "photo.jpeg", "image/jpeg"],
    ["/a/p.png", "p.png", "image/png"],
    ["/a/p.gif", "p.gif", "image/gif"],
    ["/a/p.webp", "p.webp", "image/webp"],
    ["/a/notes.docx", "notes.docx", "application/octet-stream"],
    ["/a/README", "README", "application/octet-stream"],
  ])("%s", (path, name, type) => {
    expect([fileNameOfPath(path), contentTypeOfPath(path)]).toEqual([
      name,
      type,
    ]);
  });
});

/** A stand-in host bridge: records subscriptions, emits events, serves or refuses file reads. */
function standInHost(files: Record<string, Uint8Array>) {
  const callbacks = new Map<number, (data: unknown) => void>();
  const listening = new Map<string, number>();
  const unlistened: string[] = [];
  let next = 1;
  const bridge = {
    platform: "linux",
    registerHostCallback: (fn: (data: unknown) => void) => {
      callbacks.set(next, fn);
      return next++;
    },
    unregisterHostCallback: (id: number) => callbacks.delete(id),
    runHostCallback: () => undefined,
    createChannel: () => {
      throw new Error("unused");
    },
    invokeHost: async (command: string, args?: unknown) => {
      const a = args as { event?: string; handler?: number; path?: string };
      if (command === "HostEvents.listen") {
        listening.set(a.event!, a.handler!);
        return a.handler;
      }
      if (command === "HostEvents.unlisten")
        return void unlistened.push(a.event!);
      if (command === "HostFiles.read_file") {
        const bytes = files[a.path!];
        if (!bytes) throw "forbidden path";
        return bytes.buffer;
      }
      throw new Error(`unexpected ${command}`);
    },
  } as unknown as HostBridge;
  window.__hostBridge = bridge;
  const emit = (event: string, payload: unknown) =>
    callbacks.get(listening.get(event)!)?.({ event, payload });
  return { emit, unlistened, listening };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  delete window.__hostBridge;
});

describe("host file drops", () => {
  it("outside the desktop host nothing is subscribed", () => {
    const stop = subscribeHostFileDrops({
      isOpen: () => true,
      onHighlight: () => undefined,
      onFile: () => undefined,
      onReadError: () => undefined,
    });
    expect(typeof stop).toBe("function");
    stop();
  });

  it("highlights, reads the first dropped path while open, ignores the rest, reports read failures", async () => {
    const host = standInHost({
      "/docs/routing.pdf": new Uint8Array([37, 80, 68, 70]),
    });
    let open = true;
    const highlights: boolean[] = [];
    const files: File[] = [];
    const errors: string[] = [];
    const stop = subscribeHostFileDrops({
      isOpen: () => open,
      onHighlight: (on) => highlights.push(on),
      onFile: (f) => files.push(f),
      onReadError: (m) => errors.push(m),
    });
    await settle();
    expect([...host.listening.keys()].sort()).toEqual([
      "host:drag-drop",
      "host:drag-leave",
      "host:drag-over",
    ]);

    host.emit("host:drag-over", { paths: [] });
    host.emit("host:drag-leave", null);
    host.emit("host:drag-drop", {
      paths: ["/docs/routing.pdf", "/docs/other.png"],
    });
    host.emit("host:drag-drop", { paths: [] });
    host.emit("host:drag-drop", null);
    host.emit("host:drag-drop", { paths: ["/etc/shadow"] });
    open = false;
    host.emit("host:drag-drop", { paths: ["/docs/routing.pdf"] });
    await settle();

    expect(highlights.slice(0, 3)).toEqual([true, false, false]);
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([
      ["routing.pdf", "application/pdf", 4],
    ]);
    expect(errors).toEqual([
      'Could not read the dropped file: forbidden path. Please use the "Choose File" button instead.',
    ]);

    stop();
    await settle();
    expect(host.unlistened.sort()).toEqual([
      "host:drag-drop",
      "host:drag-leave",
      "host:drag-over",
    ]);
    host.emit("host:drag-drop", { paths: ["/docs/routing.pdf"] });
    await settle();
    expect(files).toHaveLength(1);
  });

  it("ending before the host confirmed still ends every subscription", async () => {
    const host = standInHost({});
    const stop = subscribeHostFileDrops({
      isOpen: () => true,
      onHighlight: () => undefined,
      onFile: () => undefined,
      onReadError: () => undefined,
    });
    stop();
    await settle();
    expect(host.unlistened).toHaveLength(3);
  });
});
