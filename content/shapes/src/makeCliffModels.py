#!/usr/bin/env python3
"""Writes the terrain's cliff and ramp pieces as glTF 2.0 with their shared
texture rock.png (standard library only). The build runs it into its own
folder and turns each .gltf into game/data/shapes/cliff/rock_<piece>.dts of
the run folder with kvshape (tools/kvshape/CMakeLists.txt):

    python3 content/shapes/src/makeCliffModels.py <folder>

A piece fills one terrain square, modelled 4 x 4 centred on the origin (the
terrain scales it by square size / 4), with its low ground at z = 0 and a
cliff step of 4. As the terrain places them unturned (engine axes, +z up):
- cliffCorner: the corner (-x, +y) high; cliffReverseCorner: all high but
  (+x, -y); cliffDoubleCorner: (-x, +y) and (+x, -y) high; cliffEdge1..3:
  the +y side high, three rock faces.
- rampBottomLeft/Right and rampTopLeft/Right: the four squares round a ramp
  point that rises toward +y, the ramp's centre line on their +x (Left) or
  -x (Right) side; the ramp point stands 0.375 of a step high.
Every side of a square meets its neighbour the same way: flat where both
corners are on one level; where they differ the face's top crosses the side
at its middle and its foot 0.35 nearer the low corner; a ramp's edge is the
straight line between its corners. So pieces and terrain join without gaps.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from makeModels import Gltf, palette_png, tile_uv  # noqa: E402

H = 4.0          # a cliff step
FOOT = 0.35      # the foot of a face stands this much nearer the low side
RAMP = 0.375 * H  # the ramp point's height
SAMPLES = 9      # points along a face
ROWS = 4         # rows of a face
TOP, ROCK, DARK, GROUND = 0, 1, 2, 3


def gltf_point(p):
    """Engine axes (+z up) to glTF's, the inverse of kvshape's turn."""
    return (-p[0], p[2], p[1])


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]


class Piece:
    def __init__(self):
        self.tris = []

    def tri(self, a, b, c, tile, facing):
        """A triangle whose front faces the direction `facing`."""
        n = cross(sub(b, a), sub(c, a))
        if sum(n[i] * facing[i] for i in range(3)) < 0:
            b, c = c, b
        uv = tile_uv(tile)
        self.tris.append([(gltf_point(a), uv), (gltf_point(b), uv), (gltf_point(c), uv)])

    def both(self, a, b, c, tile):
        uv = tile_uv(tile)
        for t in ((a, b, c), (a, c, b)):
            self.tris.append([(gltf_point(q), uv) for q in t])

    def flat(self, polygon, z, tile):
        """A level polygon (x, y points, either turn) facing up."""
        for a, b, c in ear_clip(polygon):
            self.tri((a[0], a[1], z), (b[0], b[1], z), (c[0], c[1], z), tile, (0, 0, 1))

    def wall(self, points, tile):
        """A vertical polygon, seen from both sides (fan from the first point)."""
        for i in range(1, len(points) - 1):
            self.both(points[0], points[i], points[i + 1], tile)


def area(poly):
    return 0.5 * sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0] * poly[i][1]
                     for i in range(len(poly)))


def ear_clip(poly):
    """Triangles of a simple polygon."""
    pts = [tuple(p) for p in poly]
    if area(pts) < 0:
        pts.reverse()
    out = []

    def inside(p, a, b, c):
        def side(u, v, w):
            return (v[0] - u[0]) * (w[1] - u[1]) - (v[1] - u[1]) * (w[0] - u[0])
        return side(a, b, p) > 1e-9 and side(b, c, p) > 1e-9 and side(c, a, p) > 1e-9

    while len(pts) > 3:
        for i in range(len(pts)):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
            turn = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
            if turn <= 1e-9:
                if abs(turn) <= 1e-9:
                    # A straight run: drop the middle point.
                    del pts[i]
                    break
                continue
            if any(inside(p, a, b, c) for p in pts if p not in (a, b, c)):
                continue
            out.append((a, b, c))
            del pts[i]
            break
        else:
            raise ValueError("polygon is not simple")
    out.append(tuple(pts))
    return out


class Face:
    """A cliff face along a curve: rows of points from its foot to its top,
    roughened inside and exact where it meets the square's sides."""

    def __init__(self, top, foot, toward_low, rng, rough):
        self.grid = []
        for k in range(ROWS + 1):
            row = []
            f = k / ROWS
            for i in range(SAMPLES):
                s = i / (SAMPLES - 1)
                x = foot[i][0] + (top[i][0] - foot[i][0]) * f
                y = foot[i][1] + (top[i][1] - foot[i][1]) * f
                d = rough * math.sin(math.pi * s) * (rng.random() - 0.35) if 0 < i < SAMPLES - 1 else 0.0
                n = toward_low[i]
                row.append((x + n[0] * d, y + n[1] * d, H * f))
            self.grid.append(row)
        self.toward = toward_low

    def top(self):
        return [(p[0], p[1]) for p in self.grid[-1]]

    def foot(self):
        return [(p[0], p[1]) for p in self.grid[0]]

    def add(self, piece):
        for k in range(ROWS):
            for i in range(SAMPLES - 1):
                a, b = self.grid[k][i], self.grid[k][i + 1]
                c, d = self.grid[k + 1][i + 1], self.grid[k + 1][i]
                n = self.toward[i]
                facing = (n[0], n[1], 0.0)
                tile = ROCK if (k + i) % 3 else DARK
                piece.tri(a, b, c, tile, facing)
                piece.tri(a, c, d, tile, facing)


