"""Prints the peak amplitude (0 to 1) of a RIFF wave file of 8-, 16- or
32-bit integer or 32-bit float samples."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
    sys.exit("not a wave file")
at, tag, bits, samples = 12, None, None, b""
while at + 8 <= len(data):
    kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    body = data[at + 8:at + 8 + size]
    if kind == b"fmt ":
        tag, bits = struct.unpack("<H", body[:2])[0], struct.unpack("<H", body[14:16])[0]
        if tag == 0xFFFE:  # extensible: the sub-format's tag
            tag = struct.unpack("<H", body[24:26])[0]
    elif kind == b"data":
        samples = body
    at += 8 + size + (size & 1)
if tag == 3 and bits == 32:
    values = struct.unpack("<%df" % (len(samples) // 4), samples[:len(samples) // 4 * 4])
elif tag == 1 and bits in (16, 32):
    code, scale = ("h", 32768.0) if bits == 16 else ("i", 2147483648.0)
    n = len(samples) // (bits // 8)
    values = [v / scale for v in struct.unpack("<%d%s" % (n, code), samples[:n * bits // 8])]
elif tag == 1 and bits == 8:
    values = [(v - 128) / 128.0 for v in samples]
else:
    sys.exit("unknown sample format %s/%s" % (tag, bits))
print("%.4f" % max((abs(v) for v in values), default=0.0))
