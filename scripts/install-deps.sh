#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a Debian 12 machine:
# the compiler tool chain (with clang and libFuzzer for `make fuzz`), the libraries, the fonts the text measurement relies on,
# Chromium and Firefox ESR for the browser tests and the pinned npm packages. Idempotent: a second run
# finds everything present and only checks.
set -euo pipefail

cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build make pkg-config
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev openssl
  libjpeg62-turbo-dev libpng-dev libgif-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-urw-base35
  nlohmann-json3-dev libcsv-dev
  # Argon2id password hashes of the built-in sign-in
  libsodium-dev
  qt6-base-dev
  xvfb xauth xdotool
  chromium firefox-esr poppler-utils
  clang libclang-rt-14-dev
  procps
  libsystemd-dev systemd
  # the reverse proxy of the cluster tests and scripts/run-cluster.sh (run in the
  # foreground by them, never as the system's service)
  haproxy
  # the signing-in reverse proxy of the sign-in tests (run in the foreground by them)
  nginx-light
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages: jQuery and its masked-input plug-in (embedded into the executable) and
# the browser drivers of the end-to-end tests. Re-installed only when the lock changed.
stamp=node_modules/.install-stamp
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  echo "install-deps: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  touch "$stamp"
fi
