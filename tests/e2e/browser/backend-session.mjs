// Page tests against the real local backend: its address and keys from the environment, calls to
// its REST and auth endpoints, polling until a change has arrived, the whole front end built with
// the backend's address, and users signed up through the auth API and signed in on the landing page.
import assert from "node:assert/strict";
import fs from "node:fs";
import { spawnSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { within } from "../../timeScale.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../../../web");

export const BACKEND = process.env.QUELVAR_BACKEND_URL ?? "";
export const ANON = process.env.QUELVAR_ANON_KEY ?? "";
const VAR = process.env.QUELVAR_VAR ?? path.resolve(here, "../../../var");

/** The reason to skip a suite that needs the backend, or false when it is configured. */
export const skipWithoutBackend =
  !BACKEND || !ANON ? "QUELVAR_BACKEND_URL / QUELVAR_ANON_KEY not set" : false;

/** A value of the backend's backend.env, or "" when there is none. */
function backendSetting(name) {
  try {
    const line = fs
      .readFileSync(path.join(VAR, "backend.env"), "utf8")
      .split("\n")
      .find((l) => l.startsWith(`${name}=`));
    return line ? line.slice(name.length + 1).trim() : "";
  } catch {
    return "";
  }
}

/** The backend's service-role key from its backend.env, or "" when there is none. */
export function serviceKey() {
  return backendSetting("SERVICE_ROLE_KEY");
}

/** Runs SQL as the database's administrator (a test's own row rules); throws on failure. */
export function adminSql(sql) {
  const url = backendSetting("ADMIN_DB_URL");
  if (!url) throw new Error("no ADMIN_DB_URL in QUELVAR_VAR");
  const run = spawnSync("psql", [url, "-v", "ON_ERROR_STOP=1", "-qAtc", sql], {
    encoding: "utf8",
  });
  if (run.status !== 0) throw new Error(`psql: ${run.stderr}`);
  return run.stdout;
}

/**
 * One call to the backend: `key` is the API key (anon unless given), `token` the bearer (the key
 * itself unless given). Resolves to { status, json } (json null when the body is not JSON).
 */
export async function backend(
  pathname,
  { method = "GET", body, token, key = ANON, prefer } = {},
) {
  const headers = {
    apikey: key,
    Authorization: `Bearer ${token ?? key}`,
    "Content-Type": "application/json",
  };
  if (prefer) headers.Prefer = prefer;
  const res = await fetch(`${BACKEND}${pathname}`, {
    method,
    headers,
    body: body ? JSON.stringify(body) : undefined,
  });
  return { status: res.status, json: await res.json().catch(() => null) };
}

/** Inserts a row (or a list of rows) as the service role and returns what was stored; any other
 * answer than "created" fails the test with the backend's reason. */
export async function insertRows(table, body) {
  const r = await backend(`/rest/v1/${table}`, {
    method: "POST",
    key: serviceKey(),
    prefer: "return=representation",
    body,
  });
  assert.equal(r.status, 201, `${table}: ${JSON.stringify(r.json)}`);
  return r.json;
}

/** Rows of a table as the service role sees them, or as the holder of `token` sees them. */
export async function rows(table, query, { token } = {}) {
  const res = await backend(
    `/rest/v1/${table}?${query}`,
    token ? { token } : { key: serviceKey() },
  );
  assert.equal(res.status, 200, JSON.stringify(res.json));
  return res.json;
}

/**
 * Polls `read` until `done` holds for its result and resolves to that result; fails with `what`
 * and the last result once `timeoutMs` (an idle machine's limit, scaled to this one) pass.
 * `nudge` runs every fifth poll (from the first), for tests that can hurry the change along
 * (e.g. by draining the page's sync queue).
 */
