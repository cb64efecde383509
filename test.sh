#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (clang 14, AddressSanitizer + UBSan, the
# fuzz targets) and runs every test. QUORVEL_FUZZ_SECONDS (default 20) bounds each fuzz run; 0 skips them.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --test

build=build/test
# Let the compiler cache serve builds of the same sources in another checkout (CI clones afresh).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DQUORVEL_TESTS=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

./scripts/run-fuzz.sh "$build" "${QUORVEL_FUZZ_SECONDS:-20}"

cd "$build"
ctest --output-on-failure -j "$jobs"
