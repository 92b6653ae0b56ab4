// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { pbkdf2Sync } from "node:crypto";
import { beforeEach, describe, expect, it } from "vitest";
import { db, ensureDbReady } from "../data";
import {
  generateSalt,
  hashPassword,
  removeOfflineCredentials,
  storeOfflineCredentials,
  verifyOfflineCredentials,
} from "./offlineCredentials";

const creds = () =>
  (
    db as unknown as {
      table(n: string): {
        toArray(): Promise<Record<string, string>[]>;
        clear(): Promise<void>;
      };
    }
  ).table("_offline_credentials");

describe("offline credentials", () => {
  beforeEach(async () => {
    await ensureDbReady();
    await creds().clear();
  });

  it("hashes as PBKDF2-SHA-256, 100,000 rounds, salted with the salt's text", async () => {
    const salt = generateSalt();
    expect(salt).toMatch(/^[0-9a-f]{32}$/);
    expect(generateSalt()).not.toBe(salt);
    for (const password of ["hunter22", "pässwörd ✓", ""]) {
      const expected = pbkdf2Sync(
        Buffer.from(password, "utf8"),
        Buffer.from(salt, "utf8"),
        100_000,
        32,
        "sha256",
      );
      expect(await hashPassword(password, salt)).toBe(expected.toString("hex"));
    }
  });

  it("verifies per lower-cased e-mail, refuses wrong passwords, keeps no password", async () => {
    await storeOfflineCredentials("Ann@Example.test", "first-pass", "user-a");
    await storeOfflineCredentials("bob@example.test", "bob-pass", "user-b");
    const cases: Array<[string, string, string | null]> = [
      ["ann@example.test", "first-pass", "user-a"],
      ["ANN@EXAMPLE.TEST", "first-pass", "user-a"],
      ["ann@example.test", "First-pass", null],
      ["bob@example.test", "bob-pass", "user-b"],
      ["bob@example.test", "first-pass", null],
      ["nobody@example.test", "first-pass", null],
    ];
    for (const [email, password, userId] of cases) {
      expect(
        (await verifyOfflineCredentials(email, password))?.userId ?? null,
        `${email}/${password}`,
      ).toBe(userId);
    }
    const rows = await creds().toArray();
    expect(rows.map((r) => r.email).sort()).toEqual([
      "ann@example.test",
      "bob@example.test",
    ]);
    expect(JSON.stringify(rows)).not.toContain("first-pass");
  });

  it("a second store replaces salt and hash; removal forgets the e-mail", async () => {
    await storeOfflineCredentials("c@example.test", "old-pass", "user-c");
    const [before] = await creds().toArray();
    await storeOfflineCredentials("C@example.test", "new-pass", "user-c");
    const rows = await creds().toArray();
    expect(rows).toHaveLength(1);
    expect(rows[0]!.salt).not.toBe(before!.salt);
    expect(
      await verifyOfflineCredentials("c@example.test", "old-pass"),
    ).toBeNull();
    expect(
      await verifyOfflineCredentials("c@example.test", "new-pass"),
    ).not.toBeNull();
    await removeOfflineCredentials("C@EXAMPLE.TEST");
    expect(
      await verifyOfflineCredentials("c@example.test", "new-pass"),
    ).toBeNull();
  });
});
