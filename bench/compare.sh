#!/bin/sh
# Whole-process comparison of plk-cli with common tools, side by side in one
# run, on generated realistic lists (bench/make_list.py, fixed seed).
#
# usage: bench/compare.sh [LINES ...]        (default: 1000000 10000000)
#        bench/compare.sh --scale [LINES ...]  (default: 1000000 10000000 100000000)
#        bench/compare.sh --threads N [...]    (plk-cli runs with --threads N)
#        bench/compare.sh --budget SIZE [--jobs "dedupe sort peer"] [--in-memory-up-to N] [LINES ...]
#                                   (default: 10000000 30000000 100000000 300000000)
#
# --scale times only dedupe and sort on each list (the 100,000,000-line list
# is about 3.4 GB: it is generated on first use after a check of the free
# disk space) and prints the time per line, so that growth beyond linear
# shows; the last two sizes are compared against the 11x bound.
#
# --budget times dedupe and sort by address, unique, with `--memory SIZE`
# (the path beyond the budget once the list's tables do not fit it) and
# without (the automatic budget), beside `LC_ALL=C sort -f -u -S SIZE`, and
# checks that both plk-cli runs give the same bytes. Results go to a pipe
# (their MD5 is kept), so that a 300,000,000-line list (about 10 GB) needs
# no room for its results; a run without the budget is left out where the
# in-memory tables would not fit the machine (about 80 bytes a line) or the
# list is longer than --in-memory-up-to. --jobs names the runs to make
# (dedupe, sort, and peer: sort -S), so that a long series can be split.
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
# PLK_BENCH_DATA: where the lists are (read only but for the in-memory
# runs' caches: point it at a folder of links to share lists read-only).
DATA="${PLK_BENCH_DATA:-$ROOT/bench/data}"
TIME=/usr/bin/time
[ -x "$PLK" ] || { echo "build plk-cli first (scripts/setup.sh)" >&2; exit 1; }
[ -x "$TIME" ] || { echo "GNU time is needed: apt-get install -y time" >&2; exit 1; }
mkdir -p "$DATA"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK"

SCALE=0
BUDGET=""
JOBS="dedupe sort peer"
IN_MEMORY_MAX=""
THREADS=""
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) SCALE=1; shift ;;
    --budget) BUDGET=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --in-memory-up-to) IN_MEMORY_MAX=$2; shift 2 ;;
    --threads) THREADS="--threads $2"; shift 2 ;;
    *) break ;;
  esac
done
if [ -n "$BUDGET" ]; then
  LINES_LIST=${*:-"10000000 30000000 100000000 300000000"}
elif [ "$SCALE" = 1 ]; then
  LINES_LIST=${*:-"1000000 10000000 100000000"}
else
  LINES_LIST=${*:-"1000000 10000000"}
fi

# make_list LINES: the list of LINES lines in $DATA (generated once); sets list.
make_list() {
  list="$DATA/list-$1.txt"
  if [ ! -f "$list" ]; then
    # About 34 bytes a line, the list plus the results of a run beside it.
    need_kb=$(($1 / 1024 * 34 * 3))
    free_kb=$(df -Pk "$DATA" | awk 'NR == 2 { print $4 }')
    if [ "$free_kb" -lt "$need_kb" ]; then
      echo "not enough disk space for $1 lines: $need_kb KB needed, $free_kb KB free" >&2
      exit 1
    fi
    echo "generating $list ..."
    if [ "$1" -gt 10000000 ] && [ $(($1 % 10000000)) -eq 0 ]; then
      # Python takes hours for this size: the list is made of copies of the
      # 10,000,000-line list, copy k with "ck-" put before every domain, so
      # that each copy has addresses of its own while the shapes and the
      # share of duplicates stay those of the generated list.
      make_list 10000000
      base="$list"
      list="$DATA/list-$1.txt"
      k=0
      : >"$list.part"
      while [ "$k" -lt $(($1 / 10000000)) ]; do
        sed "s/@/@c$k-/" "$base" >>"$list.part"
        k=$((k + 1))
      done
    else
      python3 "$ROOT/bench/make_list.py" "$1" "$list.part"
    fi
    mv "$list.part" "$list"
  fi
}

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

