#!/usr/bin/env bash
# The README's quick start (scripts/run-sample.sh) as an ordinary user runs
# it with sudo from a clone of their own: the script runs as root from the
# top of a clone whose directories all belong to the unprivileged user
# 65534. A root launcher refuses to run a service in another user's
# directory, so the script must start it elsewhere; the sample (absolute
# paths through ${launcher.dir}) starts, and its stop command stops it.
# The clone holds the script and the sample this build assembled; cmake is a
# stand-in that does nothing, as the sample is built already.
# Usage: quick-start-test.sh SOURCE_DIR BUILD_DIR JDK_HOME
set -euo pipefail

source_dir="$1"
build="$2"
jdk="$3"

source "$(dirname "${BASH_SOURCE[0]}")/test-lib.sh"

[ "$(id -u)" -eq 0 ] || fail "must run as root, as the quick start does with sudo"

clone="$scratch/clone"
mkdir -p "$clone/scripts" "$clone/build/sample/lib"
cp "$source_dir/scripts/run-sample.sh" "$clone/scripts/"
touch "$clone/build/CMakeCache.txt"
cp "$build/sample/launcher" "$build/sample/libinventory.so" "$build/sample/launcher.yml" "$clone/build/sample/"
cp "$build/sample/lib/sample-service.jar" "$clone/build/sample/lib/"
chown -R 65534:65534 "$clone"

mkdir "$scratch/bin"
printf '#!/bin/sh\nexit 0\n' > "$scratch/bin/cmake"
chmod 0755 "$scratch/bin/cmake"

# Java is found by the inventory library in a private root that holds only a
# view of the build's JDK.
roots="$scratch/jvms"
make_java_root "$roots" "$jdk"

# Run as sudo runs it: as root, in the directory it was called from. Its
# exit status lands in rc.
(
  cd "$clone"
  rc=0
  env -u JAVA_HOME -u JVM_OPTS PATH="$scratch/bin:$PATH" INVENTORY_JAVA_ROOTS="$roots" LC_ALL=C LANG=C \
    bash scripts/run-sample.sh > "$scratch/out.txt" 2> "$scratch/err.txt" || rc=$?
  echo "$rc" > "$scratch/rc"
) &
background_pid=$!
started_or_ended() {
  grep -q "Sample service started" "$scratch/out.txt" || [ -e "$scratch/rc" ]
}
wait_for started_or_ended && grep -q "Sample service started" "$scratch/out.txt" ||
  fail "the sample did not start: $(cat "$scratch/out.txt" "$scratch/err.txt")"

pidfile="$clone/build/sample/sample-service.pid"
stop_out="$(cd "$clone" && LC_ALL=C LANG=C build/sample/launcher stop --pidfile build/sample/sample-service.pid 2>&1)" ||
  fail "stop ended with $?: $stop_out"
[[ "$stop_out" == *"stopped gracefully"* ]] || fail "stop said: $stop_out"
wait "$background_pid" || true
background_pid=""
rc="$(cat "$scratch/rc")"
[ "$rc" = 0 ] || fail "the quick start ended with $rc: $(cat "$scratch/out.txt" "$scratch/err.txt")"
grep -q "Sample service: stop requested" "$scratch/out.txt" || fail "stop was not called: $(cat "$scratch/out.txt")"
[ ! -e "$pidfile" ] || fail "the PID file is left behind"
echo "ok: the quick start runs the sample from a clone of another user"
