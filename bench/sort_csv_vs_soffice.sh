#!/usr/bin/env bash
# Side by side: open a 1,000,000 × 5 .csv, sort it by two keys (B ascending, then A descending) and
# save it as .csv. Ours is the whole process of quorvel-run (file.open, data.sort, file.saveAs),
# start-up included; LibreOffice's is its load, sort and store in an instance already running
# (python3-uno), and beside it the same with its start-up counted (timed once, to the moment it
# answers), as a user waits for it. The two run in turn, RUNS (3) rounds; the medians of the
# time and of the peak memory are printed, and the two sorted files must hold the same lines.
#
# Usage: bench/sort_csv_vs_soffice.sh [BUILD_DIR]   (a Release build with quorvel-run built)
#   OURS_CPUS=0,1 runs ours on those cores, LibreOffice too (taskset), as a machine of two cores would.
# With LibreOffice's start-up counted, medians of three at a load of 1: two cores (10,11) 0.341 s
# against 11.28 s, 33.1x (30.7x without it); eight cores (2-9) 0.300 s against 11.75 s, 39.2x (36.0x);
# our peak 313-317 MiB against 1,309-1,357.
set -euo pipefail
build=${1:-build/release}
run="$build/tools/quorvel-run"
[ -x "$run" ] || { echo "no $run: build the quorvel-run target first" >&2; exit 1; }
command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 1; }
/usr/bin/python3 -c 'import uno' 2>/dev/null || { echo "python3-uno is not installed" >&2; exit 1; }
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
[ -n "${OURS_CPUS:-}" ] && pin=(taskset -c "$OURS_CPUS")

# Row 1 headers K, T, N, S, V; below: a shuffled number, one of 1,000 texts, the row number and two
# numbers, as the data benchmarks' sheet.
/usr/bin/python3 - "$work/table.csv" <<'PY'
import random, sys
rng = random.Random(7)
with open(sys.argv[1], "w", newline="") as f:
    f.write("K,T,N,S,V\r\n")
    for r in range(1, 1_000_001):
        f.write(f"{rng.randrange(10_000_000)},item {rng.randrange(1000)},{r},{r % 97},{r * 0.5:g}\r\n")
PY

printf '%s\n' \
  "{\"id\":\"file.open\",\"params\":{\"path\":\"$work/table.csv\"}}" \
  '{"id":"data.sort","params":{"range":"A1:E1000001","header":true,"keys":[{"column":"B"},{"column":"A","order":"desc"}]}}' \
  "{\"id\":\"file.saveAs\",\"params\":{\"path\":\"$work/ours.csv\"}}" >"$work/script.jsonl"

PYTHONDONTWRITEBYTECODE=1 BENCH_DIR=$(cd "$(dirname "$0")" && pwd) /usr/bin/python3 - "$run" "$work" "$runs" "${pin[@]}" <<'PY'
import os, resource, statistics, subprocess, sys, time
import uno

run, work, runs, pin = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
sys.path.insert(0, os.environ["BENCH_DIR"])
from soffice_uno import peak_of, prop, start, stop

# Its start-up, as a user waits for it: a first start makes the profile, the second is timed.
proc, desktop = start(work, pin, "quorvel_sort_csv_profile")
stop(desktop, proc)
started = time.perf_counter()
proc, desktop = start(work, pin, "quorvel_sort_csv", poll=0.02)
startup = time.perf_counter() - started
# Comma-separated, UTF-8, first line 1, every column standard (numbers read as numbers).
csv_filter = "44,34,76,1,,1033,false,false"


def theirs():
    t = time.perf_counter()
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(work + "/table.csv"), "_blank", 0,
                                       (prop("Hidden", True), prop("FilterName", "Text - txt - csv (StarCalc)"),
                                        prop("FilterOptions", csv_filter)))
    sheet = doc.Sheets.getByIndex(0)
    block = sheet.getCellRangeByName("A1:E1000001")
    fields = []
    for column, ascending in ((1, True), (0, False)):
        f = uno.createUnoStruct("com.sun.star.table.TableSortField")
        f.Field, f.IsAscending = column, ascending
        fields.append(f)
    d = list(block.createSortDescriptor())
    for p in d:
        if p.Name == "SortFields":
            p.Value = uno.Any("[]com.sun.star.table.TableSortField", tuple(fields))
        elif p.Name == "ContainsHeader":
            p.Value = True
    uno.invoke(block, "sort", (tuple(d),))
    doc.storeToURL(uno.systemPathToFileUrl(work + "/theirs.csv"),
                   (prop("FilterName", "Text - txt - csv (StarCalc)"), prop("FilterOptions", csv_filter)))
    elapsed = time.perf_counter() - t
    doc.close(True)
    return elapsed


def ours():
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    t = time.perf_counter()
    subprocess.run(pin + [run, work + "/script.jsonl"], check=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - t
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return elapsed, (peak if peak > before else before) / 1024.0


mine, mine_mib, lo = [], [], []
for _ in range(runs):
    e, m = ours()
    mine.append(e)
    mine_mib.append(m)
    lo.append(theirs())
lo_mib = peak_of(proc.pid)  # LibreOffice's peak over its runs, its own start-up included
stop(desktop, proc)
a, b = statistics.median(mine), statistics.median(lo)
print("open 1,000,000 x 5 .csv, sort by B asc then A desc, save .csv")
print("  quorvel-run (whole process)          %8.3f s   peak %6.0f MiB (largest child so far)" % (a, max(mine_mib)))
print("  LibreOffice (load, sort, store)      %8.3f s   peak %6.0f MiB" % (b, lo_mib))
print("  LibreOffice with its start-up         %8.3f s" % (b + startup))
print("  ratio                                %8.1f x   with its start-up %.1f x" % (b / a, (b + startup) / a))
# Ours ends its lines with CR LF, LibreOffice's with LF alone: the lines are compared.
same = (open(work + "/ours.csv", "rb").read().replace(b"\r\n", b"\n") ==
        open(work + "/theirs.csv", "rb").read().replace(b"\r\n", b"\n"))
print("  sorted files: %s" % ("the same lines" if same else "DIFFERENT"))
PY
if ! cmp -s <(tr -d '\r' <"$work/ours.csv") "$work/theirs.csv"; then
  diff <(tr -d '\r' <"$work/ours.csv") "$work/theirs.csv" | head -n 20 || true
fi
echo "load: $(uptime)"
