/**
 * Offline credentials: what lets a user who signed in online once sign in again without a
 * network. One row per lower-cased e-mail in `_offline_credentials`, kept across sign-outs.
 *
 * Invariants:
 *  [C1] Only a salted PBKDF2-SHA-256 hash (100,000 iterations, 256 bits) of the password is
 *       stored; never the password, never a backend token.
 *  [C2] The salt is 16 bytes of the system's cryptographic random source, written as 32
 *       lower-case hex characters, new at every store; the hash's salt input is that text.
 *  [C3] Rows are keyed by the lower-cased e-mail, so letter case never splits a user in two.
 */
import { api } from "../sync";
import { logger, messageOf } from "./logger";

export const OFFLINE_CREDENTIAL_ITERATIONS = 100_000;
const DERIVED_BITS = 256;
const SALT_BYTES = 16;
const TABLE = "_offline_credentials";

export interface OfflineCredential {
  email: string;
  passwordHash: string;
  salt: string;
  userId: string;
  createdAt: string;
  lastUsedAt: string;
}

function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** [C2] 32 lower-case hex characters from 16 random bytes. */
export function generateSalt(): string {
  return toHex(crypto.getRandomValues(new Uint8Array(SALT_BYTES)));
}

/** [C1] PBKDF2-SHA-256 of the password's UTF-8 bytes with the salt text's UTF-8 bytes. */
export async function hashPassword(
  password: string,
  salt: string,
): Promise<string> {
  const enc = new TextEncoder();
  const key = await crypto.subtle.importKey(
    "raw",
    enc.encode(password),
    "PBKDF2",
    false,
    ["deriveBits"],
  );
  const bits = await crypto.subtle.deriveBits(
    {
      name: "PBKDF2",
      hash: "SHA-256",
      salt: enc.encode(salt),
      iterations: OFFLINE_CREDENTIAL_ITERATIONS,
    },
    key,
    DERIVED_BITS,
  );
  return toHex(new Uint8Array(bits));
}

const credentialTable = () => api.local.accountTable<OfflineCredential>(TABLE);

/** After every successful online sign-in. Never throws: a failure is logged and swallowed. */
export async function storeOfflineCredentials(
  email: string,
  password: string,
  userId: string,
): Promise<void> {
  try {
    const table = await credentialTable();
    if (!table) {
      logger.log(
        "[Auth] _offline_credentials table not found in database schema",
      );
      return;
    }
    const key = email.toLowerCase(); // [C3]
    const salt = generateSalt();
    const now = new Date().toISOString();
    const row: OfflineCredential = {
      email: key,
      passwordHash: await hashPassword(password, salt),
      salt,
      userId,
      createdAt: now,
      lastUsedAt: now,
    };
    await table.put(row);
    const back = await table.get(key);
    if (back) logger.log("[Auth] Offline credentials stored for", key);
    else
      logger.warn(
        "[Auth] Credential storage verification failed - record not found after put",
      );
  } catch (e) {
    logger.warn("[Auth] Failed to store offline credentials:", messageOf(e));
  }
}

/** The stored user for a matching e-mail and password, else null. Never throws. */
export async function verifyOfflineCredentials(
  email: string,
  password: string,
): Promise<{ userId: string; email: string } | null> {
  try {
    const table = await credentialTable();
    if (!table) return null;
    const key = email.toLowerCase();
    const row = await table.get(key);
    if (!row || typeof row.salt !== "string") return null;
    const hash = await hashPassword(password, row.salt);
    if (!constantTimeEqual(hash, row.passwordHash)) return null;
    await table.update(key, { lastUsedAt: new Date().toISOString() });
    return { userId: row.userId, email: row.email };
  } catch (e) {
    logger.warn("[Auth] Offline credential check failed:", messageOf(e));
    return null;
  }
}

/** Removes the credential of one e-mail (after that account was deleted). Never throws. */
export async function removeOfflineCredentials(
  email: string | null | undefined,
): Promise<void> {
  if (!email) return;
  try {
    const table = await credentialTable();
    await table?.delete(email.toLowerCase());
  } catch (e) {
    logger.warn("[Auth] Failed to remove offline credentials:", messageOf(e));
  }
}

function constantTimeEqual(a: string, b: string): boolean {
  if (typeof b !== "string" || a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}
