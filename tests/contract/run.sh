#!/usr/bin/env bash
# Contract tests: the pinned @supabase/supabase-js client against the running local backend.
# Expects `scripts/backend.sh start` to have run for the same QUELVAR_VAR.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
export QUELVAR_VAR="${QUELVAR_VAR:-$here/var}"
if [ ! -f "$QUELVAR_VAR/backend.env" ]; then
  echo "[contract] no $QUELVAR_VAR/backend.env: start the backend first" >&2
  exit 1
fi
cd "$here/tests/contract"
exec node --test --test-concurrency=1 ./*.test.mjs
