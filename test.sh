#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (clang 14, AddressSanitizer + UBSan, the
# fuzz targets) and runs every test, then builds and runs the unit tests with GCC. Each stage's wall
# time is printed as it ends and once more at the end (install, configure, build, fuzz, tests, gcc).
#
# QUORVEL_FUZZ_SECONDS (default 180) is the wall-clock budget of the whole fuzz stage: every corpus is
# replayed, then the targets fuzz side by side, one per core, for the time left (scripts/run-fuzz.sh);
# 0 skips the stage. QUORVEL_JOBS (default: the core count) bounds the build, fuzz and test jobs.
# QUORVEL_UNITY_BATCH (default 8) is the number of source files compiled as one unit: larger batches
# make a cold build cheaper and the rebuild after an edit dearer (.ci/run, always cold, uses 32).
# QUORVEL_DEBUG_INFO (default -g1: line tables, for the sanitizers' reports) is the debug-information
# option of the libraries; .ci/run takes -g0, which leaves the reports function names only.
# QUORVEL_TEST_PCH (default OFF) compiles the test files against one precompiled header; .ci/run
# turns it on (its header holds the build folder's paths, which the compiler cache cannot share), and
# so does QUORVEL_LIBRARY_PCH (default OFF) for the libraries' files. With it, the test files that
# link the model read a second header, which holds the model's headers too (QUORVEL_PCH_CODEGEN,
# cmake/quorvel.cmake): this default build, without one, is the one that fails on a test file that
# forgets one of those includes.
# The test files themselves are compiled without optimisation, debug information or the checks of
# undefined behaviour (the libraries they test keep all three): that took a third off their compile.
set -euo pipefail
cd "$(dirname "$0")"

stages=()
stage_start=$(date +%s)
# Ends the running stage: records and prints its wall time, starts the clock of the next one.
stage_done() {
  local now; now=$(date +%s)
  stages+=("$(printf '%-9s %4ds' "$1" $(( now - stage_start )))")
  echo "== stage $1: $(( now - stage_start ))s"
  stage_start=$now
}
print_stages() {
  [ ${#stages[@]} -gt 0 ] || return 0
  echo "== stage times"
  printf '   %s\n' "${stages[@]}"
}
trap print_stages EXIT

./scripts/install-deps.sh --test
stage_done install

build=build/test
# Let the compiler cache serve builds of the same sources in another checkout (CI clones afresh).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
jobs=${QUORVEL_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 ${QUORVEL_DEBUG_INFO--g1}" \
  -DQUORVEL_UNITY_BATCH="${QUORVEL_UNITY_BATCH:-8}" \
  -DQUORVEL_TEST_OPTIMIZE="-O0;-g0;-fno-sanitize=undefined" -DQUORVEL_DRIVER_OPTIMIZE=-O0 \
  -DQUORVEL_TESTS=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON -DQUORVEL_TEST_PCH="${QUORVEL_TEST_PCH:-OFF}" \
  -DQUORVEL_LIBRARY_PCH="${QUORVEL_LIBRARY_PCH:-OFF}" >/dev/null
stage_done configure

cmake --build "$build" -j "$jobs"
stage_done build

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

QUORVEL_FUZZ_JOBS=$jobs ./scripts/run-fuzz.sh "$build" "${QUORVEL_FUZZ_SECONDS:-180}"
stage_done fuzz

# A test that fails is run once more before the run fails: LeakSanitizer's check at exit can crash
# while stopping the GL driver's threads ("Tracer caught signal 11") after every test passed. A
# failure that repeats still fails the run, and the first failure's output stays in the log.
#
# The window tests mostly wait on the program they drive (about a third of a core each): ctest runs
# `jobs` tests and one more for each slot of the "waiting" resource, which a window test holds while
# it runs (quorvel_test_suites), so the cores stay busy while window tests wait. On two cores that is
# four tests at a time, at most two of them window tests: with one slot the fifteen window suites
# (sixteen minutes end to end, a third of a core each) ran one after another and outlasted every
# other test by five minutes. QUORVEL_WAITING_SLOTS (default: the jobs) sets the slots; 0 runs
# `jobs` tests of any kind at a time.
waiting=${QUORVEL_WAITING_SLOTS:-$jobs}
resources=()
if [ "$waiting" -gt 0 ]; then
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"waiting": [{"id": "0", "slots": %d}]}]}\n' "$waiting" \
    >"$build/ctest-resources.json"
  resources=(--resource-spec-file ctest-resources.json)
fi
(cd "$build" && ctest --output-on-failure -j "$(( jobs + waiting ))" "${resources[@]}" --repeat until-pass:2)
stage_done tests

# The second compiler: GCC (Debian's own c++) builds the unit tests without sanitizers in build/gcc,
# at -O1, and ctest runs them (ctest -L unit: the GoogleTest binaries run whole, not the window
# suites or the peer scripts), so that code only one compiler takes, or that one compiler's
# optimiser reads otherwise, fails here too. A warning in a library's files fails it as well
# (QUORVEL_WERROR): the warnings GCC gives in them are mended in the code, so that the release build
# that ./run.sh makes prints none. QUORVEL_GCC_TESTS: 1 (the default) runs the stage, 0
# skips it, auto (.ci/run) runs it on machines of 8 cores or more.
gcc_tests=${QUORVEL_GCC_TESTS:-1}
if [ "$gcc_tests" = auto ]; then
  if [ "$(nproc)" -ge 8 ]; then gcc_tests=1; else gcc_tests=0; fi
fi
if [ "$gcc_tests" = 1 ]; then
  gcc_build=build/gcc
  cmake -S . -B "$gcc_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DQUORVEL_WERROR=ON \
    -DQUORVEL_UNITY_BATCH="${QUORVEL_UNITY_BATCH:-8}" \
    -DQUORVEL_TESTS=ON -DQUORVEL_SANITIZE=OFF -DQUORVEL_FUZZ=OFF >/dev/null
  cmake --build "$gcc_build" -j "$jobs" --target quorvel_unit_tests
  (cd "$gcc_build" && ctest -L unit --output-on-failure -j "$jobs")
  stage_done gcc
fi
