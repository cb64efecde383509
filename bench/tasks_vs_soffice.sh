#!/usr/bin/env bash
# Side by side on 1,000,000 rows, whole tasks as a user runs them: ours is the whole process of
# quorvel-run (start-up, open, the command, the answer or the save, the exit), LibreOffice's its load,
# the same work and the read-back or store in an instance already running (python3-uno), and beside
# it the same with its start-up counted (timed once, to the moment it answers), as a user waits for it. The two run in turn, RUNS (3) rounds; medians of the time, the peak
# memory, and each output checked:
#   pivot   open a 1,000,000 x 5 .xlsx (Region 7 texts, Date over two years, Product, Qty, Sales),
#           a PivotTable of Region by Date grouped by months, Sum of Sales, and read its cells back:
#           the 84 sums against math.fsum of the generated rows, and ours against LibreOffice's;
#   sort    open a 1,000,000 x 5 .csv (a number, one of 1,000 texts, three numbers), sort by the
#           texts (the first key of sort_csv_vs_soffice.sh), save as .csv: the same lines;
#   filter  open that .csv and filter its second column to one value: the same count of rows shown.
# The .xlsx is made from the generated .csv by quorvel-run (file.open, file.saveAs), before the runs.
#
# Usage: bench/tasks_vs_soffice.sh [BUILD_DIR]   (a Release build with quorvel-run built)
#   OURS_CPUS=0,1 runs ours and LibreOffice on those cores (taskset), as a machine of two cores would;
#   TASKS="pivot sort filter" chooses the tasks; RUNS=3; DATA=dir keeps the generated files there.
#
# Figures, medians of three, LibreOffice 7.4 on the same cores:
#   eight cores (OURS_CPUS=2-9) at a load of 7-8 on 15: pivot 0.613 s against 20.96 s, 34.2x (303 MiB
#   against 1,452); sort 0.363 s against 12.60 s, 34.8x (285 MiB); filter 0.218 s against 3.75 s,
#   17.2x (281 MiB);
#   two cores (OURS_CPUS=10,11) at a load of 7: pivot 0.745 s against 22.78 s, 30.6x (302 MiB against
#   1,538); sort 0.527 s against 12.72 s, 24.1x (276 MiB); filter 0.350 s against 3.81 s, 10.9x.
# At loads of 20-37 the same runs gave 22.7-27.2x, 16.2-19.4x and 7.3-13.4x. The filter is mostly
# the open of the .csv (splitting and typing its 5,000,000 fields, about 70 % of our time on two
# cores), then the filter's walk down the column; LibreOffice's load of the same file is 3.5 s of its
# 3.8. Before this round a sort by one column of texts compared texts row against row: 2.2-2.6 s on
# two cores where it now takes 0.5-0.9 s.
# The open of that .csv alone (quorvel-run, file.open), release builds alternating with the build
# before, medians: two cores (10,11) 0.176 s against 0.247 s (15 runs, load 5), the filter task 0.255 s
# against 0.327 s (load 5); eight cores (2-9) 0.110 s against 0.129 s, the filter 0.187 s against
# 0.218 s (load 3). Peak memory unchanged (276 MiB).
# Ours alone, against the build before in turn (medians of 7-9, the same answers and files): with the
# current region walked down the bands in pieces side by side, a text met in several storages tested
# once per style and text, and the sort's key ranking and row moves in pieces side by side, the filter
# went from 0.213 to 0.156 s on eight cores (load 7.4) and from 0.335 to 0.273 s on two (load 5.4),
# the sort from 0.350 to 0.272 s on eight (load 7.3) and from 0.512 to 0.482 s on two (load 5).
# With both, the current region's walk and the open's fields typed and split in one pass, the file
# viewed where the system keeps it: eight cores (2-9) at a load of 1: pivot 0.308 s against 23.30 s,
# 75.6x (303 MiB against 1,380); sort 0.249 s against 12.69 s, 50.9x (280 MiB); filter 0.141 s against
# 3.79 s, 26.9x (281 MiB); two cores (10,11) at a load of 1.2: pivot 0.767 s against 23.94 s, 31.2x
# (302 MiB against 1,875); sort 0.453 s against 13.78 s, 30.4x (277 MiB); filter 0.222 s against
# 3.78 s, 17.0x (276 MiB). LibreOffice's peak is its instance's over every task: after the filter's
# load alone it holds about 222 MiB.
# With the .xlsx reader's shared strings counted per piece and its straight path for plain cells, and
# LibreOffice's start-up counted (0.85-1.08 s): two cores (10,11) at a load of 1: pivot 0.517 s
# against 19.67 s, 38.0x (36.4x without its start-up); sort 0.298 s against 10.56 s, 35.4x (32.6x);
# filter 0.166 s against 3.44 s, 20.7x (15.6x); eight cores (2-9) at a load of 1: pivot 0.288 s
# against 16.22 s, 56.4x (52.6x); sort 0.211 s against 11.09 s, 52.5x (47.4x); filter 0.174 s
# against 3.84 s, 22.1x (15.9x); our peaks 282-309 MiB against LibreOffice's 1,464.
set -euo pipefail
build=${1:-build/release}
run="$build/tools/quorvel-run"
[ -x "$run" ] || { echo "no $run: build the quorvel-run target first" >&2; exit 1; }
command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 1; }
/usr/bin/python3 -c 'import uno' 2>/dev/null || { echo "python3-uno is not installed" >&2; exit 1; }
runs=${RUNS:-3}
tasks=${TASKS:-pivot sort filter}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${DATA:-$work/data}
mkdir -p "$data"
pin=()
[ -n "${OURS_CPUS:-}" ] && pin=(taskset -c "$OURS_CPUS")

