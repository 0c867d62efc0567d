# Section of bench/compare.sh: plk-cli split of the generated list, which is
# in random order, by first-level domain (a handful of values, so every file
# stays open) and by second-level domain (tens of thousands of values, far
# more than the files kept open, so most changes close and open a file).
# awk, which also keeps its output files open, splits by the last label of
# the line as the nearest line tool. Prints lines per second against the
# target of 1,000,000 for the first-level split.
#
# Sourced with $list, $lines, $WORK, $PLK and the functions run and row.

split_dir="$WORK/split"
rm -rf "$split_dir" && mkdir -p "$split_dir"
run "plk-cli split --by tld --name tld" \
  "$PLK" split "$list" --dir "$split_dir" --by tld --name tld --quiet
split_tld=$SECONDS_TAKEN; split_tld_kb=$PEAK_KB
split_tld_files=$(find "$split_dir" -type f | wc -l)

rm -rf "$split_dir" && mkdir -p "$split_dir"
run "awk split by last label" sh -c \
  'LC_ALL=C awk -v d="$1" "{ n = split(tolower(\$0), p, \".\"); print > (d \"/x-\" p[n]) }" "$2"' \
  sh "$split_dir" "$list"
split_awk=$SECONDS_TAKEN; split_awk_kb=$PEAK_KB

rm -rf "$split_dir" && mkdir -p "$split_dir"
run "plk-cli split --by sld --name sld" \
  "$PLK" split "$list" --dir "$split_dir" --by sld --name sld --quiet
split_sld=$SECONDS_TAKEN; split_sld_kb=$PEAK_KB
split_sld_files=$(find "$split_dir" -type f | wc -l)
rm -rf "$split_dir"

echo " split, unsorted list"
row "plk-cli split --by tld ($split_tld_files files)" "$split_tld" "$split_tld_kb" "$split_tld" "$lines"
row "awk print > file by last label" "$split_awk" "$split_awk_kb" "$split_tld" "$lines"
row "plk-cli split --by sld ($split_sld_files files)" "$split_sld" "$split_sld_kb" "$split_tld" "$lines"
awk -v t="$split_tld" -v s="$split_sld" -v lines="$lines" 'BEGIN {
  printf "  split by tld %.0f lines/s (target >= 1000000), by sld %.0f lines/s\n",
    (t > 0 ? lines / t : 0), (s > 0 ? lines / s : 0)
}'
