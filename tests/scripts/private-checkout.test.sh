#!/usr/bin/env bash
# The local backend of a checkout that only its owner may enter: clones this repository into a
# fresh `mktemp -d` folder (mode 700, like root's home), brings the backend up there, checks where
# the cluster's files went and that the checkout kept its permissions, then what `status` says
# while the gateway hangs or dies, and brings everything down and removes the cluster.
# Reuses the built gateway (QUELVAR_GATEWAY_BIN) and picks free ports of its own.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
gateway_bin="${QUELVAR_GATEWAY_BIN:-$repo/${BUILD:-build}/backend/server/quelvar-gateway}"
[ -x "$gateway_bin" ] || { echo "[private-checkout] gateway not built: $gateway_bin" >&2; exit 1; }

failures=0
check() { # check <what> <command...>: one line per check, failures counted
  if "${@:2}"; then echo "ok - $1"; else echo "not ok - $1"; failures=$((failures + 1)); fi
}

work="$(mktemp -d)"
clone="$work/quelvar"
read -r pg_port gw_port < <(node -e '
  const net = require("net");
  const a = net.createServer().listen(0, "127.0.0.1", () => {
    const b = net.createServer().listen(0, "127.0.0.1", () => {
      console.log(a.address().port, b.address().port);
      a.close();
      b.close();
    });
  });')

backend() { # the clone's own backend.sh, with this test's ports and nothing of the caller's var/
  env -u QUELVAR_VAR QUELVAR_PG_PORT="$pg_port" QUELVAR_GATEWAY_PORT="$gw_port" \
    QUELVAR_GATEWAY_BIN="$gateway_bin" bash "$clone/scripts/backend.sh" "$@"
}
cleanup() {
  if [ -n "${stranger:-}" ]; then kill "$stranger" 2>/dev/null || true; fi
  if [ -f "$clone/scripts/backend.sh" ]; then backend remove >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

git clone -q "$repo" "$clone"
# The working tree's scripts and migrations, so that uncommitted edits are what is tested.
cp -a "$repo/scripts/." "$clone/scripts/"
cp -a "$repo/backend/sql/." "$clone/backend/sql/"

started="$(backend start 2>"$work/start.log")" || { cat "$work/start.log" >&2; exit 1; }
var="$clone/var"
env_get() { sed -n "s/^$1=//p" "$var/backend.env" | tail -1; }
pgdata="$(sed -n 's/^\[backend\] creating the database cluster in //p' <<< "$started")"
pg_home="$(dirname "$pgdata")"

check "the checkout's folder keeps mode 700" test "$(stat -c %a "$work")" = 700
check "the secrets stay readable by their owner only" test "$(stat -c %a "$var/backend.env")" = 600
check "the migrations ran" test "$(PGPASSWORD="$(env_get ADMIN_PASSWORD)" psql -X -At \
  -h 127.0.0.1 -p "$pg_port" -U quelvar_admin -d postgres \
  -c "select count(*) > 0 from private.schema_migrations")" = t
gateway_pw="$(env_get GATEWAY_DB_PASSWORD)"
check "the gateway's own login has a generated secret of its own" \
  test "${#gateway_pw}" -ge 48 -a "$gateway_pw" != "$(env_get ADMIN_PASSWORD)"
check "the gateway's privileged pools log in as no superuser" test "$(psql "$(env_get GATEWAY_DB_URL)" \
  -X -At -c "select current_user || ' ' || rolsuper from pg_roles where rolname = current_user")" \
  = "quelvar_gateway false"
if [ "$(id -u)" -eq 0 ]; then
  check "as root the cluster lives outside the checkout" \
    test -f "$pgdata/PG_VERSION" -a "${pgdata#"$work"/}" = "$pgdata"
  check "its folder belongs to postgres alone" test "$(stat -c '%U %a' "$pg_home")" = "postgres 700"
  check "its folder names the checkout's var/" test "$(cat "$pg_home/checkout")" = "$var"
  check "initdb's password file is gone" test ! -e "$pg_home/.pwfile"
  check "the socket and the log live there too" test -S "$pg_home/run/.s.PGSQL.$pg_port" -a -s "$pg_home/postgres.log"
fi

# status <expected exit> <expected line> <when>, at each step of the gateway's life.
expect_status() {
  local out code=0
  out="$(backend status)" || code=$?
  check "$3: status exits $1 and says \"$2\"" test "$code $(grep -c "^$2" <<< "$out")" = "$1 1"
  [ "$code $(grep -c "^$2" <<< "$out")" = "$1 1" ] || echo "  status exited $code: $out"
}
gw_pid="$(cat "$var/gateway.pid")"
expect_status 0 "gateway: running" "started"
kill -STOP "$gw_pid"
expect_status 1 "gateway: not answering" "gateway hangs"
kill -CONT "$gw_pid"
kill -KILL "$gw_pid"
while kill -0 "$gw_pid" 2>/dev/null; do sleep 0.1; done
expect_status 1 "gateway: dead" "gateway killed"
# A pid file naming some other program (its pid reused after a crash) is no running gateway.
sleep 300 &
stranger=$!
echo "$stranger" > "$var/gateway.pid"
expect_status 1 "gateway: dead" "pid file names another program"

restarted="$(backend start 2>"$work/start.log")" || { cat "$work/start.log" >&2; exit 1; }
check "a second start finds the same cluster" test -n "$pgdata" -a -z "$(grep creating <<< "$restarted")"
expect_status 0 "postgres: running" "started again"
expect_status 0 "gateway: running" "started again"
backend stop >/dev/null
check "stop leaves the other program alone" kill "$stranger"
expect_status 0 "postgres: stopped" "stopped"
expect_status 0 "gateway: stopped" "stopped"
backend remove >/dev/null
check "remove deletes the cluster" test ! -e "$pgdata"
if [ "$(id -u)" -eq 0 ]; then check "and its folder" test ! -e "$pg_home"; fi

echo "[private-checkout] $failures failed"
[ "$failures" -eq 0 ]
