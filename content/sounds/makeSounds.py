#!/usr/bin/env python3
"""Makes the demo's sounds as 16-bit mono WAV files, and an Ogg Vorbis copy of
the wind through oggenc (vorbis-tools).

    python3 content/sounds/makeSounds.py <output folder>

The wind is low-passed noise with a slow swell that loops without a seam; the
click is a short decaying 1.2 kHz blip. Fixed seeds: the same bytes every build.
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import wave

RATE = 22050


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def wind(seconds=4.0):
    rng = random.Random(7)
    n = int(RATE * seconds)
    out, low, lower = [], 0.0, 0.0
    for i in range(n):
        low += (rng.uniform(-1, 1) - low) * 0.05
        lower += (low - lower) * 0.05
        # Whole periods of the swell over the loop, so the end meets the start.
        swell = 0.6 + 0.4 * math.sin(2 * math.pi * 2 * i / n)
        out.append(lower * 6.0 * swell)
    # Cross-fade the last tenth into the first so the loop has no click.
    fade = n // 10
    for i in range(fade):
        t = i / fade
        out[i] = out[i] * t + out[n - fade + i] * (1 - t)
    peak = max(abs(s) for s in out[: n - fade]) or 1.0
    return [s * 0.5 / peak for s in out[: n - fade]]


def click(seconds=0.08):
    n = int(RATE * seconds)
    return [0.6 * math.sin(2 * math.pi * 1200 * i / RATE) * math.exp(-i / (RATE * 0.015)) for i in range(n)]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeSounds.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sounds = {"wind": wind(), "click": click()}
    for name, samples in sounds.items():
        path = os.path.join(out, name + ".wav")
        write_wav(path, samples)
    oggenc = shutil.which("oggenc")
    if not oggenc:
        sys.exit("makeSounds.py: oggenc (vorbis-tools) is needed for wind.ogg")
    subprocess.run([oggenc, "-Q", "-q", "3", "-o", os.path.join(out, "wind.ogg"),
                    os.path.join(out, "wind.wav")], check=True)


if __name__ == "__main__":
    main()
