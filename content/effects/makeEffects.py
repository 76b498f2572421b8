#!/usr/bin/env python3
"""The effects' textures, drawn at build time:
   shadow_blob.png  the soft shadow a settler or building lays on the ground
                    (a zodiac): black, its cover falling off from the middle
                    to nothing at the rim.
   makeEffects.py <output folder>"""
import math
import os
import struct
import sys
import zlib


def write_png(path, w, h, rgba):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def shadow_blob(path, size=64, peak=140):
    px = bytearray(size * size * 4)
    half = size / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - half, y + 0.5 - half) / (half - 1)
            if d < 1:
                px[(y * size + x) * 4 + 3] = round(peak * (1 - d * d) ** 1.5)
    write_png(path, size, size, px)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    shadow_blob(os.path.join(out, "shadow_blob.png"))


if __name__ == "__main__":
    main()
