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

# run_files jobs 'node options' file...: runs each file with `node --test`, `jobs` at a time in
# the order given; a file's output is printed whole when it ends. Ends with the files that
# failed, and fails when any did.
run_files() {
  local jobs="$1" opts="$2" out status=0
  shift 2
  out="$(mktemp -d /tmp/quelvar-e2e-files.XXXXXX)"
  printf '%s\0' "$@" | xargs -0 -P "$jobs" -I{} bash -c '
    log="$(mktemp "$0/file.XXXXXX")"
    node --test '"$opts"' "$1" >"$log" 2>&1 || echo "$1" >>"$0/failed"
    flock "$0/print" cat "$log"' "$out" {} || status=1
  if [ -s "$out/failed" ]; then
    echo "[e2e] files that failed:"
    sed 's/^/  /' "$out/failed"
    status=1
  fi
  rm -rf "$out"
  return "$status"
}