if [ ! -s "$data/table.csv" ] || [ ! -s "$data/sales.csv" ]; then
  /usr/bin/python3 - "$data" <<'PY'
import datetime, random, sys
data = sys.argv[1]
rng = random.Random(7)
with open(data + "/table.csv", "w", newline="") as f:
    f.write("K,T,N,S,V\r\n")
    for r in range(1, 1_000_001):
        f.write(f"{rng.randrange(10_000_000)},item {rng.randrange(1000)},{r},{r % 97},{r * 0.5:g}\r\n")
rng = random.Random(11)
base = datetime.date(2023, 1, 1)
with open(data + "/sales.csv", "w", newline="") as f:
    f.write("Region,Date,Product,Qty,Sales\r\n")
    for r in range(1_000_000):
        d = base + datetime.timedelta(days=rng.randrange(730))
        f.write(f"Region {rng.randrange(7)},{d.isoformat()},item {rng.randrange(1000)},{1 + rng.randrange(20)},"
                f"{rng.randrange(100000) / 100:.2f}\r\n")
PY
fi
if [ ! -s "$data/sales.xlsx" ]; then
  printf '%s\n' "{\"id\":\"file.open\",\"params\":{\"path\":\"$data/sales.csv\"}}" \
    "{\"id\":\"file.saveAs\",\"params\":{\"path\":\"$data/sales.xlsx\"}}" >"$work/convert.jsonl"
  "$run" "$work/convert.jsonl" >/dev/null
fi

printf '%s\n' "{\"id\":\"file.open\",\"params\":{\"path\":\"$data/sales.xlsx\"}}" \
  '{"id":"insert.pivotTable","params":{"source":"A1:E1000001","rows":["Region"],"columns":[{"field":"Date","group":"months"}],"values":[{"field":"Sales","func":"sum"}]}}' \
  '{"id":"sheet.read","params":{"range":"A3:N12"}}' >"$work/pivot.jsonl"
printf '%s\n' "{\"id\":\"file.open\",\"params\":{\"path\":\"$data/table.csv\"}}" \
  '{"id":"data.sort","params":{"range":"A1:E1000001","header":true,"keys":[{"column":"B"}]}}' \
  "{\"id\":\"file.saveAs\",\"params\":{\"path\":\"$work/ours.csv\"}}" >"$work/sort.jsonl"
printf '%s\n' "{\"id\":\"file.open\",\"params\":{\"path\":\"$data/table.csv\"}}" \
  '{"id":"data.filterBy","params":{"column":"B","values":["item 7"]}}' >"$work/filter.jsonl"

