#!/usr/bin/env python3
"""Makes the particle textures as RGBA PNG files: soft smoke puffs, a flame
tongue, a spark and a water droplet ring, plus the plain white texture that
lit particles use.

    python3 content/textures/makeParticleTextures.py <output folder>

Writes <folder>/smoke.png, flame.png, spark.png, splash.png and
<folder>/../common/lighting/whiteNoAlpha.png. Deterministic (fixed seeds,
standard library only).
"""
import math
import os
import sys

from makeTextures import Noise, clamp, write_png

SIZE = 64


def puff(path, colour, seed, edge=1.0, squash=1.0, noise_amount=0.35):
    """A round, soft-edged blob whose alpha falls off from the centre, broken
    up by noise; squash > 1 stretches it upward (a flame)."""
    noise = Noise(seed, 8)
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            u = (x + 0.5) / SIZE * 2 - 1
            v = ((y + 0.5) / SIZE * 2 - 1) / squash
            r = math.sqrt(u * u + v * v) / edge
            fall = max(0.0, 1.0 - r)
            fall = fall * fall * (3 - 2 * fall)
            n = noise.at(x / SIZE, y / SIZE)
            a = fall * (1 - noise_amount + noise_amount * 2 * n)
            shade = 0.8 + 0.2 * n
            row.extend(clamp(c * shade) for c in colour)
            row.append(clamp(255 * a))
        rows.append(row)
    write_png(path, SIZE, SIZE, rows, 4)


def ring(path):
    """A thin bright ring (the splash strips' texture) over a clear middle."""
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            v = (y + 0.5) / SIZE
            a = max(0.0, 1.0 - abs(v - 0.5) * 4)
            row.extend((220, 235, 255))
            row.append(clamp(255 * a))
        rows.append(row)
    write_png(path, SIZE, SIZE, rows, 4)


def white(path):
    rows = [bytearray([255, 255, 255] * 8) for _ in range(8)]
    write_png(path, 8, 8, rows, 3)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeParticleTextures.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    puff(p("smoke.png"), (200, 200, 200), 21)
    puff(p("flame.png"), (255, 170, 60), 22, edge=0.9, squash=1.6, noise_amount=0.25)
    puff(p("spark.png"), (255, 240, 200), 23, edge=0.5, noise_amount=0.0)
    ring(p("splash.png"))
    lighting = os.path.join(out, "..", "common", "lighting")
    os.makedirs(lighting, exist_ok=True)
    white(os.path.join(lighting, "whiteNoAlpha.png"))


if __name__ == "__main__":
    main()
