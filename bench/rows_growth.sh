#!/usr/bin/env bash
# What ten times the rows costs: each whole-process conversion of the side-by-side tables
# (xlsx_vs_peers.sh, formulas_vs_peers.sh) at 100,000 rows and at 1,000,000, through quorvel-run
# (file.open, file.saveAs), the sizes run alternately RUNS (3) times. Prints the median seconds,
# CPU seconds and peak RSS of each, and the ratio of the large to the small (the target: at most
# 10× in time and in memory):
#   values × 10 .xlsx -> .csv, values × 10 .csv -> .xlsx, formulas: load + full recalc -> .csv.
# Our CSV of each is checked against the generator's expected values.
#
# Usage: bench/rows_growth.sh [BUILD_DIR]   (a Release build with the quorvel-run target built)
#   DATA=dir reuses (or keeps) the generated files: dir/ the 100,000-row books, dir/big the
#   1,000,000-row ones (the large formulas book takes the generator about ten minutes and 4 GB);
#   RUNS=3; OURS_CPUS=2,3 runs ours on those cores, as a machine of fewer cores would.
set -euo pipefail
build=${1:-build/bench}
run="$build/tools/quorvel-run"
[ -x "$run" ] || { echo "no $run: build the quorvel-run target first" >&2; exit 1; }
shared=$(cd "$(dirname "$0")/../.." && pwd)/shared/bench
[ -d "$shared" ] || shared=/work/shared/bench
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${DATA:-$work/data}

# make WHAT DIR ROWS: the generator's values or formulas books of ROWS rows in DIR, unless there.
make() {
  local what=$1 dir=$2 rows=$3
  [ -f "$dir/$what.xlsx" ] && return
  mkdir -p "$dir"
  /usr/bin/python3 -c "
import sys; sys.path.insert(0, '$shared'); import gen_workbooks as g
g.write_$what('$dir', $rows, 20240101)"
}
make values "$data" 100000
make formulas "$data" 100000
make values "$data/big" 1000000
make formulas "$data/big" 1000000

ours() {  # ours IN OUT
  printf '{"id":"file.open","params":{"path":"%s"}}\n{"id":"file.saveAs","params":{"path":"%s"}}\n' "$1" "$2" >"$work/script.jsonl"
  if [ -n "${OURS_CPUS:-}" ]; then taskset -c "$OURS_CPUS" "$run" "$work/script.jsonl"; else "$run" "$work/script.jsonl"; fi
}
# measure NAME IN OUT: seconds, peak RSS (KiB) and CPU of one run, appended to $work/NAME.
measure() {
  local name=$1
  shift
  # Through bash, so that ours (an exported function) runs as a command of its own.
  /usr/bin/time -f "%e %M %U %S" -o "$work/one" bash -c 'ours "$@"' _ "$@" >/dev/null 2>&1 || echo "($name failed)" >&2
  cat "$work/one" >>"$work/$name"
}
export -f ours
export run work OURS_CPUS
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
seconds() { awk '{print $1}' "$work/$1" | median; }
peak_mib() { awk '{print $2 / 1024}' "$work/$1" | median; }
cpu() { awk '{print $3 + $4}' "$work/$1" | median; }

check() {  # check EXPECTED GOT
  if /usr/bin/python3 "$shared/compare_csv.py" "$1" "$2" >"$work/compare" 2>&1; then
    echo "  values: ours matches $(basename "$(dirname "$1")")/$(basename "$1")"
  else
    echo "  values: ours DIFFERS from $1:"
    head -n 5 "$work/compare" | sed 's/^/    /'
  fi
}

# task NAME SMALL_IN LARGE_IN FORMAT
task() {
  local name=$1 small=$2 large=$3 format=$4
  for _ in $(seq "$runs"); do
    measure "$name.small" "$small" "$work/small.$format"
    measure "$name.large" "$large" "$work/large.$format"
  done
  printf '%s\n' "$name"
  for size in small large; do
    printf '  %-5s %8.2f s  (cpu %7.2f s)  %7.0f MiB\n' "$size" "$(seconds "$name.$size")" "$(cpu "$name.$size")" \
      "$(peak_mib "$name.$size")"
  done
  printf '  1M / 100k: time %.2f×, cpu %.2f×, memory %.2f×  (target ≤ 10×)\n' \
    "$(echo "$(seconds "$name.large") / $(seconds "$name.small")" | bc -l)" \
    "$(echo "$(cpu "$name.large") / $(cpu "$name.small")" | bc -l)" \
    "$(echo "$(peak_mib "$name.large") / $(peak_mib "$name.small")" | bc -l)"
}

task values_to_csv "$data/values.xlsx" "$data/big/values.xlsx" csv
check "$data/big/values.csv" "$work/large.csv"
task values_csv_to_xlsx "$data/values.csv" "$data/big/values.csv" xlsx
task formulas_to_csv "$data/formulas.xlsx" "$data/big/formulas.xlsx" csv
check "$data/big/formulas_expected.csv" "$work/large.csv"
echo "load: $(uptime)"
