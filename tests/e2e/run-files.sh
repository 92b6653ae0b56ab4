# Sourced by the browser and desktop suites' run.sh: runs test files side by side in the order
# given. Node's own runner sorts the files it is given by name, which started the longest file
# of the browser suite two thirds of the way through and made it the suite's last to end.

# slowest_first slow... -- files...: the files, those named in `slow` (by base name) first, in
# that order, then the rest largest first.
slowest_first() {
  local slow=() f s
  while [ "$1" != "--" ]; do slow+=("$1"); shift; done
  shift
  for s in "${slow[@]}"; do
    for f in "$@"; do [ "$(basename "$f")" = "$s" ] && echo "$f"; done
  done
  ls -S "$@" | while IFS= read -r f; do
    [[ " ${slow[*]} " == *" $(basename "$f") "* ]] || echo "$f"
  done
}

# file_limit: node's limit for one file, in ms: 20 minutes on an idle 8-core machine, longer on a
# busy or small one as it is when the suite starts (the crawls' own budgets follow the load),
# and never past 45 minutes, which leaves a hung file's failure inside the suite's own limit.
file_limit() {
  node --input-type=module -e '
    const { within } = await import(process.argv[1]);
    console.log(Math.min(within(20 * 60_000), 45 * 60_000));' "$(dirname "${BASH_SOURCE[0]}")/../timeScale.mjs"
}

# run_files jobs 'node options' file...: runs each file with `node --test`, `jobs` at a time in
# the order given; a file's output is printed whole when it ends. Ends with the files that
# failed, and fails when any did.
run_files() {
  local jobs="$1" opts="$2" out status=0 pool
  shift 2
  out="$(mktemp -d /tmp/quelvar-e2e-files.XXXXXX)"
  # Each file runs in a session of its own, as Playwright's Chromium does: where the kernel
  # shares the CPU between sessions (autogroups), the desktop suite's four programs and their
  # WebKit processes otherwise shared one session's part while every browser file's Chromium had
  # its own, and ran three to ten times slower on a busy machine. A file stopped from outside
  # (the suite's limit, an interrupt) stops its session's processes with it.
  xargs -0 -P "$jobs" -I{} bash -c '
    log="$(mktemp "$0/file.XXXXXX")"
    setsid node --test '"$opts"' "$1" >"$log" 2>&1 &
    file=$!
    trap "pkill -TERM -s $file" TERM INT HUP
    wait "$file" || echo "$1" >>"$0/failed"
    flock "$0/print" cat "$log"' "$out" {} < <(printf '%s\0' "$@") &
  pool=$!
  more_jobs_when_free "$pool"
  wait "$pool" || status=1
  if [ -s "$out/failed" ]; then
    echo "[e2e] files that failed:"
    sed 's/^/  /' "$out/failed"
    status=1
  fi
  rm -rf "$out"
  return "$status"
}

# While the pool `$1` runs: once the file QUELVAR_E2E_MORE_JOBS_WHEN names exists (a suite that
# shared the machine has ended), QUELVAR_E2E_MORE_JOBS more files run at a time (xargs takes one
# more for each SIGUSR1).
more_jobs_when_free() {
  local pool="$1"
  [ -n "${QUELVAR_E2E_MORE_JOBS_WHEN:-}" ] && [ "${QUELVAR_E2E_MORE_JOBS:-0}" -gt 0 ] || return 0
  (
    while sleep 2 && kill -0 "$pool" 2>/dev/null; do
      # xargs takes the signal once it has started a file; before, the signal would end it.
      if [ -e "$QUELVAR_E2E_MORE_JOBS_WHEN" ] && pgrep -P "$pool" >/dev/null; then
        echo "[e2e] the machine has room: $QUELVAR_E2E_MORE_JOBS more files at a time"
        for ((n = 0; n < QUELVAR_E2E_MORE_JOBS; n++)); do
          kill -USR1 "$pool" 2>/dev/null
          sleep 0.5 # one signal at a time: two sent at once may arrive as one
        done
        exit 0
      fi
    done
  ) &
}
