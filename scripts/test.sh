#!/usr/bin/env bash
# Runs every test suite that exists; exits non-zero when any fails. Expects `make build`.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
BUILD="${BUILD:-build}"
passed=0
failed=0
failures=()
timings=()

suite() {
  local name="$1"; shift
  echo "=== [$name]"
  local start=$SECONDS result=passed
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$name"); result=FAILED; fi
  timings+=("$(printf '%-17s %5d s  %s' "$name" $((SECONDS - start)) "$result")")
}

# The local backend serves the gateway tests and both end-to-end suites.
bash scripts/backend.sh start || { echo "[test] local backend failed to start"; exit 1; }
trap 'bash scripts/backend.sh stop' EXIT

# Connection details of the started backend, for the suites that talk to it.
env_file="${QUELVAR_VAR:-$here/var}/backend.env"
env_get() { sed -n "s/^$1=//p" "$env_file" | tail -1; }
export QUELVAR_BACKEND_URL="http://127.0.0.1:$(env_get QUELVAR_GATEWAY_PORT)"
export QUELVAR_ANON_KEY="$(env_get ANON_KEY)"
export QUELVAR_VAR="${QUELVAR_VAR:-$here/var}"

suite ctest ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 300
suite sql backend/tests/sql/run.sh "$(env_get ADMIN_DB_URL)"
suite contract tests/contract/run.sh
suite private-checkout tests/scripts/private-checkout.test.sh
suite vitest bash -c "cd web && npx vitest run"
if [ -x tests/e2e/browser/run.sh ]; then suite browser-e2e tests/e2e/browser/run.sh; fi
if [ -x tests/e2e/desktop/run.sh ]; then suite desktop-e2e tests/e2e/desktop/run.sh; fi

echo
echo "[test] wall time per suite ($(nproc) cores, time scale $(node tests/timeScale.mjs), load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  %s\n' "${timings[@]}"
echo "  total             $(printf '%5d' "$SECONDS") s"
[ ${#failures[@]} -gt 0 ] && echo "[test] failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
