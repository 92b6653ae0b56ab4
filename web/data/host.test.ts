import { afterEach, describe, expect, it } from "vitest";
import {
  HostDatabase,
  HostFiles,
  HostNotifications,
  HostUpdater,
  invokeHost,
  isDesktopHost,
  type HostBridge,
} from "./host";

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
    await expect(
      invokeHost("HostDatabase.load", { url: "sqlite:x.db" }),
    ).rejects.toBe("Not running inside the desktop host");
  });

  it("answers the notification permission from the page's own state unless it is default", async () => {
    const cases: Array<[string | undefined, boolean, boolean, boolean]> = [
      // [page permission, host answer, expected, host asked]
      ["granted", false, true, false],
      ["denied", true, false, false],
      ["default", true, true, true],
      ["default", false, false, true],
      [undefined, true, true, true],
    ];
    for (const [permission, hostAnswer, expected, asked] of cases) {
      const sent = installBridge(() => hostAnswer);
      if (permission !== undefined) {
        (
          globalThis as unknown as { window: Record<string, unknown> }
        ).window.Notification = { permission };
      }
      expect(
        await HostNotifications.isPermissionGranted(),
        String(permission),
      ).toBe(expected);
      expect(sent.length > 0, String(permission)).toBe(asked);
    }
  });

  it("name the execute pair and send raw bytes with the path in a header", async () => {
    const sent = installBridge((c) =>
      c === "HostDatabase.execute" ? [3, 7] : null,
    );
    expect(isDesktopHost()).toBe(true);
    await expect(
      HostDatabase.execute("sqlite:q.db", "DELETE FROM t"),
    ).resolves.toEqual({
      rowsAffected: 3,
      lastInsertId: 7,
    });
    await HostFiles.writeFile("/tmp/a b.pdf", new Uint8Array([1, 2]));
    expect(sent[0].args).toEqual({
      db: "sqlite:q.db",
      query: "DELETE FROM t",
      values: [],
    });
    expect(sent[1].command).toBe("HostFiles.write_file");
    expect(sent[1].args).toBeInstanceOf(Uint8Array);
    expect(sent[1].options).toEqual({
      headers: { path: "%2Ftmp%2Fa%20b.pdf", options: "{}" },
    });
  });
});

describe("HostUpdater", () => {
  it("offers a pending update whose download streams events and whose handle closes", async () => {
    const wire = {
      rid: 4,
      version: "1.2.1",
      currentVersion: "1.2.0",
      date: "2026-12-01T10:00:00Z",
      body: "Fixes",
      rawJson: { version: "1.2.1" },
      available: true,
    };
    const sent: { command: string; body: string }[] = [];
    let channel: ((m: unknown) => void) | undefined;
    const events = [
      { event: "Started", data: { contentLength: 500 } },
      { event: "Progress", data: { chunkLength: 500 } },
      { event: "Finished" },
    ];
    const bridge = {
      platform: "linux",
      // Serialised the way the real bridge does, so a channel travels as its reference.
      invokeHost: (command: string, args: unknown) => {
        sent.push({ command, body: JSON.stringify(args) });
        if (command === "HostUpdater.check")
          return Promise.resolve(sent.length === 1 ? wire : null);
        if (command === "HostUpdater.download_and_install")
          events.forEach((e) => channel?.(e));
        return Promise.resolve(null);
      },
      createChannel: (onMessage: (m: unknown) => void) => {
        channel = onMessage;
        return { id: 9, onmessage: onMessage, toJSON: () => "__CHANNEL__:9" };
      },
    } as unknown as HostBridge;
    (globalThis as { window?: unknown }).window = { __hostBridge: bridge };

    const update = await HostUpdater.check();
    expect(update).toMatchObject({
      version: "1.2.1",
      currentVersion: "1.2.0",
      body: "Fixes",
      available: true,
    });
    const seen: unknown[] = [];
    await update!.downloadAndInstall((e) => seen.push(e));
    await update!.close();
    expect(seen).toEqual(events);
    expect(sent.map((s) => [s.command, s.body])).toEqual([
      ["HostUpdater.check", "{}"],
      [
        "HostUpdater.download_and_install",
        '{"rid":4,"onEvent":"__CHANNEL__:9"}',
      ],
      ["HostResources.close", '{"rid":4}'],
    ]);
    await expect(HostUpdater.check()).resolves.toBeNull();
  });
});
