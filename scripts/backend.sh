#!/usr/bin/env bash
# Local backend control: init | start | stop | status. (Filled in by the backend.)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$here/var"
case "${1:-}" in
  init) [ -f "$here/var/web.env" ] || : > "$here/var/web.env" ;;
  start|stop|status) ;;
  *) echo "usage: $0 init|start|stop|status" >&2; exit 2 ;;
esac
