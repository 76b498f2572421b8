#!/bin/sh
# Runs a command on an X server of its own. Xvfb picks a free display itself
# (-displayfd), so runs started at the same moment never share one; it never
# resets when its last client leaves (a program that opens the display twice
# would find it gone in between).
set -eu
dir=$(mktemp -d)
trap 'kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
read -r display <"$dir/display" || { cat "$dir/xvfb.log" >&2; exit 1; }
# In the sanitizer build the leak check's tracer crashes at exit beside the
# OpenGL driver's threads (llvmpipe), so windowed runs leave it out; the
# same code runs with it in the headless cases.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
  export ASAN_OPTIONS
fi
DISPLAY=":$display" "$@"
