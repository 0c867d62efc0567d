#!/bin/sh
# Installs the Debian packages Postlark needs and builds it into ./build.
# Idempotent: run it again at any time; it only does what is missing.
# Run as root (or with sudo available) on Debian 12. PLK_EXTRA_PACKAGES names
# further packages to install in the same apt-get run (the test command adds
# the fuzz build's compiler).
#
# usage: scripts/setup.sh          everything: both programs, tests, benchmarks
#        scripts/setup.sh --cli    only plk-cli and its shipped data: the few
#                                  packages it needs and the fewest targets, so
#                                  that a first run is quick. A build folder
#                                  configured before keeps its configuration.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${PLK_BUILD_DIR:-"$ROOT/build"}
CLI_PACKAGES="cmake ninja-build g++ pkg-config libfmt-dev libicu-dev zlib1g-dev libssl-dev \
libtomlplusplus-dev libcli11-dev libpcre2-dev libc-ares-dev"

if [ "${1:-}" = "--cli" ]; then
  # shellcheck disable=SC2086
  "$ROOT/scripts/install-packages.sh" $CLI_PACKAGES ${PLK_EXTRA_PACKAGES:-}
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPLK_BUILD_GUI=OFF -DPLK_BUILD_TESTS=OFF -DPLK_BUILD_BENCH=OFF
  fi
  cmake --build "$BUILD_DIR" --target plk-cli plk_resources
  exit 0
fi

# shellcheck disable=SC2086
"$ROOT/scripts/install-packages.sh" $CLI_PACKAGES libgtest-dev libgmock-dev \
  libbenchmark-dev chromium xdg-user-dirs qt6-base-dev dpkg-dev desktop-file-utils help2man man-db \
  dnsmasq-base zsh fish nsd python3-email-validator ${PLK_EXTRA_PACKAGES:-}

# The options are given each time: a folder first configured by --cli builds
# everything from here on.
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLK_BUILD_GUI=ON -DPLK_BUILD_TESTS=ON -DPLK_BUILD_BENCH=ON
cmake --build "$BUILD_DIR"
