#!/usr/bin/env bash
# Runs every test suite that exists; exits non-zero when any fails. Expects `make build`.
# Where the machine has the cores, suites that do not disturb each other run side by side, each
# into its own log, which is printed whole when the suite ends; each suite's wall time is
# printed at the end.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
BUILD="${BUILD:-build}"
logs="$(mktemp -d /tmp/quelvar-test-logs.XXXXXX)"
failures=()
timings=()

# A suite still running after this many seconds is stopped, with everything it started, and
# fails: a test that hangs must not hold the whole run until CI's own limit, with no log shown.
SUITE_LIMIT="${QUELVAR_SUITE_LIMIT:-3000}"

# run_limited name command: runs the suite into its log, in a session of its own so that once
# over the limit the processes it is still running are listed in the log and then stopped.
run_limited() {
  local name="$1" log="$logs/$1.log"
  setsid bash -c "$2" >"$log" 2>&1 &
  local suite=$! deadline=$((SECONDS + SUITE_LIMIT))
  while kill -0 "$suite" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 2; done
  if kill -0 "$suite" 2>/dev/null; then
    {
      echo "[test] $name still running after $SUITE_LIMIT s: stopped. What it was running:"
      ps -o pid,etimes,args -s "$suite"
    } >>"$log"
    pkill -TERM -s "$suite"
    sleep 10
    pkill -KILL -s "$suite"
  fi
  wait "$suite"
}

# failure_digest name: the lines of a failed suite's log that name what failed (Vitest's FAIL with
# its error's first line, node's "not ok" and ✖ with the first line of each failing test's error,
# CTest's and prove's failures), or its last lines when none do. They are printed again after the
# wall times, where a viewer that keeps only the end of the output still shows them.
failure_digest() {
  local lines
  lines="$(sed 's/\x1b\[[0-9;]*m//g' "$logs/$1.log" |
    awk '/✖ failing tests:/ { failing = 1 }
         /^ *FAIL |^ *not ok |✖|\*\*\*Failed|Failed tests?:|still running after/ {
           if (!seen[$0]++) print
           cause = /^ *FAIL / || (failing && /^ *✖ /); next }
         cause && NF { print "      " substr($0, 1, 1500); cause = 0 }' | head -80)"
  echo "[test] $1 failed:"
  if [ -n "$lines" ]; then echo "$lines"; else tail -15 "$logs/$1.log"; fi
}

# start_suite [--always] name 'command': starts a suite (and waits for it on a machine of fewer
# than 4 cores, unless --always); finish_suites name...: waits for the suites named, prints their
# logs and records how each ended.
declare -A suite_pids
start_suite() {
  local together=0
  if [ "$(nproc)" -ge 4 ]; then together=1; fi
  if [ "$1" = "--always" ]; then together=1; shift; fi
  local name="$1" command="$2"
  echo "[test] $name started"
  (
    start=$SECONDS
    run_limited "$name" "$command"
    status=$?
    echo "$status $((SECONDS - start))" >"$logs/$name.end"
  ) &
  suite_pids[$name]=$!
  if [ "$together" -eq 0 ]; then wait $!; fi
}
finish_suites() {
  local name status seconds result
  for name in "$@"; do
    # (Already waited for where the suites ran one after the other: the .end file tells.)
    wait "${suite_pids[$name]}" 2>/dev/null
    read -r status seconds <"$logs/$name.end"
    echo "=== [$name]"
    cat "$logs/$name.log"
    result=passed
    if [ "$status" -ne 0 ]; then
      result=FAILED
      failures+=("$name")
      failure_digest "$name" >>"$logs/digest"
    fi
    timings+=("$(printf '%-17s %5d s  %s' "$name" "$seconds" "$result")")
  done
}

# The local backend serves the gateway tests and both end-to-end suites.
bash scripts/backend.sh start || { echo "[test] local backend failed to start"; exit 1; }
trap 'bash scripts/backend.sh stop; rm -rf "$logs"' EXIT

# Connection details of the started backend, for the suites that talk to it.
env_file="${QUELVAR_VAR:-$here/var}/backend.env"
env_get() { sed -n "s/^$1=//p" "$env_file" | tail -1; }
export QUELVAR_BACKEND_URL="http://127.0.0.1:$(env_get QUELVAR_GATEWAY_PORT)"
export QUELVAR_ANON_KEY="$(env_get ANON_KEY)"
export QUELVAR_VAR="${QUELVAR_VAR:-$here/var}"
export BUILD

# The database suite re-applies every migration inside one transaction, locking whole tables:
# it runs beside the suites that do not use this backend only (lint, C++ units, and the private
# checkout, which brings up a backend of its own). Lint, the longest of them and the only one
# that needs neither the backend nor the build, goes on beside the contract suite and Vitest.
# The browser and desktop suites run last and together: started beside Vitest and the others,
# they loaded the machine past what Vitest's first renders and the contract suite's timings allow.
start_suite lint "bash scripts/lint.sh"
start_suite ctest "ctest --test-dir '$BUILD' --output-on-failure -j $(nproc) --timeout 300"
start_suite sql "backend/tests/sql/run.sh '$(env_get ADMIN_DB_URL)'"
start_suite private-checkout "tests/scripts/private-checkout.test.sh"
finish_suites ctest sql private-checkout
start_suite contract "tests/contract/run.sh"
start_suite vitest "cd web && npx vitest run"
finish_suites lint contract vitest
# Each takes half the cores (the desktop suite at most 4 files at a time): three quarters for the
# browser files loaded an 8-core machine to 35 and was no faster. The two run together even on
# two cores: a desktop file mostly waits on the program and its window (a quarter of two cores
# busy when it ran alone), which leaves room beside a browser file. The desktop suite ends first;
# the browser files left then take part of its room.
start_suite --always browser-e2e \
  "QUELVAR_E2E_MORE_JOBS_WHEN='$logs/desktop-e2e.end' tests/e2e/browser/run.sh"
start_suite --always desktop-e2e "tests/e2e/desktop/run.sh"
finish_suites browser-e2e desktop-e2e

echo
echo "[test] wall time per suite ($(nproc) cores, time scale $(node tests/timeScale.mjs), load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  %s\n' "${timings[@]}"
echo "  total             $(printf '%5d' "$SECONDS") s"
if [ ${#failures[@]} -gt 0 ]; then
  echo
  cat "$logs/digest"
  echo "[test] failed suites: ${failures[*]}"
fi
echo "suites: $((${#timings[@]} - ${#failures[@]})) passed, ${#failures[@]} failed"
[ ${#failures[@]} -eq 0 ]
