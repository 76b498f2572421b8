#!/usr/bin/env bash
# Makes the sounds of the audio tests. Run from this folder; needs python3,
# Debian's vorbis-tools (oggenc) and ffmpeg. CI does not run it: the files are
# committed.
#
#   tone440.wav           0.6 s 440 Hz mono 16-bit 22050 Hz, amplitude 0.5
#   tone440_8bit.wav      the same in 8 bits
#   tone660_stereo.wav    0.6 s 660 Hz stereo 16-bit 44100 Hz, amplitude 0.5
#   tone440.ogg           tone440.wav through oggenc
#   long880.ogg           4 s 880 Hz stereo 44100 Hz, amplitude 0.5 (longer than the 16 stream buffers)
#   sixch.ogg             0.2 s of 6 channels (more than the mixer formats take)
#   ../fuzz/seeds       tiny.wav and tiny.ogg, the fuzz targets' seeds
#   video_tone.ogv        25 frames at 12.5 fps (2 s) of the dgl test pattern with a 2 s
#                         440 Hz stereo 44100 Hz Vorbis track of amplitude 0.5
set -euo pipefail
cd "$(dirname "$0")"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

python3 soundmake.py tone tone440.wav 22050 1 0.6 440 0.5
python3 soundmake.py tone tone440_8bit.wav 22050 1 0.6 440 0.5 8
python3 soundmake.py tone tone660_stereo.wav 44100 2 0.6 660 0.5
oggenc -Q --serial 1 -q 6 -o tone440.ogg tone440.wav
python3 soundmake.py tone "$TMP/long.wav" 44100 2 4 880 0.5
oggenc -Q --serial 2 -q 2 -o long880.ogg "$TMP/long.wav"
python3 soundmake.py tone "$TMP/six.wav" 44100 6 0.2 440 0.5
FF="ffmpeg -hide_banner -loglevel error -y -bitexact"
$FF -i "$TMP/six.wav" -c:a libvorbis -q:a 0 sixch.ogg

python3 ../../dgl/data/videomake.py frames "$TMP/frames" 64 48
python3 soundmake.py tone "$TMP/video.wav" 44100 2 2 440 0.5
$FF -framerate 12.5 -i "$TMP/frames/frame%02d.ppm" -i "$TMP/video.wav" \
    -c:v libtheora -q:v 8 -pix_fmt yuv420p -g 12 -c:a libvorbis -q:a 2 video_tone.ogv

# The fuzz seeds (../fuzz/seeds): a 10 ms tone as WAV and Ogg.
python3 soundmake.py tone ../fuzz/seeds/tiny.wav 8000 1 0.01 440 0.5
oggenc -Q --serial 3 -q 0 -o ../fuzz/seeds/tiny.ogg ../fuzz/seeds/tiny.wav
