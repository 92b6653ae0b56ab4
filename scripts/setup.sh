#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages and npm packages only.
# Idempotent: packages already present are skipped, so a second run is quick.
# Usage: scripts/setup.sh [packages|npm|npm-unpack|npm-scripts]   (the Debian packages or the npm
# packages only, or either step of the npm packages)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
only="${1:-}"

DEB_PACKAGES=(
  # build
  build-essential cmake pkg-config ninja-build
  libwebkit2gtk-4.1-dev libsqlite3-dev libbrotli-dev nlohmann-json3-dev
  libsodium-dev libcurl4-openssl-dev libnotify-dev libssl-dev
  libboost-dev libboost-system-dev libpq-dev libgtest-dev libgmock-dev
  # local backend
  postgresql postgresql-contrib postgresql-15-pgtap libtap-parser-sourcehandler-pgtap-perl
  # tests
  xvfb xauth webkit2gtk-driver chromium chromium-driver minisign brotli dunst openssl curl zlib1g-dev
  dbus-x11 at-spi2-core
  # documents read back (pdftotext, pdftoppm)
  poppler-utils
  # lint (make lint checks the C++ formatting)
  clang-format
  # run (a colour emoji font: the front end labels with emoji, which are empty boxes without one)
  nodejs npm fonts-noto-color-emoji
  # a Unicode font the merchandise PDFs embed for names in Cyrillic, Greek, Hebrew…
  fonts-dejavu-core
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

debian_packages() {
  local missing=() p
  for p in "${DEB_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      # nodejs/npm may come from another source (e.g. a newer Node already on PATH)
      if { [ "$p" = nodejs ] || [ "$p" = npm ]; } && command -v "${p/nodejs/node}" >/dev/null; then continue; fi
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[setup] installing Debian packages: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# npm packages of the front end and the test drivers (the lock file pins them and their
# checksums, so a copy in npm's cache is taken without asking the registry again), in two steps:
# unpacking, which the web build needs, and the packages' own install scripts (better-sqlite3's
# compile of SQLite, a minute on one core), which only the tests need, so `make build` runs them
# beside the web build. Both are run again only when the lock file's content changed since the
# last complete install (a checkout gives files new times without changing them).
lock_sum() { sha256sum "$here/web/package-lock.json" | cut -d' ' -f1; }
installed_sum() { cat "$here/web/node_modules/.quelvar-lock-sum" 2>/dev/null || true; }
npm_unpack() {
  if [ -f "$here/web/package.json" ] && [ "$(lock_sum)" != "$(installed_sum)" ]; then
    echo "[setup] installing npm packages"
    (cd "$here/web" && npm ci --no-audit --no-fund --prefer-offline --ignore-scripts)
  fi
  # Test suites outside web/ (tests/contract, tests/e2e) resolve packages through this link.
  ln -sfn ../web/node_modules "$here/tests/node_modules"
}
npm_scripts() {
  if [ -f "$here/web/package.json" ] && [ "$(lock_sum)" != "$(installed_sum)" ]; then
    echo "[setup] running the npm packages' install scripts"
    (cd "$here/web" && npm rebuild)
    lock_sum >"$here/web/node_modules/.quelvar-lock-sum"
  fi
}

case "$only" in
  packages) debian_packages ;;
  npm) npm_unpack; npm_scripts ;;
  npm-unpack) npm_unpack ;;
  npm-scripts) npm_scripts ;;
  *) debian_packages; npm_unpack; npm_scripts ;;
esac
mkdir -p "$here/var"
