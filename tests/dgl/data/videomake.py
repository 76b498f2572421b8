#!/usr/bin/env python3
# Helpers of make_videos.sh.
#   videomake.py frames DIR W H      writes frame00.ppm ... frame24.ppm, the top-left W x H of the pattern
#   videomake.py picture IN OUT W H X Y
#                                    copies a Theora clip with the picture rectangle of its
#                                    identification header set to W x H at (X, Y) from the top left
import os
import struct
import sys

FRAMES = 25
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]


def pattern(k, x, y):
    if y < 16:
        return COLOURS[x // 16]
    if y < 24:
        return (255, 255, 255) if (k >> (x // 8)) & 1 else (0, 0, 0)
    return (128, 128, 128)


def frames(folder, w, h):
    os.makedirs(folder, exist_ok=True)
    for k in range(FRAMES):
        with open(os.path.join(folder, "frame%02d.ppm" % k), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h))
            f.write(bytes(v for y in range(h) for x in range(w) for v in pattern(k, x, y)))


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def picture(src, dst, w, h, x, y):
    data = bytearray(open(src, "rb").read())
    assert data[:4] == b"OggS" and data[5] & 2, "first page must begin a stream"
    segments = data[26]
    body = 27 + segments
    header = body
    assert data[header:header + 7] == b"\x80theora", "first packet must be the Theora identification header"
    fmbw, fmbh = struct.unpack(">HH", data[header + 10:header + 14])
    frame_w, frame_h = fmbw * 16, fmbh * 16
    assert x + w <= frame_w and y + h <= frame_h
    data[header + 14:header + 17] = w.to_bytes(3, "big")
    data[header + 17:header + 20] = h.to_bytes(3, "big")
    data[header + 20] = x
    data[header + 21] = frame_h - h - y  # stored from the bottom
    page_len = body + sum(data[27:27 + segments])
    data[22:26] = b"\0\0\0\0"
    data[22:26] = struct.pack("<I", ogg_crc(data[:page_len]))
    open(dst, "wb").write(data)


if __name__ == "__main__":
    if sys.argv[1] == "frames":
        frames(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "picture":
        picture(sys.argv[2], sys.argv[3], *(int(v) for v in sys.argv[4:8]))
    else:
        sys.exit("unknown command " + sys.argv[1])
