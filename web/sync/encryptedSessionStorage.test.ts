// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { EncryptedSessionStorage } from "./encryptedSessionStorage";

const session = JSON.stringify({
  access_token: "eyJhbGciOiJIUzI1NiJ9.access-token-body.sig",
  refresh_token: "refresh-token-secret-123",
  expires_at: 1_900_000_000,
});

describe("sealed session storage", () => {
  it("round-trips the session while local storage never holds a token in the clear", async () => {
    const a = new EncryptedSessionStorage(localStorage);
    await a.setItem("sess", session);
    const raw = localStorage.getItem("sess") ?? "";
    expect(raw.startsWith("v1.")).toBe(true);
    expect(raw).not.toContain("refresh-token-secret-123");
    expect(raw).not.toContain("access-token-body");
    // A second instance (a restart) reads it back with the key kept in IndexedDB.
    expect(
      await new EncryptedSessionStorage(localStorage).getItem("sess"),
    ).toBe(session);
    // Two writes of the same text differ (fresh IV each time).
    await a.setItem("sess", session);
    expect(localStorage.getItem("sess")).not.toBe(raw);
  });

  it("treats tampered or foreign text as no session, and removal as removal", async () => {
    const s = new EncryptedSessionStorage(localStorage);
    await s.setItem("sess", session);
    const raw = localStorage.getItem("sess")!;
    localStorage.setItem(
      "sess",
      raw.slice(0, -4) + (raw.endsWith("AAAA") ? "BBBB" : "AAAA"),
    );
    expect(await s.getItem("sess")).toBeNull();
    localStorage.setItem("sess", session); // plain text written by someone else
    expect(await s.getItem("sess")).toBeNull();
    await s.removeItem("sess");
    expect(localStorage.getItem("sess")).toBeNull();
  });

  it("reads what another page or a restart wrote since, not the text it read before", async () => {
    const mine = new EncryptedSessionStorage(localStorage);
    const other = new EncryptedSessionStorage(localStorage);
    await other.setItem("sess", session);
    expect(await mine.getItem("sess")).toBe(session);
    const refreshed = session.replace("refresh-token-secret-123", "rotated");
    await other.setItem("sess", refreshed);
    expect(await mine.getItem("sess")).toBe(refreshed);
    await other.removeItem("sess");
    expect(await mine.getItem("sess")).toBeNull();
    // Text sealed by someone else and then tampered with is no session, even after a good read.
    await other.setItem("sess", session);
    expect(await mine.getItem("sess")).toBe(session);
    const raw = localStorage.getItem("sess")!;
    localStorage.setItem(
      "sess",
      raw.slice(0, -4) + (raw.endsWith("AAAA") ? "BBBB" : "AAAA"),
    );
    expect(await mine.getItem("sess")).toBeNull();
  });

  it("the sealing key cannot be exported", async () => {
    const s = new EncryptedSessionStorage(localStorage);
    await s.setItem("k", "v");
    const key = await (s as unknown as { key(): Promise<CryptoKey> }).key();
    expect(key.extractable).toBe(false);
    await expect(crypto.subtle.exportKey("raw", key)).rejects.toBeTruthy();
  });
});
