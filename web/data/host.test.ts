import { afterEach, describe, expect, it } from "vitest";
import { HostDatabase, HostFiles, invokeHost, isDesktopHost, type HostBridge } from "./host";

type Sent = { command: string; args: unknown; options: unknown };

function installBridge(answer: (command: string) => unknown): Sent[] {
  const sent: Sent[] = [];
  const bridge = {
    platform: "linux",
    invokeHost: (command: string, args: unknown, options: unknown) => {
      sent.push({ command, args, options });
      return Promise.resolve(answer(command));
    },
  } as unknown as HostBridge;
  (globalThis as { window?: unknown }).window = { __hostBridge: bridge };
  return sent;
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("host helpers", () => {
  it("reject outside the desktop host instead of throwing", async () => {
    expect(isDesktopHost()).toBe(false);
    await expect(invokeHost("HostDatabase.load", { url: "sqlite:x.db" })).rejects.toBe(
      "Not running inside the desktop host",
    );
  });

  it("name the execute pair and send raw bytes with the path in a header", async () => {
    const sent = installBridge((c) => (c === "HostDatabase.execute" ? [3, 7] : null));
    expect(isDesktopHost()).toBe(true);
    await expect(HostDatabase.execute("sqlite:q.db", "DELETE FROM t")).resolves.toEqual({
      rowsAffected: 3,
      lastInsertId: 7,
    });
    await HostFiles.writeFile("/tmp/a b.pdf", new Uint8Array([1, 2]));
    expect(sent[0].args).toEqual({ db: "sqlite:q.db", query: "DELETE FROM t", values: [] });
    expect(sent[1].command).toBe("HostFiles.write_file");
    expect(sent[1].args).toBeInstanceOf(Uint8Array);
    expect(sent[1].options).toEqual({ headers: { path: "%2Ftmp%2Fa%20b.pdf", options: "{}" } });
  });
});
