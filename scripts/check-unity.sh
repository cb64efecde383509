#!/usr/bin/env bash
# Compiles each library and each test binary as a single translation unit, syntax only, so that every
# clash of file-local names between files of one target shows at once (the rule is in
# cmake/quorvel.cmake; the libraries' files that read the full JSON header stay with the others).
# Run it after adding files beside others, or after merging branches that did.
# Usage: scripts/check-unity.sh [BUILD_DIR]   (default build/unity-check; QUORVEL_JOBS bounds the jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/unity-check}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQUORVEL_UNITY=ON -DQUORVEL_UNITY_BATCH=1000 -DQUORVEL_UNITY_JSON_APART=OFF -DQUORVEL_TESTS=ON -DQUORVEL_FUZZ=OFF -DQUORVEL_SANITIZE=OFF >/dev/null
# Each unit's compile command from compile_commands.json, with -fsyntax-only for its output.
python3 - "$build/compile_commands.json" >"$build/unity-check.sh" <<'PY'
import json, re, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if re.search(r"_batches(_[0-9a-f]+)?(_json)?/batch_[0-9]+\.cpp$", entry["file"]):
        command = re.sub(r" -o \S+", " -fsyntax-only -ferror-limit=0", entry["command"])
        print("cd %s && %s" % (shlex.quote(entry["directory"]), command))
PY
units=$(wc -l <"$build/unity-check.sh")
tr '\n' '\0' <"$build/unity-check.sh" | xargs -0 -P "${QUORVEL_JOBS:-$(nproc)}" -I{} sh -c '{}'
echo "check-unity: $units units, no clash"
