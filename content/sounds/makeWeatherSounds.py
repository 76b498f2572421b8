#!/usr/bin/env python3
"""Makes the weather's sounds as 16-bit mono WAV files.

    python3 content/sounds/makeWeatherSounds.py <output folder>

rain: a loop of soft hiss with patters, no seam; strike: the crack of a
strike, a sharp noise burst; thunder1 and thunder2: low rumbles that roll
and die away over a few seconds. Fixed seeds: the same bytes every build.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from makeSounds import RATE, write_wav  # noqa: E402


def normalise(samples, peak=0.8):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def rain(seconds=3.0):
    rng = random.Random(31)
    n = int(RATE * seconds)
    out, low = [0.0] * n, 0.0
    for i in range(n):
        low += (rng.uniform(-1, 1) - low) * 0.35
        out[i] = low * 0.5
    # Patters: short clicks, placed so that the loop wraps cleanly.
    for _ in range(int(seconds * 60)):
        at = rng.randrange(n)
        amp = rng.uniform(0.2, 0.6)
        for k in range(120):
            out[(at + k) % n] += amp * math.exp(-k / 25.0) * rng.uniform(-1, 1)
    return normalise(out, 0.5)


def strike():
    rng = random.Random(37)
    n = int(RATE * 0.6)
    return normalise([rng.uniform(-1, 1) * math.exp(-i / (RATE * 0.08)) for i in range(n)], 0.9)


def thunder(seed, seconds):
    rng = random.Random(seed)
    n = int(RATE * seconds)
    out, low, lower = [], 0.0, 0.0
    for i in range(n):
        t = i / RATE
        low += (rng.uniform(-1, 1) - low) * 0.02
        lower += (low - lower) * 0.05
        # Rolls: a few swells on a long decay.
        swell = 0.6 + 0.4 * math.sin(2 * math.pi * t * 1.3 + seed) ** 2
        attack = min(1.0, t / 0.05)
        out.append(lower * swell * attack * math.exp(-t / (seconds * 0.35)))
    return normalise(out, 0.9)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_wav(os.path.join(out, "rain.wav"), rain())
    write_wav(os.path.join(out, "strike.wav"), strike())
    write_wav(os.path.join(out, "thunder1.wav"), thunder(41, 3.0))
    write_wav(os.path.join(out, "thunder2.wav"), thunder(43, 4.0))


if __name__ == "__main__":
    main()
