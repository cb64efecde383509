#!/usr/bin/env bash
# Makes the amplification workbooks (make_amplification.py), opens each in a child process that must
# stay under 256 MiB of peak memory, then replays them through the reader's fuzz target when it is
# built. Usage: amplification_test.sh BOUNDED_OPEN [FUZZ_TARGET]
set -euo pipefail
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_amplification.py" "$work"
# The address sanitizer's quarantine would hold freed memory back and count it against the bound.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8"
"$1" 256 "$work"/*.xlsx
# The replay leaves out libFuzzer's second run of each input for leaks: the open above has just read
# the same files under LeakSanitizer, and the second run doubled the longest test of the suite.
# QUORVEL_AMPLIFICATION_REPLAY=0 leaves the replay out (three quarters of the test's time; CI sets it).
if [ -n "${2:-}" ] && [ "${QUORVEL_AMPLIFICATION_REPLAY:-1}" != 0 ]; then
  "$2" -runs=0 -detect_leaks=0 "$work" 2>&1 | tail -n 2
fi
