#!/usr/bin/env bash
# Builds the launcher and runs the bundled sample Java service in the
# foreground. Ctrl+C stops it through the service's stop method. From a
# second terminal it can be stopped with:
#   build/sample/launcher stop --pidfile build/sample/sample-service.pid
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
# A new build directory is configured without the tests, which need packages
# the sample does not (scripts/install-deps.sh --tests); an existing one keeps
# its settings.
TESTS=()
[ -f build/CMakeCache.txt ] || TESTS=(-DLAUNCHER_BUILD_TESTS=OFF)
cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${TESTS[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target sample
exec build/sample/launcher start "$@"
