// The gateway's database connections: a statement that waits holds up no other request, and
// connections the database ends while idle are replaced before a request uses them; a burst
// beyond the HTTP threads' own connections is answered in full.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { adminSql, env, runId, serviceClient } from "./helpers.mjs";

const svc = serviceClient();
const tag = runId.replace(/-/g, "_");

// Resolves with check()'s first truthy value, asking again every 50 ms.
async function until(check) {
  for (;;) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A psql session holding an advisory lock until release() is called.
async function lockHolder(key) {
  const psql = spawn("psql", [env.ADMIN_DB_URL, "-X", "-At", "-q"], {
    stdio: ["pipe", "ignore", "inherit"],
  });
  psql.stdin.write(`select pg_advisory_lock(${key});\n`);
  // psql's output to a pipe is buffered: the lock table says when it holds the lock.
  await until(() => {
    const [held] = adminSql(
      `select count(*) from pg_locks
        where locktype = 'advisory' and objid = :'key'::oid and granted`,
      { key },
    );
    return Number(held) === 1;
  });
  return async () => {
    psql.stdin.end();
    await once(psql, "exit");
  };
}

async function withFunction(fn, body, run) {
  adminSql(
    `create function public.${fn}() returns int language sql volatile as '${body}';
     grant execute on function public.${fn}() to authenticated, service_role;
     notify pgrst, 'reload schema';`,
  );
  try {
    // The schema cache reloads on the notification; wait until the function is known.
    await until(async () => {
      const { error } = await svc.rpc(fn);
      return !error || error.code !== "PGRST202";
    });
    await run();
  } finally {
    adminSql(`drop function public.${fn}(); notify pgrst, 'reload schema';`);
  }
}

test("requests are answered while statements wait on every HTTP thread", async () => {
  const key = Math.floor(Math.random() * 2 ** 30);
  const fn = `contract_wait_${tag}`;
  await withFunction(
    fn,
    `select 1 from (select pg_advisory_xact_lock_shared(${key})) _`,
    async () => {
      const release = await lockHolder(key);
      // Four keep-alive connections: the gateway spreads them over its HTTP threads, so on up to
      // eight cores each thread has a request waiting in the database (and on one or two cores
      // they fit in the thread's own connections, leaving the pool to the others).
      const waiting = 4;
      let slow;
      try {
        // A query builder is sent when awaited or then'd: these are sent now.
        slow = Array.from({ length: waiting }, () =>
          svc.rpc(fn).then((r) => r),
        );
        await until(() => {
          const [n] = adminSql(
            `select count(*) from pg_stat_activity
            where wait_event_type = 'Lock' and query like '%' || :'fn' || '%'`,
            { fn },
          );
          return Number(n) === waiting;
        });
        for (let i = 0; i < 3; i++) {
          const { data, error } = await svc
            .from("artists")
            .select("id")
            .limit(1);
          assert.equal(error, null);
          assert.ok(Array.isArray(data));
        }
        const [still] = adminSql(
          `select count(*) from pg_stat_activity
          where wait_event_type = 'Lock' and query like '%' || :'fn' || '%'`,
          { fn },
        );
        assert.equal(
          Number(still),
          waiting,
          "the waiting statements were still waiting",
        );
      } finally {
        await release();
      }
      for (const { data, error } of await Promise.all(slow)) {
        assert.equal(error, null);
        assert.equal(data, 1);
      }
    },
  );
});

test("connections the database ended while idle are not used again", async () => {
  // Open several connections, so that each HTTP thread and the pool hold idle ones.
  const round = () =>
    Promise.all(
      Array.from({ length: 16 }, () =>
        svc.from("artists").select("id").limit(1),
      ),
    );
  for (const { error } of await round()) assert.equal(error, null);
  const ended = adminSql(
    // The gateway's login only: the filter is applied before any backend is ended.
    `with idle as materialized (
       select pid from pg_stat_activity where usename = 'authenticator' and state = 'idle')
     select pid from idle where pg_terminate_backend(pid)`,
  );
  assert.ok(ended.length > 0, "the gateway held idle connections");
  await until(() => {
    const [left] = adminSql(
      `select count(*) from pg_stat_activity where pid = any(string_to_array(:'pids', ',')::int[])`,
      { pids: ended.join(",") },
    );
    return Number(left) === 0;
  });
  for (let i = 0; i < 2; i++)
    for (const { error } of await round()) assert.equal(error, null);
  for (let i = 0; i < 16; i++) {
    const { error } = await svc.from("artists").select("id").limit(1);
    assert.equal(error, null);
  }
});

test("a burst of more requests than the HTTP threads' connections is answered in full, and the workers' routes still work", async () => {
  // More requests at once than the HTTP threads hold connections of their own: the rest run on
  // connections lent by the pool's workers, or wait for one handed back. A lent connection
  // goes back to the workers, whose storage routes must find it usable.
  const read = () => svc.from("artists").select("id").limit(1);
  const listing = () => svc.storage.from("uploads").list(`burst-${tag}`);
  for (let round = 0; round < 3; round++) {
    const answers = await Promise.all([
      ...Array.from({ length: 64 }, read),
      ...Array.from({ length: 4 }, listing),
    ]);
    for (const { data, error } of answers) {
      assert.equal(error, null);
      assert.ok(Array.isArray(data));
    }
    for (let i = 0; i < 8; i++) {
      const { data, error } = await listing();
      assert.equal(error, null);
      assert.deepEqual(data, []);
    }
  }
});
