#!/usr/bin/env bash
# Side by side: `read_xls` of a generated .xls of 1,000,000 cells (numbers, shared strings and
# formulas) by bench_xls_read and LibreOffice converting the same file to CSV headless, in one run;
# the XLSB read of the same mix is printed beside them. LibreOffice's figure includes its start-up
# and the writing of the CSV; its start-up alone (a one-cell file) is printed too.
# Usage: bench/xls_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_xls_read -- "$@"

QUORVEL_BINARY_WRITE_DIR="$work" "$bench"
printf 'a\n1\n' > "$work/tiny.csv"
profile="-env:UserInstallation=file://$work/lo-profile"
mkdir -p "$work/out"
soffice --headless "$profile" --convert-to xls --outdir "$work" "$work/tiny.csv" >/dev/null 2>&1
soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xls" >/dev/null 2>&1 || true
tiny=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/tiny.xls")
full=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/million.xls")
rows=$(wc -l <"$work/out/million.csv")

results=$("$bench" --benchmark_format=csv 2>/dev/null)
xls=$(echo "$results" | awk -F, '/BM_ReadXlsMillion/ {print $3 / 1000}')
xlsb=$(echo "$results" | awk -F, '/BM_ReadXlsbMillion/ {print $3 / 1000}')

echo "million.xls: $(wc -c <"$work/million.xls") bytes; million.xlsb: $(wc -c <"$work/million.xlsb") bytes"
printf 'quorvel read_xls:                    %8.3f s\n' "$xls"
printf 'quorvel read_xlsb:                   %8.3f s\n' "$xlsb"
printf 'soffice --convert-to csv (.xls):     %8.3f s  (%s rows written)\n' "$full" "$rows"
printf 'soffice start-up (one-cell file):    %8.3f s\n' "$tiny"
printf 'soffice / read_xls:                  %8.1f x\n' "$(echo "$full / $xls" | bc -l)"
