#!/usr/bin/env bash
# Browser end-to-end suite: builds the test pages, then runs every *.test.mjs here (or the files
# named) with node:test against headless Chromium (playwright-core + Debian's chromium).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# Files named on the command line (relative to the caller's folder) run alone.
files=()
for arg in "$@"; do files+=("$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")"); done
# The whole suite runs its longest files first, so the last ones to start are short (the
# slowest as measured in a full run, then the rest largest first).
source "$here/../run-files.sh"
[ "${#files[@]}" -gt 0 ] || mapfile -t files < <(slowest_first reach.test.mjs rough-user-create.test.mjs \
  rough-user-delete.test.mjs rough-user-delete-rider.test.mjs rough-user-edit.test.mjs merch.test.mjs travel.test.mjs tour-pages.test.mjs budget-sections.test.mjs fleet.test.mjs \
  venue-day.test.mjs -- "$here"/*.test.mjs)
cd "$here"
[ -d ../../node_modules ] || { echo "[browser-e2e] tests/node_modules is missing (link to web/node_modules)"; exit 1; }
[ -x "${CHROMIUM_BIN:-/usr/bin/chromium}" ] || { echo "[browser-e2e] chromium not found"; exit 1; }

work="$(mktemp -d /tmp/quelvar-browser-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT

export DATA_STORE_PAGE_DIR="$work/data-store"
OUT_DIR="$DATA_STORE_PAGE_DIR" ../../node_modules/.bin/vite build --config vite.config.mjs
# The whole app with the backend's address and nothing else, built once: most files need just
# that and copy it (buildApp), instead of each spending a build's CPU on the same bundle.
if [ -n "${QUELVAR_BACKEND_URL:-}" ]; then
  QUELVAR_E2E_SHARED_APP="$(QUELVAR_E2E_SHARED_APP= node --input-type=module -e \
    'const { buildApp } = await import("./backend-session.mjs"); console.log(await buildApp("shared-app"));' | tail -1)"
  export QUELVAR_E2E_SHARED_APP
  trap 'rm -rf "$work" "$QUELVAR_E2E_SHARED_APP"' EXIT
fi

# Files run side by side where the cores allow: each has its own Chromium profile, its own users
# and data on the one backend, and its own ports. A file whose user sees every user's rows (the
# tours file's owner is an application administrator, whose to-do list shows every task) runs
# alone before the others start: then the desktop suite's files beside it keep the cores busy,
# where at the end it ran on an emptied machine.
alone=(tours.test.mjs)
together=()
first=()
for f in "${files[@]}"; do
  if [[ " ${alone[*]} " == *" $(basename "$f") "* ]]; then first+=("$f"); else together+=("$f"); fi
done
jobs="${QUELVAR_E2E_JOBS:-$(($(nproc) / 2))}"
[ "$jobs" -ge 1 ] || jobs=1
# Half as many again once the desktop suite beside it has ended, when `make test` says so.
export QUELVAR_E2E_MORE_JOBS="${QUELVAR_E2E_MORE_JOBS:-$(((jobs + 1) / 2))}"
echo "[browser-e2e] ${#first[@]} alone; then ${#together[@]} files, $jobs at a time"
# A file that hangs fails at its limit (the longest takes 8 minutes on a loaded machine), and a
# file whose tests are done ends even if something it started still holds it open.
limits="--test-timeout=$(file_limit) --test-force-exit"
status=0
if [ "${#first[@]}" -gt 0 ]; then
  QUELVAR_E2E_MORE_JOBS=0 run_files 1 "$limits" "${first[@]}" || status=1
fi
if [ "${#together[@]}" -gt 0 ]; then
  run_files "$jobs" "$limits" "${together[@]}" || status=1
fi
exit "$status"
