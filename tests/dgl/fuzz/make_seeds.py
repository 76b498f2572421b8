"""Writes the seed inputs of the font cache, legacy font and ".dbm" fuzz
targets into seeds/ (the image targets start from ../data).

seed.uft  a version 3 cache: face "Seed", two glyphs on one 256 x 256 sheet,
          codes 'A' and 'B' mapped
seed.gft  a version 1 legacy font: two glyphs, one 8 x 8 sheet
seed.dbm  a 4 x 2 paletted bitmap with its three levels
"""
import struct
import zlib


def grey_png(w, h, pixel):
    rows = b"".join(b"\0" + bytes(pixel(x, y) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def u32(*values):
    return struct.pack(f"<{len(values)}I", *values)


face = b"Seed"
uft = u32(3) + bytes([len(face)]) + face + u32(14, 0, 14, 11, 11, 3, 2)
for sheet, x, w, h, ox, oy, adv in [(0, 0, 8, 10, 1, 9, 9), (0, 8, 7, 10, 1, 9, 8)]:
    uft += struct.pack("<HIIIIiii", sheet, x, 0, w, h, ox, oy, adv)
uft += u32(1) + grey_png(256, 256, lambda x, y: 255 if x < 15 and y < 10 else 0)
uft += u32(15, 0, 0, ord("A"), ord("B"))
packed = zlib.compress(struct.pack(">ii", 0, 1), 9)
uft += u32(len(packed)) + packed
open("seeds/seed.uft", "wb").write(uft)

gft = u32(1, 7, 9, 2) + struct.pack("<H7B", 0, 1, 2, 3, 4, 5, 6, 7) + struct.pack("<H7B", 0, 7, 6, 5, 4, 3, 2, 1)
gft += u32(1) + grey_png(8, 8, lambda x, y: 16 * x + y)
gft += struct.pack("<256h", *[0 if i == 65 else 1 if i == 66 else -1 for i in range(256)])
open("seeds/seed.gft", "wb").write(gft)

levels = bytes(range(8)) + bytes([8, 9]) + bytes([10])
dbm = u32(3, 0, len(levels)) + levels + u32(4, 2, 3) + u32(0, 8, 10) + u32(*[0xFFFFFFFF] * 9)
dbm += u32(1, 0) + b"".join(bytes((i, 255 - i, i // 2, 255)) for i in range(256))
open("seeds/seed.dbm", "wb").write(dbm)

# Material lists: the text form of a ".dml" file and the binary form.
open("seeds/seed.dml", "wb").write(b"data/bark\r\nleaf\n\nignored\n")
names = [b"a/b/grass", b"rock"]
open("seeds/seed_binary.dml", "wb").write(
    b"\x01" + u32(len(names)) + b"".join(bytes([len(n)]) + n for n in names))
