"""Writes bm8_mips.bm8: a 4 x 4 paletted image with its 2 x 2 and 1 x 1 levels.

Level 0 pixel (x, y) is index x + 4y, level 1 is 100 + x + 2y, level 2 is 200;
palette entry i is (i, 255 - i, i // 2, 255), palette type 0.
"""
import struct

levels = [bytes(x + 4 * y for y in range(4) for x in range(4)),
          bytes(100 + x + 2 * y for y in range(2) for x in range(2)),
          bytes([200])]
offsets, at = [], 0
for level in levels:
    offsets.append(at)
    at += len(level)
data = struct.pack("<5I", at, 4, 4, 1, len(levels)) + struct.pack(f"<{len(levels)}I", *offsets)
data += struct.pack("<II", 1, 0) + b"".join(bytes((i, 255 - i, i // 2, 255)) for i in range(256))
data += b"".join(levels)
with open("bm8_mips.bm8", "wb") as f:
    f.write(data)
