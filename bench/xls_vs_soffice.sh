#!/usr/bin/env bash
# Side by side, in one run: `read_xls` and `soffice --headless --convert-to csv` of the same .xls of
# 1,000,000 cells (62,500 rows of 6 numbers, 6 strings of a pool of 20,000 and 4 formulas). The
# file is written by LibreOffice itself (from an .xlsx that openpyxl writes), so both programs read
# what a real writer makes. bench_xls_read's own million-cell figures (.xls and .xlsb made by the
# test builder, with the memory counters) are printed beside them. LibreOffice's figure includes
# its start-up and the writing of the CSV; its start-up alone (a one-cell file) is printed too.
# Usage: bench/xls_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_xls_read openpyxl -- "$@"

/usr/bin/python3 - "$work/million.xlsx" <<'PY'
import sys
from openpyxl import Workbook
wb = Workbook(write_only=True)
ws = wb.create_sheet("Data")
for r in range(1, 62501):
    n = (r - 1) * 6
    ws.append([n, n + 1.25, n + 2, n + 3.25, n + 4, n + 5.25] +
              [f"item {(n + c) * 7919 % 20000}" for c in range(6)] +
              [f"=A{r}+B{r}", f"=C{r}*2", f"=SUM(A{r}:F{r})", f"=IF(D{r}>100,E{r},F{r})"])
wb.save(sys.argv[1])
PY
profile="-env:UserInstallation=file://$work/lo-profile"
mkdir -p "$work/out"
soffice --headless "$profile" --convert-to 'xls:MS Excel 97' --outdir "$work" "$work/million.xlsx" >/dev/null 2>&1
printf 'a\n1\n' > "$work/tiny.csv"
soffice --headless "$profile" --convert-to 'xls:MS Excel 97' --outdir "$work" "$work/tiny.csv" >/dev/null 2>&1
soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xls" >/dev/null 2>&1 || true
tiny=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xls")
full=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/million.xls")
rows=$(wc -l <"$work/out/million.csv")

results=$(QUORVEL_XLS_FILE="$work/million.xls" "$bench" --benchmark_format=json 2>/dev/null)
seconds() {
  echo "$results" | /usr/bin/python3 -c 'import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b["name"].startswith(sys.argv[1]): print(b["real_time"] / 1000)' "$1"
}
file=$(seconds BM_ReadXlsFile)
xls=$(seconds BM_ReadXlsMillion)
xlsb=$(seconds BM_ReadXlsbMillion)

echo "million.xls (LibreOffice): $(wc -c <"$work/million.xls") bytes, $rows CSV rows"
printf 'quorvel read_xls (LibreOffice file): %8.3f s\n' "$file"
printf 'soffice --convert-to csv (same):     %8.3f s\n' "$full"
printf 'soffice start-up (one-cell file):    %8.3f s\n' "$tiny"
printf 'soffice / read_xls:                  %8.1f x\n' "$(echo "$full / $file" | bc -l)"
printf 'quorvel read_xls (builder file):     %8.3f s\n' "$xls"
printf 'quorvel read_xlsb (builder file):    %8.3f s\n' "$xlsb"
