#!/usr/bin/env bash
# Side by side: bench_whatif's goal seek through a chain of 100,000 formulas and its consolidation of
# 5,000,000 cells, against LibreOffice's own calls on a sheet of the same shape already loaded in it
# (driven through python3-uno: the document's seekGoal and consolidate). The two are run in turn,
# three rounds; the medians are printed, ours as wall time and CPU time. LibreOffice's figures are its
# calls alone: filling the sheet and clearing the consolidated block between rounds are not timed.
# Usage: bench/whatif_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_whatif -- "$@"
/usr/bin/python3 -c 'import uno' 2>/dev/null || { echo "python3-uno is not installed" >&2; exit 1; }

PYTHONDONTWRITEBYTECODE=1 BENCH_DIR=$(cd "$(dirname "$0")" && pwd) /usr/bin/python3 - "$bench" "$work" <<'PY'
import os, statistics, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue

bench, work = sys.argv[1], sys.argv[2]
CHAIN = 100_000
ROWS = 1_000_000
sys.path.insert(0, os.environ["BENCH_DIR"])
from soffice_uno import start

proc, desktop = start(work, [], "quorvel_whatif_bench")
hidden = PropertyValue()
hidden.Name, hidden.Value = "Hidden", True
doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
sheets = doc.Sheets
sheets.insertNewByName("Sums", 1)
chain_sheet = sheets.getByIndex(0)
sum_sheet = sheets.getByIndex(1)


def address(sheet, col, row):
    a = uno.createUnoStruct("com.sun.star.table.CellAddress")
    a.Sheet, a.Column, a.Row = sheet, col, row
    return a


def area(sheet, col, row, end_col, end_row):
    a = uno.createUnoStruct("com.sun.star.table.CellRangeAddress")
    a.Sheet, a.StartColumn, a.StartRow, a.EndColumn, a.EndRow = sheet, col, row, end_col, end_row
    return a


# The chain as bench_whatif builds it: A1 = 1, B1 = A1 + 1, each next B the one above plus 1.
chain_sheet.getCellByPosition(0, 0).setValue(1)
formulas = [("=A1+1",)] + [("=B%d+1" % r,) for r in range(1, CHAIN)]
for start in range(0, CHAIN, 50_000):
    part = formulas[start:start + 50_000]
    chain_sheet.getCellRangeByPosition(1, start, 1, start + len(part) - 1).setFormulaArray(tuple(part))
# Five columns of 1,000,000 numbers, row r column c holding r + c.
for start in range(0, ROWS, 100_000):
    part = tuple(tuple(float(r + c) for c in range(5)) for r in range(start, min(ROWS, start + 100_000)))
    sum_sheet.getCellRangeByPosition(0, start, 4, start + len(part) - 1).setDataArray(part)


def lo_goal_seek():
    t = time.perf_counter()
    got = doc.seekGoal(address(0, 1, CHAIN - 1), address(0, 0, 0), "12345.5")
    elapsed = time.perf_counter() - t
    if abs(got.Result - (12345.5 - CHAIN)) > 1e-6:
        sys.exit("LibreOffice's goal seek gave %r" % got.Result)
    return elapsed


def lo_consolidate():
    from com.sun.star.sheet.GeneralFunction import SUM
    d = doc.createConsolidationDescriptor(True)
    d.setFunction(SUM)
    d.setSources(tuple(area(1, c, 0, c, ROWS - 1) for c in range(5)))
    d.setStartOutputPosition(address(1, 6, 0))
    d.setUseColumnHeaders(False)
    d.setUseRowHeaders(False)
    d.setInsertLinks(False)
    t = time.perf_counter()
    doc.consolidate(d)
    elapsed = time.perf_counter() - t
    if sum_sheet.getCellByPosition(6, 10).getValue() != 5 * 10 + 10:
        sys.exit("LibreOffice's consolidate gave %r" % sum_sheet.getCellByPosition(6, 10).getValue())
    sum_sheet.getCellRangeByPosition(6, 0, 6, ROWS - 1).clearContents(1 | 2 | 4 | 16)  # untimed
    return elapsed


def ours(name):
    out = subprocess.run([bench, "--benchmark_filter=^%s(/|$)" % name, "--benchmark_format=csv"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith('"%s' % name) or line.startswith(name):
            fields = line.split(",")
            return float(fields[2]) / 1000.0, float(fields[3]) / 1000.0  # real and CPU time, ms -> s
    raise SystemExit("no figure for " + name)


cases = [("goal seek through 100,000 formulas", "BM_GoalSeek_Chain100k", lo_goal_seek),
         ("consolidate 5,000,000 cells", "BM_Consolidate_5M_Cells", lo_consolidate)]
for label, name, lo in cases:
    wall, cpu, theirs = [], [], []
    for _ in range(3):
        w, c = ours(name)
        wall.append(w)
        cpu.append(c)
        theirs.append(lo())
    a, b = statistics.median(wall), statistics.median(theirs)
    print("%-36s quorvel %7.3f s (CPU %7.3f s)   LibreOffice %7.3f s   x%.1f" %
          (label, a, statistics.median(cpu), b, b / a if a else float("inf")))
doc.close(True)
try:
    desktop.terminate()
except Exception:
    pass
proc.wait(timeout=30)
PY
