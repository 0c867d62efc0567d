#!/usr/bin/env bash
# Runs every action, with its main options, on generated lists with two builds
# of plk-cli and compares everything each run leaves: the result files, the
# caches beside the lists, the detailed log, standard output and error, and
# the exit status. Each job runs twice (the second run reads the caches the
# first wrote). Timings and random temporary names are masked before the
# comparison; nothing else is.
#
# usage: scripts/compare-builds.sh OLD_PLK_CLI NEW_PLK_CLI [LINES]
#
# Prints one line per case and, last, "same: N of N cases" or
# "DIFFERENT: ..."; exits 0 only when every case is the same. The work
# folder is $TMPDIR/plk-compare-builds (removed first).
set -u
old=$(realpath "$1")
new=$(realpath "$2")
lines=${3:-200000}
here=$(cd "$(dirname "$0")/.." && pwd)
work=${TMPDIR:-/tmp}/plk-compare-builds
rm -rf "$work"
mkdir -p "$work/lists" "$work/old" "$work/new"

python3 "$here/bench/make_list.py" "$lines" "$work/lists/list.txt" --seed 7
python3 "$here/bench/make_list.py" $((lines / 10)) "$work/lists/second.txt" --seed 8
python3 "$here/bench/make_damaged_list.py" "$work/lists/list.txt" "$work/lists/damaged.txt"
# The exclude list and the donor share addresses with the list.
awk 'NR % 7 == 0' "$work/lists/list.txt" > "$work/lists/exclude.txt"
grep -oE "[A-Za-z0-9._'+-]+@[A-Za-z0-9.-]+\.[A-Za-z]+" "$work/lists/list.txt" |
  awk 'NR % 5 == 0 { print "Donor Name" NR " <" $0 ">" } NR % 11 == 0 { print $0 }' \
  > "$work/lists/donor.txt"
# Split by mailbox or second-level domain makes a file per value (each one
# synced): a short list keeps those cases quick.
head -n 5000 "$work/lists/list.txt" > "$work/lists/short.txt"
touch -d '2026-01-01 00:00:00' "$work/lists/"*

# name|arguments (the lists are in the run folder; LIST is the source)
cases=(
  "dedupe|dedupe list.txt -o out.txt"
  "dedupe-1|dedupe list.txt -o out.txt --threads 1"
  "dedupe-inplace|dedupe list.txt --in-place"
  "dedupe-json|dedupe list.txt -o out.txt --summary json"
  "dedupe-stdio|dedupe - -o - <list.txt"
  "split-size|split list.txt --dir parts --by size --param 300"
  "split-count|split list.txt --dir parts --by count --param 20000"
  "split-tld|split list.txt --dir parts --by tld --name tld"
  "split-sld|split short.txt --dir parts --by sld --name sld"
  "split-mailbox|split short.txt --dir parts --by mailbox --name mailbox"
  "split-count-1|split list.txt --dir parts --by count --param 20000 --threads 1"
  "concat-all|concat list.txt second.txt -o out.txt --mode all"
  "concat-nonempty|concat list.txt second.txt -o out.txt"
  "concat-min6|concat list.txt second.txt -o out.txt --mode min6"
  "exclude|exclude list.txt exclude.txt -o out.txt"
  "exclude-1|exclude list.txt exclude.txt -o out.txt --threads 1"
  "exclude-missing|exclude list.txt nothere.txt -o out.txt"
  "rich-add|rich list.txt donor.txt -o out.txt"
  "rich-longest|rich list.txt donor.txt -o out.txt --names longest"
  "rich-replace|rich list.txt donor.txt -o out.txt --names replace --threads 1"
  "poor|poor list.txt -o out.txt"
  "poor-1|poor list.txt -o out.txt --threads 1"
  "correct|correct damaged.txt -o out.txt"
  "correct-keep|correct damaged.txt -o out.txt --keep-invalid --remove-known-substrings --no-add-mailbox"
  "correct-1|correct damaged.txt -o out.txt --threads 1"
  "filter|filter list.txt -o out.txt"
  "filter-regex|filter list.txt -o out.txt --contain '.*[0-9]{3}.*' --contain-mode regex --whole-line"
  "filter-wild|filter list.txt -o out.txt --not-contain '*.com,*.org' --not-contain-mode wildcard --delete-digits --delete-invalid"
  "sort-domain|sort list.txt -o out.txt"
  "sort-line|sort list.txt -o out.txt --by line --reverse"
  "sort-address|sort list.txt -o out.txt --by address --no-unique"
  "sort-tld|sort list.txt -o out.txt --by tld"
  "sort-sld-1|sort list.txt -o out.txt --by sld --threads 1"
  "missing-folder|dedupe list.txt -o nofolder/out.txt"
)

mask() {
  sed -E 's/[0-9]+\.[0-9]+ second\(s\)/T second(s)/g;
          s/plk-tmp-[0-9]+-[A-Za-z0-9]+/plk-tmp-X/g;
          s/postlark-result-[0-9]{8}-[0-9]{6}-[A-Za-z0-9]+/postlark-result-X/g;
          s/"([a-z_]*seconds|elapsed|time)": *[0-9.]+/"\1": T/g;
          s/[0-9]+ lines\/s/N lines\/s/g'
}

run_case() {  # program, arguments, folder to leave the run's files in
  local program=$1 args=$2 keep=$3
  local run=$work/run
  rm -rf "$run" && mkdir -p "$run/home" "$run/parts"
  cp -p "$work/lists/"* "$run/"
  for pass in 1 2; do
    (cd "$run" && env -i PATH=/usr/bin:/bin HOME="$run/home" TMPDIR="$run/home" LANG=C.UTF-8 \
       bash -c "\"$program\" $args --log log$pass.txt >stdout$pass.txt 2>stderr$pass.txt"
     echo $? > "$run/status$pass.txt")
  done
  # Kept results live in the temporary folder: take their bytes, not their names.
  find "$run/home" -name 'postlark-result-*' -exec cat {} + > "$run/kept.txt" 2>/dev/null
  rm -rf "$run/home"
  for f in "$run"/log[12].txt "$run"/stdout*.txt "$run"/stderr*.txt; do
    [ -f "$f" ] && mask < "$f" > "$f.masked" && mv "$f.masked" "$f"
  done
  mv "$run" "$keep"
}

same=0 total=0 failed=()
for entry in "${cases[@]}"; do
  name=${entry%%|*} args=${entry#*|}
  run_case "$old" "$args" "$work/old/$name"
  run_case "$new" "$args" "$work/new/$name"
  total=$((total + 1))
  if diff -r -q "$work/old/$name" "$work/new/$name" > "$work/$name.diff"; then
    same=$((same + 1))
    echo "same       $name"
  else
    failed+=("$name")
    echo "DIFFERENT  $name: $(head -3 "$work/$name.diff" | tr '\n' ' ')"
  fi
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "same: $same of $total cases ($lines lines; results, caches, logs, output, exit status)"
  exit 0
fi
echo "DIFFERENT: ${failed[*]} ($same of $total the same; the runs are in $work)"
exit 1
