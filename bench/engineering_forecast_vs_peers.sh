#!/usr/bin/env bash
# Side by side: one workbook written by openpyxl with 100,000 rows each of DEC2HEX, HEX2DEC,
# CONVERT, COMPLEX and IMPRODUCT, and FORECAST.ETS over 1,000 target dates on 10,000 points,
# computed by LibreOffice (soffice --convert-to csv, its start-up on a one-cell file subtracted),
# Gnumeric (ssconvert --recalc, likewise) and, when node and npm are there, HyperFormula 3.5.0
# installed into the temporary folder (the functions it has, through its API). Ours are the
# figures of bench_engineering for the same cells. Targets: 2x faster than LibreOffice and
# Gnumeric, 1x HyperFormula.
# Usage: bench/engineering_forecast_vs_peers.sh [BUILD_DIR]   (a build with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_engineering openpyxl -- "$@"
command -v ssconvert >/dev/null || { echo "ssconvert (Gnumeric) is not installed" >&2; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import math, sys, openpyxl
work = sys.argv[1]
rows = 100000
wb = openpyxl.Workbook()
ws = wb.active
for r in range(1, rows + 1):
    ws.cell(r, 1, (r * 7919 % 1000000) - 500000)
    ws.cell(r, 2, format(r * 2654435761 % 0xFFFFFFFFFF, "X"))
    ws.cell(r, 3, f"=DEC2HEX(A{r})")
    ws.cell(r, 4, f"=HEX2DEC(B{r})")
    ws.cell(r, 5, f'=CONVERT(A{r},"mi","km")')
    ws.cell(r, 6, f"=COMPLEX(A{r}/8,3)")
    ws.cell(r, 7, f'=IMPRODUCT(F{r},"1.5-2i")')
for r in range(1, 10001):
    ws.cell(r, 8, 100 + 0.01 * r + 10 * math.sin(2 * math.pi * r / 12) + (r * 7919 % 101) / 50)
    ws.cell(r, 9, r)
for r in range(1, 1001):
    ws.cell(r, 10, f"=_xlfn.FORECAST.ETS({10000 + r},H$1:H$10000,I$1:I$10000)")
wb.save(f"{work}/engineering.xlsx")
tiny = openpyxl.Workbook()
tiny.active["A1"] = 1
tiny.save(f"{work}/tiny.xlsx")
PY

profile="-env:UserInstallation=file://$work/lo-profile"
mkdir -p "$work/out"
soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xlsx" >/dev/null 2>&1 || true
lo_tiny=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xlsx")
lo_full=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/engineering.xlsx")
gn_tiny=$(elapsed ssconvert --recalc "$work/tiny.xlsx" "$work/out/tiny-gn.csv")
gn_full=$(elapsed ssconvert --recalc "$work/engineering.xlsx" "$work/out/engineering-gn.csv")

hf=""
if command -v node >/dev/null && command -v npm >/dev/null; then
  if (cd "$work" && npm install --silent --no-audit --no-fund hyperformula@3.5.0 >/dev/null 2>&1); then
    cat > "$work/hf.js" <<'JS'
const { HyperFormula } = require('hyperformula');
const names = new Set(HyperFormula.getRegisteredFunctionNames('enGB'));
const rows = 100000;
const wanted = ['DEC2HEX', 'HEX2DEC', 'CONVERT', 'COMPLEX', 'IMPRODUCT', 'FORECAST.ETS'].filter((n) => names.has(n));
const sheet = [];
for (let r = 1; r <= rows; ++r) {
  const row = [(r * 7919 % 1000000) - 500000, (BigInt(r) * 2654435761n % 0xFFFFFFFFFFn).toString(16).toUpperCase()];
  row.push(names.has('DEC2HEX') ? `=DEC2HEX(A${r})` : null);
  row.push(names.has('HEX2DEC') ? `=HEX2DEC(B${r})` : null);
  row.push(names.has('CONVERT') ? `=CONVERT(A${r},"mi","km")` : null);
  row.push(names.has('COMPLEX') ? `=COMPLEX(A${r}/8,3)` : null);
  row.push(names.has('IMPRODUCT') && names.has('COMPLEX') ? `=IMPRODUCT(F${r},"1.5-2i")` : null);
  if (r <= 10000) row.push(100 + 0.01 * r + 10 * Math.sin(2 * Math.PI * r / 12) + (r * 7919 % 101) / 50, r);
  if (r <= 1000 && names.has('FORECAST.ETS')) row.push(`=FORECAST.ETS(${10000 + r},H$1:H$10000,I$1:I$10000)`);
  sheet.push(row);
}
const start = process.hrtime.bigint();
const hf = HyperFormula.buildFromArray(sheet, { licenseKey: 'gpl-v3' });
hf.getSheetValues(0);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`${seconds} ${wanted.join(',')}`);
JS
    hf=$(cd "$work" && node hf.js 2>/dev/null || true)
  fi
fi

figures=$("$bench" --benchmark_format=csv 2>/dev/null)
ms() { echo "$figures" | awk -F, -v n="$1" '$1 == "\"" n "\"" {print $3}'; }
ours_cells=$(echo "$(ms BM_Dec2Hex) + $(ms BM_Hex2Dec) + $(ms BM_Convert) + $(ms BM_Complex) + $(ms BM_Improduct)" | bc -l)
ours_forecast=$(ms BM_ForecastEtsLifted)
ours=$(echo "($ours_cells + $ours_forecast) / 1000" | bc -l)
lo=$(echo "$lo_full - $lo_tiny" | bc -l)
gn=$(echo "$gn_full - $gn_tiny" | bc -l)

echo "100,000 rows of DEC2HEX, HEX2DEC, CONVERT, COMPLEX, IMPRODUCT; FORECAST.ETS at 1,000 dates on 10,000 points"
printf 'quorvel, five functions x 100,000:     %8.3f s\n' "$(echo "$ours_cells / 1000" | bc -l)"
printf 'quorvel, FORECAST.ETS x 1,000:         %8.3f s\n' "$(echo "$ours_forecast / 1000" | bc -l)"
printf 'quorvel, all:                          %8.3f s\n' "$ours"
printf 'LibreOffice less start-up:             %8.3f s  (%.1fx ours)\n' "$lo" "$(echo "$lo / $ours" | bc -l)"
printf 'Gnumeric less start-up:                %8.3f s  (%.1fx ours)\n' "$gn" "$(echo "$gn / $ours" | bc -l)"
printf 'BESSELJ(1.8E6,100000):                 %8.3f ms\n' "$(ms BM_BesselJLargest)"
printf 'one fit of 10,000 / 200,000 points:    %8.3f / %.3f ms\n' "$(ms BM_EtsFit/10000)" "$(ms BM_EtsFit/200000)"
if [ -n "$hf" ]; then
  read -r hf_seconds hf_names <<<"$hf"
  printf 'HyperFormula 3.5.0 (%s): %8.3f s\n' "$hf_names" "$hf_seconds"
else
  echo "HyperFormula: not run (node, npm or the package is not available)"
fi
