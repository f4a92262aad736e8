#!/usr/bin/env bash
# Builds the tree (RelWithDebInfo, in build/) and runs the launcher benchmark.
#   bash bench/run.sh [RUNS]        RUNS alternating pairs per figure (default 10)
# Further arguments go to the benchmark program (see bench/LauncherBench.cpp),
# e.g. --control to compare the launcher with itself as a measure of noise.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
RUNS="${1:-10}"
[ $# -gt 0 ] && shift
JOBS="${JOBS:-4}"
GEN=()
command -v ninja >/dev/null 2>&1 && [ ! -f build/CMakeCache.txt ] && GEN=(-G Ninja)

cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS" --target launcher_bench
exec build/bench/launcher_bench --runs "$RUNS" "$@"
