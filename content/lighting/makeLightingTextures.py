#!/usr/bin/env python3
"""Makes the lighting textures: the light objects' editor icon, the sun's
corona and the dynamic lights' falloff, as RGBA PNG files.

    python3 content/lighting/makeLightingTextures.py <output folder>

Both are drawn from formulas, so the build makes the same bytes each time.
Standard library only (zlib and struct write the PNG).
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, size, pixel):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            row += bytes(pixel(x, y))
        rows.append(b"\x00" + bytes(row))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(v + 0.5)))


def corona(x, y, size=128):
    """A bright core with a soft halo and faint rays."""
    cx = cy = (size - 1) / 2.0
    dx, dy = (x - cx) / cx, (y - cy) / cy
    r = math.hypot(dx, dy)
    core = max(0.0, 1.0 - r / 0.18)
    halo = max(0.0, 1.0 - r) ** 2.2
    rays = max(0.0, 1.0 - r) ** 3 * (0.5 + 0.5 * math.cos(12 * math.atan2(dy, dx))) * 0.35
    a = min(1.0, core + halo * 0.8 + rays)
    return (255, clamp(240 + 15 * core), clamp(200 + 55 * core), clamp(255 * a))


def icon(x, y, size=32):
    """A yellow bulb in a dark ring: the editor's mark of a light."""
    cx = cy = (size - 1) / 2.0
    r = math.hypot(x - cx, y - cy) / cx
    if r < 0.55:
        return (255, 230, 80, 255)
    if r < 0.8:
        return (40, 40, 40, 255)
    return (0, 0, 0, 0)


def falloff(x, y, size=64):
    """White at the centre, (1 - d)^2 out to black at the rim (d the distance
    from the centre over the radius), opaque."""
    dx = (x + 0.5) / (size / 2) - 1.0
    dy = (y + 0.5) / (size / 2) - 1.0
    k = 1.0 - min(1.0, math.hypot(dx, dy))
    v = clamp(k * k * 255.0)
    return (v, v, v, 255)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "corona.png"), 128, corona)
    write_png(os.path.join(out, "fxlighticon.png"), 32, icon)
    write_png(os.path.join(out, "lightFalloffMono.png"), 64, falloff)


if __name__ == "__main__":
    main()
