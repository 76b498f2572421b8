"""Writes GIF fixtures byte by byte, with a plain LZW encoder.

gif_bg5.gif          4 x 2 screen, background index 5, global map of 8 colours
gif_interlaced.gif   3 x 10 interlaced image, row y has index y
gif_oversize.gif     4 x 4 screen, a 4 x 4 image placed at (2, 2)
gif_localmap.gif     2 x 2 image with a local colour map and no global one
"""
import struct


def lzw(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, acc, nbits = bytearray(), 0, 0
    size = min_code_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w])
        if next_code < 4096:
            table[wk] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code, size = end + 1, min_code_size + 1
        w = (k,)
    if w:
        emit(table[w])
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def colour_table(colours):
    return b"".join(bytes(c) for c in colours)


def gif(name, sw, sh, background, global_map, images):
    data = bytearray(b"GIF89a")
    flags = 0
    if global_map:
        flags = 0x80 | 0x70 | ((len(global_map).bit_length() - 2) & 7)
    data += struct.pack("<HHBBB", sw, sh, flags, background, 0)
    if global_map:
        data += colour_table(global_map)
    for left, top, w, h, interlace, local, rows in images:
        flags = 0x40 if interlace else 0
        if local:
            flags |= 0x80 | ((len(local).bit_length() - 2) & 7)
        data += b"," + struct.pack("<HHHHB", left, top, w, h, flags)
        if local:
            data += colour_table(local)
        order = list(range(h))
        if interlace:
            order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        data += lzw([i for r in order for i in rows[r]], 8)
    data += b";"
    with open(name, "wb") as f:
        f.write(data)


EIGHT = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
SIXTEEN = [(16 * i, 255 - 16 * i, 8 * i) for i in range(16)]

gif("gif_bg5.gif", 4, 2, 5, EIGHT, [(0, 0, 4, 2, False, None, [[0, 1, 5, 2], [5, 3, 4, 5]])])
gif("gif_interlaced.gif", 3, 10, 0, SIXTEEN, [(0, 0, 3, 10, True, None, [[y] * 3 for y in range(10)])])
gif("gif_oversize.gif", 4, 4, 0, EIGHT, [(2, 2, 4, 4, False, None, [[1, 2, 3, 4]] * 4)])
gif("gif_localmap.gif", 2, 2, 0, None, [(0, 0, 2, 2, False, [(9, 8, 7), (6, 5, 4)], [[0, 1], [1, 0]])])
