# Section of bench/compare.sh: plk-cli filter against grep.
#
# grep looks at whole lines and keeps every line it does not reject, while
# plk-cli applies the pattern filters only to lines with a valid address. So
# the comparisons run on the list's valid lines (written once, untimed, by
# plk-cli itself), with --whole-line --no-check-tld --keep-invalid: then both
# delete exactly the same lines, which the line counts check. grep runs with
# LC_ALL=C, folding ASCII case only; plk-cli folds every line with the Unicode
# simple lower-case mapping and parses each line for its address. A last row
# shows the filter as the wizard runs it by default, on the whole list (on the
# address, first-level check on, invalid lines deleted).
#
# Sourced with $list, $lines, $WORK, $PLK and the functions run and row.

filter_words="spam, test, mailbox"
filter_same="--whole-line --no-check-tld --keep-invalid"
valid="$WORK/valid.txt"
"$PLK" filter "$list" -o "$valid" --quiet --no-check-tld
valid_lines=$(wc -l <"$valid")
cat "$valid" >/dev/null

# check_same NAME FILE_A FILE_B: the two results hold the same number of lines.
check_same() {
  a=$(wc -l <"$2")
  b=$(wc -l <"$3")
  if [ "$a" = "$b" ]; then
    echo "  ($1: both keep $a lines)"
  else
    echo "  ($1: $a lines against $b lines - the results differ)"
  fi
}

# shellcheck disable=SC2086
run "plk-cli filter substrings" "$PLK" filter "$valid" -o "$WORK/out-fil-sub.txt" --quiet \
  --contain "$filter_words" $filter_same
fsub=$SECONDS_TAKEN; fsub_kb=$PEAK_KB
run "grep -v -i -F" sh -c 'LC_ALL=C grep -v -i -F -e spam -e test -e mailbox "$1" >"$2"' sh \
  "$valid" "$WORK/out-grep-sub.txt"
gsub=$SECONDS_TAKEN; gsub_kb=$PEAK_KB

# shellcheck disable=SC2086
run "plk-cli filter regex" "$PLK" filter "$valid" -o "$WORK/out-fil-re.txt" --quiet \
  --contain ".*(spam|test|mailbox).*" --contain-mode regex $filter_same
fre=$SECONDS_TAKEN; fre_kb=$PEAK_KB
run "grep -v -i -E" sh -c 'LC_ALL=C grep -v -i -E "spam|test|mailbox" "$1" >"$2"' sh \
  "$valid" "$WORK/out-grep-re.txt"
gre=$SECONDS_TAKEN; gre_kb=$PEAK_KB

# An expression with a count and a class after ".*": delete the lines with
# two digits before the "@" and a .com or .net address. grep matches the
# whole line (-x), with the CR it sees at the end.
issue_re='.*[0-9]{2}@.*[.](com|net)'
# shellcheck disable=SC2086
run "plk-cli filter regex (digits)" "$PLK" filter "$valid" -o "$WORK/out-fil-dig.txt" --quiet \
  --contain "$issue_re" --contain-mode regex $filter_same
fdig=$SECONDS_TAKEN; fdig_kb=$PEAK_KB
grep_issue_re=$(printf '%s\r?' "$issue_re")
run "grep -v -i -E -x (digits)" sh -c 'LC_ALL=C grep -v -i -E -x "$1" "$2" >"$3"' sh \
  "$grep_issue_re" "$valid" "$WORK/out-grep-dig.txt"
gdig=$SECONDS_TAKEN; gdig_kb=$PEAK_KB

# The filter page's default expression: keep the lines that end in "com".
# shellcheck disable=SC2086
run "plk-cli filter not-contain" "$PLK" filter "$valid" -o "$WORK/out-fil-com.txt" --quiet \
  --not-contain '.*com$' $filter_same
fcom=$SECONDS_TAKEN; fcom_kb=$PEAK_KB
# The lines end in CR LF; grep sees the CR.
com_re=$(printf 'com\r?$')
run "grep -i -E com$" sh -c 'LC_ALL=C grep -i -E "$1" "$2" >"$3"' sh \
  "$com_re" "$valid" "$WORK/out-grep-com.txt"
gcom=$SECONDS_TAKEN; gcom_kb=$PEAK_KB

run "plk-cli filter (wizard defaults)" "$PLK" filter "$list" -o "$WORK/out-fil-def.txt" --quiet \
  --contain "$filter_words"
fdef=$SECONDS_TAKEN; fdef_kb=$PEAK_KB

echo " filter (on the $valid_lines valid lines; B/line per line of the whole list)"
row "plk-cli filter --contain (substr)" "$fsub" "$fsub_kb" "$fsub" "$lines"
row "grep -v -i -F -e spam -e ... (x3)" "$gsub" "$gsub_kb" "$fsub" "$lines"
check_same "substrings" "$WORK/out-fil-sub.txt" "$WORK/out-grep-sub.txt"
row "plk-cli filter --contain (regex)" "$fre" "$fre_kb" "$fre" "$lines"
row "grep -v -i -E 'spam|test|mailbox'" "$gre" "$gre_kb" "$fre" "$lines"
check_same "regex" "$WORK/out-fil-re.txt" "$WORK/out-grep-re.txt"
row "plk-cli filter --contain $issue_re" "$fdig" "$fdig_kb" "$fdig" "$lines"
row "grep -v -i -E -x '$issue_re'" "$gdig" "$gdig_kb" "$fdig" "$lines"
check_same "digits" "$WORK/out-fil-dig.txt" "$WORK/out-grep-dig.txt"
awk -v fs="$fsub" -v gs="$gsub" -v fr="$fre" -v gr="$gre" -v fd="$fdig" -v gd="$gdig" 'BEGIN {
  printf "  targets: substrings %.2f x grep -F (<= 1.5), regex %.2f and %.2f x grep -E (<= 2)\n",
    (gs > 0 ? fs / gs : 0), (gr > 0 ? fr / gr : 0), (gd > 0 ? fd / gd : 0)
}'
row "plk-cli filter --not-contain .*com\$" "$fcom" "$fcom_kb" "$fcom" "$lines"
row "grep -i -E 'com<CR>?\$'" "$gcom" "$gcom_kb" "$fcom" "$lines"
check_same "not-contain" "$WORK/out-fil-com.txt" "$WORK/out-grep-com.txt"
echo " filter, whole list, wizard defaults (ratio to the substring run above)"
row "plk-cli filter --contain (address)" "$fdef" "$fdef_kb" "$fsub" "$lines"
rm -f "$valid" "$WORK"/out-fil-*.txt "$WORK"/out-grep-*.txt
