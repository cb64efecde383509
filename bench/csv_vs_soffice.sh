#!/usr/bin/env bash
# Side by side: the typed import of a generated 100,000 x 10 CSV file by bench_csv and by LibreOffice
# converting the same file to .xlsx headless. LibreOffice's figure includes its start-up and the
# writing of the .xlsx; its start-up alone (a one-line file) is printed too.
# Usage: bench/csv_vs_soffice.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
. "$(dirname "$0")/peers.sh"
peer_setup bench_csv -- "$@"

python3 - "$work/table.csv" <<'PY'
import random, sys
rng = random.Random(2024)
with open(sys.argv[1], "w", newline="") as f:
    f.write("id,amount,date,share,flag,item,name,delta,empty,group\r\n")
    for row in range(1, 100001):
        r = rng.getrandbits(32)
        f.write(f"{row},{r % 100000}.{r % 100:02d},{1 + r % 12}/{1 + r % 28}/20{r % 30:02d},{r % 100}%,"
                f"{'TRUE' if r & 1 else 'FALSE'},item {r % 5000},\"Lee, \"\"J\"\"\",-{r % 1000}.5,,{r % 7}\r\n")
PY
printf 'a,b\r\n1,2\r\n' > "$work/tiny.csv"

soffice_times "$work/tiny.csv" "$work/table.csv"

ours=$(QUORVEL_CSV_FILE="$work/table.csv" "$bench" --benchmark_filter='^BM_ReadCsvFile$' \
        --benchmark_format=csv 2>/dev/null | awk -F, '/BM_ReadCsvFile/ {print $3 / 1000}')

echo "file: $(wc -c <"$work/table.csv") bytes, 100,000 records of 10 fields"
printf 'quorvel read_csv (typed):            %8.3f s\n' "$ours"
printf 'soffice --convert-to xlsx:           %8.3f s\n' "$full"
printf 'soffice start-up (one-line file):    %8.3f s\n' "$tiny"
printf 'soffice less start-up:               %8.3f s\n' "$(echo "$full - $tiny" | bc)"
