# Section of bench/compare.sh (sourced once per list): plk-cli sort against
# GNU sort. `sort -f -u` in the C locale folds case and drops repeated lines,
# the nearest a line tool comes to sorting addresses without duplicates.
# Uses $list, $lines, $WORK, $PLK and the functions run and row.

rm -f "$list.plkcache"
run "plk-cli sort --by address --unique" \
  "$PLK" sort "$list" -o "$WORK/sort-plk.txt" --by address --unique --quiet $THREADS
sort_cold=$SECONDS_TAKEN; sort_cold_kb=$PEAK_KB
run "plk-cli sort --by address --unique (cache)" \
  "$PLK" sort "$list" -o "$WORK/sort-plk2.txt" --by address --unique --quiet $THREADS
sort_warm=$SECONDS_TAKEN; sort_warm_kb=$PEAK_KB
run "plk-cli sort (defaults: domain, unique, cache)" \
  "$PLK" sort "$list" -o "$WORK/sort-plk3.txt" --quiet $THREADS
sort_domain=$SECONDS_TAKEN; sort_domain_kb=$PEAK_KB
run "LC_ALL=C sort -f -u" sh -c "LC_ALL=C sort -f -u '$list' >'$WORK/sort-gnu.txt'"
sort_gnu=$SECONDS_TAKEN; sort_gnu_kb=$PEAK_KB

echo " sort"
row "plk-cli sort address (no cache)" "$sort_cold" "$sort_cold_kb" "$sort_cold" "$lines"
row "plk-cli sort address (cache)" "$sort_warm" "$sort_warm_kb" "$sort_cold" "$lines"
row "plk-cli sort domain (cache)" "$sort_domain" "$sort_domain_kb" "$sort_cold" "$lines"
row "LC_ALL=C sort -f -u" "$sort_gnu" "$sort_gnu_kb" "$sort_cold" "$lines"
awk -v c="$sort_cold" -v w="$sort_warm" -v g="$sort_gnu" 'BEGIN {
  printf "  target: sort -f -u / plk-cli sort --by address: %.2f (no cache), %.2f (cache) (>= 3)\n",
    (c > 0 ? g / c : 0), (w > 0 ? g / w : 0)
}'
rm -f "$list.plkcache" "$WORK"/sort-*.txt
