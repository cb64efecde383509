#!/usr/bin/env bash
# A row inserted and a row deleted (each recalculates every formula) in books of 200,000 rows whose
# formulas read whole columns, on 1, 2 and 8 cores (taskset): the edit's time on each, side by side.
# Ours is quorvel-run; the edit's time is the median of RUNS (5) runs of the script with the edit less
# the median of RUNS runs of the open alone. After the edit every formula's value (the sheet saved
# as .csv) and the saved .xlsx must be the same on every number of cores as on one.
#   criteria  A key of 50, two numbers, D =B*C, E =D+B; 300 SUMIFS, COUNTIFS and MAXIFS over A:A,
#             D:D and E:E (400,900 formulas)
#   lookups   the same with an XLOOKUP and an INDEX/MATCH of those totals in every row and 2,000
#             sums over four sheets (802,900 formulas)
# The book generator is bench/gen_threads_book.py.
#
# Usage: bench/threads_edit.sh [BUILD_DIR]   (a Release build with quorvel-run built)
#   BOOKS="criteria lookups"; CPUS="0 0,1 0-7" (the core lists, one taskset each); RUNS=5; DATA=dir
#   keeps the generated books there.
#
# Figures, medians of 3, the edit alone (one row inserted at row 100 and deleted), on 1, 2 and 8 cores:
#   before (a whole-column read over the inserted empty row was walked to its end on every thread
#   and given up, by every formula, in every round) at a load of 14-17:
#     criteria 1.91 s, 3.61 s, 3.66 s; lookups 7.68 s, 22.68 s, 23.69 s
#   after, at a load of 32 (the machine shared with nine builds):
#     criteria 2.37 s, 1.77 s, 1.36 s; lookups 4.42 s, 5.29 s, 3.15 s
#   after, at a load of 6-11 (the machine otherwise idle, the load of a build just ended):
#     criteria 1.36 s, 1.17 s, 1.05 s; lookups 4.04 s, 3.63 s, 3.17 s
#   The lookups book on one core against two, the whole process alternating (5 runs each, load 20):
#   8.01 s against 7.37 s. Of the lookups edit on one core about 2.2 s is the row insert and delete
#   themselves and the graph, which no thread count changes.
set -euo pipefail
build=${1:-build/release}
run="$build/tools/quorvel-run"
[ -x "$run" ] || { echo "no $run: build the quorvel-run target first" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-5}
books=${BOOKS:-criteria lookups}
cpus_list=${CPUS:-0 0,1 0-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${DATA:-$work}
mkdir -p "$data"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The wall seconds of one run of the script on the cores.
wall() {
  local cpus=$1 script=$2 start end
  start=$(date +%s.%N)
  taskset -c "$cpus" "$run" "$script" >"$work/out.txt"
  end=$(date +%s.%N)
  if grep -q '"error"' "$work/out.txt"; then
    echo "the script failed: $(grep '"error"' "$work/out.txt" | head -1)" >&2
    exit 1
  fi
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", b - a}'
}

for book in $books; do
  file="$data/threads_$book.xlsx"
  [ -f "$file" ] || /usr/bin/python3 "$here/gen_threads_book.py" "$file" --kind "$book"
  printf '{"id":"file.open","params":{"path":"%s"}}\n' "$file" >"$work/open.jsonl"
  cp "$work/open.jsonl" "$work/edit.jsonl"
  printf '%s\n' '{"id":"home.insertRows","params":{"rows":"100:100"}}' \
    '{"id":"home.deleteRows","params":{"rows":"100:100"}}' >>"$work/edit.jsonl"
  printf '%s\n' "$book: the edit (insert + delete of one row), medians of $runs, at a load of $(cut -d' ' -f1-3 /proc/loadavg)"
  first=""
  for cpus in $cpus_list; do
    opens=() edits=()
    for ((i = 0; i < runs; i++)); do
      opens+=("$(wall "$cpus" "$work/open.jsonl")")
      edits+=("$(wall "$cpus" "$work/edit.jsonl")")
    done
    o=$(printf '%s\n' "${opens[@]}" | median)
    e=$(printf '%s\n' "${edits[@]}" | median)
    n=$(taskset -c "$cpus" nproc)
    printf '  %2s cores: edit %6.3f s   (open %6.3f s, open and edit %6.3f s)\n' "$n" "$(awk -v a="$o" -v b="$e" 'BEGIN {print b - a}')" "$o" "$e"
    # Every value after the edit, and the saved book, as on the first core list.
    cp "$work/edit.jsonl" "$work/save.jsonl"
    printf '{"id":"file.saveAs","params":{"path":"%s"}}\n{"id":"file.saveAs","params":{"path":"%s"}}\n' \
      "$work/values_$n.csv" "$work/book_$n.xlsx" >>"$work/save.jsonl"
    taskset -c "$cpus" "$run" "$work/save.jsonl" >/dev/null
    if [ -z "$first" ]; then
      first=$n
    else
      cmp -s "$work/values_$first.csv" "$work/values_$n.csv" || { echo "  values on $n cores differ from $first" >&2; exit 1; }
      cmp -s "$work/book_$first.xlsx" "$work/book_$n.xlsx" || { echo "  the saved book on $n cores differs from $first" >&2; exit 1; }
    fi
  done
  echo "  values and saved book the same on every core count"
done
