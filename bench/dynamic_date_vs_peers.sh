#!/usr/bin/env bash
# The date sheet of bench_dynamic (20,000 rows of eight date formulas) recalculated here and in
# LibreOffice (headless conversion of the same workbook, written by openpyxl; the start-up time of a
# tiny workbook is subtracted, as peers.sh does), and the dynamic-array benchmarks beside
# HyperFormula when it is installed in a temporary node folder (QUORVEL_HYPERFORMULA_DIR, holding
# node_modules/hyperformula; never part of the tree).
#
#   bench/dynamic_date_vs_peers.sh [BUILD_DIR]     (default build/bench; needs QUORVEL_BENCH=ON)
#
# Prints seconds and ratios; goals: twice as fast as LibreOffice on the date sheet, and at least as
# fast as HyperFormula on what it has.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/peers.sh"
peer_setup bench_dynamic openpyxl -- "${1:-$root/build/bench}"

"$bench" --benchmark_format=csv 2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1\"" '$1 == name { print $3 / 1000 }' "$work/ours.csv"; }

/usr/bin/python3 - "$work" <<'PY'
import sys
import openpyxl

work = sys.argv[1]
formulas = ["YEAR(A{r})+MONTH(A{r})+DAY(A{r})", "WEEKDAY(A{r},2)", "WEEKNUM(A{r})", "EOMONTH(A{r},B{r})",
            "NETWORKDAYS(A{r},A{r}+B{r})", "WORKDAY(A{r},B{r})", "YEARFRAC(A{r},A{r}+B{r},1)",
            'DATEDIF(A{r},A{r}+B{r},"md")']
for name, rows in (("tiny", 1), ("full", 20000)):
    book = openpyxl.Workbook()
    sheet = book.active
    for r in range(rows):
        sheet.cell(r + 1, 1, 40000 + (r * 37) % 9000)
        sheet.cell(r + 1, 2, r % 400)
        for k, f in enumerate(formulas):
            sheet.cell(r + 1, 3 + k, "=" + f.replace("{r}", str(r + 1)))
    book.save(f"{work}/{name}.xlsx")
PY

soffice_times "$work/tiny.xlsx" "$work/full.xlsx"
lo=$(echo "$full - $tiny" | bc -l)
us=$(ours BM_DateSheet)
printf '%-28s %10s %12s %8s\n' case ours_s libreoffice_s ratio
printf '%-28s %10.3f %12.3f %8.1f\n' "date sheet (160,000 cells)" "$us" "$lo" "$(echo "$lo / $us" | bc -l)"

hf=${QUORVEL_HYPERFORMULA_DIR:-}
if [ -z "$hf" ] || [ ! -d "$hf/node_modules/hyperformula" ] || ! command -v node >/dev/null; then
  echo "HyperFormula: not installed (set QUORVEL_HYPERFORMULA_DIR to a folder holding node_modules/hyperformula)"
  exit 0
fi
printf '%-28s %10s %12s %8s\n' case ours_s hyperformula_s ratio
for pair in "SORT:BM_SortNumbers:=SORT(A1:A1000000)" "FILTER:BM_Filter:=FILTER(A1:A1000000,A1:A1000000<500)" \
            "UNIQUE:BM_Unique:=UNIQUE(A1:A1000000)"; do
  label=${pair%%:*}; rest=${pair#*:}; name=${rest%%:*}; formula=${rest#*:}
  secs=$(cd "$hf" && node -e '
    const { HyperFormula } = require("hyperformula");
    const n = 1000000, data = [];
    let x = 88172645463325252n;
    for (let i = 0; i < n; i++) { data.push([Number(BigInt.asUintN(64, x) % 1000n)]); x ^= x << 13n; x = BigInt.asUintN(64, x); x ^= x >> 7n; x ^= x << 17n; x = BigInt.asUintN(64, x); }
    const hf = HyperFormula.buildFromArray(data, { licenseKey: "gpl-v3", maxRows: 2000000 });
    const t = process.hrtime.bigint();
    hf.setCellContents({ sheet: 0, row: 0, col: 2 }, [[process.argv[1]]]);
    console.log(Number(process.hrtime.bigint() - t) / 1e9);' "$formula" 2>/dev/null || echo nan)
  us=$(ours "$name")
  if [ "$secs" = nan ]; then
    printf '%-28s %10.3f %12s %8s\n' "$label (1,000,000 rows)" "$us" "failed" "-"
  else
    printf '%-28s %10.3f %12.3f %8.1f\n' "$label (1,000,000 rows)" "$us" "$secs" "$(echo "$secs / $us" | bc -l)"
  fi
done
