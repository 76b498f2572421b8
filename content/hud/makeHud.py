#!/usr/bin/env python3
"""Makes the town HUD's bitmaps as RGBA PNG files: resource icons, build
menu icons and their hover pictures, health bar pieces, selection marks, portraits and the minimap.

    python3 content/hud/makeHud.py <output folder>

Icons are drawn as flat shapes on a canvas four times the size (three for
the 32-pixel ones) and averaged down, so edges are smooth; the colours are
the town shapes' (content/shapes/src/makeTownModels.py). The minimap is the
town terrain (content/terrain/makeTownTerrain.py) seen from above, north
(+y) at the top, lit from the north-west, the river's water blue.
Standard library only; the same bytes every build.
"""
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "terrain"))
import makeTownTerrain as terrain  # noqa: E402

WALL, ROOF, WOOD, DARKWOOD = (225, 205, 160), (170, 45, 35), (130, 85, 45), (75, 50, 28)
STONE, IRON, LEAF, PINE = (150, 150, 145), (55, 55, 62), (70, 150, 55), (30, 90, 50)
SHIRT, SKIN, THATCH, BLACK = (50, 85, 180), (230, 185, 145), (225, 185, 60), (30, 28, 30)
GLASS, FIELD, WHITE, RED = (70, 120, 190), (120, 160, 50), (240, 236, 225), (200, 35, 30)
SLATE, ORANGE, TEAL, BANDIT = (70, 90, 125), (205, 110, 40), (40, 135, 135), (130, 20, 25)
GREENROOF, LIGHTSTONE, HAIR, GOLD = (45, 110, 60), (190, 190, 180), (60, 40, 25), (240, 200, 50)
WATER, WHEAT, OUTLINE = (60, 130, 220), (240, 210, 80), (25, 20, 15)


