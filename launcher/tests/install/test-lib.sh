# Sourced by the test scripts of this folder: a scratch directory removed at
# exit (the process named by background_pid is killed first, when it still
# runs), fail, wait_for, and a private root of Java homes.

scratch="$(mktemp -d)"
background_pid=""
cleanup() {
  if [ -n "$background_pid" ] && kill -0 "$background_pid" 2>/dev/null; then
    kill -KILL "$background_pid" 2>/dev/null || true
    wait "$background_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls until the command succeeds, for at most 60 seconds.
wait_for() {
  local i
  for i in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Makes $1 a root of Java homes for the inventory library
# (INVENTORY_JAVA_ROOTS) that holds only a view of the JDK $2.
make_java_root() {
  mkdir -p "$1/jdk17/lib/server"
  cp "$2/release" "$1/jdk17/release"
  ln -s "$2/lib/server/libjvm.so" "$1/jdk17/lib/server/libjvm.so"
}
