# Section of bench/compare.sh (sourced for each list): plk-cli dedupe in a
# pipeline - the list compressed, read through zcat on standard input, the
# result written to standard output into md5sum - next to plk-cli dedupe of
# the same list as a file (no cache, as a list from a pipe never has one).
# The digests must be equal; the pipeline may take at most 1.3x the time.
# The list is parsed while it is copied from the pipe, so zcat's own time
# overlaps with the job's: the rows of cat through the same pipeline and of
# zcat alone show the two parts.
#
# The compressed list bench/data/list-$lines.txt.gz is made once.
gz_list="$list.gz"
if [ ! -f "$gz_list" ]; then
  echo "compressing $list ..."
  gzip -1 -c "$list" >"$gz_list.part"
  mv "$gz_list.part" "$gz_list"
fi
cat "$gz_list" >/dev/null

rm -f "$list.plkcache"
run "plk-cli dedupe FILE -o FILE" "$PLK" dedupe "$list" -o "$WORK/out-file.txt" --quiet $THREADS
pipe_file=$SECONDS_TAKEN; pipe_file_kb=$PEAK_KB
rm -f "$list.plkcache"
file_md5=$(md5sum <"$WORK/out-file.txt" | cut -d' ' -f1)
run "zcat | plk-cli dedupe - -o - | md5sum" sh -c \
  "zcat '$gz_list' | '$PLK' dedupe - -o - --quiet $THREADS | md5sum >'$WORK/pipe.md5'"
pipe_s=$SECONDS_TAKEN; pipe_kb=$PEAK_KB
pipe_md5=$(cut -d' ' -f1 <"$WORK/pipe.md5")
# The same without the decompression: what reading a pipe costs plk-cli.
run "cat | plk-cli dedupe - -o - | md5sum" sh -c \
  "cat '$list' | '$PLK' dedupe - -o - --quiet $THREADS | md5sum >'$WORK/cat.md5'"
cat_s=$SECONDS_TAKEN; cat_kb=$PEAK_KB
run "zcat >/dev/null" sh -c "zcat '$gz_list' >/dev/null"
zcat_s=$SECONDS_TAKEN; zcat_kb=$PEAK_KB

echo " dedupe in a pipeline (zcat | plk-cli dedupe - -o - | md5sum)"
row "plk-cli dedupe FILE -o FILE" "$pipe_file" "$pipe_file_kb" "$pipe_file" "$lines"
row "zcat | dedupe - -o - | md5sum" "$pipe_s" "$pipe_kb" "$pipe_file" "$lines"
row "cat | dedupe - -o - | md5sum" "$cat_s" "$cat_kb" "$pipe_file" "$lines"
row "zcat >/dev/null (alone)" "$zcat_s" "$zcat_kb" "$pipe_file" "$lines"
if [ "$pipe_md5" = "$file_md5" ]; then same="same digest"; else same="DIGESTS DIFFER"; fi
awk -v p="$pipe_s" -v f="$pipe_file" -v same="$same" 'BEGIN {
  printf "  target: %s, pipeline %.2f x the file run (<= 1.3)\n", same, p / f
}'
[ "$pipe_md5" = "$file_md5" ] || { echo "the pipeline's result differs from the file run's" >&2; exit 1; }
rm -f "$WORK/out-file.txt" "$WORK/pipe.md5" "$WORK/cat.md5"
