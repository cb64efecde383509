#!/usr/bin/env bash
# Side by side: opening a 100,000 x 10 workbook of numbers and saving it again as .xlsx, end to end
# through the file commands (bench_file: file.open, file.saveAs), against LibreOffice converting the
# same file headless (soffice --convert-to xlsx), whose figure includes its start-up, also printed
# on its own (a one-line file). The workbook is written by openpyxl, so neither side reads its own
# output.
# Usage: bench/file_vs_peers.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_file openpyxl -- "$@"

/usr/bin/python3 - "$work" <<'PY'
import sys, openpyxl
work = sys.argv[1]
def number(r, c):
    x = (r * 2654435761 + c * 40503) % 1000003
    return x if c % 2 == 0 else x / 100
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Sheet1")
for r in range(100000):
    ws.append([number(r, c) for c in range(10)])
wb.save(f"{work}/table.xlsx")
tiny = openpyxl.Workbook()
tiny.active["A1"] = 1
tiny.save(f"{work}/tiny.xlsx")
PY

soffice_times "$work/tiny.xlsx" "$work/table.xlsx"

mkdir -p "$work/ours"
figures=$(QUORVEL_FILE_BENCH_INPUT="$work/table.xlsx" QUORVEL_FILE_BENCH_DIR="$work/ours" "$bench" \
            --benchmark_format=csv 2>/dev/null)
ms() { echo "$figures" | awk -F, -v n="$1" '$1 == "\"" n "\"" || index($1, "\"" n "/") == 1 {print $3 / 1000}'; }

size() { stat -c %s "$1"; }
echo "100,000 rows x 10 columns of numbers ($(size "$work/table.xlsx") bytes, written by openpyxl)"
printf 'quorvel file.open:                    %8.3f s\n' "$(ms BM_OpenXlsx)"
line='%-37s %8.3f s  %9d bytes\n'
printf "$line" 'quorvel file.saveAs .xlsx:' "$(ms BM_SaveXlsx)" "$(size "$work/ours/saved.xlsx")"
printf "$line" 'quorvel file.saveAs .csv:' "$(ms BM_SaveCsv)" "$(size "$work/ours/saved.csv")"
printf "$line" 'quorvel file.open + file.saveAs:' "$(ms BM_OpenAndSaveXlsx)" "$(size "$work/ours/converted.xlsx")"
printf "$line" 'soffice --convert-to xlsx:' "$full" "$(size "$work/out/table.xlsx")"
printf 'soffice start-up (one-cell file):     %8.3f s\n' "$tiny"
printf 'soffice less start-up:                %8.3f s\n' "$(echo "$full - $tiny" | bc)"
