#!/usr/bin/env bash
# The paste of the program's own copy beside the one-key sort of the same cells (bench_paste.cpp),
# pinned to one, two and eight cores with taskset: the milliseconds of each, their ratio (target: the
# paste at most 1.5 times the sort) and the resident memory after two and eight paste-undo cycles.
#
# Usage: bench/paste_vs_sort.sh [BUILD_DIR]   (a build/bench folder with the bench_paste target built)
#
# Latest figures (Release, gcc 12; a machine of 15 cores shared with seven other builds, load average
# 18.6 over 15 cores):
#   cores  paste ms  sort ms  ratio  RSS after 2 / 8 cycles (MiB)
#   1           395      443   0.89  586 / 586
#   2           197      456   0.43  598 / 646
#   8           153      398   0.39  754 / 727
# The build before the row-by-row paste: 3,200 ms for the paste against 640 ms for the sort (5.0×), and
# 137 MiB more after each cycle.
set -euo pipefail
build=${1:-build/bench}
bench="$build/bench/bench_paste"
[ -x "$bench" ] || { echo "no $bench: build the bench_paste target first" >&2; exit 1; }
allowed=$(taskset -pc $$ | sed 's/.*: //')
# The first N of the cores this script may use, as a list for taskset.
first_cores() {
  /usr/bin/python3 -c "
import sys
cores = []
for part in sys.argv[1].split(','):
    a, _, b = part.partition('-')
    cores += range(int(a), int(b or a) + 1)
print(','.join(map(str, cores[:int(sys.argv[2])])))" "$allowed" "$1"
}
echo "load: $(uptime | sed 's/.*load average: //')"
printf '%-6s %9s %9s %6s %s\n' cores paste_ms sort_ms ratio "RSS after 2/8 cycles, paste and Paste Special of formulas (MiB)"
for n in 1 2 8; do
  cpus=$(first_cores "$n")
  taskset -c "$cpus" "$bench" --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c "
import json, sys
runs = json.load(sys.stdin)['benchmarks']
def run(prefix):
    return next(b for b in runs if b['name'].startswith(prefix))
paste = run('BM_PasteOwnCopy')['real_time']
sort = run('BM_SortSameCellsOneKey')['real_time']
rows, special = run('BM_PasteUndoCycles/0'), run('BM_PasteUndoCycles/1')
print('%-6s %9.0f %9.0f %6.2f %5.0f/%-5.0f %5.0f/%-5.0f' % ('$n', paste, sort, paste / sort, rows['rss_mib_2'],
      rows['rss_mib_8'], special['rss_mib_2'], special['rss_mib_8']))"
done
