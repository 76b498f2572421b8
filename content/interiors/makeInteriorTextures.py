#!/usr/bin/env python3
"""Makes the interiors' material textures as PNG files.

    python3 content/interiors/makeInteriorTextures.py <output folder>

The materials of the brush maps here ("floor", "wall", "ceiling", "door",
"MIRROR"), value noise over fixed seeds like the demo's other textures.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "textures"))
import makeTextures  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeInteriorTextures.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    makeTextures.textured(p("floor.png"), 21, (96, 70, 44), (140, 104, 66), octaves=3, base=8)
    makeTextures.textured(p("wall.png"), 22, (180, 164, 136), (222, 208, 180), octaves=3, base=16)
    makeTextures.textured(p("ceiling.png"), 23, (110, 84, 58), (150, 118, 84), octaves=2, base=4)
    makeTextures.textured(p("door.png"), 24, (90, 56, 30), (130, 84, 46), octaves=2, base=16)
    makeTextures.textured(p("MIRROR.png"), 25, (200, 210, 220), (230, 236, 244), octaves=1, base=2)


if __name__ == "__main__":
    main()
