#!/bin/sh
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) into ./build-fuzz and runs each for PLK_FUZZ_SECONDS seconds (default 8)
# over a copy of its committed corpus. For a long local run:
#   PLK_FUZZ_SECONDS=300 scripts/fuzz.sh
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${PLK_FUZZ_BUILD_DIR:-"$ROOT/build-fuzz"}
SECONDS_EACH=${PLK_FUZZ_SECONDS:-8}

"$ROOT/scripts/install-packages.sh" clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DPLK_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLK_FUZZ_SECONDS="$SECONDS_EACH"
cmake --build "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2
