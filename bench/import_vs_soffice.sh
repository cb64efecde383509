#!/usr/bin/env bash
# Side by side: bench_stores's import of 1,000,000 × 5 delimited values (about 50 MB) into a new
# sheet's table by data.fromTextCsv, against LibreOffice converting the same file to .xlsx headless
# (its figure includes its start-up and the writing of the .xlsx; start-up alone is printed too).
# The target: ours at least five times faster, in at most 8 s and 2 GB.
# Usage: bench/import_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_stores -- "$@"

python3 - "$work/import.csv" <<'PY'
import sys
with open(sys.argv[1], "w", newline="") as f:
    f.write("id,amount,name,flag,share\n")
    for r in range(1, 1_000_001):
        x = (r * 2654435761) % 2**32
        f.write(f"{r},{x % 100000}.{x % 10},item {x % 5000} of the north group,{'TRUE' if x & 1 else 'FALSE'},{x % 100}%\n")
PY
printf 'a,b\n1,2\n' > "$work/tiny.csv"

soffice_times "$work/tiny.csv" "$work/import.csv"

line=$(QUORVEL_IMPORT_FILE="$work/import.csv" "$bench" --benchmark_filter='^BM_ImportDelimitedText' \
         --benchmark_format=csv 2>/dev/null | grep BM_ImportDelimitedText)
ours=$(echo "$line" | awk -F, '{print $3 / 1000}')
rss=$(echo "$line" | awk -F, '{print $NF}')

echo "file: $(wc -c <"$work/import.csv") bytes, 1,000,000 records of 5 fields; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'quorvel data.fromTextCsv:            %8.3f s (peak %s MB)\n' "$ours" "$rss"
printf 'soffice --convert-to xlsx:           %8.3f s\n' "$full"
printf 'soffice start-up (one-line file):    %8.3f s\n' "$tiny"
printf 'soffice / quorvel:                   %8.1f x\n' "$(echo "$full / $ours" | bc -l)"