def write_png(path, w, h, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Canvas:
    """Flat shapes in picture units (0..w by 0..h, y down) on a finer grid, averaged down on save."""

    def __init__(self, w, h, fine=4, background=None):
        self.w, self.h, self.k = w, h, fine
        self.W, self.H = w * fine, h * fine
        self.px = bytearray(bytes((background or (0, 0, 0)) + ((255,) if background else (0,))) * (self.W * self.H))

    def _fill(self, x0, y0, x1, y1, colour, inside):
        k = self.k
        X0, Y0 = max(0, int(x0 * k)), max(0, int(y0 * k))
        X1, Y1 = min(self.W, int(math.ceil(x1 * k))), min(self.H, int(math.ceil(y1 * k)))
        c = bytes(colour) + b"\xff"
        px = self.px
        for Y in range(Y0, Y1):
            y = (Y + 0.5) / k
            row = Y * self.W
            for X in range(X0, X1):
                if inside((X + 0.5) / k, y):
                    i = (row + X) * 4
                    px[i:i + 4] = c

    def rect(self, x0, y0, x1, y1, colour):
        self._fill(x0, y0, x1, y1, colour, lambda x, y: True)

    def clear(self, x0, y0, x1, y1):
        k = self.k
        for Y in range(max(0, int(y0 * k)), min(self.H, int(math.ceil(y1 * k)))):
            for X in range(max(0, int(x0 * k)), min(self.W, int(math.ceil(x1 * k)))):
                i = (Y * self.W + X) * 4
                self.px[i:i + 4] = b"\0\0\0\0"

    def ellipse(self, cx, cy, rx, ry, colour):
        self._fill(cx - rx, cy - ry, cx + rx, cy + ry, colour,
                   lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1)

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def ring(self, cx, cy, rx, ry, width, colour):
        def inside(x, y):
            d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
            e = ((x - cx) / (rx - width)) ** 2 + ((y - cy) / (ry - width)) ** 2
            return d <= 1 and e > 1
        self._fill(cx - rx, cy - ry, cx + rx, cy + ry, colour, inside)

    def poly(self, pts, colour):
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        n = len(pts)

        def inside(x, y):
            c = False
            j = n - 1
            for i in range(n):
                (xi, yi), (xj, yj) = pts[i], pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self._fill(min(xs), min(ys), max(xs), max(ys), colour, inside)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        l = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / l * width / 2, dx / l * width / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def outlined_rect(self, x0, y0, x1, y1, colour, edge=1.0, line=OUTLINE):
        self.rect(x0 - edge, y0 - edge, x1 + edge, y1 + edge, line)
        self.rect(x0, y0, x1, y1, colour)

    def grey(self):
        """A dim, colourless copy: the look of a button that cannot be pressed."""
        px = self.px
        for i in range(0, len(px), 4):
            v = 60 + (px[i] * 30 + px[i + 1] * 59 + px[i + 2] * 11) * 6 // 1000
            px[i] = px[i + 1] = px[i + 2] = v

    def save(self, path):
        k, W = self.k, self.W
        out = bytearray(self.w * self.h * 4)
        n = k * k
        for y in range(self.h):
            for x in range(self.w):
                r = g = b = a = 0
                for Y in range(y * k, y * k + k):
                    i = (Y * W + x * k) * 4
                    for _ in range(k):
                        al = self.px[i + 3]
                        r += self.px[i] * al
                        g += self.px[i + 1] * al
                        b += self.px[i + 2] * al
                        a += al
                        i += 4
                o = (y * self.w + x) * 4
                if a:
                    out[o:o + 4] = bytes((r // a, g // a, b // a, a // n))
        write_png(path, self.w, self.h, out)


# Resource icons, 32 x 32.
def icon_wood(c):
    for i, (y, x0) in enumerate(((22, 5), (22, 15), (13, 10))):
        c.outlined_rect(x0 - 1, y - 4.5, x0 + 12, y + 4.5, WOOD)
        c.circle(x0 + 12, y, 5.5, OUTLINE)
        c.circle(x0 + 12, y, 4.5, (200, 160, 100))
        c.ring(x0 + 12, y, 2.5, 2.5, 0.8, WOOD)


def icon_stone(c):
    c.poly([(3, 27), (7, 15), (15, 12), (21, 17), (22, 27)], OUTLINE)
    c.poly([(4.5, 26), (8, 16), (15, 13.5), (20, 18), (20.5, 26)], STONE)
    c.poly([(14, 28), (17, 19), (24, 15), (30, 20), (29, 28)], OUTLINE)
    c.poly([(15.5, 27), (18, 20), (24, 16.5), (28.5, 21), (27.5, 27)], LIGHTSTONE)
    c.line(9, 19, 13, 17, 1.2, (110, 110, 105))


def icon_food(c):
    c.circle(16, 19, 11, OUTLINE)
    c.circle(16, 19, 10, RED)
    c.circle(12, 15, 3, (235, 110, 100))
    c.line(16, 9, 18, 3, 2.2, DARKWOOD)
    c.poly([(18, 7), (25, 3), (28, 7), (21, 9)], LEAF)


def icon_water(c):
    c.poly([(16, 2), (26, 19), (6, 19)], OUTLINE)
    c.circle(16, 20, 10, OUTLINE)
    c.poly([(16, 4), (24.5, 19), (7.5, 19)], WATER)
    c.circle(16, 20, 9, WATER)
    c.ellipse(12, 20, 2, 4, (170, 210, 250))


def icon_gold(c):
    for y in (24, 19, 14):
        c.ellipse(16, y + 1, 12, 5, OUTLINE)
        c.rect(4, y - 2, 28, y + 1, OUTLINE)
        c.ellipse(16, y, 11, 4, (200, 150, 30))
        c.ellipse(16, y - 2, 11, 4, GOLD)
    c.ellipse(16, 12, 5, 1.6, (255, 235, 140))


def icon_happiness(c):
    c.circle(16, 16, 14, OUTLINE)
    c.circle(16, 16, 13, GOLD)
    c.ellipse(11, 12, 2, 3, OUTLINE)
    c.ellipse(21, 12, 2, 3, OUTLINE)
    c.poly([(8, 18), (24, 18), (21, 24), (16, 26), (11, 24)], OUTLINE)
    c.poly([(10, 19.5), (22, 19.5), (20, 23), (16, 24.5), (12, 23)], (200, 60, 50))


# Buildings, drawn in a 64 x 64 frame standing on y = 56.
def house_body(c, x0, x1, wall_top, roof_top, wall, roof, ground=56):
    c.outlined_rect(x0, wall_top, x1, ground, wall)
    mid = (x0 + x1) / 2
    c.poly([(x0 - 4, wall_top + 1), (mid, roof_top - 1.5), (x1 + 4, wall_top + 1)], OUTLINE)
    c.poly([(x0 - 2.5, wall_top), (mid, roof_top), (x1 + 2.5, wall_top)], roof)


def door(c, x0, x1, top, ground=56):
    c.rect(x0, top, x1, ground, DARKWOOD)


def window(c, x0, y0, s=6):
    c.outlined_rect(x0, y0, x0 + s, y0 + s, GLASS, 0.8)


def draw_building(c, kind):
    if kind == "townHall":
        house_body(c, 6, 58, 32, 18, WALL, ROOF)
        for x in (10, 46):
            window(c, x, 38)
        c.outlined_rect(24, 14, 40, 56, LIGHTSTONE)
        c.poly([(22, 14), (32, 2), (42, 14)], OUTLINE)
        c.poly([(23.5, 13), (32, 4), (40.5, 13)], THATCH)
        c.circle(32, 22, 4, OUTLINE)
        c.circle(32, 22, 3, WHEAT)
        door(c, 28, 36, 44)
    elif kind == "house":
        house_body(c, 14, 50, 32, 14, WALL, ROOF)
        c.outlined_rect(40, 12, 45, 24, STONE)
        door(c, 29, 36, 42)
        window(c, 18, 38)
        window(c, 41, 38)
    elif kind == "woodcutter":
        house_body(c, 10, 44, 32, 16, WOOD, GREENROOF)
        for y in (38, 44, 50):
            c.rect(10, y, 44, y + 1, DARKWOOD)
        door(c, 24, 31, 42)
        for y, x in ((52, 46), (52, 54), (45, 50)):
            c.circle(x, y, 4, OUTLINE)
            c.circle(x, y, 3.2, (200, 160, 100))
        c.line(52, 16, 58, 36, 2.4, DARKWOOD)  # an axe
        c.poly([(49, 14), (56, 11), (57, 20)], IRON)
    elif kind == "stonecutter":
        house_body(c, 10, 44, 32, 17, STONE, SLATE)
        door(c, 24, 31, 42)
        window(c, 14, 38)
        for x, y in ((46, 48), (54, 48), (50, 40)):
            c.outlined_rect(x, y, x + 7, y + 8, LIGHTSTONE, 0.8)
        c.line(50, 14, 58, 30, 2.4, DARKWOOD)  # a pick
        c.poly([(44, 16), (52, 11), (60, 14), (52, 14)], IRON)
    elif kind == "storehouse":
        house_body(c, 6, 58, 30, 12, DARKWOOD, THATCH)
        for x in (6, 22, 40, 56):
            c.rect(x, 30, x + 2, 56, WOOD)
        c.outlined_rect(24, 38, 40, 56, WOOD)
        c.line(24, 38, 40, 56, 1.5, DARKWOOD)
        c.line(40, 38, 24, 56, 1.5, DARKWOOD)
    elif kind == "farm":
        house_body(c, 8, 32, 34, 20, WALL, ORANGE, 46)
        door(c, 17, 23, 38, 46)
        c.rect(2, 46, 62, 58, (95, 65, 40))
        for k in range(6):
            x = 6 + k * 10
            c.line(x, 56, x, 40, 1.5, FIELD)
            c.ellipse(x, 40, 2, 4, WHEAT)
        for k in range(3):
            x = 38 + k * 9
            c.line(x, 50, x, 30, 1.5, FIELD)
            c.ellipse(x, 30, 2.2, 5, WHEAT)
    elif kind == "well":
        c.outlined_rect(18, 40, 46, 56, STONE)
        c.rect(18, 46, 46, 47, (110, 110, 105))
        c.rect(20, 18, 23, 40, DARKWOOD)
        c.rect(41, 18, 44, 40, DARKWOOD)
        c.poly([(12, 20), (32, 8), (52, 20)], OUTLINE)
        c.poly([(14, 19), (32, 9.5), (50, 19)], ROOF)
        c.rect(23, 24, 41, 26, WOOD)
        c.line(32, 26, 32, 32, 1, OUTLINE)
        c.outlined_rect(29, 32, 35, 37, WOOD, 0.8)
        c.ellipse(32, 41, 12, 2, WATER)
    elif kind == "road":
        c.poly([(22, 6), (42, 6), (58, 58), (6, 58)], OUTLINE)
        c.poly([(23, 7), (41, 7), (56.5, 57), (7.5, 57)], (165, 140, 100))
        for y in (12, 24, 38, 52):
            c.rect(30.5, y, 33.5, y + 5 + y / 10, (225, 215, 190))
    elif kind == "station":
        c.outlined_rect(4, 46, 60, 52, LIGHTSTONE)
        house_body(c, 14, 50, 30, 18, WALL, TEAL, 46)
        door(c, 29, 35, 36, 46)
        c.rect(0, 54, 64, 56, DARKWOOD)
        c.rect(0, 52, 64, 53, IRON)


# A build menu button; its hover picture (the button's highlight) has a gold
# edge round a lighter plate, its grey one is the button that cannot be
# pressed.
def build_icon(path, kind, hover=False, grey=False):
    c = Canvas(64, 64, 2, GOLD if hover else (95, 80, 60))
    c.rect(3 if hover else 2, 3 if hover else 2, 61 if hover else 62, 61 if hover else 62,
           (175, 150, 105) if hover else (150, 128, 96))
    c.rect(4, 4, 60, 60, (225, 208, 165) if hover else (190, 170, 130))
    draw_building(c, kind)
    if grey:
        c.grey()
    c.save(path)


def portrait_frame(c, sky=(140, 185, 230)):
    c.rect(0, 0, 64, 64, (70, 55, 35))
    c.rect(3, 3, 61, 61, sky)
    c.rect(3, 50, 61, 61, (90, 140, 60))


def building_portrait(path, kind):
    c = Canvas(64, 64, 2)
    portrait_frame(c)
    draw_building(c, kind)
    c.rect(0, 0, 64, 3, (70, 55, 35))
    c.rect(0, 61, 64, 64, (70, 55, 35))
    c.rect(0, 0, 3, 64, (70, 55, 35))
    c.rect(61, 0, 64, 64, (70, 55, 35))
    c.save(path)


def face(c, bandit):
    shirt = BLACK if bandit else SHIRT
    c.poly([(8, 61), (12, 46), (24, 42), (40, 42), (52, 46), (56, 61)], OUTLINE)
    c.poly([(9.5, 61), (13, 47.5), (24, 43.5), (40, 43.5), (51, 47.5), (54.5, 61)], shirt)
    c.rect(27, 36, 37, 45, SKIN)
    c.ellipse(32, 26, 14, 16, OUTLINE)
    c.ellipse(32, 26, 13, 15, SKIN)
    c.ellipse(26, 24, 2, 2.5, OUTLINE)
    c.ellipse(38, 24, 2, 2.5, OUTLINE)
    if bandit:
        c.poly([(19, 28), (45, 28), (44, 37), (32, 42), (20, 37)], BANDIT)
        c.ellipse(32, 12, 16, 6, OUTLINE)
        c.rect(17, 12, 47, 16, BLACK)
        c.ellipse(32, 11, 11, 6, BLACK)
        c.line(20, 19, 30, 21, 1.8, OUTLINE)  # a scowl
        c.line(44, 19, 34, 21, 1.8, OUTLINE)
    else:
        c.ellipse(32, 13, 14, 7, HAIR)
        c.rect(18, 12, 22, 22, HAIR)
        c.rect(42, 12, 46, 22, HAIR)
        c.poly([(26, 32), (38, 32), (35, 35), (29, 35)], (170, 70, 60))


def character_portrait(path, bandit):
    c = Canvas(64, 64, 2)
    portrait_frame(c, (170, 120, 110) if bandit else (140, 185, 230))
    face(c, bandit)
    c.save(path)


# Health bar pieces, 64 x 8: the empty bar, the fills and the frame over them.
def health_pieces(out):
    c = Canvas(64, 8, 1)
    c.rect(0, 0, 64, 8, (20, 20, 20))
    c.rect(1, 1, 63, 7, (60, 20, 20))
    c.save(os.path.join(out, "health_back.png"))
    for name, top, bottom in (("health_fill.png", (120, 230, 90), (40, 150, 40)),
                              ("health_low.png", (250, 120, 80), (180, 30, 20))):
        c = Canvas(64, 8, 1)
        for y in range(8):
            t = y / 7
            c.rect(0, y, 64, y + 1, tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)))
        c.save(os.path.join(out, name))
    c = Canvas(64, 8, 1)
    for x0, y0, x1, y1 in ((0, 0, 64, 1), (0, 7, 64, 8), (0, 0, 1, 8), (63, 0, 64, 8)):
        c.rect(x0, y0, x1, y1, (15, 12, 10))
    for x in (16, 32, 48):
        c.rect(x, 1, x + 1, 7, (15, 12, 10))
    c.save(os.path.join(out, "health_frame.png"))


# Selection marks: the ring under a selected unit, the drag box's corner and
# the move, deny and group marks.
def selection(out):
    c = Canvas(64, 64, 2)
    c.ring(32, 32, 30, 30, 4, (20, 60, 20))
    c.ring(32, 32, 29, 29, 2.5, (110, 240, 90))
    c.save(os.path.join(out, "select_ring.png"))
    c = Canvas(64, 64, 2)
    c.ring(32, 32, 30, 30, 4, (70, 10, 10))
    c.ring(32, 32, 29, 29, 2.5, (240, 70, 50))
    c.save(os.path.join(out, "select_enemy.png"))
    c = Canvas(32, 32, 4)
    c.rect(0, 0, 32, 3, (110, 240, 90))
    c.rect(0, 0, 3, 32, (110, 240, 90))
    c.save(os.path.join(out, "select_corner.png"))
    c = Canvas(32, 32, 4)
    c.ring(16, 26, 12, 5, 2, (110, 240, 90))
    c.line(16, 25, 16, 3, 2.4, OUTLINE)
    c.poly([(17, 3), (29, 7.5), (17, 12)], (240, 200, 50))
    c.save(os.path.join(out, "order_move.png"))
    c = Canvas(32, 32, 4)
    c.circle(16, 16, 14, OUTLINE)
    c.circle(16, 16, 13, (220, 40, 30))
    c.circle(16, 16, 9.5, OUTLINE)
    c.circle(16, 16, 8.5, WHITE)
    c.line(8.5, 23.5, 23.5, 8.5, 4.5, (220, 40, 30))
    c.save(os.path.join(out, "order_deny.png"))
    c = Canvas(32, 32, 4, (50, 70, 50))
    c.rect(1, 1, 31, 31, (90, 120, 90))
    c.circle(16, 11, 6, SKIN)
    c.ellipse(16, 7, 6, 3, HAIR)
    c.poly([(5, 30), (8, 20), (24, 20), (27, 30)], SHIRT)
    c.save(os.path.join(out, "select_settler.png"))


def minimap(path):
    heights, materials = terrain.town_map()
    n = terrain.N
    colours = {terrain.SAND: (200, 185, 130), terrain.GRASS: (95, 150, 60), terrain.DIRT: (40, 95, 40),
               terrain.ROCK: (140, 132, 120)}
    out = bytearray(n * n * 4)
    for y in range(n):
        for x in range(n):
            i = y * n + x
            h = heights[i]
            if h < terrain.WATER_LEVEL:
                col = (50, 100, 190) if h < terrain.WATER_LEVEL - 1.5 else (80, 140, 205)
            else:
                # Lit from the north-west: brighter where the ground rises that way.
                dx = heights[y * n + (x + 1) % n] - heights[y * n + (x - 1) % n]
                dy = heights[((y + 1) % n) * n + x] - heights[((y - 1) % n) * n + x]
                light = max(0.55, min(1.35, 1.0 + 0.06 * (dy - dx)))
                col = tuple(min(255, round(v * light)) for v in colours[materials[i]])
            # Row y of the file is grid row y: the minimap control draws the
            # picture mirrored vertically, so north comes out at the top.
            o = (y * n + x) * 4
            out[o:o + 4] = bytes(col) + b"\xff"
    write_png(path, n, n, out)


# The minimap's icons in 16-pixel cells: characters in the top row (player,
# enemy, neutral, hero), buildings below (player, enemy, neutral), then the
# bridge's plank, upright; the third row holds the alerts' pings (a fire's
# flame, the bandits' crossed blades, another disaster's warning), each on a
# bright disc that stands out of the map.
def minimap_icons(path):
    player, enemy, neutral = (90, 160, 255), (235, 55, 40), (205, 205, 195)
    c = Canvas(64, 64, 4)
    for i, colour in enumerate((player, enemy, neutral, GOLD)):
        c.circle(i * 16 + 8, 8, 6.5, OUTLINE)
        c.circle(i * 16 + 8, 8, 5, colour)
    for i, colour in enumerate((player, enemy, neutral)):
        c.outlined_rect(i * 16 + 1.5, 17.5, i * 16 + 14.5, 30.5, colour, 1.5)
    c.outlined_rect(52, 16.5, 60, 31.5, WOOD, 1.5)
    # Fire: an orange flame with a yellow heart on a dark red disc.
    c.circle(8, 40, 7.8, OUTLINE)
    c.circle(8, 40, 6.6, (150, 20, 10))
    c.poly([(8, 33), (12.5, 40), (11.5, 44.5), (8, 46.5), (4.5, 44.5), (3.5, 40)], ORANGE)
    c.poly([(8, 38), (10.3, 42), (9.6, 44.6), (8, 45.4), (6.4, 44.6), (5.7, 42)], WHEAT)
    # Bandits: two light blades crossed on a black disc in a broad red ring.
    c.circle(24, 40, 7.9, (235, 55, 40))
    c.circle(24, 40, 5.2, BLACK)
    c.line(20.6, 36.6, 27.4, 43.4, 1.6, WHITE)
    c.line(27.4, 36.6, 20.6, 43.4, 1.6, WHITE)
    # Other disasters: a yellow warning triangle with a dark mark on a black
    # disc in a red ring.
    c.circle(40, 40, 7.9, (235, 55, 40))
    c.circle(40, 40, 6.2, BLACK)
    c.poly([(40, 34.2), (45.4, 44.6), (34.6, 44.6)], (250, 210, 40))
    c.line(40, 37.6, 40, 41.2, 1.4, BLACK)
    c.circle(40, 43, 0.8, BLACK)
    c.save(path)


# The task button over the town hall (the current goal) and its highlight:
# a rounded plate with a gold edge; its text is drawn by the button.
def task_buttons(out):
    for name, face in (("task_button.png", (45, 60, 85)), ("task_button_hi.png", (75, 100, 140))):
        c = Canvas(96, 24, 2)
        c.rect(3, 0, 93, 24, GOLD)
        c.rect(0, 3, 96, 21, GOLD)
        for cx, cy in ((3, 3), (93, 3), (3, 21), (93, 21)):
            c.circle(cx, cy, 3, GOLD)
        c.rect(4, 2, 92, 22, face)
        c.rect(2, 4, 94, 20, face)
        c.save(os.path.join(out, name))


# The pointer: an arrow with its tip (the hot spot) at the top left.
def cursor(path):
    c = Canvas(24, 24, 4)
    tip = [(1, 1), (1, 19), (6, 14.5), (9.5, 22), (12.5, 20.5), (9, 13.5), (15.5, 13.5)]
    c.poly([(x - 1 if x > 1 else x, y) for x, y in tip], OUTLINE)
    c.poly([(2.2, 3.6), (2.2, 16.2), (6.4, 12.4), (9.9, 19.8), (11, 19.2), (7.6, 12), (12.6, 12)], WHITE)
    c.save(path)


# The editors' pointers, 24 x 24, each white on a dark outline: a hand
# (over what a click picks), a four-way arrow (moving), a turning arrow
# (rotating and scaling) and the four double arrows of the mission area's
# handles (up-down, left-right and the two diagonals).
def _double_arrow(c, cx, cy, dx, dy, half, colour, width):
    x0, y0, x1, y1 = cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half
    nx, ny = -dy, dx
    head = 4.2 + width / 2
    c.line(x0 + dx * 2, y0 + dy * 2, x1 - dx * 2, y1 - dy * 2, width, colour)
    for (tx, ty, s) in ((x0, y0, 1), (x1, y1, -1)):
        bx, by = tx + dx * s * head, ty + dy * s * head
        c.poly([(tx, ty), (bx + nx * head, by + ny * head), (bx - nx * head, by - ny * head)], colour)


def _arrows(path, directions):
    c = Canvas(24, 24, 4)
    for colour, width, half in ((OUTLINE, 4.2, 10.5), (WHITE, 1.8, 9.0)):
        for dx, dy in directions:
            _double_arrow(c, 12, 12, dx, dy, half, colour, width)
    c.save(path)


def editor_cursors(out):
    r = 1 / math.sqrt(2)
    _arrows(os.path.join(out, "cursor_move.png"), ((1, 0), (0, 1)))
    _arrows(os.path.join(out, "cursor_updown.png"), ((0, 1),))
    _arrows(os.path.join(out, "cursor_leftright.png"), ((1, 0),))
    _arrows(os.path.join(out, "cursor_diagright.png"), ((r, -r),))
    _arrows(os.path.join(out, "cursor_diagleft.png"), ((r, r),))
    # The hand: four fingers and a thumb over the palm.
    c = Canvas(24, 24, 4)
    for colour, grow in ((OUTLINE, 1.2), (WHITE, 0.0)):
        for i, top in enumerate((4, 2, 3, 5)):
            x = 6 + i * 3.4
            c.rect(x - grow, top - grow, x + 2.6 + grow, 14, colour)
        c.poly([(2.5 - grow, 11), (5 - grow, 9.5 - grow), (8, 14), (6, 16)], colour)
        c.rect(6 - grow, 12, 19 + grow, 20 + grow, colour)
    c.save(os.path.join(out, "cursor_hand.png"))
    # The turning arrow: three quarters of a ring and its head.
    c = Canvas(24, 24, 4)
    for colour, width, head in ((OUTLINE, 4.4, 6.0), (WHITE, 2.0, 4.4)):
        c.ring(12, 12, 8.5 + (width - 2) / 2, 8.5 + (width - 2) / 2, width, colour)
        c.poly([(12 + 8.5, 12 - head), (12 + 8.5 + head, 12 + 1), (12 + 8.5 - head, 12 + 1)], colour)
    c.clear(12, 13.5, 24, 24)
    c.save(os.path.join(out, "cursor_rotate.png"))


# The menu bar's tick: three 16 x 16 cells (normal, under the mouse,
# disabled) as the profile's bitmap array, laid out as the check box's.
def menu_check(path):
    cell, sep = 16, (255, 0, 255)
    c = Canvas(3 * (cell + 1), cell + 2, 1, sep)
    for i, colour in enumerate(((30, 110, 30), (255, 255, 255), (150, 150, 150))):
        x = i * (cell + 1)
        c.clear(x, 1, x + cell, 1 + cell)
        c.line(x + 3.5, 9, x + 7, 13, 2.2, colour)
        c.line(x + 6.5, 13, x + 13, 4.5, 2.2, colour)
    c.save(path)


# The scroll bars: thirteen groups of three pieces (normal, pressed,
# disabled), one row of the profile's bitmap array per group, laid out as
# the check box's: the up and down arrows, the vertical thumb's top, middle
# and bottom, the vertical track, the left and right arrows, the horizontal
# thumb's left, middle and right, the horizontal track and the corner.
SCROLL_GROUPS = (("up", 16, 16), ("down", 16, 16), ("vtop", 16, 4), ("vmid", 16, 8), ("vbottom", 16, 4),
                 ("vtrack", 16, 16), ("left", 16, 16), ("right", 16, 16), ("hleft", 4, 16), ("hmid", 8, 16),
                 ("hright", 4, 16), ("htrack", 16, 16), ("corner", 16, 16))


def scroll_bars(path):
    sep = (255, 0, 255)
    width = 3 * (16 + 1)
    height = 1 + sum(h + 1 for _, _, h in SCROLL_GROUPS)
    c = Canvas(width, height, 4, sep)
    face = ((196, 198, 202), (160, 166, 180), (214, 214, 212))
    mark = ((40, 40, 48), (250, 250, 250), (160, 160, 160))
    thumb = ((120, 138, 170), (80, 100, 140), (120, 138, 170))
    track = ((226, 226, 222), (184, 188, 200), (232, 232, 230))
    y = 1
    for name, w, h in SCROLL_GROUPS:
        for state in range(3):
            x = state * (w + 1)
            c.rect(x, y, x + w, y + h, OUTLINE)
            if name in ("up", "down", "left", "right"):
                c.rect(x + 1, y + 1, x + w - 1, y + h - 1, face[state])
                cx, cy, r = x + w / 2, y + h / 2, 4.0
                tri = {"up": [(cx - r, cy + 2), (cx + r, cy + 2), (cx, cy - 2.5)],
                       "down": [(cx - r, cy - 2), (cx + r, cy - 2), (cx, cy + 2.5)],
                       "left": [(cx + 2, cy - r), (cx + 2, cy + r), (cx - 2.5, cy)],
                       "right": [(cx - 2, cy - r), (cx - 2, cy + r), (cx + 2.5, cy)]}[name]
                c.poly(tri, mark[state])
            elif name in ("vtrack", "htrack"):
                c.rect(x, y, x + w, y + h, track[state])
            elif name == "corner":
                c.rect(x, y, x + w, y + h, face[2])
            else:
                # The thumb's caps keep the outline on their open side off;
                # the middle is stretched between them.
                c.rect(x, y, x + w, y + h, thumb[state])
                if name[0] == "v":
                    c.rect(x, y, x + 1, y + h, OUTLINE)
                    c.rect(x + w - 1, y, x + w, y + h, OUTLINE)
                    if name == "vtop":
                        c.rect(x, y, x + w, y + 1, OUTLINE)
                    if name == "vbottom":
                        c.rect(x, y + h - 1, x + w, y + h, OUTLINE)
                else:
                    c.rect(x, y, x + w, y + 1, OUTLINE)
                    c.rect(x, y + h - 1, x + w, y + h, OUTLINE)
                    if name == "hleft":
                        c.rect(x, y, x + 1, y + h, OUTLINE)
                    if name == "hright":
                        c.rect(x + w - 1, y, x + w, y + h, OUTLINE)
        y += h + 1
    c.save(path)


# The drag frame: its eight pieces (corners 2 x 2, edges 8 long), drawn
# round the dragged rectangle by the play view.
FRAME_PIECES = (("ul", 2, 2), ("top", 8, 2), ("ur", 2, 2), ("right", 2, 8),
                ("lr", 2, 2), ("bottom", 8, 2), ("ll", 2, 2), ("left", 2, 8))


def drag_frame(out):
    for name, w, h in FRAME_PIECES:
        c = Canvas(w, h, 1)
        c.rect(0, 0, w, h, (110, 240, 90))
        c.save(os.path.join(out, "frame_%s.png" % name))


# blank.png: the picture of profiles that draw none (2 x 2, clear).


# The check box: four 16 x 16 cells (off, on, pressed off, pressed on) as
# the profile's bitmap array: a magenta row above and below them (its top
# left pixel names the separator colour) and a magenta column after each;
# each row of cells starts at the left edge.
def check_box(path):
    cell, sep = 16, (255, 0, 255)
    c = Canvas(4 * (cell + 1), cell + 2, 1, sep)
    for i in range(4):
        x = i * (cell + 1)
        pressed = i >= 2
        c.rect(x, 1, x + cell, 1 + cell, OUTLINE)
        c.rect(x + 1, 2, x + cell - 1, cell, (200, 205, 210) if pressed else WHITE)
        if i % 2:
            c.line(x + 3.5, 9, x + 7, 13, 2.2, (40, 140, 40))
            c.line(x + 6.5, 13, x + 13, 4.5, 2.2, (40, 140, 40))
    c.save(path)


RESOURCES = (("wood", icon_wood), ("stone", icon_stone), ("food", icon_food), ("water", icon_water),
             ("gold", icon_gold), ("happiness", icon_happiness))
BUILDINGS = ("townHall", "house", "woodcutter", "stonecutter", "storehouse", "farm", "well", "road", "station")
PORTRAITS = ("townHall", "house", "woodcutter", "stonecutter", "storehouse", "farm", "well", "station")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeHud.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in RESOURCES:
        c = Canvas(32, 32, 3)
        draw(c)
        c.save(os.path.join(out, "res_%s.png" % name))
    for kind in BUILDINGS:
        build_icon(os.path.join(out, "build_%s.png" % kind), kind)
        build_icon(os.path.join(out, "build_%s_hi.png" % kind), kind, True)
        build_icon(os.path.join(out, "build_%s_grey.png" % kind), kind, grey=True)
    for kind in PORTRAITS:
        building_portrait(os.path.join(out, "portrait_%s.png" % kind), kind)
    character_portrait(os.path.join(out, "portrait_settler.png"), False)
    character_portrait(os.path.join(out, "portrait_bandit.png"), True)
    health_pieces(out)
    selection(out)
    minimap(os.path.join(out, "minimap.png"))
    minimap_icons(os.path.join(out, "minimap_icons.png"))
    task_buttons(out)
    cursor(os.path.join(out, "cursor.png"))
    editor_cursors(out)
    menu_check(os.path.join(out, "menu_check.png"))
    scroll_bars(os.path.join(out, "scroll_bars.png"))
    drag_frame(out)
    check_box(os.path.join(out, "check_box.png"))
    Canvas(2, 2, 1).save(os.path.join(out, "blank.png"))


if __name__ == "__main__":
    main()
