#!/usr/bin/env bash
# Desktop end-to-end suite: the real program under Xvfb, driven through WebKitWebDriver.
# Usage: tests/e2e/desktop/run.sh [test files...]   (QUELVAR_HOST_BIN overrides the program)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
export QUELVAR_HOST_BIN="${QUELVAR_HOST_BIN:-$repo/build/src/main/quelvarsuite}"
if [ ! -x "$QUELVAR_HOST_BIN" ]; then
  echo "[desktop-e2e] program not built: $QUELVAR_HOST_BIN" >&2
  exit 1
fi
# A display and a session bus of our own when the caller has none.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi
# A notification server on that bus, when one is installed (dunst).
daemon_pid=""
if command -v dunst >/dev/null 2>&1; then
  dunst >/dev/null 2>&1 &
  daemon_pid=$!
fi
cleanup() { if [ -n "$daemon_pid" ]; then kill "$daemon_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
export NO_AT_BRIDGE=1  # no accessibility bus in a headless run
# Files named relative to the caller's folder keep naming the same files after the cd below.
for arg in "$@"; do
  if [ -f "$arg" ]; then arg="$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")"; fi
  set -- "$@" "$arg"
  shift
done
cd "$here"
source "$here/../run-files.sh"
if [ "$#" -eq 0 ]; then
  # Longest files first, so the last ones to start are short (the slowest as measured in a full
  # run, then the rest largest first).
  mapfile -t all < <(slowest_first bridge.test.mjs services.test.mjs app-shell.test.mjs \
    budget-offline.test.mjs identity.test.mjs data-store.test.mjs updater.test.mjs \
    budget-reports.test.mjs reach.test.mjs -- ./*.test.mjs)
  set -- "${all[@]}"
fi
# Each file drives its own program sessions (own data folders, own driver) on the one display.
jobs="${QUELVAR_E2E_JOBS:-$(($(nproc) / 2))}"
[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le 4 ] || jobs=4
# A file that hangs fails at its limit (the crawl took 16 minutes on a loaded machine when it
# searched for every route), and a file whose tests are done ends even if a driver or program it
# started still holds it open.
run_files "$jobs" "--test-timeout=$(file_limit) --test-force-exit --test-reporter=spec" "$@"
