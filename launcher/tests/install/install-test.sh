#!/usr/bin/env bash
# Installs the build tree into a scratch prefix with "cmake --install" and
# checks the installed directory:
#   layout    exactly the programs, libraries and sample files users need,
#             and the empty installer/lib/ for the Java installer's jar
#             files, none with a run-time search path; the installed launcher prints
#             its version and runs the sample service, which the installed
#             launcher's stop mode stops gracefully
#   unit      the sample's systemd unit, with its paths set to the prefix,
#             passes "systemd-analyze verify" without a single remark
# Usage: install-test.sh layout|unit BUILD_DIR JDK_HOME
set -euo pipefail

mode="$1"
build="$2"
jdk="$3"

source "$(dirname "${BASH_SOURCE[0]}")/test-lib.sh"

prefix="$scratch/zvk-launcher"
cmake --install "$build" --prefix "$prefix" > "$scratch/install.txt" || fail "cmake --install: $(cat "$scratch/install.txt")"

layout() {
  local expected actual
  expected="$(printf '%s\n' \
    installer/zvk-installer installer/zvk-installer-cli launcher libinventory.so \
    sample/launcher sample/launcher.yml sample/lib/sample-service.jar sample/libinventory.so \
    sample/zvk-sample.service | sort)"
  actual="$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"
  [ "$actual" = "$expected" ] || fail "installed files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual") || true)"
  [ -d "$prefix/installer/lib" ] || fail "installer/lib/, where the Java installer's jar files go, is not installed"

  local f
  for f in launcher libinventory.so sample/launcher sample/libinventory.so installer/zvk-installer installer/zvk-installer-cli; do
    if readelf -d "$prefix/$f" | grep -Eq '\((RPATH|RUNPATH)\)'; then
      fail "$f carries a run-time search path: $(readelf -d "$prefix/$f" | grep -E 'RPATH|RUNPATH')"
    fi
  done
  for f in launcher sample/launcher installer/zvk-installer installer/zvk-installer-cli; do
    [ -x "$prefix/$f" ] || fail "$f is not executable"
  done

  local version
  version="$("$prefix/launcher" --version)" || fail "installed launcher --version ended with $?"
  [ "$version" = "Version 3.10.5+8" ] || fail "unexpected version line: $version"

  # The sample as installed: launcher.yml beside the program names the class,
  # the class path and the PID file; the inventory library beside it finds
  # Java in a private root that holds only a view of the build's JDK.
  local roots="$scratch/jvms"
  make_java_root "$roots" "$jdk"

  local pidfile="$prefix/sample/sample-service.pid"
  (cd "$scratch" && exec env -u JAVA_HOME -u JVM_OPTS INVENTORY_JAVA_ROOTS="$roots" LC_ALL=C LANG=C \
      "$prefix/sample/launcher" start > "$scratch/out.txt" 2> "$scratch/err.txt") &
  background_pid=$!
  wait_for grep -q "Sample service started" "$scratch/out.txt" ||
    fail "the sample did not start: $(cat "$scratch/out.txt" "$scratch/err.txt")"
  [ "$(cat "$pidfile")" = "$background_pid" ] || fail "the PID file does not name the launcher"

  local stop_out rc=0
  stop_out="$(LC_ALL=C LANG=C "$prefix/sample/launcher" stop --pidfile "$pidfile" 2>&1)" || rc=$?
  [ "$rc" -eq 0 ] || fail "stop ended with $rc: $stop_out"
  [[ "$stop_out" == *"Launcher with PID=$background_pid stopped gracefully"* ]] || fail "stop said: $stop_out"
  rc=0
  wait "$background_pid" || rc=$?
  background_pid=""
  [ "$rc" -eq 0 ] || fail "the sample's launcher ended with $rc: $(cat "$scratch/err.txt")"
  grep -q "Sample service: stop requested" "$scratch/out.txt" || fail "stop was not called: $(cat "$scratch/out.txt")"
  grep -q "Sample service finished its work" "$scratch/out.txt" || fail "start did not return: $(cat "$scratch/out.txt")"
  [ ! -e "$pidfile" ] || fail "the PID file is left behind"
}

unit() {
  local unit="$prefix/sample/zvk-sample.service"
  grep -q "^ExecStart=$prefix/sample/launcher start " "$unit" || fail "ExecStart does not name the installed launcher: $(grep ExecStart "$unit")"
  grep -v "^#" "$unit" | grep -q "/opt/zvk-launcher/" && fail "the unit still names the default directory"
  local remarks rc=0
  remarks="$(systemd-analyze verify "$unit" 2>&1)" || rc=$?
  [ "$rc" -eq 0 ] || fail "systemd-analyze verify ended with $rc: $remarks"
  [ -z "$remarks" ] || fail "systemd-analyze verify remarks: $remarks"
}

case "$mode" in
  layout) layout ;;
  unit) unit ;;
  *) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
