#!/usr/bin/env bash
# Builds and runs every test: the normal build (GCC), then the unit tests again
# in a clang build with AddressSanitizer and UndefinedBehaviorSanitizer (engine
# heap routed to malloc), where the libFuzzer targets are built too and each
# runs for a bounded time from its seed corpus. `./test.sh --fast` runs only
# the normal build; KV_FUZZ_SECONDS sets the time per fuzz target (default 10).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
# Cache hits across clones and worktrees: paths below the checkout are hashed relative to it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
# Debug builds would otherwise hash the build folder too, and miss in every fresh clone.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

JOBS=$(nproc)
# The played cases spend most of their time waiting on game time: a small
# machine runs a few more of them at once than it has processors.
TEST_JOBS=$((JOBS < 4 ? 4 : JOBS))
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  LD_PRELOAD="$CTEST_PRELOAD" ctest --test-dir "$dir" --output-on-failure -j "$TEST_JOBS" "${CTEST_ARGS[@]}"
  if [ -n "${CTEST_ALSO:-}" ]; then
    LD_PRELOAD="$CTEST_PRELOAD" ctest --test-dir "$dir" --output-on-failure -j "$TEST_JOBS" -R "$CTEST_ALSO"
  fi
}

CTEST_ARGS=()
CTEST_PRELOAD=
# Line tables are debug information enough for a failing case's backtrace, and
# cost a fifth less compile time than the full debug information.
run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

if [ "${1:-}" != "--fast" ]; then
  # Each unit binary runs whole, in a random order (a process under the
  # sanitizers starts slowly: one a case cost more than the cases), with the
  # fuzz targets and the scripted cases. Of the played games (the town's rows,
  # the offscreen and Xvfb frames) only a few run here, which take a whole
  # game through the engine: menus, a town, effects, two players over UDP.
  CTEST_ARGS=(-L "unit|fuzz" -LE case -E '^(town|demo|weather|editor)\.|\.(offscreen|xvfb)$|^kvgame\.(town|lakeWalk)|^gui\.debugger\.')
  CTEST_ALSO='^(demo\.xvfb|demo\.menu|fx\.kvgame\.xvfb|town\.fault\.pause|town\.twoPlayers|gameUI\.hudWindow\.xvfb|interior\.frame\.offscreen|gamebase\.shapebatch\.offscreen)$'
  # The heaviest computing cases (big grids, every edit undone, every joined
  # form) take minutes at -O0 under the sanitizers, through code the other
  # cases take there too: they run in the normal build only.
  export GTEST_FILTER='-PathSearchTest.ARegionRoundTheLineGivesTheWholeGridsAnswer:PathSearchTest.MatchesAPlainSearchCellForCell:TerrainUndoTest.EveryActionUndoneAndRedone:DifferentialTest.EveryJoinedFormIsReached:TreeViewTest.ObjectItemsOverALargeGroup'
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  # Mesa unloads its software driver when a display closes, and the driver's
  # blocks then name no module for the suppressions: the tests keep it loaded.
  driver=/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so
  [ -f "$driver" ] && CTEST_PRELOAD=$driver
  # A sanitizer build made earlier with another compiler starts afresh.
  if [ -f build-asan/CMakeCache.txt ] && ! grep -q "CMAKE_CXX_COMPILER:.*clang" build-asan/CMakeCache.txt; then
    rm -rf build-asan
  fi
  # Line tables are all the sanitizers' reports need; full debug info made this
  # build fill small disks.
  CC=clang CXX=clang++ run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_FUZZ=ON \
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
    -DKV_FUZZ_SECONDS="${KV_FUZZ_SECONDS:-10}" -DKV_BENCHMARKS=OFF
fi
