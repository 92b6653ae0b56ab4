#!/usr/bin/env bash
# `make build`: the packages, then the web build and the C++ side by side. The gateway (most of
# the C++ time) and the host's services need no web build; only the store and the program, which
# embed the front end, wait for it.
# Usage: BUILD=dir JOBS=n CMAKE_FLAGS="..." scripts/build.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
BUILD="${BUILD:-build}"
JOBS="${JOBS:-$(nproc)}"

bash scripts/setup.sh packages
# Word splitting of CMAKE_FLAGS is wanted: it is a list of options (quoted ones keep their spaces).
eval "flags=(${CMAKE_FLAGS:-})"
cmake -S . -B "$BUILD" -G Ninja "${flags[@]}"

# The C++ that needs no web build, from the start: most of the C++ time is the gateway, and it
# is the longest way through the build. The store and the program, which embed the front end
# (and the shell, which includes the store's generated header, and the application context and
# the host's services, which read the page policy from the store), wait for the full build below.
cpp_first=(backend/server/all host/bridge/all)
[ -d bench/gateway ] && cpp_first+=(bench/gateway/all)
setsid cmake --build "$BUILD" -j "$JOBS" --target "${cpp_first[@]}" &
cpp=$!
# Its own session does not get the terminal's interrupt: it goes when this script goes.
trap 'kill -TERM -- "-$cpp" 2>/dev/null || true' EXIT
# The front end beside it: its npm packages unpacked, the generated secrets and settings it is
# built with, the build. The packages' install scripts (a compile of SQLite that only the tests
# need) run beside the web build.
front_end() {
  bash scripts/setup.sh npm-unpack
  bash scripts/setup.sh npm-scripts &
  local scripts=$! status=0
  { bash scripts/backend.sh init && (cd web && npm run build); } || status=$?
  wait "$scripts" || { echo "[build] the npm packages' install scripts failed"; status=1; }
  return "$status"
}
front_end &
web=$!
web_status=0
wait "$web" || web_status=$?
cpp_status=0
wait "$cpp" || cpp_status=$?
if [ "$web_status" -ne 0 ]; then echo "[build] the web build failed"; exit "$web_status"; fi
if [ "$cpp_status" -ne 0 ]; then echo "[build] the C++ build failed"; exit "$cpp_status"; fi
cmake --build "$BUILD" -j "$JOBS"
