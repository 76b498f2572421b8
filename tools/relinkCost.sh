#!/usr/bin/env bash
# What one change to a platform header costs to rebuild: touches the header,
# rebuilds, and prints the wall time, the steps by kind and the build folder's size.
#   tools/relinkCost.sh [BUILD_DIR] [HEADER] [JOBS]
# The build is brought up to date first, so only the touch is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
header=${2:-engine/platform/platformMutex.h}
jobs=${3:-4}
[ -f "$build/build.ninja" ] || { echo "relinkCost: no Ninja build in $build" >&2; exit 1; }
[ -f "$header" ] || { echo "relinkCost: no header $header" >&2; exit 1; }

ninja -C "$build" -j "$jobs" >/dev/null
touch "$header"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s.%N)
ninja -C "$build" -j "$jobs" >"$log"
end=$(date +%s.%N)

count() { grep -c "$1" "$log" || true; }
printf 'header:            %s\n' "$header"
printf 'wall:              %.1f s\n' "$(echo "$end - $start" | bc)"
printf 'compiled:          %s\n' "$(count 'Building C\(XX\)\? object')"
printf 'programs linked:   %s\n' "$(count 'Linking C\(XX\)\? executable')"
printf 'shared libraries:  %s\n' "$(count 'Linking C\(XX\)\? shared library')"
printf 'archives:          %s\n' "$(count 'Linking C\(XX\)\? static library')"
printf 'build folder:      %s\n' "$(du -sh "$build" | cut -f1)"
echo "linked:"
sed -n 's/.*Linking C\(XX\)\? [a-z ]*\(library\|executable\) /  /p' "$log"
