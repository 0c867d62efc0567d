#!/bin/sh
# Sets up and builds plk-cli alone (scripts/setup.sh --cli: its packages, the
# program and its shipped data, nothing else), then runs it on the sample list
# shipped in examples/: removes its duplicated emails into
# build/sample-result.txt and shows the result.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${PLK_BUILD_DIR:-"$ROOT/build"}
"$ROOT/scripts/setup.sh" --cli
OUT="$BUILD_DIR/sample-result.txt"
"$BUILD_DIR/plk-cli" dedupe "$ROOT/examples/sample-list.txt" -o "$OUT"
echo "--- $OUT"
cat "$OUT"
