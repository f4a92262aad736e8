#!/usr/bin/env bash
# Builds the tree in its four configurations and runs the tests of each:
#   build       - every test (unit, JVM, end-to-end, GUI under xvfb-run)
#   build-asan  - unit tests and the launcher's end-to-end tests under
#                 AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan  - tests of threaded code under ThreadSanitizer
#   build-fuzz  - short libFuzzer runs of the parsers of outside input (clang)
# and first checks that the C and C++ files follow .clang-format. Compiler
# warnings are errors in every configuration here.
# Prints one summary line at the end: "total: N passed, M failed".
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
JOBS="${JOBS:-$(nproc)}"
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)

passed=0
failed=0
status=0

run_ctest() {
  local dir="$1"; shift
  local log
  log="$(mktemp)"
  (cd "$dir" && ctest --output-on-failure --no-tests=ignore -j "$JOBS" "$@") 2>&1 | tee "$log"
  local rc="${PIPESTATUS[0]}"
  local line total fails
  line="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)"
  if [ -n "$line" ]; then
    fails="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  fi
  rm -f "$log"
  [ "$rc" -eq 0 ] || status=1
}

build() {
  local dir="$1"; shift
  echo "=== configure and build $dir"
  if ! cmake -S . -B "$dir" "${GEN[@]}" -DLAUNCHER_WERROR=ON "$@" || ! cmake --build "$dir" -j "$JOBS"; then
    echo "BUILD FAILED: $dir"
    failed=$((failed + 1))
    status=1
    return 1
  fi
}

echo "=== format check"
if bash scripts/check-format.sh; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

if build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_BUILD_TESTS=ON; then
  echo "=== tests: build"
  run_ctest build
fi

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  if build build-asan -DCMAKE_BUILD_TYPE=Debug -DLAUNCHER_BUILD_TESTS=ON -DLAUNCHER_SANITIZE=address,undefined; then
    echo "=== tests: build-asan (label unit)"
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" run_ctest build-asan -L unit
    # The launcher program itself under the sanitizers, hosting the real JVM
    # (HotSpot handles SIGSEGV itself; its own allocations are not ours to
    # leak-check). The systemd run is left out: a service under systemd gets
    # none of these sanitizer options.
    echo "=== tests: build-asan (launcher end-to-end)"
    ASAN_OPTIONS="handle_segv=0:allow_user_segv_handler=1:detect_leaks=0" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" run_ctest build-asan -L e2e -LE 'gui|systemd' -E Installer
  fi
  if build build-tsan -DCMAKE_BUILD_TYPE=Debug -DLAUNCHER_BUILD_TESTS=ON -DLAUNCHER_SANITIZE=thread; then
    echo "=== tests: build-tsan (label tsan)"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" run_ctest build-tsan -L tsan
  fi
  if build build-fuzz -DCMAKE_BUILD_TYPE=Debug -DLAUNCHER_FUZZ=ON \
       -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; then
    echo "=== tests: build-fuzz (label fuzz)"
    run_ctest build-fuzz -L fuzz
  fi
fi

echo
echo "total: ${passed} passed, ${failed} failed"
exit "$status"
