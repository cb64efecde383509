#!/usr/bin/env bash
# Side by side: bench_data's sort by one key and by two, one column's filter and remove duplicates on a 1,000,000
# × 5 sheet, against LibreOffice's own calls on a sheet of the same shape already loaded in it (driven
# through python3-uno: its sort, its standard filter, and its standard filter without duplicates, as
# it has no remove-duplicates call); and subtotals of 100,000 rows in 1,000 groups against its
# applySubTotals on a second sheet of the same rows. The two are run in turn, three rounds; the
# medians are printed.
# LibreOffice's figures are its calls alone: filling the sheet and undoing between rounds are not timed.
# Usage: bench/data_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_data -- "$@"
/usr/bin/python3 -c 'import uno' 2>/dev/null || { echo "python3-uno is not installed" >&2; exit 1; }

PYTHONDONTWRITEBYTECODE=1 BENCH_DIR=$(cd "$(dirname "$0")" && pwd) /usr/bin/python3 - "$bench" "$work" <<'PY'
import os, random, statistics, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue

bench, work = sys.argv[1], sys.argv[2]
ROWS = 1_000_000
sys.path.insert(0, os.environ["BENCH_DIR"])
from soffice_uno import start

proc, desktop = start(work, [], "quorvel_data_bench")
hidden = PropertyValue()
hidden.Name, hidden.Value = "Hidden", True
doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
sheet = doc.Sheets.getByIndex(0)

rng = random.Random(7)
rows = [("K", "T", "N", "S", "V")]
for r in range(1, ROWS + 1):
    rows.append((float(rng.randrange(10_000_000)), "item %d" % rng.randrange(1000), float(r), float(r % 97), r * 0.5))
block = sheet.getCellRangeByName("A1:E%d" % (ROWS + 1))


def fill():
    for start in range(0, len(rows), 100_000):
        part = rows[start:start + 100_000]
        sheet.getCellRangeByPosition(0, start, 4, start + len(part) - 1).setDataArray(tuple(part))


def lo_sort(keys=((0, True),)):
    fields = []
    for column, ascending in keys:
        field = uno.createUnoStruct("com.sun.star.table.TableSortField")
        field.Field, field.IsAscending = column, ascending
        fields.append(field)
    d = list(block.createSortDescriptor())
    for p in d:
        if p.Name == "SortFields":
            p.Value = uno.Any("[]com.sun.star.table.TableSortField", tuple(fields))
        elif p.Name == "ContainsHeader":
            p.Value = True
    t = time.perf_counter()
    uno.invoke(block, "sort", (tuple(d),))
    return time.perf_counter() - t


def lo_filter(skip_duplicates):
    from com.sun.star.sheet.FilterOperator import EQUAL, NOT_EMPTY
    from com.sun.star.sheet.FilterConnection import OR
    target = sheet.getCellRangeByName("B1:B%d" % (ROWS + 1)) if skip_duplicates else block
    fields = []
    if skip_duplicates:
        f = uno.createUnoStruct("com.sun.star.sheet.TableFilterField")
        f.Field, f.Operator = 0, NOT_EMPTY
        fields.append(f)
    else:
        for i, v in enumerate(["item 1", "item 2"]):
            f = uno.createUnoStruct("com.sun.star.sheet.TableFilterField")
            f.Field, f.Operator, f.IsNumeric, f.StringValue = 1, EQUAL, False, v
            if i:
                f.Connection = OR
            fields.append(f)
    fd = target.createFilterDescriptor(True)
    fd.setFilterFields(tuple(fields))
    fd.ContainsHeader = True
    if skip_duplicates:
        fd.SkipDuplicates = True
    t = time.perf_counter()
    target.filter(fd)
    elapsed = time.perf_counter() - t
    target.filter(target.createFilterDescriptor(True))  # shows every row again, untimed
    return elapsed


def ours(name):
    out = subprocess.run([bench, "--benchmark_filter=^%s(/|$)" % name, "--benchmark_format=csv"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith('"%s' % name) or line.startswith(name):
            return float(line.split(",")[2]) / 1000.0  # real_time, ms -> s
    raise SystemExit("no figure for " + name)


# The subtotal sheet: a key of 1,000 runs of 100 rows and a value, as BM_Subtotal100k makes it.
doc.Sheets.insertNewByName("Totals", 1)
totals = doc.Sheets.getByName("Totals")
SUB_ROWS = 100_000
sub_rows = [("Key", "Value")] + [("k%d" % ((r - 1) // 100), float(r)) for r in range(1, SUB_ROWS + 1)]


def fill_totals():
    totals.getCellRangeByName("A1:B%d" % (SUB_ROWS + 1001 + 2)).clearContents(1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 256 | 512)
    totals.getCellRangeByPosition(0, 0, 1, SUB_ROWS).setDataArray(tuple(sub_rows))


def lo_subtotal():
    column = uno.createUnoStruct("com.sun.star.sheet.SubTotalColumn")
    from com.sun.star.sheet.GeneralFunction import SUM
    column.Column, column.Function = 1, SUM
    target = totals.getCellRangeByName("A1:B%d" % (SUB_ROWS + 1))
    d = target.createSubTotalDescriptor(True)
    d.addNew((column,), 0)
    t = time.perf_counter()
    target.applySubTotals(d, True)
    elapsed = time.perf_counter() - t
    target.removeSubTotals()  # untimed
    return elapsed


cases = [("sort by one key", "BM_SortOneKey", lo_sort, fill),
         ("sort by two keys (B ascending, A descending)", "BM_SortTwoKeys", lambda: lo_sort(((1, True), (0, False))), fill),
         ("filter one column", "BM_FilterByValues", lambda: lo_filter(False), fill),
         ("remove duplicates / filter without duplicates", "BM_RemoveDuplicates", lambda: lo_filter(True), fill),
         ("subtotals of 100,000 rows in 1,000 groups", "BM_Subtotal100k", lo_subtotal, fill_totals)]
for label, name, lo, refill in cases:
    mine, theirs = [], []
    for _ in range(3):
        refill()
        mine.append(ours(name))
        theirs.append(lo())
    a, b = statistics.median(mine), statistics.median(theirs)
    print("%-48s quorvel %8.3f s   LibreOffice %8.3f s   x%.1f" % (label, a, b, b / a if a else float("inf")))
doc.close(True)
try:
    desktop.terminate()
except Exception:
    pass
proc.wait(timeout=30)
PY