PYTHONDONTWRITEBYTECODE=1 BENCH_DIR=$(cd "$(dirname "$0")" && pwd) /usr/bin/python3 - "$run" "$work" "$data" "$runs" "$tasks" "${pin[@]}" <<'PY'
import json, math, os, statistics, subprocess, sys, time
import uno
from com.sun.star.table import CellAddress, CellRangeAddress

run, work, data, runs, tasks, pin = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5].split(), sys.argv[6:]
sys.path.insert(0, os.environ["BENCH_DIR"])
from soffice_uno import peak_of, prop, start, stop

ROWS = 1_000_000
# LibreOffice's start-up, as a user waits for it: a first start makes its profile, the second, to the
# moment it answers, is timed and counted into each of its tasks beside the figure without it.
proc, desktop = start(work, pin, "quorvel_tasks_profile")
stop(desktop, proc)
started = time.perf_counter()
proc, desktop = start(work, pin, "quorvel_tasks", poll=0.02)
startup = time.perf_counter() - started
# Comma-separated, UTF-8, first line 1, every column standard (numbers read as numbers).
csv_filter = "44,34,76,1,,1033,false,false"


def load_csv(name):
    return desktop.loadComponentFromURL(uno.systemPathToFileUrl(data + "/" + name), "_blank", 0,
                                        (prop("Hidden", True), prop("FilterName", "Text - txt - csv (StarCalc)"),
                                         prop("FilterOptions", csv_filter)))


def theirs_pivot():
    t = time.perf_counter()
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(data + "/sales.xlsx"), "_blank", 0,
                                       (prop("Hidden", True),))
    sheets = doc.Sheets
    sheets.insertNewByName("Out", 1)
    tables = sheets.getByIndex(0).getDataPilotTables()
    desc = tables.createDataPilotDescriptor()
    area = CellRangeAddress()
    area.Sheet, area.StartColumn, area.StartRow, area.EndColumn, area.EndRow = 0, 0, 0, 4, ROWS
    desc.setSourceRange(area)
    fields = desc.getDataPilotFields()
    orientation = lambda name: uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", name)
    fields.getByIndex(0).Orientation = orientation("ROW")
    fields.getByIndex(1).Orientation = orientation("COLUMN")
    sales = fields.getByIndex(4)
    sales.Orientation = orientation("DATA")
    sales.Function = uno.Enum("com.sun.star.sheet.GeneralFunction", "SUM")
    dest = CellAddress()
    dest.Sheet, dest.Column, dest.Row = 1, 0, 0
    tables.insertNewByName("P", dest, desc)
    table = sheets.getByIndex(1).getDataPilotTables().getByName("P")
    info = uno.createUnoStruct("com.sun.star.sheet.DataPilotFieldGroupInfo")
    info.HasDateValues = info.HasAutoStart = info.HasAutoEnd = True
    info.GroupBy = uno.getConstantByName("com.sun.star.sheet.DataPilotFieldGroupBy.MONTHS")
    table.getDataPilotFields().getByName("Date").createDateGroup(info)
    out = table.getOutputRange()
    cells = sheets.getByIndex(1).getCellRangeByPosition(out.StartColumn, out.StartRow, out.EndColumn, out.EndRow)
    grid = cells.getDataArray()
    elapsed = time.perf_counter() - t
    doc.close(True)
    # The rows of "Region n" with their twelve month sums.
    return elapsed, {row[0]: list(row[1:13]) for row in grid if str(row[0]).startswith("Region ")}


def theirs_sort():
    t = time.perf_counter()
    doc = load_csv("table.csv")
    block = doc.Sheets.getByIndex(0).getCellRangeByName("A1:E%d" % (ROWS + 1))
    key = uno.createUnoStruct("com.sun.star.table.TableSortField")
    key.Field, key.IsAscending = 1, True
    d = list(block.createSortDescriptor())
    for p in d:
        if p.Name == "SortFields":
            p.Value = uno.Any("[]com.sun.star.table.TableSortField", (key,))
        elif p.Name == "ContainsHeader":
            p.Value = True
    uno.invoke(block, "sort", (tuple(d),))
    doc.storeToURL(uno.systemPathToFileUrl(work + "/theirs.csv"),
                   (prop("FilterName", "Text - txt - csv (StarCalc)"), prop("FilterOptions", csv_filter)))
    elapsed = time.perf_counter() - t
    doc.close(True)
    return elapsed, None


