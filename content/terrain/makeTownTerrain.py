#!/usr/bin/env python3
"""Makes the town's height map and material map as PNG files for kvterrain,
and the list of places the town's features must show.

    python3 content/terrain/makeTownTerrain.py <output folder>

writes town_heights.png (16-bit grey, 256 x 256 points, full white = SCALE
world units), town_materials.png (8-bit grey: material slot per point, in
the order of MATERIALS) and town.features. The build then runs

    kvterrain --heights town_heights.png --scale 128 --materials town_materials.png \\
        --material textures/sand --material textures/grass --material textures/dirt \\
        --material textures/rock town.ter

Pixel (x, y) is grid point (x, y): world (4x, 4y) on a block at the origin
with the default square size of 4. The map tiles like every terrain: the
mountain ring meets itself across the edges.

The valley: a flat town ground round TOWN at 24 units; a river running the
whole map from south to north round x = RIVER_X, its bed at 15 (below the
water level of 19, above which all other ground lies); a forest floor of
dirt round FOREST; a quarry hill of rock round QUARRY, 60 units high with a
flat quarry terrace cut in its west side; mountains all round the edges.
Standard library only; fixed phases, so the same bytes every build.
"""
import math
import os
import struct
import sys
import zlib

N = 256
SCALE = 128.0
MATERIALS = ("textures/sand", "textures/grass", "textures/dirt", "textures/rock")
SAND, GRASS, DIRT, ROCK = range(4)
WATER_LEVEL = 19.0
GROUND = 24.0
TOWN = (128, 128, 36)      # grid x, y, radius of the flat town ground
RIVER_X, RIVER_SWING = 64, 10
RIVER_BED, RIVER_HALF, RIVER_BANK = 15.0, 4.0, 8.0
FOREST = (176, 70, 34)
QUARRY = (184, 190, 30)
QUARRY_TOP = 60.0
TERRACE = 34.0            # the quarry terrace's height, on the hill's west side


def river_x(y):
    """The river's middle at grid row y (a whole period of the swing over the map, so it tiles)."""
    return RIVER_X + RIVER_SWING * math.sin(2 * math.pi * 2 * y / N)


def wrap_dist(a, b):
    d = abs(a - b) % N
    return min(d, N - d)


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


# A few wrapping sine waves: gentle rolls that tile.
WAVES = ((1, 2, 0.7, 1.2), (3, 1, 2.1, 0.8), (4, 5, 4.0, 0.5), (7, 3, 1.3, 0.35), (2, 7, 5.2, 0.3))


def rolls(x, y):
    return sum(a * math.sin(2 * math.pi * (fx * x + fy * y) / N + p) for fx, fy, p, a in WAVES)


def point(x, y):
    """(height in world units, material slot) of grid point (x, y)."""
    h = GROUND + 1.5 + rolls(x, y)
    mat = GRASS
    # Mountains round the edges (the map wraps), parted where the river runs through.
    river = wrap_dist(x, river_x(y))
    edge = min(x, N - x, y, N - y)
    ridge = smooth((28 - edge) / 24.0) * smooth((river - RIVER_BANK) / 24.0)
    h += ridge * (70 + 12 * math.sin(2 * math.pi * 3 * (x + y) / N))
    # The flat town ground.
    tx, ty, tr = TOWN
    d = math.hypot(x - tx, y - ty)
    h += (GROUND - h) * smooth((tr + 10 - d) / 10.0)
    # The forest floor: dirt, a little bumpier.
    fx, fy, fr = FOREST
    d = math.hypot(x - fx, y - fy)
    if d < fr:
        h += 0.8 * math.sin(x * 0.9) * math.sin(y * 0.7) * smooth((fr - d) / 6.0)
        mat = DIRT
    # The quarry hill: a dome with a flat terrace cut into its west flank.
    qx, qy, qr = QUARRY
    d = math.hypot(x - qx, y - qy)
    if d < qr:
        dome = GROUND + (QUARRY_TOP - GROUND) * (0.5 + 0.5 * math.cos(math.pi * d / qr))
        if x < qx - 6 and abs(y - qy) < 10 and dome > TERRACE:
            dome = TERRACE
        h = max(h, dome)
        if dome > GROUND + 6:
            mat = ROCK
    if h > 50:
        mat = ROCK
    # The river: a channel at a constant bed height, sand banks.
    if river < RIVER_BANK:
        bank = smooth((river - RIVER_HALF) / (RIVER_BANK - RIVER_HALF))
        h = RIVER_BED + (max(min(h, GROUND), WATER_LEVEL + 2) - RIVER_BED) * bank
        mat = SAND
    elif h < WATER_LEVEL + 2:
        h = WATER_LEVEL + 2
    return h, mat


def town_map():
    """Row by row (y), the heights and material slots of all N x N points."""
    heights, materials = [], []
    for y in range(N):
        for x in range(N):
            h, m = point(x, y)
            heights.append(h)
            materials.append(m)
    return heights, materials


def features():
    """(name, grid x, grid y, lowest height, highest height, material) the made terrain must show."""
    out = [("town", TOWN[0], TOWN[1], GROUND - 0.01, GROUND + 0.01, GRASS)]
    for y in range(0, N, 32):
        out.append(("river", round(river_x(y)), y, RIVER_BED - 0.01, WATER_LEVEL - 1, SAND))
    out.append(("forest", FOREST[0], FOREST[1], WATER_LEVEL + 2, GROUND + 6, DIRT))
    out.append(("quarry", QUARRY[0], QUARRY[1], QUARRY_TOP - 0.5, QUARRY_TOP + 0.5, ROCK))
    out.append(("terrace", QUARRY[0] - 12, QUARRY[1], TERRACE - 0.01, TERRACE + 0.01, ROCK))
    out.append(("mountain", 0, 128, 80, SCALE, ROCK))
    return out


def write_png(path, values, depth):
    """A grey PNG of N x N samples of the given bit depth (8 or 16)."""
    fmt = ">%dH" % N if depth == 16 else "%dB" % N
    raw = b"".join(b"\x00" + struct.pack(fmt, *values[y * N:(y + 1) * N]) for y in range(N))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, depth, 0, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeTownTerrain.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    heights, materials = town_map()
    write_png(os.path.join(out, "town_heights.png"),
              [max(0, min(65535, round(h / SCALE * 65535))) for h in heights], 16)
    write_png(os.path.join(out, "town_materials.png"), materials, 8)
    with open(os.path.join(out, "town.features"), "w") as f:
        f.write("# name gridX gridY lowest highest material: heights in world units\n")
        for name, x, y, lo, hi, mat in features():
            f.write("%s %d %d %.2f %.2f %s\n" % (name, x, y, lo, hi, MATERIALS[mat]))


if __name__ == "__main__":
    main()
