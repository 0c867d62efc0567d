# Section of bench/compare.sh (sourced once per list): plk-cli report (without
# the DNS check) against plk-cli dedupe, both without a cache. The report
# parses the list like dedupe and then makes one more pass that looks at every
# line (domains, role mailboxes, the dry runs of correct and filter); the
# target is at most 1.5 times dedupe's time and no more peak memory.
# Uses $list, $lines, $WORK, $PLK and the functions run and row.

rm -f "$list.plkcache"
run "plk-cli dedupe (no cache)" "$PLK" dedupe "$list" -o "$WORK/report-dedupe.txt" --quiet $THREADS
report_dedupe=$SECONDS_TAKEN; report_dedupe_kb=$PEAK_KB
rm -f "$list.plkcache"
run "plk-cli report (no cache)" "$PLK" report "$list" -o "$WORK/report.txt" --quiet $THREADS
report_cold=$SECONDS_TAKEN; report_cold_kb=$PEAK_KB

echo " report"
row "plk-cli dedupe (no cache)" "$report_dedupe" "$report_dedupe_kb" "$report_dedupe" "$lines"
row "plk-cli report (no cache)" "$report_cold" "$report_cold_kb" "$report_dedupe" "$lines"
awk -v r="$report_cold" -v d="$report_dedupe" -v rk="$report_cold_kb" -v dk="$report_dedupe_kb" 'BEGIN {
  printf "  target: report / dedupe %.2f x time (<= 1.5), %.2f x peak memory (<= 1)\n",
    (d > 0 ? r / d : 0), (dk > 0 ? rk / dk : 0)
}'
rm -f "$list.plkcache" "$WORK"/report*.txt
