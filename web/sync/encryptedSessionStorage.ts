/**
 * Storage of the backend client's own session (access and refresh tokens) [I6].
 *
 * The session text is sealed with AES-GCM (256-bit, fresh 96-bit IV per write) under a
 * non-extractable WebCrypto key. The key object itself lives in IndexedDB (structured
 * clone keeps it non-extractable), so neither the key bytes nor the tokens are ever
 * readable from page storage; local storage holds only "v1.<iv>.<ciphertext>" (base64).
 *
 * When WebCrypto or IndexedDB is missing, the session is kept in memory only (the user
 * signs in again after a restart) — never in the clear.
 */

const KEY_DB = "qvs_session_keys";
const KEY_STORE = "keys";
const KEY_ID = "session-v1";
const PREFIX = "v1.";

function b64(bytes: Uint8Array): string {
  let s = "";
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function unb64(text: string): Uint8Array {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

function idbRequest<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function openKeyDb(): Promise<IDBDatabase> {
  const req = indexedDB.open(KEY_DB, 1);
  req.onupgradeneeded = () => {
    if (!req.result.objectStoreNames.contains(KEY_STORE))
      req.result.createObjectStore(KEY_STORE);
  };
  return idbRequest(req);
}

/** Reads the sealing key, creating it once. Resolves null where the platform lacks support. */
async function loadOrCreateKey(): Promise<CryptoKey | null> {
  if (typeof indexedDB === "undefined" || !globalThis.crypto?.subtle)
    return null;
  const db = await openKeyDb();
  try {
    const existing = await idbRequest(
      db.transaction(KEY_STORE, "readonly").objectStore(KEY_STORE).get(KEY_ID),
    );
    if (existing) return existing as CryptoKey;
    const key = await crypto.subtle.generateKey(
      { name: "AES-GCM", length: 256 },
      false,
      ["encrypt", "decrypt"],
    );
    const tx = db.transaction(KEY_STORE, "readwrite");
    // `add` fails when another tab stored a key first; then that key is the one to use.
    tx.objectStore(KEY_STORE).add(key, KEY_ID);
    try {
      await new Promise<void>((resolve, reject) => {
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error);
      });
      return key;
    } catch {
      const winner = await idbRequest(
        db
          .transaction(KEY_STORE, "readonly")
          .objectStore(KEY_STORE)
          .get(KEY_ID),
      );
      return (winner as CryptoKey) ?? null;
    }
  } finally {
    db.close();
  }
}

export interface SessionStorageLike {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

/** The `auth.storage` of the backend client. */
export class EncryptedSessionStorage implements SessionStorageLike {
  /** Sealing key; resolved once per page. */
  private keyPromise: Promise<CryptoKey | null> | null = null;
  /** Fallback when sealing is impossible: values live for this page only. */
  private readonly memory = new Map<string, string>();
  /**
   * The last sealed text read or written under each name, with its clear text. The backend
   * client reads the session before every request, one read at a time: unsealing the same
   * text again each time kept a page's requests waiting behind one another.
   */
  private readonly opened = new Map<string, { sealed: string; text: string }>();

  constructor(
    private readonly backing: Storage | undefined = globalThis.localStorage,
  ) {}

  private key(): Promise<CryptoKey | null> {
    if (!this.keyPromise) this.keyPromise = loadOrCreateKey().catch(() => null);
    return this.keyPromise;
  }

  async getItem(name: string): Promise<string | null> {
    const key = await this.key();
    if (!key || !this.backing) return this.memory.get(name) ?? null;
    const sealed = this.backing.getItem(name);
    if (!sealed || !sealed.startsWith(PREFIX)) return null;
    // Another page or a restart may have written it since: only the same sealed text gives
    // the same clear text.
    const known = this.opened.get(name);
    if (known?.sealed === sealed) return known.text;
    const [iv, data] = sealed.slice(PREFIX.length).split(".");
    try {
      const plain = await crypto.subtle.decrypt(
        { name: "AES-GCM", iv: unb64(iv ?? "") as BufferSource },
        key,
        unb64(data ?? "") as BufferSource,
      );
      const text = new TextDecoder().decode(plain);
      this.opened.set(name, { sealed, text });
      return text;
    } catch {
      // Sealed under another key (storage reset) or tampered with: treat as no session.
      return null;
    }
  }

  async setItem(name: string, value: string): Promise<void> {
    const key = await this.key();
    if (!key || !this.backing) {
      this.memory.set(name, value);
      return;
    }
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const sealed = await crypto.subtle.encrypt(
      { name: "AES-GCM", iv },
      key,
      new TextEncoder().encode(value),
    );
    const text = `${PREFIX}${b64(iv)}.${b64(new Uint8Array(sealed))}`;
    this.backing.setItem(name, text);
    this.opened.set(name, { sealed: text, text: value });
  }

  async removeItem(name: string): Promise<void> {
    this.memory.delete(name);
    this.opened.delete(name);
    this.backing?.removeItem(name);
  }
}