# piped NAME COMMAND...: times one command whose standard output is a
# result; sets SECONDS_TAKEN, PEAK_KB and DIGEST (the MD5 of the output).
piped() {
  name=$1
  shift
  "$TIME" -f "%e %M" -o "$WORK/time" "$@" 2>"$WORK/err" | md5sum >"$WORK/digest" || true
  if [ ! -s "$WORK/time" ] || grep -q "exited with non-zero status" "$WORK/time"; then
    echo "$name failed:" >&2
    cat "$WORK/err" "$WORK/time" >&2
    exit 1
  fi
  read -r SECONDS_TAKEN PEAK_KB <"$WORK/time"
  read -r DIGEST _ <"$WORK/digest"
  rm -f "$WORK/time"
}

# --budget: dedupe and sort beyond the memory budget, against sort -S.
if [ -n "$BUDGET" ]; then
  mem_kb=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo)
  echo "  (budget $BUDGET; seconds, peak memory in MB, time per line in ns)"
  printf "  %-10s %-36s %9s %9s %8s  %s\n" lines job seconds "peak MB" ns/line "same bytes"
  : >"$WORK/sizes"
  for lines in $LINES_LIST; do
    make_list "$lines"
    rm -f "$list.plkcache"
    # The in-memory run only where its tables fit half of the machine.
    fits=$(awk -v l="$lines" -v kb="$mem_kb" -v max="$IN_MEMORY_MAX" 'BEGIN {
      print (l * 80 < kb * 1024 / 2 && (max == "" || l <= max + 0)) ? 1 : 0 }')
    dedupe_b=0 dedupe_m=0 sort_b=0 sort_m=0
    for job in dedupe sort; do
      case " $JOBS " in *" $job "*) ;; *) continue ;; esac
      if [ "$job" = dedupe ]; then set -- dedupe "$list" -o - --quiet; else
        set -- sort "$list" -o - --by address --unique --quiet; fi
      piped "$job --memory" "$PLK" "$@" --memory "$BUDGET" $THREADS
      b=$SECONDS_TAKEN; b_kb=$PEAK_KB; b_md5=$DIGEST
      rm -f "$list.plkcache"
      same="-"
      m=""; m_kb=0
      if [ "$fits" = 1 ]; then
        piped "$job" "$PLK" "$@" $THREADS
        m=$SECONDS_TAKEN; m_kb=$PEAK_KB
        if [ "$DIGEST" = "$b_md5" ]; then same=yes; else same=NO; fi
        rm -f "$list.plkcache"
      fi
      for r in "$job --memory $BUDGET:$b:$b_kb:$same" "$job (automatic budget):$m:$m_kb:"; do
        echo "$r" | awk -F: -v lines="$lines" '$2 != "" {
          printf "  %-10s %-36s %9.2f %9.0f %8.1f  %s\n", lines, $1, $2, $3 / 1024, $2 * 1e9 / lines, $4
        }'
      done
      eval "${job}_b=$b"
      eval "${job}_m=${m:-0}"
    done
    case " $JOBS " in *" peer "*)
    piped "sort -S" sh -c "LC_ALL=C sort -f -u -S '$BUDGET' -T '$WORK' '$list'"
    echo "LC_ALL=C sort -f -u -S $BUDGET:$SECONDS_TAKEN:$PEAK_KB" | awk -F: -v lines="$lines" '{
      printf "  %-10s %-36s %9.2f %9.0f %8.1f\n", lines, $1, $2, $3 / 1024, $2 * 1e9 / lines
    }' ;;
    esac
    # Growth against every smaller list of this run.
    while read -r p_lines p_db p_sb p_dm p_sm; do
      echo "$p_lines $p_db $p_sb $p_dm $p_sm $lines $dedupe_b $sort_b $dedupe_m $sort_m" | awk '{
        f = $6 / $1
        printf "  growth %s -> %s lines (x%.0f, bound x%.1f), with the budget:", $1, $6, f, f * 1.1
        if ($2 > 0 && $7 > 0) printf " dedupe x%.2f", $7 / $2
        if ($3 > 0 && $8 > 0) printf " sort x%.2f", $8 / $3
        if ($4 > 0 && $9 > 0) printf "; without: dedupe x%.2f", $9 / $4
        if ($5 > 0 && $10 > 0) printf " sort x%.2f", $10 / $5
        printf "\n"
      }'
    done <"$WORK/sizes"
    echo "$lines $dedupe_b $sort_b $dedupe_m $sort_m" >>"$WORK/sizes"
  done
  exit 0
