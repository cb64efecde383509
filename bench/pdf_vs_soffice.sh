#!/usr/bin/env bash
# Side by side: the PDF export of a 100,000 x 8 sheet at scale 80 by bench_print (BM_ExportPdfValues)
# and by LibreOffice converting the same .xlsx to PDF headless. LibreOffice's load of the workbook is
# not counted: its conversion of the same file to CSV (start-up, load and a cheap write) is taken off
# its PDF conversion. Target: ours at least 10 times faster.
# Usage: bench/pdf_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_print -- "$@"

ours=$(QUORVEL_PRINT_XLSX="$work/sheet.xlsx" "$bench" --benchmark_filter='^BM_ExportPdfValues' \
        --benchmark_format=csv 2>/dev/null | awk -F, '/BM_ExportPdfValues/ {print $3 / 1000}')

profile="-env:UserInstallation=file://$work/lo-profile"
mkdir -p "$work/out"
printf 'a,b\r\n1,2\r\n' > "$work/tiny.csv"
soffice --headless "$profile" --convert-to pdf --outdir "$work/out" "$work/tiny.csv" >/dev/null 2>&1 || true
load=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/sheet.xlsx")
full=$(elapsed soffice --headless "$profile" --convert-to pdf --outdir "$work/out" "$work/sheet.xlsx")
theirs=$(echo "$full - $load" | bc)

echo "sheet: 100,000 rows x 8 columns, scale 80; LibreOffice: $(pdfinfo "$work/out/sheet.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}') pages"
printf 'quorvel file.exportPdf:              %8.3f s\n' "$ours"
printf 'soffice --convert-to pdf:            %8.3f s\n' "$full"
printf 'soffice --convert-to csv (load):     %8.3f s\n' "$load"
printf 'soffice export less load:            %8.3f s\n' "$theirs"
printf 'ratio:                               %8.1f x (target 10 x)\n' "$(echo "$theirs / $ours" | bc -l)"