def line_face(a, b, low, rng, rough):
    """A straight face from side point a to side point b; low: the unit step
    toward the low side."""
    top = [(a[0] + (b[0] - a[0]) * i / (SAMPLES - 1), a[1] + (b[1] - a[1]) * i / (SAMPLES - 1))
           for i in range(SAMPLES)]
    foot = [(p[0] + low[0] * FOOT, p[1] + low[1] * FOOT) for p in top]
    return Face(top, foot, [low] * SAMPLES, rng, rough)


def arc_face(centre, a0, a1, high_inside, rng, rough):
    """A quarter-round face about a square corner, from angle a0 to a1
    (degrees); high_inside: the corner's side is the high one."""
    top, foot, toward = [], [], []
    for i in range(SAMPLES):
        a = math.radians(a0 + (a1 - a0) * i / (SAMPLES - 1))
        u = (math.cos(a), math.sin(a))
        r_top = 2.0
        r_foot = 2.0 + FOOT if high_inside else 2.0 - FOOT
        top.append((centre[0] + r_top * u[0], centre[1] + r_top * u[1]))
        foot.append((centre[0] + r_foot * u[0], centre[1] + r_foot * u[1]))
        toward.append(u if high_inside else (-u[0], -u[1]))
    # The side points exactly on the sides.
    for pts in (top, foot):
        for j in (0, -1):
            pts[j] = tuple(round(c, 9) for c in pts[j])
    return Face(top, foot, toward, rng, rough)


def corner(rng):
    p = Piece()
    f = arc_face((-2, 2), -90, 0, True, rng, 0.3)
    f.add(p)
    p.flat([(-2, 2)] + f.top(), H, TOP)
    p.flat(f.foot() + [(2, 2), (2, -2), (-2, -2)], 0.0, GROUND)
    return p


def reverse_corner(rng):
    p = Piece()
    f = arc_face((2, -2), 90, 180, False, rng, 0.25)
    f.add(p)
    p.flat([(2, -2)] + f.foot(), 0.0, GROUND)
    p.flat(f.top() + [(-2, -2), (-2, 2), (2, 2)], H, TOP)
    return p


def double_corner(rng):
    p = Piece()
    f1 = arc_face((-2, 2), -90, 0, True, rng, 0.3)
    f2 = arc_face((2, -2), 90, 180, True, rng, 0.3)
    for f, c in ((f1, (-2, 2)), (f2, (2, -2))):
        f.add(p)
        p.flat([c] + f.top(), H, TOP)
    p.flat(f1.foot() + [(2, 2)] + f2.foot() + [(-2, -2)], 0.0, GROUND)
    return p


def edge(rng):
    p = Piece()
    f = line_face((-2, 0), (2, 0), (0, -1), rng, 0.45)
    f.add(p)
    p.flat(f.top() + [(2, 2), (-2, 2)], H, TOP)
    p.flat(f.foot() + [(2, -2), (-2, -2)], 0.0, GROUND)
    return p


def ramp(top_half, mirror):
    """A ramp square rising toward +y, flat across, with its outer side
    (x = -2, or +2 when mirrored) closed against the neighbour: level ground
    below the ramp point, the cliff edge's face beside it."""
    p = Piece()
    z0, z1 = (RAMP, H) if top_half else (0.0, RAMP)
    sx = -1.0 if mirror else 1.0
    pt = lambda x, y, z: (sx * x, y, z)  # noqa: E731
    surface = [pt(-2, -2, z0), pt(2, -2, z0), pt(2, 2, z1), pt(-2, 2, z1)]
    p.tri(surface[0], surface[1], surface[2], GROUND, (0, 0, 1))
    p.tri(surface[0], surface[2], surface[3], GROUND, (0, 0, 1))
    if not top_half:
        p.wall([pt(-2, -2, 0.0), pt(-2, 2, 0.0), pt(-2, 2, z1)], ROCK)
        return p
    # The neighbour's side: ground up to the face's foot, the face, then the
    # top; the ramp's side line crosses the face.
    ramp_z = lambda y: z0 + (z1 - z0) * (y + 2) / 4  # noqa: E731
    foot_y, top_y = -FOOT, 0.0
    # Where the ramp line meets the face line z = H (y - foot_y) / (top_y - foot_y).
    t = (z0 + (z1 - z0) * (foot_y + 2) / 4) / (H / (top_y - foot_y) - (z1 - z0) / 4)
    cy = foot_y + t
    cz = ramp_z(cy)
    p.wall([pt(-2, -2, 0.0), pt(-2, foot_y, 0.0), pt(-2, cy, cz), pt(-2, -2, z0)], ROCK)
    p.wall([pt(-2, cy, cz), pt(-2, top_y, H), pt(-2, 2, H)], ROCK)
    return p


def save(piece, folder, name):
    g = Gltf()
    mat = g.material("rock", "rock.png")
    root = g.node(name)
    g.node(name + "-4", root, g.mesh(name, piece.tris, mat))
    g.node("detail-4")
    g.save(os.path.join(folder, "rock_" + name + ".gltf"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    # Terrace top, rock, darker rock, ground at the foot and on ramps.
    palette_png(os.path.join(folder, "rock.png"), [(84, 146, 52), (128, 118, 104), (100, 92, 82), (96, 128, 56)])
    rng = random.Random(86)
    save(corner(rng), folder, "cliffCorner")
    save(reverse_corner(rng), folder, "cliffReverseCorner")
    save(double_corner(rng), folder, "cliffDoubleCorner")
    for i in (1, 2, 3):
        save(edge(rng), folder, "cliffEdge%d" % i)
    save(ramp(False, False), folder, "rampBottomLeft")
    save(ramp(False, True), folder, "rampBottomRight")
    save(ramp(True, False), folder, "rampTopLeft")
    save(ramp(True, True), folder, "rampTopRight")


if __name__ == "__main__":
    main()
