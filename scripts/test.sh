#!/bin/sh
# Sets up and builds everything (scripts/setup.sh), then runs every test.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
ctest --test-dir "${PLK_BUILD_DIR:-$ROOT/build}" --output-on-failure -j2
