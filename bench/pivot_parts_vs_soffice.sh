#!/usr/bin/env bash
# Our save of a workbook of 1,000,000 rows x 6 fields with a pivot table over it, against
# `soffice --convert-to xlsx` of the file we saved, in one run. Our figure is BM_SavePivot/1 of
# bench_xlsx_pivot_parts (its median save); LibreOffice's is the wall time of one conversion.
# Target: ours at least 5 times faster.
# Usage: bench/pivot_parts_vs_soffice.sh BENCH_XLSX_PIVOT_PARTS
set -euo pipefail
bench=${1:?usage: pivot_parts_vs_soffice.sh BENCH_XLSX_PIVOT_PARTS}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
QUORVEL_PIVOT_SAVE_TO="$tmp/pivot.xlsx" "$bench" --benchmark_filter='BM_SavePivot/1' --benchmark_format=json \
  >"$tmp/ours.json"
ours_ms=$(/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(round(d["benchmarks"][0]["real_time"]))' "$tmp/ours.json")
mkdir -p "$tmp/out"
start=$(date +%s%N)
soffice -env:UserInstallation=file://"$tmp/profile" --headless --convert-to xlsx --outdir "$tmp/out" "$tmp/pivot.xlsx" \
  >/dev/null 2>&1
end=$(date +%s%N)
[ -s "$tmp/out/pivot.xlsx" ] || { echo "soffice did not convert the file" >&2; exit 1; }
theirs_ms=$(( (end - start) / 1000000 ))
/usr/bin/python3 -c 'import sys; o, t = int(sys.argv[1]), int(sys.argv[2]); print(f"save with a pivot table: ours {o} ms, soffice --convert-to xlsx {t} ms, ratio {t / max(o, 1):.1f} (target >= 5)")' "$ours_ms" "$theirs_ms"
