# Section of bench/compare.sh (sourced for each list): plk-cli exclude with a
# 1,000,000-line exclude list, next to the awk one-liner that drops every line
# found in another file.
#
# The exclude list bench/data/exclude-$lines.txt is made once, reproducibly:
# 500,000 lines taken at even steps from the source list (so about half of
# the exclude list shares its addresses with the source), then the lines of a
# list generated with another seed, up to 1,000,000 lines in all.
exclude_list="$ROOT/bench/data/exclude-$lines.txt"
if [ ! -f "$exclude_list" ]; then
  echo "generating $exclude_list ..."
  step=$((lines / 500000))
  [ "$step" -ge 1 ] || step=1
  awk -v k="$step" 'NR % k == 0 && n < 500000 { print; n++ }' "$list" >"$WORK/exclude-part.txt"
  taken=$(wc -l <"$WORK/exclude-part.txt")
  python3 "$ROOT/bench/make_list.py" $((1000000 - taken)) "$WORK/exclude-other.txt" --seed 4242
  cat "$WORK/exclude-part.txt" "$WORK/exclude-other.txt" >"$exclude_list"
  rm -f "$WORK/exclude-part.txt" "$WORK/exclude-other.txt"
fi
cat "$exclude_list" >/dev/null  # from the page cache, like the source

rm -f "$exclude_list.plkcache"
run "plk-cli exclude (no cache)" "$PLK" exclude "$list" "$exclude_list" -o "$WORK/out-exc.txt" --quiet $THREADS
exc_cold=$SECONDS_TAKEN; exc_cold_kb=$PEAK_KB
run "plk-cli exclude (cache)" "$PLK" exclude "$list" "$exclude_list" -o "$WORK/out-exc2.txt" --quiet $THREADS
exc_warm=$SECONDS_TAKEN; exc_warm_kb=$PEAK_KB
run "awk exclude" sh -c "awk 'NR==FNR{x[tolower(\$0)];next} !(tolower(\$0) in x)' '$exclude_list' '$list' >'$WORK/out-exc-awk.txt'"
exc_awk=$SECONDS_TAKEN; exc_awk_kb=$PEAK_KB

echo " exclude (1,000,000-line exclude list; B/line per source line)"
row "plk-cli exclude (no cache)" "$exc_cold" "$exc_cold_kb" "$exc_cold" "$lines"
row "plk-cli exclude (valid cache)" "$exc_warm" "$exc_warm_kb" "$exc_cold" "$lines"
row "awk 'NR==FNR{x[tolower(\$0)]...'" "$exc_awk" "$exc_awk_kb" "$exc_cold" "$lines"
awk -v c="$exc_cold" -v w="$exc_warm" -v a="$exc_awk" 'BEGIN {
  printf "  target: faster than awk: no cache %.2f x awk, cache %.2f x awk\n", c / a, w / a
}'
rm -f "$exclude_list.plkcache" "$WORK/out-exc.txt" "$WORK/out-exc2.txt" "$WORK/out-exc-awk.txt"
