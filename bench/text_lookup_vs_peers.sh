#!/usr/bin/env bash
# Side by side: UPPER, SUBSTITUTE, TEXTSPLIT and REGEXREPLACE over 100,000 cells and 10,000 exact
# VLOOKUPs into a 10,000-row table, in bench_text against LibreOffice recalculating a workbook of
# the same formulas (soffice --convert-to csv, its start-up measured on a one-cell file and
# subtracted) and, when npm can install it into a temporary folder, HyperFormula 3.5.0 under node,
# used only through its API. Ratios above 1 mean ours is faster.
# Usage: bench/text_lookup_vs_peers.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_text openpyxl -- "$@"

# One workbook per function: the text column in A (and the lookup table in A:B), the formulas in D.
/usr/bin/python3 - "$work" <<'PY'
import sys, openpyxl
work = sys.argv[1]
N = 100000
def text(i):
    n = str(i % 10000)
    return f"Item {n}, lot-{n}; 2024-05-{1 + i % 28}"
formulas = {
    "upper": lambda r: f"=UPPER(A{r})",
    "substitute": lambda r: f'=SUBSTITUTE(A{r},"lot","batch")',
    "textsplit": lambda r: f'=INDEX(_xlfn.TEXTSPLIT(A{r},","),1)',
    "regexreplace": lambda r: f'=_xlfn.ORG.LIBREOFFICE.REGEX(A{r},"(\\d+)-(\\d+)-(\\d+)","$3.$2.$1")',
}
for name, formula in formulas.items():
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Sheet1")
    for r in range(1, N + 1):
        ws.append([text(r - 1), None, None, formula(r)])
    wb.save(f"{work}/{name}.xlsx")
# The lookups run at bench_text's default size (10,000 lookups into 10,000 rows).
NV = 10000
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Sheet1")
for r in range(NV):
    key = (r * 7919) % NV * 7
    ws.append([key, r, None, f"=VLOOKUP({(r * 31) % NV * 7},$A$1:$B${NV},2,FALSE)"])
wb.save(f"{work}/vlookup.xlsx")
tiny = openpyxl.Workbook()
tiny.active["A1"] = 1
tiny.save(f"{work}/tiny.xlsx")
PY

profile="-env:UserInstallation=file://$work/lo-profile"
mkdir -p "$work/out"
soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xlsx" >/dev/null 2>&1 || true
startup=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xlsx")
lo_seconds() {
  local full
  full=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/$1.xlsx")
  echo "$full - $startup" | bc
}

# HyperFormula, when npm can fetch it: installed into the temporary folder, never kept.
hf_ok=false
if command -v node >/dev/null && command -v npm >/dev/null; then
  if (cd "$work" && npm install --silent --no-audit --no-fund hyperformula@3.5.0 >/dev/null 2>&1); then
    hf_ok=true
  fi
fi
hf_seconds() {
  $hf_ok || { echo "-"; return; }
  (cd "$work" && node - "$1" 2>/dev/null <<'JS'
const { HyperFormula } = require('hyperformula');
const name = process.argv[2];
const N = name === 'vlookup' ? 10000 : 100000;
const text = (i) => { const n = String(i % 10000); return `Item ${n}, lot-${n}; 2024-05-${1 + i % 28}`; };
const f = {
  upper: (r) => `=UPPER(A${r})`,
  substitute: (r) => `=SUBSTITUTE(A${r},"lot","batch")`,
  vlookup: (r) => `=VLOOKUP(${((r - 1) * 31) % N * 7},$A$1:$B$${N},2,FALSE)`,
};
if (!f[name]) { console.log('-'); process.exit(0); }
const rows = [];
for (let r = 1; r <= N; ++r) {
  if (name === 'vlookup') rows.push([((r - 1) * 7919) % N * 7, r - 1, null, f[name](r)]);
  else rows.push([text(r - 1), null, null, f[name](r)]);
}
const start = process.hrtime.bigint();
const hf = HyperFormula.buildFromArray(rows, { licenseKey: 'gpl-v3', maxRows: 1048576 });
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
hf.destroy();
console.log(seconds.toFixed(3));
JS
  ) || echo "-"
}

figures=$("$bench" --benchmark_format=csv 2>/dev/null)
ours() { echo "$figures" | awk -F, -v n="$1" '$1 == "\"" n "\"" || index($1, "\"" n "/") == 1 {print $3 / 1000; exit}'; }

printf '%-14s %10s %12s %8s %12s %8s\n' function "ours s" "LibreOffice" ratio HyperFormula ratio
row() {
  local label=$1 bench_name=$2 file=$3
  local o l h lr hr
  o=$(ours "$bench_name")
  l=$(lo_seconds "$file")
  h=$(hf_seconds "$file")
  lr=$(echo "scale=1; $l / $o" | bc)
  if [ "$h" = "-" ]; then hr="-"; else hr=$(echo "scale=1; $h / $o" | bc); fi
  printf '%-14s %10.3f %12.3f %8s %12s %8s\n' "$label" "$o" "$l" "$lr" "$h" "$hr"
}
row UPPER BM_UpperColumn upper
row SUBSTITUTE BM_SubstituteColumn substitute
row TEXTSPLIT BM_TextsplitColumn textsplit
row REGEXREPLACE BM_RegexReplaceColumn regexreplace
row VLOOKUP BM_RecalculateExactVlookups vlookup
printf 'soffice start-up (one-cell file, subtracted): %.3f s\n' "$startup"
$hf_ok || echo "HyperFormula not measured (node or npm missing, or the package could not be fetched)"
