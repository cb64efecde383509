#!/usr/bin/env bash
# Side by side: the PDF export of a 100,000 x 8 sheet at scale 80 by bench_print (BM_ExportPdfValues)
# and by LibreOffice converting the same .xlsx to PDF headless. LibreOffice's load of the workbook is
# not counted: its conversion of the same file to CSV (start-up, load and a cheap write) is taken off
# its PDF conversion. Target: ours at least 10 times faster.
# Then the three sample workbooks: our file.exportPdf of each (BM_SampleExport, which also saves the
# samples as .xlsx) against LibreOffice's PDF export of those files in a running LibreOffice (UNO),
# the load not counted. Target: ours at least 10 times faster for each.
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

# ---- A formatted sheet of 20,000 rows (about 445 pages) ----
# Ours drawn on 1, 2 and 8 of the cores this script may use (taskset): the three PDFs must be the
# same bytes. LibreOffice's export of the same .xlsx, its load taken off as above; the page counts
# of the two must agree. Target: ours (8 cores) at least 25 times faster.
cores=$(taskset -pc $$ | sed 's/.*: //')
first=$(echo "$cores" | sed 's/[,-].*//')
formatted() {  # formatted CPUS OUT.pdf: our median milliseconds on those cores
  QUORVEL_PRINT_FORMATTED_XLSX="$work/formatted.xlsx" QUORVEL_PRINT_FORMATTED_PDF="$2" taskset -c "$1" "$bench" \
    --benchmark_filter='^BM_ExportPdfFormatted' --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_ExportPdfFormatted/ {print $3 / 1000}'
}
on_one=$(formatted "$first" "$work/formatted-1.pdf")
on_two=$(formatted "$first,$((first + 1))" "$work/formatted-2.pdf")
on_eight=$(formatted "$first-$((first + 7))" "$work/formatted-8.pdf")
load_f=$(elapsed soffice --headless "$profile" --convert-to csv --outdir "$work/out" "$work/formatted.xlsx")
full_f=$(elapsed soffice --headless "$profile" --convert-to pdf --outdir "$work/out" "$work/formatted.xlsx")
theirs_f=$(echo "$full_f - $load_f" | bc)
our_pages=$(pdfinfo "$work/formatted-8.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
their_pages=$(pdfinfo "$work/out/formatted.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
echo
echo "formatted sheet: 20,000 rows x 8 columns; ours $our_pages pages, LibreOffice $their_pages pages"
printf 'quorvel file.exportPdf on 1 / 2 / 8 cores: %6.3f / %6.3f / %6.3f s\n' "$on_one" "$on_two" "$on_eight"
printf 'soffice export less load:                  %6.3f s\n' "$theirs_f"
printf 'ratio (8 cores):                           %6.1f x (target 25 x)\n' "$(echo "$theirs_f / $on_eight" | bc -l)"
if cmp -s "$work/formatted-1.pdf" "$work/formatted-2.pdf" && cmp -s "$work/formatted-1.pdf" "$work/formatted-8.pdf"; then
  echo "the PDFs of 1, 2 and 8 cores: the same bytes"
else
  echo "the PDFs of 1, 2 and 8 cores DIFFER"
fi
[ "$our_pages" = "$their_pages" ] || echo "the page counts differ"

# ---- The sample workbooks ----
# A sample's file is small, so LibreOffice's start-up and load would swamp a conversion's time: it is
# timed inside one running LibreOffice (python3-uno), each workbook loaded once and exported to PDF
# five times, the median taken.
mkdir -p "$work/samples"
QUORVEL_SAMPLE_XLSX_DIR="$work/samples" "$bench" --benchmark_filter='^BM_Sample(Export|Render)' --benchmark_format=csv \
  2>/dev/null > "$work/samples.csv"
echo
/usr/bin/python3 - "$work" <<'PY'
import csv, os, statistics, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue
work = sys.argv[1]
ours, made = {}, {}
with open(os.path.join(work, "samples.csv"), newline="") as f:
    for row in csv.reader(f):
        if row and row[0].startswith("BM_SampleExport/") and len(row) > 2 and row[2]:
            ours[int(row[0].split("/")[1])] = float(row[2]) / 1000  # ms to s
        if row and row[0].startswith("BM_SampleRender/") and len(row) > 2 and row[2]:
            made[int(row[0].split("/")[1])] = float(row[2]) / 1000
def prop(name, value):
    p = PropertyValue(); p.Name, p.Value = name, value
    return p
pipe = "pdfbench%d" % os.getpid()
proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "-env:UserInstallation=file://" + work + "/uno-profile",
                         "--accept=pipe,name=%s;urp;" % pipe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(240):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(0.5)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    for i, name in enumerate(("budget", "sales", "grades")):
        path = os.path.join(work, "samples", name + ".xlsx")
        if i not in ours or not os.path.exists(path):
            print("%-7s not built in this build" % name)
            continue
        doc = desktop.loadComponentFromURL("file://" + path, "_blank", 0, (prop("Hidden", True),))
        times = []
        for k in range(5):
            started = time.perf_counter()
            doc.storeToURL("file://" + os.path.join(work, "samples", "%s-lo%d.pdf" % (name, k)),
                           (prop("FilterName", "calc_pdf_Export"),))
            times.append(time.perf_counter() - started)
        doc.close(True)
        theirs = statistics.median(times)
        print("%-7s LibreOffice's PDF export %7.2f ms; ours %6.2f ms to the disk (flushed), ratio %5.1f x; "
              "%6.2f ms for the PDF in memory, ratio %6.1f x (target 10 x)"
              % (name, theirs * 1000, ours[i] * 1000, theirs / ours[i], made[i] * 1000, theirs / made[i]))
    desktop.terminate()
finally:
    try:
        proc.wait(timeout=120)
    except Exception:
        proc.kill()
PY
