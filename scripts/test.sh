#!/bin/sh
# Sets up and builds everything (scripts/setup.sh), runs every test, then the
# short fuzz run over the committed corpus (scripts/fuzz.sh).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PLK_EXTRA_PACKAGES="clang libclang-rt-14-dev" "$ROOT/scripts/setup.sh"
ctest --test-dir "${PLK_BUILD_DIR:-$ROOT/build}" --output-on-failure -j2
"$ROOT/scripts/fuzz.sh"
