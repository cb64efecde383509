#!/usr/bin/env bash
# Side by side: saving a 100,000 x 10 sheet of numbers as .xlsx by this program (bench_xlsx_write),
# by openpyxl (rows appended, then saved; and in its write-only mode) and by LibreOffice converting
# a CSV of the same numbers headless. LibreOffice's figure includes its start-up, which is printed
# on its own too (a one-line file).
# Usage: bench/xlsx_write_vs_peers.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_xlsx_write openpyxl -- "$@"

# The numbers of bench_xlsx_write: whole numbers in even columns, two-decimal amounts in odd ones.
/usr/bin/python3 - "$work" <<'PY'
import sys, time, openpyxl
work = sys.argv[1]
def number(r, c):
    x = (r * 2654435761 + c * 40503) % 1000003
    return x if c % 2 == 0 else x / 100
rows = [[number(r, c) for c in range(10)] for r in range(100000)]
with open(f"{work}/table.csv", "w") as f:
    for row in rows:
        f.write(",".join(repr(v) if isinstance(v, float) else str(v) for v in row) + "\n")
start = time.perf_counter()
wb = openpyxl.Workbook()
ws = wb.active
for row in rows:
    ws.append(row)
wb.save(f"{work}/openpyxl.xlsx")
full = time.perf_counter() - start
start = time.perf_counter()
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet()
for row in rows:
    ws.append(row)
wb.save(f"{work}/openpyxl-wo.xlsx")
write_only = time.perf_counter() - start
with open(f"{work}/openpyxl.txt", "w") as f:
    f.write(f"{full} {write_only}\n")
PY
printf '1,2\n' > "$work/tiny.csv"

soffice_times "$work/tiny.csv" "$work/table.csv"

ours=$(QUORVEL_XLSX_WRITE_OUT="$work/ours.xlsx" "$bench" --benchmark_filter='^BM_WriteNumbers' \
        --benchmark_format=csv 2>/dev/null | awk -F, '/BM_WriteNumbers/ {print $3 / 1000}')
read -r op_full op_wo < "$work/openpyxl.txt"

size() { stat -c %s "$1"; }
echo "100,000 rows x 10 columns of numbers"
printf 'quorvel write_xlsx:                  %8.3f s  %9d bytes\n' "$ours" "$(size "$work/ours.xlsx")"
printf 'openpyxl append + save:              %8.3f s  %9d bytes\n' "$op_full" "$(size "$work/openpyxl.xlsx")"
printf 'openpyxl write-only append + save:   %8.3f s  %9d bytes\n' "$op_wo" "$(size "$work/openpyxl-wo.xlsx")"
printf 'soffice csv -> xlsx:                 %8.3f s  %9d bytes\n' "$full" "$(size "$work/out/table.xlsx")"
printf 'soffice start-up (one-line file):    %8.3f s\n' "$tiny"
printf 'soffice less start-up:               %8.3f s\n' "$(echo "$full - $tiny" | bc)"
