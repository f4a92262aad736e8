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
#   umask     installed under umask 000, 027 and 077 in turn (as root):
#             every directory the install creates, the prefix and its
#             missing parents included, is 0755 and the files keep their
#             modes, so another user (65534) reads every file and runs every
#             program but can neither put a file into the installation nor
#             replace the sample's jar; root's start of the installed sample
#             runs the sample; an existing prefix keeps its own mode
# Usage: install-test.sh layout|unit|umask BUILD_DIR JDK_HOME
set -euo pipefail

mode="$1"
build="$2"
jdk="$3"

source "$(dirname "${BASH_SOURCE[0]}")/test-lib.sh"

prefix="$scratch/zvk-launcher"
install_into() {
  cmake --install "$build" --prefix "$1" > "$scratch/install.txt" || fail "cmake --install: $(cat "$scratch/install.txt")"
}
# The umask mode installs once for every umask it tries.
[ "$mode" = umask ] || install_into "$prefix"

# Starts the installed sample as root and stops it with the installed
# launcher's stop mode: the sample's own class runs and stops gracefully.
run_sample() {
  # Java is found by the inventory library beside the sample in a private
  # root that holds only a view of the build's JDK.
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
  # the class path and the PID file.
  run_sample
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

# The modes the install gives its files.
installed_mode() {
  case "$1" in
    launcher | sample/launcher | installer/zvk-installer | installer/zvk-installer-cli) echo 755 ;;
    *) echo 644 ;;
  esac
}

umask_table() {
  # The other user must reach the installations to try anything there.
  chmod 0755 "$scratch"
  local other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  local u top wrong file rc out dir
  for u in 000 027 077; do
    # The prefix and two parents of it that do not exist yet.
    top="$scratch/umask-$u"
    prefix="$top/opt/zvk-launcher"
    (umask "$u" && install_into "$prefix")
    wrong="$(find "$top" -type d ! -perm 0755 -printf '%m %P/\n')"
    [ -z "$wrong" ] || fail "directories the install created under umask $u are not 0755:
$wrong"
    wrong=""
    while IFS= read -r file; do
      [ "$(stat -c %a "$prefix/$file")" = "$(installed_mode "$file")" ] ||
        wrong+="$(stat -c %a "$prefix/$file") $file"$'\n'
    done < <(find "$prefix" -type f -printf '%P\n')
    [ -z "$wrong" ] || fail "installed files without their own modes under umask $u:
$wrong"

    # Every file is read and every program run by another user, the way a
    # service's own account or systemd's dynamic user runs the sample. The
    # program is started by a shell of theirs: setpriv itself would still
    # hold root's capabilities when it starts it.
    while IFS= read -r file; do
      "${other[@]}" cat "$prefix/$file" > /dev/null ||
        fail "another user cannot read $file installed under umask $u"
      [ "$(installed_mode "$file")" = 755 ] || continue
      rc=0
      out="$("${other[@]}" sh -c 'exec "$@"' sh "$prefix/$file" --version 2>&1)" || rc=$?
      # The installers have no version option: they ran when they said why
      # they end.
      [ "$rc" -ne 126 ] && [ "$rc" -ne 127 ] ||
        fail "another user cannot run $file installed under umask $u: $out"
      case "$file" in
        launcher | sample/launcher) [ "$out" = "Version 3.10.5+8" ] || fail "$file --version as another user: $out" ;;
      esac
    done < <(find "$prefix" -type f -printf '%P\n')

    # The other user tries to put a file into every directory of the
    # installation, and a jar of their own in place of the sample's.
    local jar="$prefix/sample/lib/sample-service.jar" copy="$scratch/sample-service.jar"
    cp -p "$jar" "$copy"
    printf 'not the sample\n' > "$scratch/theirs.jar"
    chmod 0644 "$scratch/theirs.jar"
    while IFS= read -r dir; do
      if "${other[@]}" sh -c ': > "$1/theirs"' sh "$dir" 2> /dev/null; then
        fail "another user could create a file in ${dir#"$scratch"}/ (umask $u)"
      fi
    done < <(find "$top" -type d)
    if "${other[@]}" sh -c 'cp "$1" "$2.new" && mv -f "$2.new" "$2"' sh "$scratch/theirs.jar" "$jar" 2> /dev/null; then
      fail "another user replaced the sample's jar (umask $u)"
    fi
    cmp -s "$jar" "$copy" || fail "the sample's jar changed (umask $u)"

    # A prefix made beforehand keeps the mode its administrator gave it,
    # and so does a directory in it.
    local existing="$top/existing"
    mkdir -m 0750 "$existing"
    mkdir -m 0700 "$existing/sample"
    (umask "$u" && install_into "$existing")
    [ "$(stat -c %a "$existing")" = 750 ] || fail "the existing prefix became $(stat -c %a "$existing") (umask $u)"
    [ "$(stat -c %a "$existing/sample")" = 700 ] ||
      fail "the existing sample/ became $(stat -c %a "$existing/sample") (umask $u)"
    wrong="$(find "$existing" -mindepth 1 -type d ! -path "$existing/sample" ! -perm 0755 -printf '%m %P/\n')"
    [ -z "$wrong" ] || fail "directories created in an existing prefix under umask $u are not 0755:
$wrong"
  done

  # Root's start of the sample installed under umask 000.
  prefix="$scratch/umask-000/opt/zvk-launcher"
  run_sample
}

case "$mode" in
  layout) layout ;;
  unit) unit ;;
  umask) umask_table ;;
  *) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