def theirs_filter():
    t = time.perf_counter()
    doc = load_csv("table.csv")
    block = doc.Sheets.getByIndex(0).getCellRangeByName("A1:E%d" % (ROWS + 1))
    descriptor = block.createFilterDescriptor(True)
    field = uno.createUnoStruct("com.sun.star.sheet.TableFilterField")
    field.Field, field.IsNumeric, field.StringValue = 1, False, "item 7"
    field.Operator = uno.Enum("com.sun.star.sheet.FilterOperator", "EQUAL")
    descriptor.setFilterFields((field,))
    descriptor.ContainsHeader = True
    block.filter(descriptor)
    shown = sum(r.EndRow - r.StartRow + 1 for r in block.queryVisibleCells().getRangeAddresses()) - 1
    elapsed = time.perf_counter() - t
    doc.close(True)
    return elapsed, shown


def ours(task):
    t = time.perf_counter()
    done = subprocess.run(pin + ["/usr/bin/time", "-f", "%M", run, work + "/" + task + ".jsonl"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - t
    peak = int(done.stderr.strip().splitlines()[-1]) / 1024.0
    return elapsed, peak, [json.loads(line) for line in done.stdout.splitlines() if line.strip()]


def month_sums():
    sums = {}
    with open(data + "/sales.csv") as f:
        next(f)
        for line in f:
            region, date, _, _, sales = line.rstrip("\r\n").split(",")
            sums.setdefault((region, int(date[5:7])), []).append(float(sales))
    return {key: math.fsum(values) for key, values in sums.items()}


theirs = {"pivot": theirs_pivot, "sort": theirs_sort, "filter": theirs_filter}
titles = {"pivot": "open .xlsx, PivotTable Region x Date by months, Sum of Sales, read",
          "sort": "open .csv, sort by the second column (texts), save .csv",
          "filter": "open .csv, filter the second column to one value"}
results = []
expected = month_sums() if "pivot" in tasks else None
for task in tasks:
    mine, mine_mib, lo, checks = [], [], [], []
    for _ in range(runs):
        e, m, answers = ours(task)
        mine.append(e)
        mine_mib.append(m)
        their_time, their_answer = theirs[task]()
        lo.append(their_time)
        if task == "pivot":
            grid = answers[-1]["values"]
            our_rows = {row[0]: row[1:13] for row in grid if isinstance(row[0], str) and row[0].startswith("Region ")}
            bad = 0
            for (region, month), total in expected.items():
                a, b = our_rows[region][month - 1], their_answer[region][month - 1]
                if not (math.isclose(a, total, rel_tol=1e-9) and math.isclose(b, total, rel_tol=1e-9)):
                    bad += 1
            checks.append("%d sums, %d off" % (len(expected), bad))
        elif task == "sort":
            same = (open(work + "/ours.csv", "rb").read().replace(b"\r\n", b"\n") ==
                    open(work + "/theirs.csv", "rb").read().replace(b"\r\n", b"\n"))
            checks.append("the same lines" if same else "DIFFERENT")
        else:
            shown = ROWS - answers[-1]["hiddenRows"]
            checks.append("%d rows shown, LibreOffice %d%s" % (shown, their_answer, "" if shown == their_answer else " DIFFERENT"))
    results.append((task, statistics.median(mine), max(mine_mib), statistics.median(lo), checks[-1],
                    all(c == checks[0] for c in checks)))
lo_mib = peak_of(proc.pid)  # LibreOffice's peak over all its runs, its own start-up included
stop(desktop, proc)
print("cores: %s; LibreOffice's start-up %.3f s" % (os.environ.get("OURS_CPUS") or "all", startup))
for task, a, a_mib, b, check, steady in results:
    print(titles[task])
    print("  quorvel-run (whole process)   %8.3f s   peak %6.0f MiB" % (a, a_mib))
    print("  LibreOffice                   %8.3f s   peak %6.0f MiB (its largest over every task)" % (b, lo_mib))
    print("  LibreOffice with its start-up %8.3f s" % (b + startup))
    print("  ratio                         %8.1f x   with its start-up %.1f x   check: %s%s" %
          (b / a, (b + startup) / a, check, "" if steady else " (not every round)"))
PY
echo "load: $(uptime)"
