#!/usr/bin/env bash
# The sample service as an administrator installs it, run by a real systemd.
# The build tree is installed as the README says ("cmake --install --strip",
# here into a staging directory with DESTDIR, under a restrictive umask 077
# that must not keep the service's user out); then a throwaway container of
# this machine's own /usr is booted with systemd-nspawn (a fresh /etc and
# /var in memory, no network, the staged installation at /opt/zvk-launcher,
# the installed unit in /run/systemd/system, and JDK 17 as the only Java
# under /usr/lib/jvm) and driven with systemctl through nsenter. Checked:
#   - "systemd-analyze security" of the unit, printed, rates it 2.0 or lower
#   - start: active, the main process is the launcher, running as an
#     unprivileged user, named by the PID file; the service's output is in
#     the journal
#   - stop: the service's stop method runs, Result=success, exit status 0,
#     the runtime directory with the PID file is gone (the launcher removed
#     the file), the technical log in the logs directory is complete
#   - kill --kill-whom=main -s SIGUSR2: stopFast runs, the unit ends successfully
#   - a stop while the JVM is still being created: start runs, then stop, and
#     the unit ends successfully with status 0
#   - a start that fails at once is started again after a pause, not at
#     once until systemd gives up on the unit
#   - the service's ini file, made and handed over as the README's step 5
#     says, under an administrator's umask 027: root's 0600 file is not read
#     by the service's user, and one line in the journal names it; with the
#     unit comment's two lines in a drop-in under /etc/systemd/system, made
#     readable by all as step 5 makes it, and a restart, it is read (its
#     options among the JVM arguments of the technical log, no such line in
#     the journal)
#   - the README's recipe for old log copies finds them in the logs
#     directory, a symbolic link under DynamicUser=yes
#   - a service directory of its own under /opt and a unit made from the
#     sample's, as the README's steps 3 and 4 make them under umask 027: the
#     unit file is readable by all and the service's user runs it
# The container is powered off, and killed if it does not end, whatever
# happens. Needs root and the packages systemd, systemd-container and
# util-linux; without them the test fails naming what is missing.
# Usage: systemd-test.sh BUILD_DIR JDK_HOME
set -euo pipefail

build="$1"
jdk="$(realpath "$2")"

started_at=$SECONDS
unit=zvk-sample.service
launcher=/opt/zvk-launcher/sample/launcher
runtime_dir=/run/zvk-sample
pidfile=$runtime_dir/sample-service.pid
log=/var/log/zvk-sample/launcher.log
ini=/etc/default/Tessaly/ZVK/sample-service

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the container needs of this machine, named by package.
[ "$(id -u)" -eq 0 ] || fail "must run as root (systemd-nspawn boots the container)"
command -v systemd-nspawn > /dev/null || fail "systemd-nspawn not found: install the package systemd-container (bash scripts/install-deps.sh --tests)"
command -v nsenter > /dev/null || fail "nsenter not found: install the package util-linux"
[ -x /usr/lib/systemd/systemd ] || fail "/usr/lib/systemd/systemd not found: install the package systemd"
[ -f "$jdk/lib/server/libjvm.so" ] || fail "no JDK at $jdk: install the package openjdk-17-jdk-headless"

scratch="$(mktemp -d)"
machine="zvk-sample-$$-$RANDOM"
nspawn_pid=""
init_pid=""

