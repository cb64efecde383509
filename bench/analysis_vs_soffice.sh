#!/usr/bin/env bash
# Side by side: bench_analysis's advanced filter of 1,000,000 records by two criteria rows against
# LibreOffice's advanced filter (a filter descriptor made from the criteria range) on a sheet of the
# same shape and the same criteria, already loaded in it and driven through python3-uno. The two are
# run in turn, three rounds; the medians are printed. LibreOffice's figure is its filter call alone:
# filling the sheet and showing every row again between rounds are not timed.
# Usage: bench/analysis_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_analysis -- "$@"
/usr/bin/python3 -c 'import uno' 2>/dev/null || { echo "python3-uno is not installed" >&2; exit 1; }

PYTHONDONTWRITEBYTECODE=1 BENCH_DIR=$(cd "$(dirname "$0")" && pwd) /usr/bin/python3 - "$bench" "$work" <<'PY'
import os, random, statistics, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue

bench, work = sys.argv[1], sys.argv[2]
ROWS = 1_000_000
sys.path.insert(0, os.environ["BENCH_DIR"])
from soffice_uno import start

proc, desktop = start(work, [], "quorvel_analysis_bench")
hidden = PropertyValue()
hidden.Name, hidden.Value = "Hidden", True
doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
sheet = doc.Sheets.getByIndex(0)

# The list of bench_analysis: item names, prices and quantities; criteria Price > 900 and Qty < 10,
# or Price < 5.
rng = random.Random(4)
rows = [("Item", "Price", "Qty")]
for r in range(1, ROWS + 1):
    rows.append(("item %d" % rng.randrange(1000), rng.randrange(10_000) / 10, float(rng.randrange(100))))
for start in range(0, len(rows), 100_000):
    part = rows[start:start + 100_000]
    sheet.getCellRangeByPosition(0, start, 2, start + len(part) - 1).setDataArray(tuple(part))
sheet.getCellRangeByName("F1:G3").setDataArray((("Price", "Qty"), (">900", "<10"), ("<5", "")))
block = sheet.getCellRangeByName("A1:C%d" % (ROWS + 1))
criteria = sheet.getCellRangeByName("F1:G3")


def lo_filter():
    fd = criteria.createFilterDescriptorByObject(block)
    t = time.perf_counter()
    block.filter(fd)
    elapsed = time.perf_counter() - t
    block.filter(block.createFilterDescriptor(True))  # every row shown again, untimed
    return elapsed


def ours(name):
    out = subprocess.run([bench, "--benchmark_filter=^%s(/|$)" % name, "--benchmark_format=csv"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith('"%s' % name) or line.startswith(name):
            return float(line.split(",")[2]) / 1000.0  # real_time, ms -> s
    raise SystemExit("no figure for " + name)


mine, theirs = [], []
for _ in range(3):
    mine.append(ours("BM_AdvancedFilter_1M_TwoCriteriaRows"))
    theirs.append(lo_filter())
a, b = statistics.median(mine), statistics.median(theirs)
print("%-48s quorvel %8.3f s   LibreOffice %8.3f s   x%.1f" % ("advanced filter, 1,000,000 records", a, b, b / a if a else float("inf")))
doc.close(True)
try:
    desktop.terminate()
except Exception:
    pass
proc.wait(timeout=30)
PY
