#!/bin/sh
# Installs the Debian packages Postlark needs and builds it into ./build.
# Idempotent: run it again at any time; it only does what is missing.
# Run as root (or with sudo available) on Debian 12. PLK_EXTRA_PACKAGES names
# further packages to install in the same apt-get run (the test command adds
# the fuzz build's compiler).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${PLK_BUILD_DIR:-"$ROOT/build"}

# shellcheck disable=SC2086
"$ROOT/scripts/install-packages.sh" cmake ninja-build g++ pkg-config libfmt-dev libicu-dev \
  zlib1g-dev libssl-dev libtomlplusplus-dev libcli11-dev libgtest-dev libgmock-dev \
  libbenchmark-dev libpcre2-dev xdg-user-dirs qt6-base-dev dpkg-dev desktop-file-utils libc-ares-dev \
  dnsmasq-base ${PLK_EXTRA_PACKAGES:-}

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR"
