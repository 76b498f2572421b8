#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the unit tests again in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer (engine heap
# routed to malloc). `./test.sh --fast` runs only the normal build.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh

JOBS=$(nproc)
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "${CTEST_ARGS[@]}"
}

CTEST_ARGS=()
run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ "${1:-}" != "--fast" ]; then
  CTEST_ARGS=(-L unit)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCHMARKS=OFF
fi
