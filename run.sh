#!/usr/bin/env bash
# Builds the game and starts it on its bundled content; arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kvgame
exec build/run/kvgame "$@"
