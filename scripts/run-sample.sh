#!/bin/sh
# Sets up and builds everything (scripts/setup.sh), then runs plk-cli on the
# sample list shipped in examples/ and shows the result.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${PLK_BUILD_DIR:-"$ROOT/build"}
"$ROOT/scripts/setup.sh"
OUT="$BUILD_DIR/sample-result.txt"
status=0
"$BUILD_DIR/plk-cli" run --set OpType=0 --set "Source=$ROOT/examples/sample-list.txt" \
  --set AnotherDest=1 --set "Destination=$OUT" || status=$?
if [ -f "$OUT" ]; then
  echo "--- $OUT"
  cat "$OUT"
fi
exit $status
