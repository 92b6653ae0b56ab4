#!/usr/bin/env bash
# Starts the local backend, then the desktop program against it; stops the backend after.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/backend.sh start
trap 'bash scripts/backend.sh stop' EXIT
"${BUILD:-build}/src/main/quelvarsuite" "$@"
