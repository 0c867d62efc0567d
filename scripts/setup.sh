#!/bin/sh
# Installs the Debian packages Postlark needs and builds it into ./build.
# Idempotent: run it again at any time; it only does what is missing.
# Run as root (or with sudo available) on Debian 12.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${PLK_BUILD_DIR:-"$ROOT/build"}

PACKAGES="cmake ninja-build g++ pkg-config libfmt-dev libicu-dev zlib1g-dev libssl-dev \
libtomlplusplus-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev \
xdg-user-dirs qt6-base-dev dpkg-dev"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR"
