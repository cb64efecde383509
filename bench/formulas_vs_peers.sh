#!/usr/bin/env bash
# Side by side: the formula workbook of gen_workbooks.py (600,101 formulas) opened, fully
# recalculated and written as CSV, whole process, by quorvel-run (file.open, file.saveAs), by
# LibreOffice headless (a private profile that recalculates OOXML files on load) and by Gnumeric
# (ssconvert --recalc). Runs alternate, three of each; prints the median seconds, the ratios and
# the peak RSS, and checks our CSV against formulas_expected.csv.
#
#   bench/formulas_vs_peers.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR (default build/rel) holds tools/quorvel-run of a release build. DATA_DIR, when given,
# holds formulas.xlsx and formulas_expected.csv already generated; otherwise they are generated into
# a temporary folder (about a minute). PEERS="lo gnumeric" chooses the peers (Gnumeric takes minutes;
# PEERS=none times ours alone).
# OURS_CPUS=2,3 runs ours (only) on those cores, as a machine of
# fewer cores would.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/rel}
run="$build/tools/quorvel-run"
[ -x "$run" ] || { echo "no $run: build the quorvel-run target of a release build" >&2; exit 1; }
shared_bench=${QUORVEL_SHARED_BENCH:-/work/shared/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${2:-}
if [ -z "$data" ]; then
  data="$work/data"
  /usr/bin/python3 "$shared_bench/gen_workbooks.py" "$data" >/dev/null
fi
book="$data/formulas.xlsx"
[ -f "$book" ] || { echo "no $book" >&2; exit 1; }

# LibreOffice: a private profile set to recalculate every OOXML file on load.
profile="$work/lo-profile"
mkdir -p "$profile/user"
cat >"$profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
XCU

cat >"$work/ours.jsonl" <<JSONL
{"id": "file.open", "params": {"path": "$book"}}
{"id": "file.saveAs", "params": {"path": "$work/ours.csv"}}
JSONL

# Runs the command, prints "seconds peak_rss_kb".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  cat "$work/time.txt"
}
ours() {
  if [ -n "${OURS_CPUS:-}" ]; then measure taskset -c "$OURS_CPUS" "$run" "$work/ours.jsonl"; else measure "$run" "$work/ours.jsonl"; fi
}
libreoffice() {
  measure soffice "-env:UserInstallation=file://$profile" --headless --convert-to csv --outdir "$work/lo" "$book"
}
gnumeric() { measure ssconvert --recalc "$book" "$work/gnumeric.csv"; }

have_gnumeric=false
if [[ " ${PEERS:-lo gnumeric} " == *" gnumeric "* ]] && command -v ssconvert >/dev/null; then have_gnumeric=true; fi
have_lo=false
if [[ " ${PEERS:-lo gnumeric} " == *" lo "* ]]; then have_lo=true; fi
if $have_lo; then libreoffice >/dev/null; fi  # sets the profile up

: >"$work/ours.txt"; : >"$work/lo.txt"; : >"$work/gn.txt"
for _ in 1 2 3; do
  ours >>"$work/ours.txt"
  if $have_lo; then libreoffice >>"$work/lo.txt"; fi
  if $have_gnumeric; then gnumeric >>"$work/gn.txt"; fi
done

median() { sort -n -k"$2" "$1" | awk -v k="$2" 'NR == 2 { print $k }'; }
printf '%-22s %10s %14s\n' tool seconds peak_rss_MB
row() { printf '%-22s %10.2f %14.0f\n' "$1" "$(median "$2" 1)" "$(echo "$(median "$2" 2) / 1024" | bc -l)"; }
row quorvel "$work/ours.txt"
if $have_lo; then row "libreoffice headless" "$work/lo.txt"; fi
if $have_gnumeric; then row "gnumeric ssconvert" "$work/gn.txt"; fi
us=$(median "$work/ours.txt" 1)
if $have_lo; then printf 'libreoffice / quorvel: %.2f\n' "$(echo "$(median "$work/lo.txt" 1) / $us" | bc -l)"; fi
if $have_gnumeric; then printf 'gnumeric / quorvel:    %.2f\n' "$(echo "$(median "$work/gn.txt" 1) / $us" | bc -l)"; fi

echo "our CSV against formulas_expected.csv:"
/usr/bin/python3 "$shared_bench/compare_csv.py" "$data/formulas_expected.csv" "$work/ours.csv"
