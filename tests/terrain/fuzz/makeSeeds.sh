#!/bin/sh
# Remakes the seed corpus of fuzz_ter: small terrain files of several versions.
#   tests/terrain/fuzz/makeSeeds.sh build/tools/kvterrain/kvterrain
set -e
kvterrain=${1:?usage: makeSeeds.sh path/to/kvterrain}
out=$(dirname "$0")/ter_corpus
mkdir -p "$out"
"$kvterrain" --seed 1 --size 2 --material grass --material rock "$out/v9_seeded.ter"
"$kvterrain" --seed 2 --size 1 "$out/v9_one_square.ter"
# Version 4, one point: height 7, material byte 0x81, name "A", alpha 200, no scripts.
printf '\004\001\001\007\000\201\001A\000\000\000\000\000\000\000\310\000\000\000\000\000\000\000\000' > "$out/v4_one_point.ter"
# Version 6, one point, one zone (id 3, "Z", one tile 0,0).
{
  printf '\006\001\001\007\000\000\001A\000\000\000\000\000\000\000\310\000\000\000\000\000\000\000\000'
  printf '\001\000\000\000\003\000\000\000Z'
  head -c 29 /dev/zero
  printf '\001\000\000\000\000\000\004'
} > "$out/v6_zone.ter"