export async function eventually(
  read,
  done,
  what,
  { nudge, timeoutMs = 10_000, intervalMs = 200 } = {},
) {
  const until = Date.now() + within(timeoutMs);
  let last;
  for (let i = 0; Date.now() < until; i++) {
    last = await read();
    if (done(last)) return last;
    if (nudge && i % 5 === 0) await nudge();
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  assert.fail(`${what}: last seen ${JSON.stringify(last)}`);
}

/**
 * The app's build-time settings read at run time instead: in a build for these tests, every
 * `import.meta.env` of web/'s own sources reads the object a script beside index.html sets
 * (`writeSettings`). One build of the app then serves every file, whatever its settings: each
 * copies it and writes its own settings, instead of spending a build's CPU on the same bundle.
 */
const SETTINGS_SCRIPT = "quelvar-test-settings.js";
const SETTINGS_GLOBAL = "globalThis.__quelvarTestSettings";
const settingsAtRunTime = {
  name: "quelvar-settings-at-run-time",
  enforce: "pre",
  transform(code, id) {
    if (
      !id.startsWith(web + path.sep) ||
      id.includes(`${path.sep}node_modules${path.sep}`)
    )
      return null;
    if (!code.includes("import.meta.env")) return null;
    return {
      code: code.replaceAll("import.meta.env", SETTINGS_GLOBAL),
      map: null,
    };
  },
};

/**
 * Writes the settings a build of vite.config.ts would inline (var/web.env's VITE_* lines, then the
 * environment's, which win) into the folder's settings script, and has index.html load it before
 * the app's modules.
 */
function writeSettings(outDir) {
  const values = {
    BASE_URL: "/",
    DEV: false,
    MODE: "production",
    PROD: true,
    SSR: false,
  };
  const webEnv = path.resolve(web, "../var/web.env");
  if (fs.existsSync(webEnv))
    for (const line of fs.readFileSync(webEnv, "utf8").split("\n")) {
      const match = /^(VITE_[A-Z0-9_]+)=(.*)$/.exec(line.trim());
      if (match) values[match[1]] = match[2];
    }
  for (const [k, v] of Object.entries(process.env))
    if (k.startsWith("VITE_")) values[k] = v;
  fs.writeFileSync(
    path.join(outDir, SETTINGS_SCRIPT),
    `${SETTINGS_GLOBAL} = ${JSON.stringify(values)};\n`,
  );
  const index = path.join(outDir, "index.html");
  const html = fs.readFileSync(index, "utf8");
  if (!html.includes(SETTINGS_SCRIPT))
    fs.writeFileSync(
      index,
      html.replace(
        "<head>",
        `<head><script src="/${SETTINGS_SCRIPT}"></script>`,
      ),
    );
}

/**
 * Builds web/ into a fresh folder (named after `name`) with the backend's address and key and any
 * further VITE_* `settings`; resolves to the folder. With `page` (an HTML file under web/) only that
 * page is built, and it is also served as the folder's index.html.
 */
export async function buildApp(name, { settings = {}, page } = {}) {
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), `qvs-${name}-`));
  const all = {
    VITE_SUPABASE_URL: BACKEND,
    VITE_SUPABASE_ANON_KEY: ANON,
    ...settings,
  };
  // Vite also reads VITE_* settings from the environment of the build.
  Object.assign(process.env, all);
  // The suite's runner builds the whole app once (QUELVAR_E2E_SHARED_APP); a file gets its own
  // copy, which it may change or delete.
  const shared = process.env.QUELVAR_E2E_SHARED_APP;
  if (shared && !page) {
    fs.cpSync(shared, outDir, { recursive: true });
    writeSettings(outDir);
    return outDir;
  }
  await build({
    configFile: path.join(web, "vite.config.ts"),
    root: web,
    logLevel: "error",
    ...(page
      ? {
          define: Object.fromEntries(
            Object.entries(all).map(([k, v]) => [
              `import.meta.env.${k}`,
              JSON.stringify(v),
            ]),
          ),
        }
      : { plugins: [settingsAtRunTime] }),
    build: {
      outDir,
      emptyOutDir: true,
      ...(page ? { rollupOptions: { input: path.join(web, page) } } : {}),
    },
  });
  if (page)
    fs.copyFileSync(path.join(outDir, page), path.join(outDir, "index.html"));
  else writeSettings(outDir);
  return outDir;
}

/**
 * A new account through the auth API. Resolves to { id, token, json }: the user's id, an access
 * token for it (from a password sign-in when sign-up gave no session) and sign-up's answer.
 */
export async function signUp(email, password) {
  const up = await backend("/auth/v1/signup", {
    method: "POST",
    body: { email, password },
  });
  assert.equal(up.status, 200, JSON.stringify(up.json));
  const id = up.json.user?.id ?? up.json.id;
  assert.ok(id, "user id from sign-up");
  const token =
    up.json.access_token ??
    (
      await backend("/auth/v1/token?grant_type=password", {
        method: "POST",
        body: { email, password },
      })
    ).json?.access_token;
  return { id, token, json: up.json };
}

/** Signs in on the landing page and waits for the move to the home page. */
export async function signIn(page, site, email, password, { timeout } = {}) {
  await page.goto(`${site.url}/landing`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign In" }).click();
  await page.waitForURL(`${site.url}/`, timeout ? { timeout } : undefined);
}

/** Deletes a suite's tour and artist (either may be unset) with the service key. */
export async function dropTourAndArtist(tourId, artistId) {
  const key = serviceKey();
  if (tourId)
    await backend(`/rest/v1/tours?id=eq.${tourId}`, { method: "DELETE", key });
  if (artistId)
    await backend(`/rest/v1/artists?id=eq.${artistId}`, {
      method: "DELETE",
      key,
    });
}
