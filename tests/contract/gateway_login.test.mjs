// The gateway's privileged work (sign-in, server functions, storage, the schema catalogue) runs
// on a login of its own that passes the row rules but is no superuser: what only a superuser
// may do is refused to it, and every connection a gateway opens logs in as no superuser.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort, gatewayBin, until } from "./spawned_gateway.mjs";
import { adminSql, anonKey, env, runId } from "./helpers.mjs";

const tag = `gateway_login_${runId.replace(/-/g, "_")}`;
const settingsDir = mkdtempSync(join(tmpdir(), "quelvar-gateway-login-"));
let child;

after(async () => {
  if (child && child.exitCode === null) {
    child.kill("SIGTERM");
    await once(child, "exit");
  }
  rmSync(settingsDir, { recursive: true, force: true });
  adminSql(`delete from auth.users where email like :'pattern'`, {
    pattern: `${tag}%`,
  });
});

// One statement on the gateway's privileged login; answers "ok" or the SQLSTATE it met.
function asGateway(sql) {
  const r = spawnSync(
    "psql",
    [
      env.GATEWAY_DB_URL,
      "-X",
      "-At",
      "-v",
      "ON_ERROR_STOP=1",
      "-v",
      "VERBOSITY=verbose",
    ],
    { input: sql, encoding: "utf8" },
  );
  if (r.status === 0) return "ok";
  return /ERROR:\s+([0-9A-Z]{5}):/.exec(r.stderr)?.[1] ?? r.stderr;
}

test("the gateway's privileged login does nothing only a superuser may do", () => {
  assert.ok(env.GATEWAY_DB_URL, "backend.env names the gateway's login");
  assert.doesNotMatch(env.GATEWAY_DB_URL, /\/\/quelvar_admin:/);
  const cases = [
    ["alter system set work_mem = '8MB'", "42501", "change a server setting"],
    [
      "copy (select 1) to program 'true'",
      "42501",
      "run a program on the server",
    ],
    ["select pg_read_file('PG_VERSION')", "42501", "read a server file"],
    [`create role ${tag}`, "42501", "make a role"],
    ["alter role quelvar_gateway superuser", "42501", "make itself superuser"],
    [`create database ${tag}`, "42501", "make a database"],
    ["set session_replication_role = replica", "42501", "switch triggers off"],
    // What the gateway's own work needs.
    ["select count(*) from auth.users", "ok", "read the accounts"],
    [
      "begin; update storage.buckets set public = public; rollback;",
      "ok",
      "write the storage tables",
    ],
    ["select private.share_password_wait('x')", "ok", "run a private function"],
  ];
  assert.deepEqual(
    cases.map(([sql, , what]) => [what, asGateway(sql)]),
    cases.map(([, want, what]) => [what, want]),
  );
  const [attrs] = adminSql(
    `select concat_ws(',', rolsuper, rolcreaterole, rolcreatedb, rolreplication, rolbypassrls)
       from pg_roles where rolname = 'quelvar_gateway'`,
  );
  assert.equal(attrs, "f,f,f,f,t");
});

test("a gateway's connections, sign-in and server functions included, are no superuser's", async () => {
  // The same settings, every connection named so the database's activity view tells them apart.
  const named = (url) =>
    `${url}${url.includes("?") ? "&" : "?"}application_name=${tag}`;
  const settings = join(settingsDir, "backend.env");
  writeFileSync(
    settings,
    readFileSync(`${env.QUELVAR_VAR}/backend.env`, "utf8").replace(
      /^(GATEWAY_DB_URL|DB_URL)=(.*)$/gm,
      (_, k, v) => `${k}=${named(v)}`,
    ),
    { mode: 0o600 },
  );
  const port = await freePort();
  child = spawn(gatewayBin, ["--env", settings], {
    env: { ...process.env, QUELVAR_GATEWAY_PORT: String(port) },
    stdio: ["ignore", "ignore", "inherit"],
  });
  const url = `http://127.0.0.1:${port}`;
  await until(
    () =>
      fetch(`${url}/auth/v1/health`).then(
        (r) => r.ok,
        () => false,
      ),
    20000,
    "the gateway",
  );
  const headers = { apikey: anonKey, "Content-Type": "application/json" };
  // Sign-up runs on the sign-in pool, a share link's check on the server functions' pool.
  const signUp = await fetch(`${url}/auth/v1/signup`, {
    method: "POST",
    headers,
    body: JSON.stringify({
      email: `${tag}@example.test`,
      password: "gateway-login-1",
    }),
  });
  assert.equal(signUp.status, 200);
  const share = await fetch(`${url}/functions/v1/budget-share`, {
    method: "POST",
    headers: { ...headers, Authorization: `Bearer ${anonKey}` },
    body: JSON.stringify({ token: `no-such-${tag}` }),
  });
  assert.ok(share.status >= 400 && share.status < 500, `${share.status}`);
  await until(
    () =>
      adminSql(
        `select count(*) from pg_stat_activity
          where application_name = :'tag' and usename = 'quelvar_gateway'`,
        { tag },
      )[0] !== "0",
    10000,
    "the privileged pools' connections",
  );
  const logins = adminSql(
    `select distinct a.usename || ':' || r.rolsuper from pg_stat_activity a
       join pg_roles r on r.rolname = a.usename
      where a.application_name = :'tag' order by 1`,
    { tag },
  );
  assert.ok(logins.length > 0);
  for (const login of logins)
    assert.match(login, /^(authenticator|quelvar_gateway):false$/);
});
