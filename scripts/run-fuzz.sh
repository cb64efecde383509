#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time on a copy of its seed corpus, a few at a time.
# Usage: scripts/run-fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=${2:-20}
list="$build/fuzz-targets.txt"
[ "$seconds" -gt 0 ] || exit 0
[ -s "$list" ] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parallel=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))

run_one() {
  local exe=$1 corpus=$2 work=$3 seconds=$4
  local name; name=$(basename "$exe")
  mkdir -p "$work/$name"
  if "$exe" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$work/$name/" "$work/$name" "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: ok (${seconds}s)"
  else
    echo "fuzz $name: FAILED"; tail -n 60 "$work/$name.log"; return 1
  fi
}
export -f run_one

status=0
grep -v '^\s*$' "$list" | xargs -P "$parallel" -L 1 bash -c 'run_one "$0" "$1" '"$work $seconds" || status=1
exit $status
