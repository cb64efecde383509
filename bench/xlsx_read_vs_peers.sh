#!/bin/sh
# Reading the three packages of bench_xlsx_read (numbers, text, shared formulas) here, in
# LibreOffice (conversion to CSV, headless) and in openpyxl (a full load), each on one core.
#
#   bench/xlsx_read_vs_peers.sh [BUILD_DIR]     (default build/release; needs QUORVEL_BENCH=ON)
#
# Prints seconds per file and the ratios; goals: at least 3 times faster than LibreOffice and 10
# times faster than openpyxl.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bench="$build/bench/bench_xlsx_read"
[ -x "$bench" ] || { echo "no $bench (configure with -DQUORVEL_BENCH=ON)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
core=${QUORVEL_BENCH_CORE:-0}

# Our reader, through the benchmark, which also writes the packages into $work.
QUORVEL_BENCH_DUMP_DIR=$work taskset -c "$core" "$bench" --benchmark_format=csv 2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1/real_time\"" '$1 == name { print $3 / 1000 }' "$work/ours.csv"; }

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }

lo_time() {
  start=$(now)
  taskset -c "$core" soffice -env:UserInstallation=file:///tmp/lo-prof-bench --headless --convert-to csv \
    --outdir "$work/lo" "$work/$1" >/dev/null 2>&1
  elapsed "$start" "$(now)"
}

py_time() {
  start=$(now)
  taskset -c "$core" /usr/bin/python3 -c "import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])" "$work/$1"
  elapsed "$start" "$(now)"
}

# One LibreOffice run first, so that its profile exists and start-up is warm.
lo_time numbers.xlsx >/dev/null

printf '%-14s %10s %12s %10s %10s %12s\n' file ours_s libreoffice_s openpyxl_s lo_ratio openpyxl_ratio
for pair in numbers:BM_ReadNumbers text:BM_ReadText shared:BM_ReadSharedFormulas; do
  file=${pair%%:*}.xlsx
  us=$(ours "${pair#*:}")
  lo=$(lo_time "$file")
  py=$(py_time "$file")
  printf '%-14s %10.3f %12.3f %10.3f %10.1f %12.1f\n' "$file" "$us" "$lo" "$py" \
    "$(echo "$lo / $us" | bc -l)" "$(echo "$py / $us" | bc -l)"
done
