#!/usr/bin/env bash
# The fuzz stage of a build: every target first replays its seed corpus once (hostile seeds must be
# refused, not crash), then all targets fuzz a copy of their corpus, as many at a time as there are
# cores, for a shared wall-clock budget.
#
# Usage: scripts/run-fuzz.sh BUILD_DIR [SECONDS]
#   SECONDS  wall-clock budget of the whole stage, replays included (default 180; 0 skips the stage).
#            The time left after the replays is shared out evenly: with J jobs at a time (the core
#            count, or QUORVEL_FUZZ_JOBS) the N targets run in ceil(N / J) rounds, and each target
#            fuzzes for (SECONDS - replay time) / rounds seconds less each run's own overhead (its
#            start, its corpus, libFuzzer's last second), never less than QUORVEL_FUZZ_MIN_SECONDS
#            (default 5). More cores fuzz each target longer in the same time.
set -euo pipefail
build=$1
budget=${2:-180}
list="$build/fuzz-targets.txt"
[ "$budget" -gt 0 ] || exit 0
[ -s "$list" ] || exit 0

jobs=${QUORVEL_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] || jobs=1
floor=${QUORVEL_FUZZ_MIN_SECONDS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -v '^\s*$' "$list" >"$work/targets"
count=$(wc -l <"$work/targets")

# Replays the corpus once: every seed must be read without a fault. The time limit only catches a
# hang; how fast hostile seeds are refused is for the targets' corpus tests.
replay_one() {
  local exe=$1 corpus=$2 work=$3
  local name; name=$(basename "$exe")
  if ! "$exe" -runs=0 -timeout=60 -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$work/$name-" "$corpus" \
       >"$work/$name.replay.log" 2>&1; then
    echo "fuzz $name: corpus replay FAILED"; tail -n 60 "$work/$name.replay.log"; return 1
  fi
}

# Fuzzes a fresh copy of the corpus for the given time; new inputs go to the copy, not the sources.
# A fifth field of the target's line bounds the length of the inputs it makes.
fuzz_one() {
  local exe=$1 corpus=$2 work=$3 seconds=$4 max_len=${5:-}
  local name; name=$(basename "$exe")
  local bound=()
  [ -z "$max_len" ] || bound=(-max_len="$max_len")
  mkdir -p "$work/$name"
  if "$exe" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 "${bound[@]}" \
       -artifact_prefix="$work/$name/" "$work/$name" "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: ok (${seconds}s)"
  else
    echo "fuzz $name: FAILED"; tail -n 60 "$work/$name.log"; return 1
  fi
}
export -f replay_one fuzz_one

start=$(date +%s)
xargs -P "$jobs" -L 1 bash -c 'replay_one "$0" "$1" '"$work" <"$work/targets" || exit 1
replayed=$(( $(date +%s) - start ))
echo "fuzz: $count corpora replayed in ${replayed}s"

left=$(( budget - replayed ))
# Targets run in rounds of `jobs`; the per-target time makes the rounds fill what is left. A target
# runs about a second past its -max_total_time (libFuzzer looks at the clock once a second) plus its
# start and its corpus's run, which the replay timed: both come off each round, so that the stage
# keeps to its budget (on two cores, 26 rounds of 2 s took 91 s of a 60 s budget).
rounds=$(( (count + jobs - 1) / jobs ))
overhead=$(( 1 + (replayed * jobs + count - 1) / count ))
seconds=$(( left > 0 ? left / rounds - overhead : 0 ))
[ "$seconds" -ge "$floor" ] || seconds=$floor
echo "fuzz: $count targets, $jobs at a time, ${seconds}s each"

status=0
xargs -P "$jobs" -L 1 bash -c 'fuzz_one "$0" "$1" '"$work $seconds"' "${2:-}"' <"$work/targets" || status=1
echo "fuzz: stage took $(( $(date +%s) - start ))s"
exit $status
