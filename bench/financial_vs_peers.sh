#!/usr/bin/env bash
# Side by side: one openpyxl workbook of financial formulas (10,000 rows of loans, depreciation,
# cash flows and bonds) recalculated by bench_financial (file.open: reading and recalculating), by
# LibreOffice (soffice --convert-to xlsx, its start-up on a one-cell file subtracted as peers.sh
# does), by Gnumeric (ssconvert --recalc, its start-up subtracted the same way) and, when
# HYPERFORMULA_DIR names a folder where `npm install hyperformula@3.5.0` was run (a temporary
# folder, never this repository), by HyperFormula under node through its API, on the part of the
# workbook whose functions it has. Prints each figure and the ratios: the targets are LibreOffice
# and Gnumeric at least 2x our time, HyperFormula at least 1x.
# Usage: bench/financial_vs_peers.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_financial openpyxl -- "$@"
command -v ssconvert >/dev/null || { echo "ssconvert (Gnumeric) is not installed" >&2; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import json, sys, openpyxl
work = sys.argv[1]
ROWS = 10000
# Formulas of row r (1-based) over its inputs in A:M: first the ones HyperFormula has, then the rest.
COMMON = [
    "PMT(A{r},B{r},C{r})", "PV(A{r},B{r},-100)", "FV(A{r},B{r},-100,C{r},1)", "NPER(A{r},-900,C{r})",
    "RATE(B{r},-1500,C{r})", "IPMT(A{r},3,B{r},C{r})", "PPMT(A{r},3,B{r},C{r})",
    "CUMIPMT(A{r},B{r},C{r},1,12,0)", "NPV(A{r},E{r}:J{r})", "IRR(D{r}:J{r})", "DB(C{r},1000,10,3)",
    "DDB(C{r},1000,10,3)", "SYD(C{r},1000,10,4)", "EFFECT(A{r}*12,12)",
]
OURS_AND_CLASSIC = [
    "VDB(C{r},1000,10,1,4.5)",
    "PRICE(K{r},L{r},0.05,A{r}*12,100,2,0)", "YIELD(K{r},L{r},0.05,M{r},100,2,0)",
    "DURATION(K{r},L{r},0.05,A{r}*12,2,1)", "COUPNCD(K{r},L{r},2,0)", "ACCRINT(K{r}-400,K{r}-200,K{r},0.05,1000,2,0)",
]

def inputs(r):
    return [0.002 + (r % 50) * 0.0001, 60 + r % 300, 100000 + r * 3,
            -50000 - r, 8000 + r % 97, 9000, 9500 + r % 13, 10000, 11000, 12000 + r % 7,
            40000 + r % 500, 40000 + r % 500 + 3650, 90 + (r % 200) * 0.1]

def book(path, formulas):
    rows = [inputs(r) + ["=" + f.format(r=r) for f in formulas] for r in range(1, ROWS + 1)]
    wb = openpyxl.Workbook()
    ws = wb.active
    for row in rows:
        ws.append(row)
    wb.save(path)
    return rows

book(f"{work}/financial.xlsx", COMMON + OURS_AND_CLASSIC)
rows = book(f"{work}/financial_common.xlsx", COMMON)
with open(f"{work}/common.json", "w") as f:
    json.dump(rows, f)
tiny = openpyxl.Workbook()
tiny.active["A1"] = 1
tiny.save(f"{work}/tiny.xlsx")
PY

ours_ms() {
  QUORVEL_FIN_BENCH_XLSX="$1" "$bench" --benchmark_filter='^BM_OpenPeerWorkbook' --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_OpenPeerWorkbook/ {print $3 / 1000}'
}
ours=$(ours_ms "$work/financial.xlsx")
ours_common=$(ours_ms "$work/financial_common.xlsx")

soffice_times "$work/tiny.xlsx" "$work/financial.xlsx"
lo=$(echo "$full - $tiny" | bc)
gn_tiny=$(elapsed ssconvert --recalc "$work/tiny.xlsx" "$work/out/tiny_gn.xlsx")
gn_full=$(elapsed ssconvert --recalc "$work/financial.xlsx" "$work/out/financial_gn.xlsx")
gn=$(echo "$gn_full - $gn_tiny" | bc)

ratio() { echo "scale=2; $1 / $2" | bc; }
echo "10,000 rows, 20 financial formulas each (written by openpyxl)"
printf 'quorvel file.open (read + recalc):    %8.3f s\n' "$ours"
printf 'soffice less start-up:                %8.3f s   ratio %6sx (target 2x)\n' "$lo" "$(ratio "$lo" "$ours")"
printf 'ssconvert --recalc less start-up:     %8.3f s   ratio %6sx (target 2x)\n' "$gn" "$(ratio "$gn" "$ours")"

if [ -n "${HYPERFORMULA_DIR:-}" ] && [ -d "$HYPERFORMULA_DIR/node_modules/hyperformula" ]; then
  hf=$(cd "$HYPERFORMULA_DIR" && node - "$work/common.json" <<'JS'
const { HyperFormula } = require('hyperformula');
const fs = require('fs');
const rows = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
HyperFormula.buildFromArray([[1]], { licenseKey: 'gpl-v3' }).destroy();
const start = process.hrtime.bigint();
const hf = HyperFormula.buildFromArray(rows, { licenseKey: 'gpl-v3' });
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
if (typeof hf.getCellValue({ sheet: 0, row: 0, col: 13 }) !== 'number') process.exit(1);
console.log(seconds);
JS
)
  echo "the 14 formulas per row that HyperFormula has:"
  printf 'quorvel file.open (read + recalc):    %8.3f s\n' "$ours_common"
  printf 'HyperFormula buildFromArray:          %8.3f s   ratio %6sx (target 1x)\n' "$hf" "$(ratio "$hf" "$ours_common")"
else
  echo "HyperFormula: set HYPERFORMULA_DIR to a folder with hyperformula@3.5.0 installed by npm to compare"
fi
