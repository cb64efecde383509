#!/usr/bin/env bash
# The open of a 1,000,000-row .xlsx on one, two and eight cores beside its floor: the wall and CPU
# seconds of quorvel-run opening it (the whole process: start-up, open, exit), and the floor, one core
# inflating the sheet part and scanning its bytes once (unzip -p | wc -l on that core, as
# xlsx_vs_peers.sh takes it). The workbook is the tasks' one: 7 columns (three short texts from the
# shared strings, a month, an amount and two distinct keys), 7,000,000 cells, about 257 MB of sheet
# XML, made from a generated .csv by quorvel-run (file.open, file.saveAs). Each set of cores runs ours
# and the floor in turn, RUNS (5) rounds, medians; BASE_RUN=path/to/quorvel-run times another build
# in the same rounds. The CPU seconds are the steadier figure on a busy machine.
#
# Usage: bench/open_floor.sh [BUILD_DIR]   (a Release build with quorvel-run built)
#   CORES="0 0,1 0-7" the sets of cores (taskset); RUNS=5; DATA=dir keeps the generated files there.
#
# Figures, release build, medians of 5, the build before this round as BASE_RUN in the same rounds,
# the machine shared with other builds (load 6.4-6.7 on 15 cores; the wall figures are the less
# steady, the floor slower than on a quiet machine):
#   one core (12):     ours 0.920 s wall, 0.91 s CPU; before 1.059 s, 1.03 s; floor 1.093 s (0.84x it)
#   two cores (12,13): ours 0.425 s wall, 0.75 s CPU; before 0.532 s, 0.94 s; floor 1.067 s (0.40x)
#   eight (4-11):      ours 0.235 s wall, 0.86 s CPU; before 0.317 s, 1.19 s; floor 1.050 s (0.22x)
# What took it there, two cores, CPU seconds in turn: the shared strings held by each piece of rows'
# own count (1.09 -> 1.06; eight cores 1.20 -> 1.10), the moved ready cells not destroyed (-> 1.00),
# the common cell shape scanned in one pass (-> 0.86), plain decimals without from_chars (-2 %), the
# format index read ahead in place (-4 %), a parsed row's record zeroed once (-2 %).
set -euo pipefail
build=${1:-build/release}
run="$build/tools/quorvel-run"
[ -x "$run" ] || { echo "no $run: build the quorvel-run target first" >&2; exit 1; }
runs=${RUNS:-5}
cores=${CORES:-0 0,1 0-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${DATA:-$work/data}
mkdir -p "$data"

if [ ! -s "$data/keys.csv" ]; then
  /usr/bin/python3 - "$data" <<'PY'
import random, sys
rng = random.Random(13)
with open(sys.argv[1] + "/keys.csv", "w", newline="") as f:
    f.write("Region,Product,Channel,Month,Amount,Key1,Key2\r\n")
    for r in range(1_000_000):
        f.write(f"Region {rng.randrange(7)},item {rng.randrange(1000)},ch {rng.randrange(5)},"
                f"2024-{1 + rng.randrange(12):02d}-01,{rng.randrange(100000) / 100:.2f},{r + 1},"
                f"{rng.randrange(10_000_000)}\r\n")
PY
fi
if [ ! -s "$data/keys.xlsx" ]; then
  printf '%s\n' "{\"id\":\"file.open\",\"params\":{\"path\":\"$data/keys.csv\"}}" \
    "{\"id\":\"file.saveAs\",\"params\":{\"path\":\"$data/keys.xlsx\"}}" >"$work/convert.jsonl"
  "$run" "$work/convert.jsonl" >/dev/null
fi
printf '%s\n' "{\"id\":\"file.open\",\"params\":{\"path\":\"$data/keys.xlsx\"}}" >"$work/open.jsonl"

/usr/bin/python3 - "$run" "${BASE_RUN:-}" "$work/open.jsonl" "$data/keys.xlsx" "$runs" "$cores" <<'PY'
import os, statistics, subprocess, sys, time
run, base, job, book, runs, cores = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6].split()


def timed(cmd):
    before = os.times()
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - t
    after = os.times()
    return wall, (after.children_user - before.children_user) + (after.children_system - before.children_system)


for cpus in cores:
    first = cpus.replace("-", ",").split(",")[0]
    who = {"ours": ["taskset", "-c", cpus, run, job]}
    if base:
        who["base"] = ["taskset", "-c", cpus, base, job]
    who["floor"] = ["taskset", "-c", first, "sh", "-c", "unzip -p \"$0\" xl/worksheets/sheet1.xml | wc -l", book]
    got = {name: ([], []) for name in who}
    for _ in range(runs):
        for name, cmd in who.items():
            wall, cpu = timed(cmd)
            got[name][0].append(wall)
            got[name][1].append(cpu)
    floor = statistics.median(got["floor"][0])
    print("cores %s" % cpus)
    for name, (walls, cpus_used) in got.items():
        wall = statistics.median(walls)
        print("  %-6s wall %6.3f s  cpu %6.3f s  wall / floor %5.2f" % (name, wall, statistics.median(cpus_used), wall / floor))
PY
echo "load: $(uptime)"