# True while the process runs (a child that ended but was not waited for yet
# counts as ended).
running() {
  local state
  state="$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2> /dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to $1 seconds for the process $2 to end.
ended_within() {
  local i
  for i in $(seq $(($1 * 10))); do
    running "$2" || return 0
    sleep 0.1
  done
  ! running "$2"
}

# Powers the container off; kills it when it does not end in time. Killing
# the container's init ends every process of its PID namespace.
stop_container() {
  [ -n "$nspawn_pid" ] || return 0
  if running "$nspawn_pid"; then
    if [ -n "$init_pid" ]; then
      timeout 30 nsenter -t "$init_pid" -m -u -i -n -p -- systemctl poweroff --no-block > /dev/null 2>&1 || true
    fi
    if ! ended_within 60 "$nspawn_pid"; then
      echo "the container did not power off: killing it" >&2
      [ -z "$init_pid" ] || kill -KILL "$init_pid" 2> /dev/null || true
      ended_within 20 "$nspawn_pid" || kill -KILL "$nspawn_pid" 2> /dev/null || true
    fi
  fi
  wait "$nspawn_pid" 2> /dev/null || true
  nspawn_pid=""
}

cleanup() {
  local rc=$?
  stop_container
  if [ "$rc" -ne 0 ] && [ -f "$scratch/console.txt" ]; then
    echo "--- container console (last lines)" >&2
    tail -n 40 "$scratch/console.txt" >&2 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Runs a command inside the container.
in_container() {
  timeout 150 nsenter -t "$init_pid" -m -u -i -n -p -- "$@"
}

# Polls until the command succeeds, for at most $1 seconds.
wait_for() {
  local seconds="$1" i
  shift
  for i in $(seq $((seconds * 10))); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

property() {
  in_container systemctl show -P "$1" "$unit"
}

# The service's output in the journal, for one run (invocation) of the unit.
journal_of() {
  in_container journalctl -q --no-pager -o cat "_SYSTEMD_INVOCATION_ID=$1"
}

journal_has() {
  journal_of "$1" | grep -qF -- "$2"
}

# The journal takes in the service's output a little after it was written.
journal_gets() {
  wait_for 60 journal_has "$1" "$2"
}

unit_ended() {
  local state
  state="$(property ActiveState)"
  [ "$state" = inactive ] || [ "$state" = failed ]
}

unit_deactivating() {
  [ "$(property ActiveState)" = deactivating ]
}

expect_property() {
  local actual
  actual="$(property "$1")"
  [ "$actual" = "$2" ] || fail "$3: $1=$actual, expected $2 ($(property Result), ExecMainCode=$(property ExecMainCode), ExecMainStatus=$(property ExecMainStatus))"
}

# Starts the unit and waits for the sample's start method; prints the run's
# invocation id.
start_sample() {
  in_container systemctl start "$unit" || fail "systemctl start failed: $(in_container systemctl status --no-pager "$unit" 2>&1)"
  local id
  id="$(property InvocationID)"
  journal_gets "$id" "Sample service started" ||
    fail "the sample did not start: $(in_container systemctl status --no-pager "$unit" 2>&1)"
  echo "$id"
}

# Adds a drop-in to the unit (or removes it when the text is empty).
drop_in() {
  local name="$1" text="$2"
  mkdir -p "$scratch/units/$unit.d"
  if [ -n "$text" ]; then
    printf '[Service]\n%s\n' "$text" > "$scratch/units/$unit.d/$name.conf"
  else
    rm -f "$scratch/units/$unit.d/$name.conf"
  fi
  in_container systemctl daemon-reload
}

# --- the installation, as the README's install command makes it
stage="$scratch/stage"
(umask 077 && DESTDIR="$stage" cmake --install "$build" --prefix /opt/zvk-launcher --strip > "$scratch/install.txt" 2>&1) ||
  fail "cmake --install: $(cat "$scratch/install.txt")"
mkdir -p "$scratch/units"
cp "$stage/opt/zvk-launcher/sample/$unit" "$scratch/units/"

# The container: JDK 17 is its only Java (the inventory library searches
# /usr/lib/jvm), with the configuration it links to under /etc.
jvm_name="$(basename "$jdk")"
binds=(
  "--bind-ro=$stage/opt/zvk-launcher:/opt/zvk-launcher"
  "--bind-ro=$scratch/units:/run/systemd/system"
  "--tmpfs=/usr/lib/jvm"
  "--bind-ro=$jdk:/usr/lib/jvm/$jvm_name"
)
while read -r etc_dir; do
  [ -d "$etc_dir" ] && binds+=("--bind-ro=$etc_dir")
done < <(find "$jdk" -type l -lname '/etc/*' -printf '%l\n' | cut -d/ -f1-3 | sort -u)

systemd-nspawn -D / --volatile=yes --boot --register=no --keep-unit --private-network \
  --console=read-only --machine="$machine" "${binds[@]}" -- systemd.firstboot=off \
  < /dev/null > "$scratch/console.txt" 2>&1 &
nspawn_pid=$!

# The container's init is the child of systemd-nspawn that runs systemd.
find_init() {
  local child
  for child in $(pgrep -P "$nspawn_pid" 2> /dev/null); do
    if [ "$(cat "/proc/$child/comm" 2> /dev/null)" = systemd ]; then
      init_pid="$child"
      return 0
    fi
  done
  running "$nspawn_pid" || fail "systemd-nspawn ended before the container booted (see its console below)"
  return 1
}
wait_for 60 find_init || fail "the container's systemd did not start within 60 s"

boot_state=""
booted() {
  running "$nspawn_pid" || fail "the container ended while booting (see its console below)"
  boot_state="$(in_container systemctl is-system-running 2> /dev/null)" || true
  [ "$boot_state" = running ] || [ "$boot_state" = degraded ]
}
wait_for 120 booted || fail "the container did not finish booting within 120 s (state: ${boot_state:-none})"
if [ "$boot_state" = degraded ]; then
  echo "note: the container booted degraded (units of this machine that fail there):"
  in_container systemctl --failed --no-pager --plain --no-legend || true
fi
echo "ok: container $machine booted in $((SECONDS - started_at)) s"

# --- the sandbox rating
security_rc=0
in_container systemd-analyze security --no-pager --threshold=20 "$unit" || security_rc=$?
[ "$security_rc" -eq 0 ] || fail "systemd-analyze security rates $unit above 2.0 (exit $security_rc)"
echo "ok: sandbox rated 2.0 or lower"

# --- start and systemctl stop
id="$(start_sample)"
expect_property ActiveState active "after start"
main_pid="$(property MainPID)"
[ "$(in_container readlink "/proc/$main_pid/exe")" = "$launcher" ] ||
  fail "the main process $main_pid is not the launcher: $(in_container readlink "/proc/$main_pid/exe")"
uid="$(in_container cat "/proc/$main_pid/status" | awk '/^Uid:/ { print $2 }')"
[ -n "$uid" ] && [ "$uid" -ne 0 ] || fail "the launcher runs as user ${uid:-?}, expected an unprivileged one"
[ "$(in_container cat "$pidfile")" = "$main_pid" ] || fail "the PID file does not name the main process $main_pid"
echo "ok: start: active, main process $main_pid is the launcher (uid $uid), output in the journal"

in_container systemctl stop "$unit"
journal_gets "$id" "Sample service: stop requested" || fail "stop was not called: $(journal_of "$id")"
journal_gets "$id" "Sample service finished its work" || fail "start did not return: $(journal_of "$id")"
expect_property Result success "systemctl stop"
expect_property ExecMainCode 1 "systemctl stop (1: the process exited)"
expect_property ExecMainStatus 0 "systemctl stop"
in_container test ! -e "$runtime_dir" || fail "$runtime_dir is left behind: $(in_container ls -la "$runtime_dir")"
in_container test -f "$log" || fail "no technical log $log"
in_container grep -qF "PID file was removed path=$pidfile" "$log" || fail "the launcher did not remove its PID file: $(in_container tail -n 5 "$log")"
in_container tail -n 1 "$log" | grep -qF "Normal exit exitCode=0" || fail "the technical log does not end with the normal exit: $(in_container tail -n 3 "$log")"
echo "ok: stop: stop method called, Result=success, status 0, runtime directory gone, technical log complete"

# --- a fast stop through the main process
id="$(start_sample)"
in_container systemctl kill --kill-whom=main -s SIGUSR2 "$unit"
wait_for 90 unit_ended || fail "the unit did not end after SIGUSR2: $(property ActiveState)"
journal_gets "$id" "Sample service: fast stop requested" || fail "stopFast was not called: $(journal_of "$id")"
expect_property Result success "kill -s SIGUSR2"
expect_property ExecMainStatus 0 "kill -s SIGUSR2"
echo "ok: SIGUSR2 to the main process: stopFast called, Result=success"

# --- a stop while the JVM is still being created: the JVM waits at start-up
# while its pause file exists (a diagnostic option of HotSpot)
paused=$runtime_dir/jvm-creation.paused
drop_in jvm-creation-paused "Environment=\"JVM_OPTS=-XX:+UnlockDiagnosticVMOptions --jvmopt -XX:+PauseAtStartup --jvmopt -XX:PauseAtStartupFile=$paused\""
in_container systemctl start "$unit"
id="$(property InvocationID)"
wait_for 60 in_container test -e "$paused" || fail "the JVM did not pause at its creation: $(journal_of "$id")"
# The stop signal is sent while the JVM waits; then it may go on.
in_container systemctl stop --no-block "$unit"
wait_for 30 unit_deactivating || fail "the stop did not begin: $(property ActiveState)"
journal_has "$id" "Sample service started" && fail "the start method ran before the stop: the stop did not come during the JVM's creation"
in_container rm -f "$paused"
wait_for 90 unit_ended || fail "the unit did not end after a stop during the JVM's creation: $(property ActiveState)"
journal_gets "$id" "Sample service: stop requested" || fail "stop was not called once start ran: $(journal_of "$id")"
journal_has "$id" "Sample service finished its work" || fail "start did not return: $(journal_of "$id")"
expect_property Result success "stop during the JVM's creation"
expect_property ExecMainCode 1 "stop during the JVM's creation (1: the process exited)"
expect_property ExecMainStatus 0 "stop during the JVM's creation"
echo "ok: stop during the JVM's creation: start ran, then stop, Result=success, status 0"
drop_in jvm-creation-paused ""

# --- a start that fails at once (the JVM refuses an option, exit 4): systemd
# starts it again after the unit's pause, not at once until it gives up
# ("Start request repeated too quickly" after 5 starts within 10 s)
drop_in failing-start 'Environment="JVM_OPTS=-Xmxnone"'
in_container systemctl start "$unit" || true
failed_once() {
  [ "$(property ExecMainStatus)" = 4 ]
}
wait_for 60 failed_once || fail "the start with a refused JVM option did not end with 4: $(property ExecMainStatus)"
first_failure=$SECONDS
while [ $((SECONDS - first_failure)) -lt 4 ]; do
  state="$(property ActiveState)"
  restarts="$(property NRestarts)"
  [ "$state" != failed ] && [ "$restarts" -le 1 ] ||
    fail "a failing start was started again at once: ActiveState=$state, NRestarts=$restarts, Result=$(property Result), RestartUSec=$(property RestartUSec)"
  sleep 0.2
done
restarted() {
  [ "$(property NRestarts)" -ge 1 ]
}
wait_for 30 restarted || fail "a failing start was not started again: $(property ActiveState), NRestarts=$(property NRestarts)"
in_container systemctl stop "$unit"
in_container systemctl reset-failed "$unit" 2> /dev/null || true
drop_in failing-start ""
echo "ok: a failing start is started again after $(property RestartUSec), not at once"

# --- the service's ini file with a secret, as the README's step 5 makes it
# under a restrictive umask: root's, mode 0600, made before the secret goes
# in, in directories every user may search (/etc/default is missing in the
# container and made too)
secret="sample-secret-$RANDOM$RANDOM"
in_container sh -c "umask 027 && install -d -m 0755 '$(dirname "$(dirname "$ini")")' '$(dirname "$ini")' && install -m 0600 /dev/null '$ini' && cat > '$ini'" << EOF
JAVA_OPT=-Dsample.port=8080
JAVA_OPT=-Dsample.password=$secret
EOF
[ "$(in_container stat -c %a:%U:%G "$ini")" = 600:root:root ] ||
  fail "the ini file is not root's with mode 0600: $(in_container stat -c %a:%U:%G "$ini")"
# The service's user cannot read it: the start goes on without its settings,
# and the journal says why.
id="$(start_sample)"
not_read="Service ini file '$ini' was not read; the launcher goes on without its settings. Error: Cannot read file '$ini'. Error: (13) Permission denied"
journal_gets "$id" "$not_read" || fail "a root-only ini file was not named in the journal: $(journal_of "$id")"
in_container systemctl stop "$unit"
in_container grep -qF "Cannot open service configuration file" "$log" ||
  fail "a root-only ini file was not reported unreadable: $(in_container grep -F ServiceInstanceParameters "$log")"
in_container grep -qF "sample.port" "$log" && fail "options of an ini file that was not read reached the JVM"
# Handed over with the unit comment's two lines in a drop-in, as step 5 shows.
handover="$(sed -n 's/^#[[:space:]]*\(LoadCredential=.*\|BindReadOnlyPaths=.*\)$/\1/p' "$scratch/units/$unit")"
[ "$(wc -l <<< "$handover")" -eq 2 ] || fail "the unit's comment does not show LoadCredential= and BindReadOnlyPaths=: $handover"
drop_in_file=/etc/systemd/system/$unit.d/ini-file.conf
in_container sh -c "umask 027 && install -d -m 0755 '$(dirname "$drop_in_file")' && install -m 0644 /dev/null '$drop_in_file' && cat > '$drop_in_file'" << EOF
[Service]
$handover
EOF
[ "$(in_container stat -c %a "$(dirname "$drop_in_file")" "$drop_in_file" | tr '\n' ' ')" = "755 644 " ] ||
  fail "the drop-in is not readable by all: $(in_container stat -c '%a %n' "$(dirname "$drop_in_file")" "$drop_in_file")"
in_container systemctl daemon-reload
in_container systemctl restart "$unit"
id="$(property InvocationID)"
journal_gets "$id" "Sample service started" ||
  fail "the sample did not start with the ini file handed over: $(in_container systemctl status --no-pager "$unit" 2>&1)"
for argument in "-Dsample.port=8080" "-Dsample.password=***"; do
  in_container grep -qF "JVM argument JVM argument='$argument'" "$log" ||
    fail "the ini file handed over as a credential was not read ($argument): $(in_container grep -F -e ServiceInstanceParameters -e 'JVM argument' "$log")"
done
journal_has "$id" "was not read" && fail "the journal says the ini file was not read: $(journal_of "$id")"
in_container systemctl stop "$unit"
expect_property Result success "stop with the ini file as a credential"
in_container grep -qF "$secret" "$log" && fail "the secret is in the technical log"
echo "ok: ini file: root-only, named in the journal and not read; handed over in a drop-in, read"

# --- old log copies, by the README's recipe (step 6): under DynamicUser=yes
# the logs directory is a symbolic link into /var/log/private, which find
# enters as its starting point only with -H
logs="$(dirname "$log")"
in_container test -L "$logs" || fail "$logs is not a symbolic link under DynamicUser=yes: $(in_container ls -la /var/log)"
in_container test -f "$log.1" && in_container test -f "$log.2" ||
  fail "no numbered copies of the technical log: $(in_container ls -la "$logs/")"
in_container touch -d '40 days ago' "$log.1"
in_container find -H "$logs" -name 'launcher.log.*' -mtime +30 -delete
in_container test ! -e "$log.1" || fail "the README's recipe left a copy 40 days old: $(in_container ls -la "$logs/")"
in_container test -f "$log.2" && in_container test -f "$log" ||
  fail "the README's recipe removed more than the old copy: $(in_container ls -la "$logs/")"
echo "ok: old log copies found and removed through the logs directory's link"

# --- a service of one's own, as the README's steps 3 and 4 make it, under
# an administrator's umask 027 (sudo keeps it): its directory, its files and
# a unit made from the sample's
own=hello.service
in_container sh -c "umask 027 &&
  install -d -m 0755 /opt/hello /opt/hello/lib &&
  install -m 0755 /opt/zvk-launcher/launcher /opt/hello/ &&
  install -m 0644 /opt/zvk-launcher/libinventory.so /opt/hello/ &&
  install -m 0644 /opt/zvk-launcher/sample/lib/sample-service.jar /opt/hello/lib/ &&
  install -m 0644 /dev/null /opt/hello/launcher.yml &&
  cat /opt/zvk-launcher/sample/launcher.yml > /opt/hello/launcher.yml &&
  install -m 0644 /dev/null /etc/systemd/system/$own &&
  sed -e '1,/^\$/d' -e 's|/opt/zvk-launcher/sample/|/opt/hello/|' -e 's|zvk-sample|hello|g' \
    -e 's|sample-service|hello|g' -e 's|^Description=.*|Description=Hello service|' \
    /opt/zvk-launcher/sample/zvk-sample.service > /etc/systemd/system/$own &&
  systemctl daemon-reload"
[ "$(in_container stat -c %a "/etc/systemd/system/$own")" = 644 ] ||
  fail "the unit file is not readable by all: $(in_container stat -c %a "/etc/systemd/system/$own")"
in_container systemctl start "$own" || fail "systemctl start $own failed: $(in_container systemctl status --no-pager "$own" 2>&1)"
id="$(in_container systemctl show -P InvocationID "$own")"
journal_gets "$id" "Sample service started" ||
  fail "the service of its own did not start: $(in_container systemctl status --no-pager "$own" 2>&1)"
in_container systemctl stop "$own"
[ "$(in_container systemctl show -P Result "$own")" = success ] ||
  fail "the service of its own did not stop successfully: $(in_container systemctl status --no-pager "$own" 2>&1)"
echo "ok: a service directory of its own and its unit file made under umask 027: readable by all, runs under its unit"

stop_container
echo "ok: systemd run of the sample unit, $((SECONDS - started_at)) s"
