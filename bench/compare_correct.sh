# Section of bench/compare.sh (sourced for each list): Correct emails syntax.
#
# plk-cli correct with the correction page's defaults (subject removed,
# mailbox "info" for bare domains, known domains, first-level check, invalid
# lines deleted) on the generated list, which is mostly clean, and on a copy
# with about one line in ten damaged (bench/make_damaged_list.py: HTML mail
# links, entities, spelled separators, names on the wrong side...); then the
# damaged copy once more with the known-substring removal switched on. For
# scale, sed trimming trailing blanks reads and writes every line too.
#
# Target: at least 1,000,000 lines a second end to end for the mostly clean
# list, on one core.
damaged="${list%.txt}-damaged.txt"
if [ ! -f "$damaged" ]; then
  echo "generating $damaged ..."
  python3 "$ROOT/bench/make_damaged_list.py" "$list" "$damaged"
fi
cat "$damaged" >/dev/null  # from the page cache, like the list

run "plk-cli correct" "$PLK" correct "$list" -o "$WORK/out-correct.txt" --quiet $THREADS
correct_s=$SECONDS_TAKEN; correct_kb=$PEAK_KB
run "plk-cli correct (damaged)" "$PLK" correct "$damaged" -o "$WORK/out-correct-d.txt" --quiet $THREADS
damaged_s=$SECONDS_TAKEN; damaged_kb=$PEAK_KB
run "plk-cli correct --remove-known-substrings" "$PLK" correct "$damaged" \
  -o "$WORK/out-correct-r.txt" --quiet --remove-known-substrings
removeit_s=$SECONDS_TAKEN; removeit_kb=$PEAK_KB
run sed sh -c "sed -e 's/[[:space:]]*\$//' '$list' >'$WORK/out-correct-sed.txt'"
sed_s=$SECONDS_TAKEN; sed_kb=$PEAK_KB

echo " correct"
row "plk-cli correct" "$correct_s" "$correct_kb" "$correct_s" "$lines"
row "plk-cli correct (10% damaged)" "$damaged_s" "$damaged_kb" "$correct_s" "$lines"
row "  ... --remove-known-substrings" "$removeit_s" "$removeit_kb" "$correct_s" "$lines"
row "sed 's/[[:space:]]*\$//'" "$sed_s" "$sed_kb" "$correct_s" "$lines"
awk -v c="$correct_s" -v d="$damaged_s" -v r="$removeit_s" -v lines="$lines" 'BEGIN {
  printf "  lines/s: %.0f clean, %.0f damaged, %.0f damaged with known substrings (target >= 1000000 clean)\n",
    (c > 0 ? lines / c : 0), (d > 0 ? lines / d : 0), (r > 0 ? lines / r : 0)
}'
rm -f "$WORK"/out-correct*.txt
