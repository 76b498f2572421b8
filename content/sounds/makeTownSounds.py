#!/usr/bin/env python3
"""Makes the town's sounds as 16-bit mono WAV files, and an Ogg Vorbis copy
of the ambience loop through oggenc (vorbis-tools).

    python3 content/sounds/makeTownSounds.py <output folder>

select: a short two-tone tick (a click on the play view); deny: a low
falling buzz (an order or a placement refused); chop: an axe in wood, a
thump under a crack of noise; pick: a pick on stone, a metallic clink;
placed: a building set down, a thud and a rising chime; fireAlarm: three
strikes of a bell; ambience: a loop of breeze, the river's hiss and birds,
with no seam. Fixed seeds: the same bytes every build.
"""
import math
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from makeSounds import RATE, write_wav  # noqa: E402


def tone(freq, seconds, decay, amp=1.0, wave=math.sin):
    return [amp * wave(2 * math.pi * freq * i / RATE) * math.exp(-i / (RATE * decay)) for i in range(int(RATE * seconds))]


def mix(length, *parts):
    """Sums (offset in seconds, samples) into a buffer of the given seconds."""
    out = [0.0] * int(RATE * length)
    for at, samples in parts:
        o = int(RATE * at)
        for i, s in enumerate(samples):
            if o + i < len(out):
                out[o + i] += s
    return out


def normalise(samples, peak=0.8):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def square(x):
    return 1.0 if math.sin(x) >= 0 else -1.0


def noise_burst(seconds, decay, seed, smooth=0.0):
    rng = random.Random(seed)
    out, low = [], 0.0
    for i in range(int(RATE * seconds)):
        low += (rng.uniform(-1, 1) - low) * (1.0 - smooth)
        out.append(low * math.exp(-i / (RATE * decay)))
    return out


def select():
    return normalise(mix(0.07, (0, tone(1800, 0.03, 0.006)), (0.025, tone(2400, 0.04, 0.008))), 0.5)


def deny():
    return normalise(mix(0.36, (0, tone(220, 0.16, 0.12, 0.5, square)), (0.17, tone(165, 0.19, 0.12, 0.5, square))), 0.5)


def chop():
    return normalise(mix(0.3, (0, tone(170, 0.28, 0.05)), (0, tone(95, 0.28, 0.07, 0.7)),
                         (0, noise_burst(0.08, 0.012, 1))), 0.85)


def pick():
    clink = mix(0.35, *((0, tone(f, 0.35, d, a)) for f, d, a in ((2150, 0.08, 1.0), (3420, 0.05, 0.6),
                                                                     (5230, 0.03, 0.4))))
    return normalise(mix(0.35, (0, clink), (0, noise_burst(0.02, 0.004, 2))), 0.7)


def placed():
    thud = mix(0.2, (0, tone(70, 0.2, 0.06)), (0, noise_burst(0.06, 0.015, 3, 0.8)))
    chime = [(0.12 + 0.09 * k, tone(f, 0.45, 0.18, 0.45)) for k, f in enumerate((523.25, 659.25, 783.99))]
    return normalise(mix(0.8, (0, thud), *chime), 0.8)


def bell():
    return mix(0.7, *((0, tone(f, 0.7, d, a)) for f, d, a in ((880, 0.35, 1.0), (1320 * 1.01, 0.22, 0.6),
                                                                 (2093, 0.12, 0.45), (2640, 0.08, 0.3))))


def fire_alarm():
    return normalise(mix(1.8, *((0.5 * k, bell()) for k in range(3))), 0.85)


def ambience(seconds=6.0):
    n = int(RATE * seconds)
    rng = random.Random(11)
    breeze, low, lower, hiss = [], 0.0, 0.0, 0.0
    for i in range(n):
        r = rng.uniform(-1, 1)
        low += (r - low) * 0.04
        lower += (low - lower) * 0.04
        hiss += (r - hiss) * 0.5
        swell = 0.7 + 0.3 * math.sin(2 * math.pi * 2 * i / n)  # whole periods: the ends meet
        breeze.append(lower * 4.0 * swell + hiss * 0.04)
    # Birds: rising and falling chirps at fixed times, none across the end.
    chirps = []
    for at, f0, f1, count in ((0.6, 3200, 4200, 3), (2.3, 2600, 3600, 2), (3.9, 3600, 4600, 4), (4.8, 2900, 3300, 2)):
        for k in range(count):
            length = 0.07
            m = int(RATE * length)
            phase, samples = 0.0, []
            for i in range(m):
                t = i / m
                phase += 2 * math.pi * (f0 + (f1 - f0) * math.sin(math.pi * t)) / RATE
                samples.append(0.12 * math.sin(phase) * math.sin(math.pi * t))
            chirps.append((at + k * 0.11, samples))
    out = mix(seconds, (0, breeze), *chirps)
    fade = n // 12
    for i in range(fade):
        t = i / fade
        out[i] = out[i] * t + out[n - fade + i] * (1 - t)
    return normalise(out[: n - fade], 0.5)


SOUNDS = (("select", select), ("deny", deny), ("chop", chop), ("pick", pick), ("placed", placed),
          ("fireAlarm", fire_alarm), ("ambience", ambience))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeTownSounds.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in SOUNDS:
        write_wav(os.path.join(out, name + ".wav"), make())
    oggenc = shutil.which("oggenc")
    if not oggenc:
        sys.exit("makeTownSounds.py: oggenc (vorbis-tools) is needed for ambience.ogg")
    subprocess.run([oggenc, "-Q", "-q", "3", "-o", os.path.join(out, "ambience.ogg"),
                    os.path.join(out, "ambience.wav")], check=True)


if __name__ == "__main__":
    main()
