#!/usr/bin/env bash
# Runs one script through quorvel-run in a fresh temporary folder and compares the output with the
# script's .expected file line by line. Files beside the script named NAME.* other than the script and
# its expectation are copied into the folder first, so a script can open fixtures by plain name; the
# folder of fixtures is also given as $QUORVEL_FIXTURES.
set -euo pipefail
runner=$1
script=$2
dir=$(dirname "$script")
name=$(basename "$script" .jsonl)
expected_file="$dir/$name.expected"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVEL_FIXTURES="$dir/fixtures"
export QUORVEL_LOCAL_PROFILE_DIR="$work/profile"
cd "$work"
if [ -d "$dir/fixtures" ]; then cp -r "$dir/fixtures/." "$work/"; fi
actual=$("$runner" "$script")
expected=$(cat "$expected_file")
if [ "$actual" != "$expected" ]; then
  echo "output of $name differs (expected, then actual):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "ok"
