// Three gateways on one database at their default connection budget, as behind a load
// balancer on PostgreSQL's default settings: under concurrent load none answers 503, their
// connections together stay within the budget, and a quiet gateway closes its idle ones.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort, gatewayBin, until } from "./spawned_gateway.mjs";
import { adminSql, baseUrl, env, runId, serviceKey } from "./helpers.mjs";

// The default budget (DB_CONNECTIONS unset) of every gateway.
const budget = 30;
const fn = `contract_nap_${runId.replace(/-/g, "_")}`;
const settingsDir = mkdtempSync(join(tmpdir(), "quelvar-three-gateways-"));
const others = []; // { name, url, child }

// The same program and settings with the default budget, its connections named so that the
// database's activity view tells them apart, closing connections idle for a second.
async function startGateway(name) {
  const withName = (url) =>
    `${url}${url.includes("?") ? "&" : "?"}application_name=${name}`;
  const settings = join(settingsDir, `${name}.env`);
  writeFileSync(
    settings,
    readFileSync(`${env.QUELVAR_VAR}/backend.env`, "utf8")
      .replace(/^DB_CONNECTIONS=.*\n/m, "")
      .replace(/^DB_POOL_SIZE=.*$/m, "DB_POOL_SIZE=auto")
      .replace(
        /^(GATEWAY_DB_URL|DB_URL)=(.*)$/gm,
        (_, k, v) => `${k}=${withName(v)}`,
      ) + "DB_IDLE_SECONDS=1\n",
    { mode: 0o600 },
  );
  const port = await freePort();
  const child = spawn(gatewayBin, ["--env", settings], {
    env: { ...process.env, QUELVAR_GATEWAY_PORT: String(port) },
    stdio: ["ignore", "ignore", "inherit"],
  });
  const url = `http://127.0.0.1:${port}`;
  others.push({ name, url, child });
  await until(
    async () => {
      if (child.exitCode !== null)
        throw new Error(`${name} exited ${child.exitCode}`);
      return fetch(`${url}/auth/v1/health`).then(
        (r) => r.ok,
        () => false,
      );
    },
    20000,
    name,
  );
}

const connectionsOf = (name) =>
  Number(
    adminSql(
      `select count(*) from pg_stat_activity
        where backend_type = 'client backend' and application_name = :'name'`,
      { name },
    )[0],
  );
// Every client connection but this psql session's own.
const allConnections = () =>
  Number(
    adminSql(
      `select count(*) from pg_stat_activity
        where backend_type = 'client backend' and pid <> pg_backend_pid()`,
    )[0],
  );

before(async () => {
  adminSql(
    `create function public.${fn}() returns int language sql volatile
       as 'select 1 from pg_sleep(0.02)';
     grant execute on function public.${fn}() to service_role;
     notify pgrst, 'reload schema';`,
  );
  await startGateway(`gw2_${runId}`);
  await startGateway(`gw3_${runId}`);
});

after(async () => {
  for (const { child } of others) {
    if (child.exitCode !== null) continue;
    const exited = once(child, "exit");
    child.kill("SIGTERM");
    await exited;
  }
  rmSync(settingsDir, { recursive: true, force: true });
  adminSql(
    `drop function if exists public.${fn}(); notify pgrst, 'reload schema';`,
  );
});

const call = (url) =>
  fetch(`${url}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: {
      apikey: serviceKey,
      authorization: `Bearer ${serviceKey}`,
      "content-type": "application/json",
    },
    body: "{}",
  }).then(async (r) => ({ status: r.status, body: await r.text() }));

test("three gateways under concurrent load answer every request within their connection budget", async () => {
  const urls = [baseUrl, ...others.map((o) => o.url)];
  // The new function is callable through every gateway before the load starts.
  for (const url of urls)
    await until(
      async () => (await call(url)).status === 200,
      20000,
      `${fn} on ${url}`,
    );

  let loading = true;
  let peak = 0;
  const sampling = (async () => {
    while (loading) {
      peak = Math.max(peak, allConnections());
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  const answers = await Promise.all(
    Array.from({ length: 3 }, () =>
      urls.flatMap((url) => Array.from({ length: 60 }, () => call(url))),
    ).flat(),
  );
  loading = false;
  await sampling;

  const failed = answers.filter((a) => a.status !== 200);
  assert.deepEqual(
    failed.slice(0, 3),
    [],
    `${failed.length} of ${answers.length} failed`,
  );
  assert.ok(
    peak <= 3 * budget,
    `${peak} connections at the peak, more than ${3 * budget}`,
  );
  // PostgreSQL's default 100 less its 3 reserved slots: room is left for a migration or psql.
  assert.ok(3 * budget <= 100 - 3 - 3);
  for (const { name } of others)
    assert.ok(
      connectionsOf(name) <= budget,
      `${name} holds more than its budget`,
    );
});

test("a quiet gateway closes the connections it no longer uses", async () => {
  const { name, url } = others[0];
  await Promise.all(Array.from({ length: 40 }, () => call(url)));
  // The load opened more than the two long-lived listening connections...
  assert.ok(connectionsOf(name) > 2, `${name} opened no pooled connections`);
  // ...and a second without requests closes the pooled ones again.
  await until(
    () => connectionsOf(name) <= 2,
    20000,
    `${name}'s idle connections to close`,
  );
});
