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

# The front end: its npm packages, the generated secrets and settings it is built with, the build.
(bash scripts/setup.sh npm && bash scripts/backend.sh init && cd web && npm run build) &
web=$!
# At a lower priority: the web build's way (npm's unpacking, then Vite) is the longer one, so the
# C++ compiles on the cores it leaves. Once the web build is done it has nothing to yield to, and
# beside a busy machine's other work a low priority would starve it: whatever it has not compiled
# by then is left to the full build below, at the normal priority.
setsid nice -n 10 cmake --build "$BUILD" -j "$JOBS" --target backend/server/all host/services/all \
  host/bridge/all host/config/all &
cpp=$!
# Its own session does not get the terminal's interrupt: it goes when this script goes.
trap 'kill -TERM -- "-$cpp" 2>/dev/null || true' EXIT
web_status=0
wait "$web" || web_status=$?
if kill -0 "$cpp" 2>/dev/null; then
  kill -TERM -- "-$cpp" 2>/dev/null || true
  wait "$cpp" 2>/dev/null || true
elif ! wait "$cpp"; then
  echo "[build] the C++ build failed"
  exit 1
fi
if [ "$web_status" -ne 0 ]; then echo "[build] the web build failed"; exit "$web_status"; fi
cmake --build "$BUILD" -j "$JOBS"
