#!/bin/sh
# Whole-process comparison of plk-cli with common tools, side by side in one
# run, on generated realistic lists (bench/make_list.py, fixed seed).
#
# usage: bench/compare.sh [LINES ...]        (default: 1000000 10000000)
#
# Sections for further actions live in bench/compare_<name>.sh (see the end
# of this file).
#
# For each list it prints the elapsed seconds of every command, the ratio of
# each to the matching plk-cli run, and the peak resident memory per line of
# the list (GNU time's maximum RSS; for plk-cli this includes the pages of the
# list that it maps to read lines again). Lists are kept in bench/data.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PLK="${PLK_CLI:-$ROOT/build/plk-cli}"
DATA="$ROOT/bench/data"
TIME=/usr/bin/time
[ -x "$PLK" ] || { echo "build plk-cli first (scripts/setup.sh)" >&2; exit 1; }
[ -x "$TIME" ] || { echo "GNU time is needed: apt-get install -y time" >&2; exit 1; }
mkdir -p "$DATA"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK"

LINES_LIST=${*:-"1000000 10000000"}

# run NAME COMMAND...: times one command; sets SECONDS_TAKEN and PEAK_KB.
run() {
  name=$1
  shift
  "$TIME" -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || {
    echo "$name failed:" >&2
    cat "$WORK/err" >&2
    exit 1
  }
  read -r SECONDS_TAKEN PEAK_KB <"$WORK/time"
}

# row NAME SECONDS PEAK_KB BASE_SECONDS LINES
row() {
  awk -v n="$1" -v s="$2" -v kb="$3" -v base="$4" -v lines="$5" 'BEGIN {
    printf "  %-34s %8.2f s %8.2fx %9.1f B/line\n", n, s, (base > 0 ? s / base : 0), kb * 1024 / lines
  }'
}

for lines in $LINES_LIST; do
  list="$DATA/list-$lines.txt"
  if [ ! -f "$list" ]; then
    echo "generating $list ..."
    python3 "$ROOT/bench/make_list.py" "$lines" "$list"
  fi
  size=$(stat -c %s "$list")
  cat "$list" >/dev/null  # every command starts from the page cache
  echo
  echo "== $lines lines, $size bytes"
  echo "  (ratio: time of the command / time of the plk-cli run it compares with)"

  run md5sum md5sum "$list"; md5=$SECONDS_TAKEN; md5_kb=$PEAK_KB
  rm -f "$list.plkcache"
  run "plk-cli dedupe (no cache)" "$PLK" dedupe "$list" -o "$WORK/out-plk.txt" --quiet
  cold=$SECONDS_TAKEN; cold_kb=$PEAK_KB
  run "plk-cli dedupe (cache)" "$PLK" dedupe "$list" -o "$WORK/out-plk2.txt" --quiet
  warm=$SECONDS_TAKEN; warm_kb=$PEAK_KB
  run awk sh -c "awk '!seen[tolower(\$0)]++' '$list' >'$WORK/out-awk.txt'"
  awk_s=$SECONDS_TAKEN; awk_kb=$PEAK_KB
  run sort sh -c "LC_ALL=C sort -f -u '$list' >'$WORK/out-sort.txt'"
  sort_s=$SECONDS_TAKEN; sort_kb=$PEAK_KB
  run python python3 "$ROOT/bench/dedupe_re.py" "$list" "$WORK/out-py.txt"
  py_s=$SECONDS_TAKEN; py_kb=$PEAK_KB

  echo " dedupe"
  row "plk-cli dedupe (no cache)" "$cold" "$cold_kb" "$cold" "$lines"
  row "plk-cli dedupe (valid cache)" "$warm" "$warm_kb" "$cold" "$lines"
  row "md5sum" "$md5" "$md5_kb" "$cold" "$lines"
  row "awk '!seen[tolower(\$0)]++'" "$awk_s" "$awk_kb" "$cold" "$lines"
  row "LC_ALL=C sort -f -u" "$sort_s" "$sort_kb" "$cold" "$lines"
  row "python3 re dedupe" "$py_s" "$py_kb" "$cold" "$lines"
  awk -v c="$cold" -v w="$warm" -v m="$md5" -v kb="$cold_kb" -v lines="$lines" 'BEGIN {
    printf "  targets: no cache %.2f x md5sum (<= 4), cache %.2f x md5sum (<= 2.5), %.1f B/line (<= 40)\n",
      c / m, w / m, kb * 1024 / lines
  }'
  rm -f "$list.plkcache"

  # Further sections: every bench/compare_*.sh, sourced in name order. A
  # section may use $list, $lines, $WORK, $PLK, $ROOT and the functions run
  # and row; it prints its own heading and rows.
  for section in "$ROOT"/bench/compare_*.sh; do
    [ -f "$section" ] || continue
    . "$section"
  done
done
