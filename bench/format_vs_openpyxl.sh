#!/usr/bin/env bash
# Side by side: bold on A1:D1000000 (4,000,000 cells) and on a 1,000,000-cell column, "all" borders
# on 2,000,000 cells, autofit of a 1,000,000-cell column and one typed cell after every row's height
# was set (bench_format), then openpyxl setting the same bold font on the same 4,000,000 cells and
# saving the workbook. Targets: 3 s, 1 s, 3 s, 2 s, 5 ms, and openpyxl at least 10x our bold time.
# Usage: bench/format_vs_openpyxl.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
build=${1:-build/bench}
bench="$build/bench/bench_format"
[ -x "$bench" ] || { echo "no $bench: configure with -DQUORVEL_BENCH=ON and build bench_format" >&2; exit 1; }

"$bench" --benchmark_format=csv 2>/dev/null | awk -F, '/^"?BM_/ {gsub(/"/, "", $1); printf "quorvel %-36s %10.3f ms\n", $1, $3}'

if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  /usr/bin/python3 - "$work/bold.xlsx" <<'PY'
import sys, time
import openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
bold = Font(bold=True)
t = time.perf_counter()
for row in ws.iter_rows(min_row=1, max_row=1000000, min_col=1, max_col=4):
    for cell in row:
        cell.font = bold
wb.save(sys.argv[1])
print("openpyxl bold A1:D1000000 and save        %10.3f ms" % ((time.perf_counter() - t) * 1000))
PY
else
  echo "openpyxl missing: skipped"
fi
