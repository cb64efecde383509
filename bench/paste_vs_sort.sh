#!/usr/bin/env bash
# The paste of the program's own copy beside the one-key sort of the same cells (bench_paste.cpp),
# pinned to one, two and eight cores with taskset: the milliseconds of each, their ratio (target: the
# paste at most 1.5 times the sort) and the resident memory after two and eight paste-undo cycles.
#
# Usage: bench/paste_vs_sort.sh [BUILD_DIR]   (a build/bench folder with the bench_paste target built)
#
# Latest figures (Release, gcc 12; a machine of 15 cores shared with seven other developers' builds,
# load average 17.1 over 15 cores), RSS after the second / eighth undo:
#   cores  paste ms  sort ms  ratio  paste RSS MiB  Paste Special of formulas RSS MiB
#   1           312      501   0.62      586 / 594        879 / 894
#   2           198      463   0.43      607 / 598        897 / 940
#   8           174      458   0.38      733 / 747      1,185 / 1,218
# Before, the paste of the same cells took 3.2 s headless against 0.64 s for the sort (5.0×), and a
# paste-undo cycle kept the storage of its formula trees: the node slabs grew from 224 to 880 MiB over
# six cycles of Paste Special of formulas (storage_mib of BM_PasteUndoCycles/1), now they stay at 224.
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