fi

# --scale: dedupe and sort only, time per line at each size.
if [ "$SCALE" = 1 ]; then
  echo "  (time per line in nanoseconds; peak memory in bytes per line)"
  printf "  %-12s %-28s %9s %9s %10s\n" lines job seconds ns/line B/line
  prev=""
  for lines in $LINES_LIST; do
    make_list "$lines"
    cat "$list" >/dev/null 2>&1 || true
    rm -f "$list.plkcache"
    run dedupe "$PLK" dedupe "$list" -o "$WORK/out.txt" --quiet $THREADS
    d=$SECONDS_TAKEN; d_kb=$PEAK_KB
    run dedupe-cache "$PLK" dedupe "$list" -o "$WORK/out.txt" --quiet $THREADS
    dc=$SECONDS_TAKEN; dc_kb=$PEAK_KB
    rm -f "$list.plkcache" "$WORK/out.txt"
    run sort "$PLK" sort "$list" -o "$WORK/out.txt" --by address --unique --quiet $THREADS
    s=$SECONDS_TAKEN; s_kb=$PEAK_KB
    rm -f "$list.plkcache" "$WORK/out.txt"
    for job in "dedupe (no cache):$d:$d_kb" "dedupe (valid cache):$dc:$dc_kb" \
      "sort address unique:$s:$s_kb"; do
      echo "$job" | awk -F: -v lines="$lines" '{
        printf "  %-12s %-28s %9.2f %9.1f %10.1f\n", lines, $1, $2, $2 * 1e9 / lines, $3 * 1024 / lines
      }'
    done
    if [ -n "$prev" ]; then
      echo "$prev $lines $d $dc $s" | awk '{
        f = $5 / $1
        printf "  growth %s -> %s lines (x%.0f): dedupe x%.2f, dedupe cache x%.2f, sort x%.2f (bound: x%.1f)\n",
          $1, $5, f, $6 / $2, $7 / $3, $8 / $4, f * 1.1
      }'
    fi
    prev="$lines $d $dc $s"
  done
  exit 0
fi

for lines in $LINES_LIST; do
  make_list "$lines"
  size=$(stat -c %s "$list")
  cat "$list" >/dev/null  # every command starts from the page cache
  echo
  echo "== $lines lines, $size bytes"
  echo "  (ratio: time of the command / time of the plk-cli run it compares with)"

  run md5sum md5sum "$list"; md5=$SECONDS_TAKEN; md5_kb=$PEAK_KB
  rm -f "$list.plkcache"
  run "plk-cli dedupe (no cache)" "$PLK" dedupe "$list" -o "$WORK/out-plk.txt" --quiet $THREADS
  cold=$SECONDS_TAKEN; cold_kb=$PEAK_KB
  run "plk-cli dedupe (cache)" "$PLK" dedupe "$list" -o "$WORK/out-plk2.txt" --quiet $THREADS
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
