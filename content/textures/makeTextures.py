#!/usr/bin/env python3
"""Makes the demo's material, water and sky textures as PNG files.

    python3 content/textures/makeTextures.py <output folder>

Every picture is value noise over a fixed seed, so the build makes the same
bytes each time. Standard library only (zlib and struct write the PNG).
"""
import math
import os
import random
import struct
import sys
import zlib

SIZE = 256


def write_png(path, width, height, rows, channels):
    """rows: list of bytearrays, each width * channels bytes."""
    kind = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Noise:
    """Tiling value noise: a lattice of random values, smoothly interpolated."""

    def __init__(self, seed, cells):
        rng = random.Random(seed)
        self.cells = cells
        self.grid = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(self, u, v):
        n = self.cells
        x, y = u * n, v * n
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        g = self.grid
        a = g[y0 % n][x0 % n]
        b = g[y0 % n][(x0 + 1) % n]
        c = g[(y0 + 1) % n][x0 % n]
        d = g[(y0 + 1) % n][(x0 + 1) % n]
        top = a + (b - a) * fx
        bottom = c + (d - c) * fx
        return top + (bottom - top) * fy


def fractal(seed, octaves=4, base=4):
    layers = [Noise(seed * 31 + i, base << i) for i in range(octaves)]

    def f(u, v):
        total, weight, amp = 0.0, 0.0, 1.0
        for layer in layers:
            total += layer.at(u, v) * amp
            weight += amp
            amp *= 0.5
        return total / weight

    return f


def clamp(x):
    return max(0, min(255, int(round(x))))


def textured(path, seed, low, high, octaves=4, base=4, alpha=None):
    noise = fractal(seed, octaves, base)
    channels = 4 if alpha is not None else 3
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            t = noise(x / SIZE, y / SIZE)
            for c in range(3):
                row.append(clamp(low[c] + (high[c] - low[c]) * t))
            if alpha is not None:
                row.append(clamp(alpha(t, x, y)))
        rows.append(row)
    write_png(path, SIZE, SIZE, rows, channels)


def sky_face(path, top, horizon, bottom, vertical_from, vertical_to):
    """A face of the sky box: a vertical gradient from vertical_from (top row)
    to vertical_to (bottom row), where 0 is straight up and 1 straight down."""
    rows = []
    for y in range(SIZE):
        h = vertical_from + (vertical_to - vertical_from) * (y / (SIZE - 1))
        if h < 0.5:
            t = h / 0.5
            colour = [top[c] + (horizon[c] - top[c]) * t for c in range(3)]
        else:
            t = (h - 0.5) / 0.5
            colour = [horizon[c] + (bottom[c] - horizon[c]) * t for c in range(3)]
        row = bytearray()
        for _ in range(SIZE):
            row.extend(clamp(v) for v in colour)
        rows.append(row)
    write_png(path, SIZE, SIZE, rows, 3)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeTextures.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)

    # Terrain materials.
    textured(p("grass.png"), 1, (46, 92, 30), (110, 160, 62))
    textured(p("rock.png"), 2, (88, 84, 80), (160, 152, 140), octaves=5, base=8)
    textured(p("sand.png"), 3, (170, 150, 100), (222, 204, 150), octaves=3, base=16)
    textured(p("dirt.png"), 4, (80, 58, 36), (134, 100, 64))
    # Water, translucent.
    textured(p("water.png"), 5, (20, 60, 110), (70, 130, 180), octaves=3, base=4,
             alpha=lambda t, x, y: 150 + 60 * t)
    # Shape materials.
    textured(p("wall.png"), 6, (170, 150, 120), (215, 200, 170), octaves=3, base=16)
    textured(p("roof.png"), 7, (110, 40, 30), (170, 70, 50), octaves=3, base=8)
    textured(p("bark.png"), 8, (70, 48, 30), (110, 80, 52), octaves=4, base=8)
    textured(p("leaves.png"), 9, (24, 70, 24), (70, 130, 50), octaves=4, base=16)
    textured(p("crate.png"), 10, (120, 86, 44), (180, 140, 80), octaves=2, base=4)
    # Clouds: white with noise alpha.
    textured(p("clouds.png"), 11, (235, 235, 240), (255, 255, 255), octaves=5, base=4,
             alpha=lambda t, x, y: max(0.0, (t - 0.45) * 2.0) * 255)
    # Sky box: four sides run from overhead to the horizon's haze and below,
    # the top is the zenith colour and the bottom the ground haze.
    top, horizon, bottom = (70, 120, 200), (190, 210, 235), (150, 160, 170)
    for side in ("front", "back", "left", "right"):
        sky_face(p("sky_%s.png" % side), top, horizon, bottom, 0.25, 0.75)
    sky_face(p("sky_top.png"), top, horizon, bottom, 0.0, 0.0)
    sky_face(p("sky_bottom.png"), top, horizon, bottom, 1.0, 1.0)


if __name__ == "__main__":
    main()
