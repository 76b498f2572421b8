#!/usr/bin/env bash
# Makes the Theora clips of the video-texture tests. Run from this folder;
# needs Debian's ffmpeg (libtheora and libvorbis encoders) and python3. CI
# does not run it: the clips are committed.
#
# Frame k (25 frames at 25 fps) of the 64 x 48 pattern, pixel (x, y):
#   rows 0-15:  16-wide blocks red (255,0,0), green (0,255,0), blue (0,0,255), white
#   rows 16-23: 8-wide blocks, block b white when bit b of k is set, else black
#   rows 24-47: grey 128
# videomake.py writes the frames; the odd-size clip takes the top-left 50 x 38.
#
#   theora_64x48.ogv   the pattern, picture = coded frame 64 x 48
#   theora_50x38.ogv   the pattern's top-left 50 x 38: coded 64 x 48, picture 50 x 38 at (0, 0)
#   theora_offset.ogv  theora_64x48.ogv with its header's picture set to 50 x 38 at (8, 6)
#                      (the decoded planes are those of theora_64x48.ogv)
#   theora_vorbis.ogv  10 frames of the pattern with a 440 Hz mono Vorbis track
#   vorbis_only.ogg    the Vorbis track alone
set -euo pipefail
cd "$(dirname "$0")"
SRC=$(mktemp -d)
trap 'rm -rf "$SRC"' EXIT

python3 videomake.py frames "$SRC" 64 48
python3 videomake.py frames "$SRC/odd" 50 38

FF="ffmpeg -hide_banner -loglevel error -y -bitexact"
$FF -framerate 25 -i "$SRC/frame%02d.ppm" -c:v libtheora -q:v 10 -pix_fmt yuv420p -g 12 theora_64x48.ogv
$FF -framerate 25 -i "$SRC/odd/frame%02d.ppm" -c:v libtheora -q:v 10 -pix_fmt yuv420p -g 12 theora_50x38.ogv
$FF -framerate 25 -i "$SRC/frame%02d.ppm" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.4" \
    -frames:v 10 -c:v libtheora -q:v 10 -pix_fmt yuv420p -c:a libvorbis -ac 1 -q:a 0 theora_vorbis.ogv
$FF -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.4" -c:a libvorbis -ac 1 -q:a 0 vorbis_only.ogg
python3 videomake.py picture theora_64x48.ogv theora_offset.ogv 50 38 8 6
