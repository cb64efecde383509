#!/bin/sh
# The amplification workbooks of xlsx/tests/make_amplification.py (packages of a few hundred
# kilobytes whose parts hold millions of tiny elements), each opened in a child process of a
# release build: prints its peak resident memory and CPU time.
#
#   bench/xlsx_amplification.sh [BUILD_DIR]     (default build/release; needs QUORVEL_TESTS=ON)
#
# Goal: every file opened or refused within 256 MiB of peak memory and 1 s of CPU.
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
  line=$("$open" 256 "$file") || status=1
  cpu=$(echo "$line" | sed -n 's/.*cpu \([0-9.]*\) s.*/\1/p')
  over=$(echo "$cpu > 1" | bc)
  [ "$over" = 0 ] || status=1
  printf '%-26s %s%s\n' "$(basename "$file")" "${line#*: }" "$([ "$over" = 0 ] || echo ' (over 1 s)')"
done
exit $status
