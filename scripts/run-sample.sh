#!/usr/bin/env bash
# Builds the tree and runs the sample: for now a small demo of the common
# library that prints a localized start-up line in English and in Russian and
# writes one technical-log record, then shows the log.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target common-demo -j "$(nproc)"

logdir="$(mktemp -d)"
trap 'rm -rf "$logdir"' EXIT
echo "--- English (LC_ALL=C)"
LC_ALL=C build/bin/common-demo "$logdir/demo.log"
echo "--- Russian (LC_ALL=ru_RU.UTF-8; the locale comes from scripts/install-deps.sh)"
LC_ALL=ru_RU.UTF-8 build/bin/common-demo "$logdir/demo.log"
echo "--- technical log (the first run's file was rotated to demo.log.1)"
cat "$logdir/demo.log.1" "$logdir/demo.log"
