#!/usr/bin/env bash
# Pipes a small script through quorvel-run and compares its output line by line; then runs the same
# script from a file argument.
set -euo pipefail
runner="$1"
dir="$2"
actual=$("$runner" < "$dir/script.jsonl")
expected=$(cat "$dir/script.expected")
if [ "$actual" != "$expected" ]; then
  echo "output from standard input differs:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
from_file=$("$runner" "$dir/script.jsonl")
if [ "$from_file" != "$expected" ]; then
  echo "output from a file argument differs:"
  diff <(echo "$expected") <(echo "$from_file") || true
  exit 1
fi
if "$runner" "$dir/no-such-script.jsonl" 2>/dev/null; then
  echo "a missing script must fail"
  exit 1
fi
echo "ok"
