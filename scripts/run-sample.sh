#!/usr/bin/env bash
# Builds the launcher and runs the bundled sample Java service in the
# foreground. Ctrl+C stops it through the service's stop method. From a
# second terminal it can be stopped with:
#   build/sample/launcher stop --pidfile build/sample/sample-service.pid
# The launcher is started in "/", as under systemd: the sample's paths are
# absolute (${launcher.dir}), and a launcher run as root (with sudo) refuses
# to run a service in a directory of another user, such as one's own clone.
# Relative paths given as arguments are therefore taken from "/".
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
cd /
exec "$ROOT/build/sample/launcher" start "$@"
