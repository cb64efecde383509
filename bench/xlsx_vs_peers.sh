#!/usr/bin/env bash
# Whole-process conversions side by side, each run alternately with the peers, median of RUNS (3):
#   values.xlsx (100,000 x 10) -> csv, values 1,000,000 x 10 -> csv, and that CSV -> xlsx,
# ours through quorvel-run (file.open, file.saveAs), LibreOffice headless (--convert-to, a private
# profile, recalculation on load forced), Gnumeric's ssconvert --recalc and openpyxl's read-only load
# (reading every cell; it writes no CSV). Prints seconds (and CPU seconds, the steadier figure on a
# busy machine), peak RSS, the ratio of each peer's time to ours, and the floor: inflating the sheet
# part and one scan of its bytes. Our CSV is checked against the generator's values.csv with
# compare_csv.py: speed never at the cost of a value.
#
# Usage: bench/xlsx_vs_peers.sh [BUILD_DIR]   (a Release build with the quorvel-run target built)
#   ROWS_BIG=1000000 sets the large case's rows (0 skips it); RUNS=3; DATA=dir reuses generated files;
#   PEERS="lo gnumeric openpyxl" chooses the peers (Gnumeric and openpyxl take minutes on the large case);
#   OURS_CPUS=2,3 runs ours on those cores, as a machine of fewer cores would; PEER_CPUS=2,3 runs the
#   peers on cores of their own choosing too (the same as OURS_CPUS for a comparison on the same cores);
#   CASES="values_to_csv big_to_csv big_csv_to_xlsx reopened" (all) runs those alone, and makes only the
#   files they read (big_csv_to_xlsx needs no .xlsx: DATA with big/values.csv alone will do);
#   BASE_RUN=path/to/quorvel-run times another build of ours ("base", e.g. main's) alternately with the
#   others, on OURS_CPUS too, and checks that its .xlsx has the same digest as ours.
#
# Figures, big_csv_to_xlsx (1,000,000 x 10 .csv -> .xlsx), ours and LibreOffice on the same two cores
# (OURS_CPUS=11,12 PEER_CPUS=11,12), medians of three, the build before as BASE_RUN in the same runs:
# at loads of 10-17, 3.7-8 and 2.9-5, ours 4.09, 3.80 and 3.97 s (cpu 7.57, 7.20 and 7.50 s, 531-533
# MiB), the build before 4.37, 4.28 and 4.31 s (cpu 8.48, 8.17 and 8.29 s), LibreOffice 64.4, 59.6 and
# 60.9 s (2,634 MiB): 15.7x, 15.7x and 15.3x (the build before: 14.7x, 13.9x, 14.1x). The open alone
# went from 1.77 s of CPU to 1.02 s: dates and words typed without the general steps, the repeated
# texts hashed by words with each entry's first bytes and length beside it, a row's storage made once
# at its cells' count with the cells built in it, the splitter and the UTF-8 check sixteen bytes at a
# time, and each reading thread's heap backed a megabyte ahead in one call (MADV_POPULATE_WRITE: a
# fresh page costs 1.6 us that way here against 2.7 us by its fault; 113,000 faults became 13,000).
# The save: the walk of each chunk's blocks steps over literals and a whole match at once, two
# chunks side by side (0.30 s -> 0.16 s on one core), a row's plain cells go to the sheet's text in
# one append, and the shared strings find repeated texts by address and short ones in their slots.
# This machine's scheduler packs a process's busy threads onto fewer processors than it may use for
# their first tens of milliseconds (two readers sharing one while the other waited); holding each
# thread to a processor of its own gave 2-4 % less time and was not kept: a desktop program whose
# threads may not move would wait behind any other program busy on their processors. What is left
# of the CPU: libdeflate at level 6 about 68 %, the rest of the save about 12 % (the cells' XML, the
# shared strings, the block walk 2 %), the open about 13 % (the typing of fields, the splitter, the
# repeated texts, the file's read and its pages), the system the rest; and, one core at a time at
# the end, the flush (see below) and the release of the process's memory at its exit (about 55 ms).
# The .xlsx is byte for byte the same (sha256 ff241b14...): libdeflate's level and its 1 MiB chunks,
# which fix the bytes, stay as they are; the worksheet's compressed bytes go to the file as they are
# made. A store filled by the reader's whole
# rows knows it holds no formula and where its cells end, so neither the recalculation after opening
# nor the saved dimension walks it.
# The flush before the rename waited 15-65 ms on the two cores (up to 365 ms while other work kept
# the disk busy: the disk's cache is emptied of everything written since the last flush), with both
# cores idle. The file is now flushed every 8 MiB on a thread of its own while the save goes on, and
# the last flush waits 6-13 ms (xlsx and csv alike). Same runs, release build, 2 cores (10,11),
# medians of 5, the build before as BASE_RUN: csv -> xlsx 3.84 s against 3.90 (load 5.7) and 4.05
# against 4.77 (load 4.5-5.5), cpu 7.45-7.53 s both; xlsx -> csv 1.74 against 1.79 s (load 4.5); on
# 8 cores (2-9) 1.33 against 1.30 and 1.02 against 1.04 (load 5.5-6.9). On 2 cores the save keeps
# both cores busy from its first chunk to its last (the cells' XML made while the chunks are
# compressed; the shared strings compressed while the last chunks are): with libdeflate's 5.5 s of
# CPU fixed, the open's 0.95 s and the rest of the save's 0.75 s, the two cores cannot finish below
# about 3.6 s.
# With the open's fields typed and split in one pass and the file viewed where the system keeps it
# (PEERS=lo, the build before as BASE_RUN): eight cores (2-9) at a load of 1-2: 1,000,000 x 10 xlsx ->
# csv 0.70 s (the build before 0.85) against LibreOffice's 31.60 s, 45.1x; csv -> xlsx 1.17 s (1.24)
# against 52.96 s, 45.3x; two cores (10,11) at a load of 2-3: xlsx -> csv 1.63 s (1.74) against
# 33.45 s, 20.5x; csv -> xlsx 3.64 s (3.78, cpu 7.01 s) against 59.48 s, 16.3x (527 MiB against
# 2,634); the .xlsx the same bytes.
# With the reader's shared strings counted per piece and its straight path for plain cells (PEERS=lo,
# PEER_CPUS the same cores): two cores (10,11) at a load of 2: xlsx -> csv 1.04 s against 16.43 s,
# 15.8x; csv -> xlsx 2.65 s against 47.56 s, 17.9x; eight cores (2-9) at a load of 1-2: xlsx -> csv
# 0.64 s against 23.77 s, 37.1x; csv -> xlsx 1.26 s against 52.14 s, 41.4x (558 MiB against 2,634);
# the .xlsx the same bytes (sha256 ff241b14...).
set -euo pipefail
build=${1:-build/bench}
run="$build/tools/quorvel-run"
[ -x "$run" ] || { echo "no $run: build the quorvel-run target first" >&2; exit 1; }
shared=$(cd "$(dirname "$0")/../.." && pwd)/shared/bench
[ -d "$shared" ] || shared=/work/shared/bench
runs=${RUNS:-3}
peers=" ${PEERS:-lo gnumeric openpyxl} "
rows_big=${ROWS_BIG:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${DATA:-$work/data}
cases=" ${CASES:-values_to_csv big_to_csv big_csv_to_xlsx reopened} "
wants() { [[ $cases == *" $1 "* ]]; }

if { wants values_to_csv || wants big_to_csv || wants reopened; } && [ ! -f "$data/values.xlsx" ]; then
  /usr/bin/python3 "$shared/gen_workbooks.py" "$data" >/dev/null
fi
if [ "$rows_big" != 0 ] && { [ ! -f "$data/big/values.csv" ] ||
  { { wants big_to_csv || wants reopened; } && [ ! -f "$data/big/values.xlsx" ]; }; }; then
  mkdir -p "$data/big"
  /usr/bin/python3 -c "
import sys; sys.path.insert(0, '$shared'); import gen_workbooks as g
g.write_values('$data/big', $rows_big, 20240101)"
fi

profile="-env:UserInstallation=file://$work/lo-profile"
# LibreOffice recalculates every .xlsx it loads (OOXMLRecalcMode 0: always).
mkdir -p "$work/lo-profile/user"
cat >"$work/lo-profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
XCU
warm="$data/values.xlsx"
[ -f "$warm" ] || { warm="$work/warm.csv"; printf 'a,b\n1,2\n' >"$warm"; }
soffice --headless "$profile" --convert-to csv --outdir "$work/warm" "$warm" >/dev/null 2>&1 || true

# measure NAME COMMAND...: seconds and peak RSS (KiB) of one run, appended to $work/NAME.
measure() {
  local name=$1
  shift
  # Through bash, so the helpers below (exported functions) run as commands of their own.
  /usr/bin/time -f "%e %M %U %S" -o "$work/one" bash -c '"$@"' _ "$@" >/dev/null 2>&1 || echo "($name failed)" >&2
  cat "$work/one" >>"$work/$name"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
seconds() { awk '{print $1}' "$work/$1" | median; }
peak_mib() { awk '{print $2 / 1024}' "$work/$1" | median; }
cpu() { awk '{print $3 + $4}' "$work/$1" | median; }

ours() {  # ours IN OUT
  printf '{"id":"file.open","params":{"path":"%s"}}\n{"id":"file.saveAs","params":{"path":"%s"}}\n' "$1" "$2" >"$work/script.jsonl"
  if [ -n "${OURS_CPUS:-}" ]; then taskset -c "$OURS_CPUS" "$run" "$work/script.jsonl"; else "$run" "$work/script.jsonl"; fi
}
base() {  # base IN OUT: the same through BASE_RUN
  printf '{"id":"file.open","params":{"path":"%s"}}\n{"id":"file.saveAs","params":{"path":"%s"}}\n' "$1" "$2" >"$work/base.jsonl"
  if [ -n "${OURS_CPUS:-}" ]; then taskset -c "$OURS_CPUS" "$BASE_RUN" "$work/base.jsonl"; else "$BASE_RUN" "$work/base.jsonl"; fi
}
openpyxl_read() {
  /usr/bin/python3 -c "
import openpyxl, sys
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = sum(1 for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for v in row if v is not None)
print(n)" "$1"
}
floor() {  # inflate the sheet part and scan its bytes once
  unzip -p "$1" xl/worksheets/sheet1.xml | wc -l
}

export -f ours base openpyxl_read floor
export run work OURS_CPUS BASE_RUN

# The peers' command prefix: pinned to PEER_CPUS when it is set.
peer_pin=()
if [ -n "${PEER_CPUS:-}" ]; then peer_pin=(taskset -c "$PEER_CPUS"); fi
# case NAME IN FORMAT: ours and the peers alternately, RUNS times.
case_of() {
  local name=$1 in=$2 format=$3
  local out="$work/out_$name"
  mkdir -p "$out"
  for _ in $(seq "$runs"); do
    measure "$name.ours" ours "$in" "$out/ours.$format"
    if [ -n "${BASE_RUN:-}" ]; then measure "$name.base" base "$in" "$out/base.$format"; fi
    if [[ $peers == *" lo "* ]]; then
      measure "$name.lo" "${peer_pin[@]}" soffice --headless "$profile" --convert-to "$format" --outdir "$out/lo" "$in"
    fi
    if [[ $peers == *" gnumeric "* ]]; then measure "$name.gnumeric" "${peer_pin[@]}" ssconvert --recalc "$in" "$out/gnumeric.$format"; fi
    if [ "${in##*.}" = xlsx ]; then
      if [[ $peers == *" openpyxl "* ]]; then measure "$name.openpyxl" openpyxl_read "$in"; fi
      measure "$name.floor" floor "$in"
    fi
  done
  local base
  base=$(seconds "$name.ours")
  printf '%s\n' "$name"
  for who in ours base lo gnumeric openpyxl floor; do
    [ -f "$work/$name.$who" ] || continue
    local s
    s=$(seconds "$name.$who")
    printf '  %-9s %8.2f s  (cpu %7.2f s)  %7.0f MiB  peer/ours %6.2f\n' "$who" "$s" "$(cpu "$name.$who")" \
      "$(peak_mib "$name.$who")" "$(echo "$s / $base" | bc -l)"
  done
}

check() {  # check EXPECTED GOT
  if /usr/bin/python3 "$shared/compare_csv.py" "$1" "$2" >"$work/compare" 2>&1; then
    echo "  values: ours matches $(basename "$1")"
  else
    echo "  values: ours DIFFERS from $(basename "$1"):"
    head -n 5 "$work/compare" | sed 's/^/    /'
  fi
}

if wants values_to_csv; then
  case_of values_to_csv "$data/values.xlsx" csv
  check "$data/values.csv" "$work/out_values_to_csv/ours.csv"
fi
if [ "$rows_big" != 0 ]; then
  if wants big_to_csv; then
    case_of big_to_csv "$data/big/values.xlsx" csv
    check "$data/big/values.csv" "$work/out_big_to_csv/ours.csv"
  fi
  if wants big_csv_to_xlsx; then
    case_of big_csv_to_xlsx "$data/big/values.csv" xlsx
    # The same input always gives the same bytes: this digest is compared from one build to the next.
    digest=$(sha256sum <"$work/out_big_csv_to_xlsx/ours.xlsx" | cut -d' ' -f1)
    echo "  ours.xlsx sha256 $digest"
    if [ -n "${BASE_RUN:-}" ]; then
      if [ "$(sha256sum <"$work/out_big_csv_to_xlsx/base.xlsx" | cut -d' ' -f1)" = "$digest" ]; then
        echo "  base.xlsx: the same bytes"
      else
        echo "  base.xlsx DIFFERS"
      fi
    fi
  fi
fi

# The large workbook made by openpyxl, opened and saved by us, reopens in LibreOffice with the same values.
if [ "$rows_big" != 0 ] && wants reopened; then
  ours "$data/big/values.xlsx" "$work/big_saved.xlsx" >/dev/null
  soffice --headless "$profile" --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir "$work/reopened" \
    "$work/big_saved.xlsx" >/dev/null 2>&1  # comma, double quote, UTF-8
  echo "saved by us, reopened by LibreOffice:"
  check "$data/big/values.csv" "$work/reopened/big_saved.csv"
fi
echo "load: $(uptime)"
