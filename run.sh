#!/usr/bin/env bash
# Installs what is missing, builds a release and starts the program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/apps/quorvel/OmbriskLocal" "$@"
