#!/usr/bin/env python3
"""Makes the weather and decoration textures as RGBA PNG files.

    python3 content/textures/makeWeatherTextures.py <output folder>

rain.png: a 4 x 4 grid of thin streaks (one per drop cell); rainSplash.png:
a 2 x 2 grid of growing rings (the splash frames); bolt.png: a bright core
fading to the sides (lightning bolts, repeating along them); flash.png: a
round glow (the cloud end of a strike); fuzzy.png: a wide soft glow along a
strike; grass.png and bush.png: billboards of tufts and a bush with clear
backgrounds; lava0.png and lava1.png: the submerge layers of lava.
Deterministic (fixed seeds, standard library only).
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from makeTextures import Noise, clamp, write_png  # noqa: E402

SIZE = 64


def image(path, size, pixel):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            row.extend(clamp(c) for c in pixel(x, y))
        rows.append(row)
    write_png(path, size, size, rows, 4)


def rain(path):
    cell = SIZE // 4
    rng = random.Random(5)
    offsets = [rng.uniform(0.35, 0.65) for _ in range(16)]

    def pixel(x, y):
        k = (y // cell) * 4 + x // cell
        u = (x % cell + 0.5) / cell - offsets[k]
        v = (y % cell + 0.5) / cell
        a = max(0.0, 1 - abs(u) * 9) * math.sin(math.pi * v)
        return (200, 215, 235, 200 * a)

    image(path, SIZE, pixel)


def splash(path):
    cell = SIZE // 2

    def pixel(x, y):
        k = (y // cell) * 2 + x // cell
        u = (x % cell + 0.5) / cell * 2 - 1
        v = (y % cell + 0.5) / cell * 2 - 1
        r = math.sqrt(u * u + v * v)
        ring = 0.3 + 0.18 * k
        a = max(0.0, 1 - abs(r - ring) * 10) * (1 - 0.2 * k)
        return (220, 230, 255, 230 * a)

    image(path, SIZE, pixel)


def bolt(path):
    def pixel(x, y):
        u = (y + 0.5) / SIZE * 2 - 1
        core = max(0.0, 1 - abs(u) * 1.3)
        a = core ** 1.5
        return (235 + 20 * core, 240 + 15 * core, 255, 255 * a)

    image(path, SIZE, pixel)


def glow(path, power, colour):
    def pixel(x, y):
        u = (x + 0.5) / SIZE * 2 - 1
        v = (y + 0.5) / SIZE * 2 - 1
        a = max(0.0, 1 - math.sqrt(u * u + v * v)) ** power
        return colour + (255 * a,)

    image(path, SIZE, pixel)


def fuzzy(path):
    def pixel(x, y):
        u = (y + 0.5) / SIZE * 2 - 1
        a = max(0.0, 1 - abs(u)) ** 2
        return (180, 190, 255, 150 * a)

    image(path, SIZE, pixel)


def grass(path):
    rng = random.Random(11)
    blades = [(rng.uniform(0.1, 0.9), rng.uniform(0.5, 1.0), rng.uniform(-0.25, 0.25), rng.uniform(0.6, 1.0))
              for _ in range(14)]

    def pixel(x, y):
        u = (x + 0.5) / SIZE
        h = 1 - (y + 0.5) / SIZE  # 0 at the bottom row
        for base, height, lean, shade in blades:
            if h > height:
                continue
            centre = base + lean * h
            width = 0.035 * (1 - h / height) + 0.006
            if abs(u - centre) < width:
                g = 0.55 + 0.45 * h / height
                return (70 * shade * g, 150 * shade * g, 50 * shade * g, 255)
        return (80, 140, 60, 0)

    image(path, SIZE, pixel)


def bush(path):
    noise = Noise(17, 8)

    def pixel(x, y):
        u = (x + 0.5) / SIZE * 2 - 1
        v = ((y + 0.5) / SIZE * 2 - 1) * 1.2 - 0.15
        n = noise.at(x / SIZE, y / SIZE)
        r = math.sqrt(u * u + v * v) + (n - 0.5) * 0.35
        if r > 0.95 or y > SIZE - 2:
            return (60, 100, 40, 0)
        s = 0.6 + 0.4 * n - 0.25 * max(0.0, v)
        return (50 * s, 110 * s, 35 * s, 255)

    image(path, SIZE, pixel)


def lava(path, seed):
    noise = Noise(seed, 6)

    def pixel(x, y):
        n = noise.at(x / SIZE, y / SIZE)
        return (200 + 55 * n, 60 + 120 * n * n, 10, 255)

    image(path, SIZE, pixel)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rain(os.path.join(out, "rain.png"))
    splash(os.path.join(out, "rainSplash.png"))
    bolt(os.path.join(out, "bolt.png"))
    glow(os.path.join(out, "flash.png"), 1.5, (240, 240, 255))
    fuzzy(os.path.join(out, "fuzzy.png"))
    grass(os.path.join(out, "grass.png"))
    bush(os.path.join(out, "bush.png"))
    lava(os.path.join(out, "lava0.png"), 23)
    lava(os.path.join(out, "lava1.png"), 29)


if __name__ == "__main__":
    main()
