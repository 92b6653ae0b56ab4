#!/usr/bin/env bash
# `make build`: the packages, then the web build and the C++ side by side. The gateway, most of
# the C++ time, needs no web build; only the program, which embeds the front end, waits for it.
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
gateway=0
cmake --build "$BUILD" -j "$JOBS" --target backend/server/all || gateway=$?
web_status=0
wait "$web" || web_status=$?
if [ "$web_status" -ne 0 ]; then echo "[build] the web build failed"; exit "$web_status"; fi
if [ "$gateway" -ne 0 ]; then echo "[build] the gateway's build failed"; exit "$gateway"; fi
cmake --build "$BUILD" -j "$JOBS"
