// Signing in inside the real desktop program, against the local backend its embedded front
// end talks to: online sign-in on the landing page, a restart that keeps the user signed in,
// then sign-out and sign-in again while the program is switched offline, with the stored
// records checked for tokens at every step; that sign-in, which brings no data, is told so on Home.
//
// The four tests run in order on one data folder; each starts from where the previous one
// left the program.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import {
  freshDirs,
  startApp,
  startDriver,
  waitFor,
  webdriver,
} from "./harness.mjs";
import { within } from "../../timeScale.mjs";
import { clickFound } from "./budget-app.mjs";

const { By, Key } = webdriver;

const BACKEND_URL = (process.env.QUELVAR_BACKEND_URL ?? "").replace(/\/+$/, "");
const ANON_KEY = process.env.QUELVAR_ANON_KEY ?? "";
const SKIP_MESSAGE =
  "QUELVAR_BACKEND_URL / QUELVAR_ANON_KEY not set: start the local backend to run the desktop identity test";
const skip = BACKEND_URL && ANON_KEY ? false : SKIP_MESSAGE;
if (skip) console.warn(SKIP_MESSAGE);

const ORIGIN = "app://localhost";
const FORCE_OFFLINE_KEY = "qvs_force_offline";
const BACKUP_KEY = "qvs_auth_backup_v1";
const BACKEND_SESSION_KEY = "qvs-backend-session";
const OFFLINE_LOGIN_FAILED =
  "Invalid email or password. If this is your first time using the app offline, you need to log in online at least once first.";
const JWT_SHAPE = /eyJ[\w-]+\.[\w-]+\./;
const TOKEN_FIELDS = /access_token|refresh_token|provider_token/;

