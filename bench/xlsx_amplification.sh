#!/bin/sh
# The amplification workbooks of xlsx/tests/make_amplification.py (packages of a few hundred
# kilobytes whose parts hold millions of tiny elements), each opened in a child process of a
# release build: prints its peak resident memory and CPU time.
#
#   bench/xlsx_amplification.sh [BUILD_DIR]     (default build/release; needs QUORVEL_TESTS=ON)
#
# Goal: every file opened or refused within 256 MiB of peak memory and 1 s of CPU; the row of empty
# cells within 0.3 s and 64 MiB, the empty rows within 0.3 s, the packages that show one chart part or
# one pivot table definition thousands of times within 0.5 s.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
open="$build/xlsx/xlsx_bounded_open"
[ -x "$open" ] || { echo "no $open (configure a Release build with -DQUORVEL_TESTS=ON)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/xlsx/tests/make_amplification.py" "$work"
status=0
for file in "$work"/*.xlsx; do
  case $(basename "$file") in
    row_cells.xlsx) most_cpu=0.3 most_mib=64 ;;
    rows_empty.xlsx) most_cpu=0.3 most_mib=256 ;;
    charts_one_part.xlsx | pivots_one_cache.xlsx) most_cpu=0.5 most_mib=256 ;;
    *) most_cpu=1 most_mib=256 ;;
  esac
  line=$("$open" "$most_mib" "$file") || status=1
  cpu=$(echo "$line" | sed -n 's/.*cpu \([0-9.]*\) s.*/\1/p')
  over=$(echo "$cpu > $most_cpu" | bc)
  [ "$over" = 0 ] || status=1
  printf '%-26s %s%s\n' "$(basename "$file")" "${line#*: }" "$([ "$over" = 0 ] || echo " (over $most_cpu s)")"
done
echo "load: $(uptime)"
exit $status
