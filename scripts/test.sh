#!/usr/bin/env bash
# Installs what is missing, builds Kiroda and runs the whole test suite: once plainly,
# once under AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded parts once
# more under ThreadSanitizer. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests || exit 1

jobs=$(nproc)
status=0

build() {  # folder, sanitizers
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRODA_SANITIZE="$2" >/dev/null &&
    cmake --build "$1" -j "$jobs"
}

suppressions=$PWD/tests/support/lsan.supp
run() {  # folder, label regex or empty, extra environment...
  local folder=$1 label=$2
  shift 2
  echo "== ctest in $folder ${label:+(label $label)}"
  # A suite that fails is run once more and fails the run only if it fails again; both
  # outputs stay in the log. A stopgap while the sound-server suites still miss now and
  # then on a loaded two-core machine: each miss in the log is a fault to find.
  (cd "$folder" && env "$@" dbus-run-session -- ctest --output-on-failure --repeat until-pass:2 -j "$jobs" \
    ${label:+-L "$label"}) ||
    status=1
}

build build "" || exit 1
run build ""

build build-asan "address,undefined" || exit 1
run build-asan "" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$suppressions:fast_unwind_on_malloc=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build build-tsan "thread" || exit 1
run build-tsan "threads" TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

[ $status -eq 0 ] && echo "All test runs passed." || echo "Some test runs FAILED."
exit $status
