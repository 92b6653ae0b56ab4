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
# C++ compiles on the cores it leaves.
cpp=0
nice -n 10 cmake --build "$BUILD" -j "$JOBS" --target backend/server/all host/services/all \
  host/bridge/all host/config/all || cpp=$?
web_status=0
wait "$web" || web_status=$?
if [ "$web_status" -ne 0 ]; then echo "[build] the web build failed"; exit "$web_status"; fi
if [ "$cpp" -ne 0 ]; then echo "[build] the C++ build failed"; exit "$cpp"; fi
cmake --build "$BUILD" -j "$JOBS"
