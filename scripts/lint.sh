#!/usr/bin/env bash
# Lints the front end and the test drivers (tsc, ESLint, the layers of web/, Prettier) and the
# C++ sources (clang-format); exits non-zero on any finding.
#   scripts/lint.sh        check only (what `make lint` and `make test` run)
#   scripts/lint.sh fix    rewrite what the tools can: Prettier, ESLint's fixes, clang-format
#   scripts/lint.sh tidy   clang-tidy (.clang-tidy's checks) over the C++ sources; needs the
#                          build's compile_commands.json. Several minutes, so run by hand.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bin="$here/web/node_modules/.bin"
mode="${1:-check}"

cpp_files() { git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.cc'; }

if [ "$mode" = fix ]; then
  # ESLint's fixes first: Prettier then lays out what they rewrote.
  "$bin/eslint" --fix web tests
  # A second pass: Prettier lays out some call chains differently once it has joined them.
  "$bin/prettier" --write --log-level warn web tests
  "$bin/prettier" --write --log-level warn web tests
  cpp_files | xargs -0 clang-format -i
  exit 0
fi
if [ "$mode" = tidy ]; then
  # The gateway's precompiled header is GCC's own format: clang-tidy reads the sources without it.
  commands="$(mktemp -d)"
  trap 'rm -rf "$commands"' EXIT
  sed -E 's# -Winvalid-pch -include [^ ]*cmake_pch\.hxx##g' "${BUILD:-build}/compile_commands.json" \
    >"$commands/compile_commands.json"
  # clang 14 finds no coroutine support in Boost.Asio with GCC's library unless told; the
  # gateway's coroutine code then parses as it does under GCC.
  git ls-files -z -- 'host/*.cpp' 'backend/server/*.cpp' 'src/*.cpp' |
    xargs -0 -P "${JOBS:-3}" -n 8 clang-tidy -p "$commands" --quiet \
      --extra-arg=-DBOOST_ASIO_HAS_CO_AWAIT=1 --extra-arg=-DBOOST_ASIO_HAS_STD_COROUTINE=1
  exit $?
fi
if [ "$mode" != check ]; then
  echo "usage: scripts/lint.sh [check|fix|tidy]" >&2
  exit 2
fi

failed=()
step() {
  local name="$1"; shift
  echo "[lint] $name"
  "$@" || failed+=("$name")
}
step tsc bash -c "cd web && '$bin/tsc' --noEmit -p . && '$bin/tsc' --noEmit -p ../tests"
step eslint "$bin/eslint" --max-warnings=0 web tests
# The import picture of web/: no import of a higher layer, no circle between folders nor between
# the files of one folder.
step layers node scripts/layers.mjs
step prettier "$bin/prettier" --check --log-level warn web tests
step clang-format bash -c "git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.cc' | xargs -0 clang-format --dry-run --Werror"
if [ ${#failed[@]} -gt 0 ]; then
  echo "[lint] failed: ${failed[*]} (scripts/lint.sh fix rewrites what the tools can)"
  exit 1
fi
echo "[lint] clean"
