#!/usr/bin/env bash
# Builds the programs and the benchmark (RelWithDebInfo, in build/; a new
# build directory without the tests) and runs the launcher benchmark.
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
TESTS=()
if [ ! -f build/CMakeCache.txt ]; then
  command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
  # A new build directory is configured without the tests, which need
  # packages the benchmark does not (scripts/install-deps.sh --tests); an
  # existing one keeps its settings.
  TESTS=(-DLAUNCHER_BUILD_TESTS=OFF)
fi

cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${TESTS[@]}" >/dev/null
cmake --build build -j "$JOBS" --target launcher_bench
exec build/bench/launcher_bench --runs "$RUNS" "$@"
