#!/usr/bin/env bash
# Side by side: the PDF export of a 100,000 x 8 sheet at scale 80 by bench_print (BM_ExportPdfValues)
# and by LibreOffice converting the same .xlsx to PDF headless. LibreOffice's load of the workbook is
# not counted: its conversion of the same file to CSV (start-up, load and a cheap write) is taken off
# its PDF conversion. Target: ours at least 10 times faster.
# Then the three sample workbooks: our file.exportPdf of each (BM_SampleExport, which also saves the
# samples as .xlsx) against LibreOffice's PDF conversion of those files, its load (a CSV conversion)
# taken off the same way. Target: ours at least 10 times faster for each.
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

# ---- The sample workbooks ----
mkdir -p "$work/samples"
QUORVEL_SAMPLE_XLSX_DIR="$work/samples" "$bench" --benchmark_filter='^BM_SampleExport' --benchmark_format=csv \
  2>/dev/null > "$work/samples.csv"
echo
for i in 0 1 2; do
  name=$(echo budget sales grades | cut -d' ' -f$((i + 1)))
  ours_s=$(awk -F, -v n="BM_SampleExport/$i" '$1 ~ n {print $3 / 1000}' "$work/samples.csv")
  load_s=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/samples/$name.xlsx")
  full_s=$(elapsed soffice --headless "$profile" --convert-to pdf --outdir "$work/out" "$work/samples/$name.xlsx")
  theirs_s=$(echo "$full_s - $load_s" | bc)
  printf '%-7s ours %8.4f s   soffice pdf %6.3f s, csv (load) %6.3f s, less load %6.3f s   ratio %7.1f x (target 10 x)\n' \
    "$name" "$ours_s" "$full_s" "$load_s" "$theirs_s" "$(echo "$theirs_s / $ours_s" | bc -l)"
done