async function backend(pathname, { method = "GET", body, token } = {}) {
  const res = await fetch(`${BACKEND_URL}${pathname}`, {
    method,
    headers: {
      apikey: ANON_KEY,
      Authorization: `Bearer ${token ?? ANON_KEY}`,
      "Content-Type": "application/json",
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  return { status: res.status, json: await res.json().catch(() => null) };
}

/** Runs `body` in the page and returns its value, failing the test on a page error. */
async function inPage(app, body, ...args) {
  const r = await app.page(body, ...args);
  assert.equal(r.ok, true, `page script failed: ${r.error}`);
  return r.value;
}

/** `probe` run in the page, tolerating the moments when a full page load is under way. */
function pageWait(app, body, ms = 15000, ...args) {
  return waitFor(async () => {
    try {
      const r = await app.page(body, ...args);
      return r.ok ? r.value : null;
    } catch {
      return null; // the page is being replaced
    }
  }, ms);
}

/**
 * Waits until the start page has opened its store. The desktop page creates no browser-side
 * database; should one be mid-creation, leaving would keep that upgrade open and block every
 * later open.
 */
async function waitForStore(app) {
  const ready = await pageWait(
    app,
    `const stores = indexedDB.databases ? await indexedDB.databases() : [];
     return localStorage.getItem("sqlite_migration_complete") === "true" &&
       stores.every((s) => s.name !== "quelvarsuite" || s.version > 0);`,
  );
  assert.ok(ready, "the program opened its local store");
}

/** The route inside the hash ("/" for the start page), once the page has rendered. */
function route(app) {
  return app.page(`return document.getElementById("root")?.childElementCount > 0
    ? (location.hash.replace(/^#/, "").split("?")[0] || "/") : null;`);
}

async function waitForRoute(app, accept, what) {
  let last;
  const ok = await waitFor(async () => {
    try {
      const r = await route(app);
      last = r.ok ? r.value : r.error;
      return r.ok && r.value !== null && accept(r.value);
    } catch {
      return false;
    }
  }, 15000);
  assert.ok(ok, `${what}; route is ${JSON.stringify(last)}`);
  return last;
}

async function showLanding(app) {
  await app.session.get(`${ORIGIN}/#/landing`);
}

async function waitForLandingForm(app) {
  const form = await waitFor(async () => {
    const found = await app.session.findElements(
      By.css('[data-testid="landing-form"]'),
    );
    return found.length > 0;
  }, 15000);
  assert.ok(form, "the landing page shows its form");
}

/** Types into an empty field of a freshly loaded form, as a user would. */
async function typeInto(app, css, text) {
  const field = await app.session.findElement(By.css(css));
  await field.click();
  await field.sendKeys(text);
  assert.equal(await field.getAttribute("value"), text, `typed into ${css}`);
}

async function submitSignIn(app, email, password) {
  await typeInto(app, "#email", email);
  await typeInto(app, "#password", password);
  await app.session
    .findElement(By.xpath("//form//button[normalize-space()='Sign In']"))
    .click();
}

/**
 * The landing page's outcome after a submit: { error } or { success }. A busy machine can read
 * the page only after a successful sign-in has already moved on from the landing page; that
 * counts as the success it was.
 */
async function landingOutcome(app) {
  const outcome = await waitFor(async () => {
    try {
      const where = await app.page("return location.hash;");
      if (where.ok && where.value && !where.value.startsWith("#/landing"))
        return { success: "Signed in! Redirecting..." };
      const errors = await app.session.findElements(
        By.css('[data-testid="form-error"]'),
      );
      if (errors.length) return { error: await errors[0].getText() };
      const notes = await app.session.findElements(
        By.css('[data-testid="landing-form"] [role="status"]'),
      );
      if (notes.length) return { success: await notes[0].getText() };
    } catch {
      // the page moved on between the find and the read
    }
    return null;
  }, 20000);
  if (!outcome) {
    const shown = await app
      .page("return [location.href, document.body.innerText];")
      .catch((e) => e.message);
    assert.fail(
      `the landing page did not answer the sign-in; it shows ${JSON.stringify(shown)}`,
    );
  }
  return outcome;
}

/** Opens the layout's user menu and returns the name it shows for the signed-in user. */
async function userMenuName(app) {
  const trigger = await waitFor(async () => {
    const found = await app.session.findElements(
      By.css('[aria-label="User menu"]'),
    );
    return found[0] ?? null;
  }, 15000);
  assert.ok(trigger, "the layout shows the user menu");
  // The menu can open before the layout has read who is signed in; its first line is then the
  // role line, and the name follows once known. A click that lands while the layout is drawn
  // again opens nothing, so a menu still not open a while after a click is asked for again.
  let clickedAt = 0;
  const label = await waitFor(async () => {
    const r = await app
      .page(
        `const menu = document.querySelector('[role="menu"]');
         if (!menu?.querySelector('[role="menuitem"]')) return { open: false };
         const first = menu.innerText.split("\\n")[0].trim();
         return { open: true, name: first && !first.startsWith("Role:") ? first : null };`,
      )
      .catch(() => null);
    if (r?.ok && r.value.open) return r.value.name;
    if (Date.now() - clickedAt < within(2000)) return null;
    const again = await app.session.findElements(
      By.css('[aria-label="User menu"]'),
    );
    clickedAt = Date.now();
    await again[0]?.click().catch(() => undefined);
    return null;
  }, 10000);
  assert.ok(label, "the user menu opens and names the user");
  return label;
}

async function closeMenu(app) {
  await app.session.actions().sendKeys(Key.ESCAPE).perform();
}

/** Rows of one table of the program's SQLite store, read from the file itself. */
function storeRows(app, table) {
  const db = app.sqlite("quelvarsuite.db");
  try {
    return db.prepare(`SELECT * FROM "${table}"`).all();
  } finally {
    db.close();
  }
}

/**
 * The backend client's session as the program keeps it: only a sealed text in local
 * storage, opened here with the program's own non-extractable key from its IndexedDB.
 * Gives { sealed, session } (session null when it cannot be opened).
 */
function backendSession(app) {
  return inPage(
    app,
    `const sealed = localStorage.getItem(args[0]);
     if (!sealed) return { sealed: null, session: null };
     const key = await new Promise((resolve, reject) => {
       const open = indexedDB.open("qvs_session_keys");
       open.onerror = () => reject(open.error);
       open.onsuccess = () => {
         const db = open.result;
         if (!db.objectStoreNames.contains("keys")) { db.close(); return resolve(null); }
         const get = db.transaction("keys").objectStore("keys").get("session-v1");
         get.onsuccess = () => { db.close(); resolve(get.result ?? null); };
         get.onerror = () => { db.close(); reject(get.error); };
       };
     });
     if (!key) return { sealed, session: null };
     const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
     const [iv, data] = sealed.replace(/^v1\\./, "").split(".");
     try {
       const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: bytes(iv) }, key, bytes(data));
       return { sealed, session: JSON.parse(new TextDecoder().decode(plain)) };
     } catch {
       return { sealed, session: null };
     }`,
    BACKEND_SESSION_KEY,
  );
}

/** What the program says about who is signed in, outside its SQLite file. */
function localStorageState(app) {
  return inPage(
    app,
    `return { backup: localStorage.getItem(args[0]), explicitLogout: localStorage.getItem("explicit_logout") };`,
    BACKUP_KEY,
  );
}

/**
 * Everything the program keeps outside its sealed session, as text per place: each table of
 * its SQLite file, and each key of the page's local and session storage.
 */
async function everythingStored(app) {
  const places = {};
  const db = app.sqlite("quelvarsuite.db");
  try {
    const tables = db
      .prepare("SELECT name FROM sqlite_master WHERE type = 'table'")
      .all();
    for (const { name } of tables) {
      places[`table ${name}`] = JSON.stringify(
        db.prepare(`SELECT * FROM "${name}"`).all(),
      );
    }
  } finally {
    db.close();
  }
  const pageStores = await inPage(
    app,
    `const all = {};
     for (const [label, store] of [["localStorage", localStorage], ["sessionStorage", sessionStorage]])
       for (let i = 0; i < store.length; i++) all[label + " " + store.key(i)] = store.getItem(store.key(i));
     delete all["localStorage " + args[0]];
     return all;`,
    BACKEND_SESSION_KEY,
  );
  return { ...places, ...pageStores };
}

/** The session's own tokens appear nowhere the program stores in the clear. */
async function assertTokensNowhere(app, tokens) {
  const places = await everythingStored(app);
  assert.ok(
    Object.keys(places).includes("table _auth_cache"),
    "the store file was read",
  );
  for (const [place, text] of Object.entries(places)) {
    for (const token of tokens)
      assert.ok(
        !String(text).includes(token),
        `${place} holds a token of the session`,
      );
  }
}

/** No stored record that names the user may carry a token, neither by field nor by value. */
function assertNoTokens(records, tokens) {
  for (const [name, text] of Object.entries(records)) {
    if (text == null) continue;
    assert.doesNotMatch(text, TOKEN_FIELDS, `${name} names no token field`);
    assert.doesNotMatch(text, JWT_SHAPE, `${name} holds no signed token`);
    for (const token of tokens)
      assert.ok(!text.includes(token), `${name} holds no token of the session`);
  }
}

describe("signing in inside the desktop program", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const email = `desktop-identity-${stamp}@example.test`;
  const password = `pw-${Math.random().toString(36).slice(2)}-Aa1`;
  const dirs = freshDirs();
  let driver;
  let userId;
  /** The first failure of a step; the later steps, which build on it, report it as theirs. */
  let earlier = null;

  /**
   * One step on the shared data folder: a fresh start of the program on it, always stopped
   * again. A failure names the page the program showed at that moment.
   */
  function step(name, body) {
    it(name, async () => {
      if (earlier) assert.fail(`an earlier step failed: ${earlier}`);
      const app = await startApp(driver, { dirs });
      try {
        await body(app);
      } catch (error) {
        const shown = await app
          .page(
            "return [location.href, document.body.innerText.slice(0, 600)];",
          )
          .then((r) => JSON.stringify(r.value ?? r.error))
          .catch((e) => `unreadable (${e.message})`);
        earlier = `${name}: ${error.message}\nthe program showed ${shown}`;
        error.stack += `\nthe program showed ${shown}`;
        throw error;
      } finally {
        await app.stop();
      }
    });
  }

  before(async () => {
    driver = await startDriver();
    const up = await backend("/auth/v1/signup", {
      method: "POST",
      body: { email, password },
    });
    assert.equal(up.status, 200, JSON.stringify(up.json));
    userId = up.json?.user?.id ?? up.json?.id;
    assert.match(
      userId ?? "",
      /^[0-9a-f-]{36}$/,
      "the account exists on the backend",
    );
  });
  after(async () => {
    await driver?.stop();
    rmSync(dirs.root, { recursive: true, force: true });
  });

  step(
    "signs in on the landing page and leaves it, with the session kept sealed",
    async (app) => {
      await waitForStore(app);
      await showLanding(app);
      await waitForLandingForm(app);
      await submitSignIn(app, email, password);
      assert.deepEqual(await landingOutcome(app), {
        success: "Signed in! Redirecting...",
      });
      const where = await waitForRoute(
        app,
        (r) => r !== "/landing",
        "the app leaves the landing page",
      );
      assert.equal(where, "/", "the sign-in ends on the start page");
      assert.equal(
        await userMenuName(app),
        email,
        "the user menu names the signed-in user",
      );
      await closeMenu(app);

      const { sealed, session } = await backendSession(app);
      assert.match(
        sealed ?? "",
        /^v1\./,
        "the backend session is stored sealed",
      );
      assert.doesNotMatch(sealed, JWT_SHAPE, "the sealed text shows no token");
      assert.equal(
        session?.user?.id,
        userId,
        "the sealed session is this user's",
      );
      const me = await backend("/auth/v1/user", {
        token: session.access_token,
      });
      assert.equal(me.status, 200, "the backend accepts the stored session");
      assert.equal(me.json.id, userId);

      const [cache] = storeRows(app, "_auth_cache");
      assert.equal(cache?.key, "current_session");
      const cached = JSON.parse(cache.data);
      assert.equal(cached.user.id, userId);
      assert.equal(cached.user.email, email);
      assert.equal(
        cached.accessTokenExpiry,
        session.expires_at,
        "the cache knows when the token ends",
      );
      const credentials = storeRows(app, "_offline_credentials");
      assert.equal(credentials.length, 1);
      assert.equal(credentials[0].email, email);
      assert.equal(credentials[0].userId, userId);
      assert.match(credentials[0].passwordHash, /^[0-9a-f]{64}$/);
      assert.match(credentials[0].salt, /^[0-9a-f]{32}$/);
      const { backup, explicitLogout } = await localStorageState(app);
      assert.equal(
        JSON.parse(backup ?? "{}").user?.id,
        userId,
        "the backup record names the user",
      );
      assert.equal(explicitLogout, null);
      const records = {
        _auth_cache: JSON.stringify(cache),
        _offline_credentials: JSON.stringify(credentials),
        [BACKUP_KEY]: backup,
      };
      assertNoTokens(records, [session.access_token, session.refresh_token]);
      await assertTokensNowhere(app, [
        session.access_token,
        session.refresh_token,
      ]);
      assert.ok(
        !records._offline_credentials.includes(password),
        "no password in the clear",
      );
    },
  );

  step(
    "is still signed in after a restart on the same data, without typing anything",
    async (app) => {
      await waitForStore(app);
      assert.equal(
        await userMenuName(app),
        email,
        "the restarted program knows the user",
      );
      await closeMenu(app);
      const { session } = await backendSession(app);
      assert.equal(
        session?.user?.id,
        userId,
        "the sealed session opens after the restart",
      );
      const me = await backend("/auth/v1/user", {
        token: session.access_token,
      });
      assert.equal(me.status, 200, "and the backend still accepts it");

      // The landing page sends a signed-in user straight on.
      await showLanding(app);
      await waitForRoute(
        app,
        (r) => r === "/",
        "the landing page forwards the signed-in user",
      );
      // The landing page stays on screen until Home's code has loaded; then the form is gone.
      const formGone = await waitFor(async () => {
        try {
          return (
            (
              await app.session.findElements(
                By.css('[data-testid="landing-form"]'),
              )
            ).length === 0
          );
        } catch {
          return false; // the page was being replaced while it was read
        }
      }, 10000);
      assert.equal(formGone, true, "no sign-in form");
      assert.equal((await route(app)).value, "/", "and the route stays home");
    },
  );

  step(
    "offline: signs out, refuses wrong credentials and signs in from the stored credential",
    async (app) => {
      await waitForStore(app);
      await inPage(
        app,
        "localStorage.setItem(args[0], '1');",
        FORCE_OFFLINE_KEY,
      );
      // The layout may draw the menu again while the device's first sync reports progress, and
      // a press it swallowed opens no dialog: the menu is opened and pressed again.
      const confirmSignOut = By.xpath(
        "//*[@role='alertdialog']//button[normalize-space()='Sign Out' and not(@disabled)]",
      );
      const signOutItem = By.xpath(
        "//*[@role='menuitem'][normalize-space()='Sign Out']",
      );
      for (let attempt = 0; ; attempt++) {
        await userMenuName(app);
        // The menu drawn again can also close before its item is pressed: it is opened again.
        const offered = await waitFor(
          async () => (await app.session.findElements(signOutItem)).length > 0,
          5000,
        );
        if (offered || attempt >= 2) {
          await clickFound(
            app,
            signOutItem,
            "the user menu offers to sign out",
          );
          const asked = await waitFor(
            async () =>
              (await app.session.findElements(confirmSignOut)).length > 0,
            10000,
          );
          if (asked) break;
        }
        assert.ok(attempt < 2, "the sign-out dialog offers to sign out");
      }
      await clickFound(
        app,
        confirmSignOut,
        "the sign-out dialog offers to sign out",
        10000,
      );
      await waitForRoute(
        app,
        (r) => r === "/landing",
        "sign-out ends on the landing page",
      );
      await waitForLandingForm(app);

      const signedOut = await localStorageState(app);
      assert.deepEqual(signedOut, { backup: null, explicitLogout: "true" });
      assert.deepEqual(
        storeRows(app, "_auth_cache"),
        [],
        "the session cache is emptied",
      );
      assert.equal(
        storeRows(app, "_offline_credentials").length,
        1,
        "the credential is kept",
      );
      assert.equal(
        await inPage(
          app,
          `return localStorage.getItem(args[0]);`,
          BACKEND_SESSION_KEY,
        ),
        null,
        "the backend session is forgotten although its sign-out request could not be sent",
      );

      // Each attempt from the landing page, in order; the last one signs in.
      const attempts = [
        [
          "wrong password",
          email,
          `${password}x`,
          { error: OFFLINE_LOGIN_FAILED },
        ],
        [
          "unknown e-mail",
          `nobody-${stamp}@example.test`,
          password,
          { error: OFFLINE_LOGIN_FAILED },
        ],
        [
          "e-mail in other letter case",
          email.toUpperCase(),
          password,
          { success: "Signed in! Redirecting..." },
        ],
      ];
      for (const [name, typedEmail, typedPassword, expected] of attempts) {
        // A fresh page per attempt, so no answer of an earlier attempt can be read as this one's.
        await showLanding(app);
        await waitForLandingForm(app);
        await submitSignIn(app, typedEmail, typedPassword);
        assert.deepEqual(await landingOutcome(app), expected, name);
        if (expected.error) {
          assert.equal(
            (await route(app)).value,
            "/landing",
            `${name}: stays on the landing page`,
          );
          assert.deepEqual(
            storeRows(app, "_auth_cache"),
            [],
            `${name}: nobody is cached`,
          );
          assert.equal(
            (await localStorageState(app)).explicitLogout,
            "true",
            `${name}: still signed out`,
          );
        }
      }
      await waitForRoute(
        app,
        (r) => r !== "/landing",
        "the offline sign-in leaves the landing page",
      );
      assert.equal(
        await userMenuName(app),
        email,
        "signed in offline as the stored user",
      );
      await closeMenu(app);

      const [cache] = storeRows(app, "_auth_cache");
      const cached = JSON.parse(cache?.data ?? "{}");
      assert.equal(cached.user?.id, userId);
      assert.equal(
        cached.accessTokenExpiry,
        null,
        "an offline sign-in makes no backend session",
      );
      const { backup, explicitLogout } = await localStorageState(app);
      assert.equal(explicitLogout, null);
      assert.equal(JSON.parse(backup ?? "{}").user?.id, userId);
      const { session } = await backendSession(app);
      const tokens = session
        ? [session.access_token, session.refresh_token]
        : [];
      assertNoTokens(
        { _auth_cache: JSON.stringify(cache), [BACKUP_KEY]: backup },
        tokens,
      );
      await assertTokensNowhere(app, tokens);
      assert.equal(
        await inPage(
          app,
          "return localStorage.getItem(args[0]);",
          FORCE_OFFLINE_KEY,
        ),
        "1",
        "the program stayed offline throughout",
      );
    },
  );
  step(
    "signed in offline with no local data, says so on Home, and stays signed in once the backend is back",
    async (app) => {
      await waitForStore(app);
      const emptyHome = () =>
        pageWait(
          app,
          `const box = document.querySelector("[data-testid=home-empty]");
           return box && (location.hash.replace(/^#/, "").split("?")[0] || "/") === "/"
             ? box.innerText.replace(/\\s+/g, " ").trim() : null;`,
          20000,
        );
      const NO_DATA =
        "No Offline Data Available You need to log in while online at least once to sync your data for offline use. Connect to the internet and log in to download your data.";
      // Still offline, as the step before left the program: its sign-in brought no data.
      assert.equal(await emptyHome(), NO_DATA, "offline");
      // The backend reachable again, the sign-in still has no backend session to sync with: the
      // user is told the same, not sent back to the landing page without a word.
      await inPage(app, "localStorage.removeItem(args[0]);", FORCE_OFFLINE_KEY);
      await app.session.get(`${ORIGIN}/index.html?reachable=1#/`);
      assert.equal(await emptyHome(), NO_DATA, "with the backend reachable");
      assert.equal(
        await userMenuName(app),
        email,
        "still signed in as the stored user",
      );
      await closeMenu(app);
      assert.equal((await route(app)).value, "/", "and still on Home");
    },
  );
});
