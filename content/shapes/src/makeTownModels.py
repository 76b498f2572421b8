#!/usr/bin/env python3
"""Writes the source models of the town's shapes as glTF 2.0 into
content/shapes/town/ (one .gltf each, buffers embedded) with their one
shared palette texture town.png. Standard library only; the build turns
each .gltf into a .dts with kvshape.

    python3 content/shapes/src/makeTownModels.py      # rewrites content/shapes/town/

Low-poly and flat-coloured: every face takes one tile of an 8 x 4 palette
(PALETTE). Sizes are in world units: a terrain square is 4, a settler 1.9
tall, a house 5 wide. Fronts face glTF's +Z (the engine's +Y).

Node names follow makeModels.py: each shape has two visible detail levels,
"detail-16" (the full model, drawn from 16 pixels: at the town's starting
zoom every settler and building measures more) and "detail-4" (a block or
two for the zoomed-out view); buildings, props and piles a "Collision-1" box ("Col-1"). The
settler and the bandit are rigid parts on a skeleton (hip, torso, head,
arms, legs) with the looping sequences "root", "idle", "ambient", "run" and
"carryroot" (standing with the arms forward round a carried load at
"mount0"); the bandit holds a club.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from makeModels import Gltf, png, quat_axis  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "town")
TEXTURE = "town.png"
# The full model's detail size in pixels.
FULL = 16

PALETTE = [
    (225, 205, 160), (170, 45, 35), (130, 85, 45), (75, 50, 28),      # wall, roof, wood, dark wood
    (150, 150, 145), (55, 55, 62), (70, 150, 55), (30, 90, 50),        # stone, iron, leaf, pine
    (50, 85, 180), (230, 185, 145), (225, 185, 60), (30, 28, 30),      # shirt, skin, thatch, black
    (70, 120, 190), (120, 160, 50), (235, 230, 215), (200, 35, 30),    # glass, field, canvas, engine
    (165, 140, 100), (115, 110, 100), (70, 90, 125), (205, 110, 40),   # road, rock, slate, orange
    (40, 135, 135), (95, 65, 40), (130, 20, 25), (95, 70, 45),         # teal, soil, bandit, trousers
    (45, 110, 60), (100, 100, 98), (60, 40, 25), (250, 140, 30),       # green roof, dark stone, hair, fire
    (190, 190, 180), (240, 210, 80), (110, 60, 120), (20, 60, 30),     # light stone, wheat, purple, deep green
]
(WALL, ROOF, WOOD, DARKWOOD, STONE, IRON, LEAF, PINE, SHIRT, SKIN, THATCH, BLACK, GLASS, FIELD, CANVAS, ENGINE,
 ROAD, ROCK, SLATE, ORANGE, TEAL, SOIL, BANDIT, TROUSERS, GREENROOF, DARKSTONE, HAIR, FIRE, LIGHTSTONE, WHEAT,
 PURPLE, DEEPGREEN) = range(32)


def uv(colour):
    return ((colour % 4 + 0.5) / 4, (colour // 4 + 0.5) / 8)


def write_texture(path):
    png(path, 64, 128, lambda x, y: PALETTE[(x // 16) + 4 * (y // 16)])


# Convex pieces: each a list of triangles of (position, uv) corners, wound
# counter-clockwise seen from outside (the winding is set from the piece's centre).
def oriented(polys, colour):
    pts = [p for poly in polys for p in poly]
    c = [sum(p[i] for p in pts) / len(pts) for i in range(3)]
    t = uv(colour)
    out = []
    for poly in polys:
        for k in range(1, len(poly) - 1):
            a, b, d = poly[0], poly[k], poly[k + 1]
            u = [b[i] - a[i] for i in range(3)]
            v = [d[i] - a[i] for i in range(3)]
            n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            if sum(n[i] * (a[i] - c[i]) for i in range(3)) < 0:
                b, d = d, b
            out.append([(a, t), (b, t), (d, t)])
    return out


def box(lo, hi, colour, top=True):
    """An axis box; top=False leaves out its top face, for walls whose top lies inside a roof's base."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    faces = [[(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],
             [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)],
             [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)],
             [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],
             [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
             [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)]]
    # The winding is set from the whole box's centre, so the top goes after.
    kept = oriented(faces, colour)
    return kept if top else kept[:4] + kept[6:]


def gable(x0, x1, z0, z1, y0, y1, colour, ends=None, along_z=False):
    """A gabled roof over x0..x1 by z0..z1, eaves at y0, ridge at y1 along x (or along z)."""
    if along_z:
        tris = gable(z0, z1, x0, x1, y0, y1, colour, ends)
        return [[((p[2], p[1], p[0]), t) for p, t in tri[::-1]] for tri in tris]
    zm = (z0 + z1) / 2
    e = [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]
    r0, r1 = (x0, y1, zm), (x1, y1, zm)
    slopes = oriented([[e[0], e[1], r1, r0], [e[3], r0, r1, e[2]], [e[0], e[3], e[2], e[1]],
                       [e[0], r0, e[3]], [e[1], e[2], r1]], colour)
    if ends is None:
        return slopes
    # Gable ends in their own colour, just inside the roof's ends.
    pieces = [p for p in slopes if not all(abs(q[0][0] - x0) < 1e-6 for q in p) and
              not all(abs(q[0][0] - x1) < 1e-6 for q in p)]
    return pieces + oriented([[e[0], r0, e[3]], [e[1], e[2], r1]], ends)


def pyramid(x0, x1, z0, z1, y0, y1, colour):
    xm, zm = (x0 + x1) / 2, (z0 + z1) / 2
    e = [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]
    a = (xm, y1, zm)
    return oriented([[e[0], e[1], a], [e[1], e[2], a], [e[2], e[3], a], [e[3], e[0], a], e], colour)


def axis_map(axis, centre):
    cx, cy, cz = centre
    if axis == "y":
        return lambda r, s, h: (cx + r, cy + h, cz + s)
    if axis == "x":
        return lambda r, s, h: (cx + h, cy + r, cz + s)
    return lambda r, s, h: (cx + r, cy + s, cz + h)


def cylinder(centre, radius, h0, h1, sides, colour, axis="y", top_radius=None):
    """A prism of the given sides round an axis through centre, from h0 to h1 along it (a cone when top_radius is 0)."""
    m = axis_map(axis, centre)
    tr = radius if top_radius is None else top_radius
    ring = lambda rad, h: [m(rad * math.cos(2 * math.pi * i / sides), rad * math.sin(2 * math.pi * i / sides), h)
                           for i in range(sides)]
    lo = ring(radius, h0)
    polys = [lo]
    if tr > 0:
        hi = ring(tr, h1)
        polys.append(hi)
        polys += [[lo[i], lo[(i + 1) % sides], hi[(i + 1) % sides], hi[i]] for i in range(sides)]
    else:
        apex = m(0, 0, h1)
        polys += [[lo[i], lo[(i + 1) % sides], apex] for i in range(sides)]
    return oriented(polys, colour)


def blob(centre, radii, colour, seed):
    """A lumpy ball: an octahedron split once, its corners pushed in and out by a fixed hash."""
    dirs = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
    faces = [(0, 2, 4), (2, 1, 4), (1, 3, 4), (3, 0, 4), (2, 0, 5), (1, 2, 5), (3, 1, 5), (0, 3, 5)]
    def norm(v):
        l = math.sqrt(sum(x * x for x in v))
        return tuple(x / l for x in v)
    def lump(v):
        h = math.sin(seed * 12.9898 + v[0] * 78.233 + v[1] * 37.719 + v[2] * 11.13) * 43758.5453
        k = 0.85 + 0.3 * (h - math.floor(h))
        return tuple(centre[i] + radii[i] * v[i] * k for i in range(3))
    out = []
    t = uv(colour)
    for a, b, c in faces:
        A, B, C = dirs[a], dirs[b], dirs[c]
        ab, bc, ca = (norm([(A[i] + B[i]) / 2 for i in range(3)]), norm([(B[i] + C[i]) / 2 for i in range(3)]),
                      norm([(C[i] + A[i]) / 2 for i in range(3)]))
        for tri in ((A, ab, ca), (ab, B, bc), (ca, bc, C), (ab, bc, ca)):
            p = [lump(v) for v in tri]
            u = [p[1][i] - p[0][i] for i in range(3)]
            w = [p[2][i] - p[0][i] for i in range(3)]
            n = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
            if sum(n[i] * (p[0][i] - centre[i]) for i in range(3)) < 0:
                p[1], p[2] = p[2], p[1]
            out.append([(q, t) for q in p])
    return out


class Shape:
    """One town shape: a root node, its detail levels and collision box."""

    def __init__(self, name, along_x=False):
        self.name = name
        # Modelled along z, laid along x: the railway, its cars and the road
        # run along the x axis at no turn, as the track's hot spots and the
        # mission's road line do.
        self.along_x = along_x
        self.g = Gltf()
        self.mat = self.g.material(name, TEXTURE)
        self.root = self.g.node(name)

    def part(self, obj, size, tris, parent=None):
        parent = self.root if parent is None else parent
        tris = [[(self.place(p), t) for p, t in tri] for tri in tris]
        self.g.node("%s-%d" % (obj, size), parent, self.g.mesh("%s%d" % (obj, size), tris, self.mat))

    def place(self, p):
        return (p[2], p[1], -p[0]) if self.along_x else p

    def solid(self, full, far, collision=None):
        self.part(self.name, FULL, full)
        self.part(self.name, 4, far)
        if collision:
            # The collision box stays inside the shape's bounds (those of its
            # most detailed level), or the loader warns and widens nothing.
            lo = [min(p[i] for tri in full for p, _ in tri) for i in range(3)]
            hi = [max(p[i] for tri in full for p, _ in tri) for i in range(3)]
            clip = [[(tuple(min(max(p[i], lo[i]), hi[i]) for i in range(3)), t) for p, t in tri] for tri in collision]
            self.part("Col", 1, clip)

    def save(self, collision=True):
        self.g.node("detail-%d" % FULL)
        self.g.node("detail-4")
        if collision:
            self.g.node("Collision-1")
        self.g.save(os.path.join(OUT, self.name + ".gltf"))


def door(x0, x1, y1, z, colour=DARKWOOD, out=0.06):
    return box((x0, 0, z), (x1, y1, z + out), colour)


def window(x0, x1, y0, y1, z, out=0.05):
    return box((x0, y0, z), (x1, y1, z + out), GLASS)


def side_window(x, z0, z1, y0, y1, out=0.05):
    return box((x, y0, z0), (x + out, y1, z1), GLASS) if out > 0 else box((x + out, y0, z0), (x, y1, z1), GLASS)


def make_town_hall():
    s = Shape("townHall")
    full = box((-5, 0, -4), (5, 0.5, 4), DARKSTONE)
    full += box((-4.6, 0.5, -3.6), (4.6, 4.5, 3.6), WALL, top=False)
    full += gable(-5, 5, -4.1, 4.1, 4.5, 7.2, ROOF, ends=WALL)
    for x in (-3.5, -2.0, 2.0, 3.5):
        full += window(x - 0.45, x + 0.45, 2.0, 3.4, 3.6)
    for z in (-2, 0, 2):
        full += side_window(4.6, z - 0.45, z + 0.45, 2.0, 3.4)
        full += side_window(-4.6, z - 0.45, z + 0.45, 2.0, 3.4, -0.05)
    # The clock tower before the front, its gold roof and a flag.
    full += box((-1.3, 0.5, 3.3), (1.3, 9.0, 5.5), LIGHTSTONE)
    full += pyramid(-1.6, 1.6, 3.0, 5.8, 9.0, 11.6, THATCH)
    full += cylinder((0, 9.45, 5.5), 0.55, 0, 0.06, 8, WHEAT, axis="z")
    full += door(-0.7, 0.7, 2.6, 5.5)
    full += box((-0.05, 11.3, 4.35), (0.05, 13.4, 4.45), IRON)
    full += box((0.05, 12.5, 4.38), (1.4, 13.3, 4.42), ROOF)
    far = box((-4.8, 0, -3.8), (4.8, 4.5, 3.8), WALL, top=False) + pyramid(-5, 5, -4, 4, 4.5, 7.2, ROOF) + \
        box((-1.3, 0, 3.3), (1.3, 9.0, 5.5), LIGHTSTONE) + pyramid(-1.6, 1.6, 3.0, 5.8, 9.0, 11.6, THATCH)
    s.solid(full, far, box((-5, 0, -4), (5, 7.2, 5.5), STONE))
    s.g.node("door", s.root, t=(0, 0, 6.5))
    s.save()


def make_house():
    s = Shape("house")
    full = box((-2.5, 0, -2.5), (2.5, 3, 2.5), WALL, top=False)
    full += gable(-2.9, 2.9, -2.9, 2.9, 3, 5.2, ROOF, ends=WALL)
    full += door(-0.5, 0.5, 1.9, 2.5)
    full += window(1.0, 1.9, 1.2, 2.1, 2.5) + window(-1.9, -1.0, 1.2, 2.1, 2.5)
    full += side_window(2.5, -0.5, 0.5, 1.2, 2.1)
    full += box((1.2, 3.6, -1.6), (1.8, 5.9, -1.0), DARKSTONE)
    far = box((-2.5, 0, -2.5), (2.5, 3, 2.5), WALL, top=False) + pyramid(-2.9, 2.9, -2.9, 2.9, 3, 5.2, ROOF)
    s.solid(full, far, box((-2.6, 0, -2.6), (2.6, 5.2, 2.6), WALL))
    s.g.node("door", s.root, t=(0, 0, 3.3))
    s.save()


def log_stack(x0, x1, z, y, rows, colour=WOOD, r=0.22):
    out = []
    for row in range(rows):
        for k in range(rows - row):
            out += cylinder((x0, y + r + row * 2 * r * 0.87, z + (k - (rows - row - 1) / 2) * 2 * r), r, 0,
                            x1 - x0, 6, colour, axis="x")
    return out


def make_woodcutter():
    s = Shape("woodcutter")
    full = box((-3, 0, -2.5), (3, 3, 2.5), WOOD, top=False)
    for y in (0.6, 1.4, 2.2):  # log courses
        full += box((-3.05, y, -2.55), (3.05, y + 0.12, 2.55), DARKWOOD)
    full += gable(-3.3, 3.3, -2.9, 2.9, 3, 5.0, GREENROOF, ends=WOOD)
    full += door(-0.6, 0.6, 2.0, 2.5)
    full += window(1.3, 2.2, 1.3, 2.1, 2.5)
    # A log pile on the right, a chopping block with an axe on the left.
    full += log_stack(3.3, 5.3, 0.0, 0, 3)
    full += cylinder((-4.0, 0, 1.0), 0.45, 0, 0.7, 8, WOOD)
    full += box((-4.05, 0.7, 0.7), (-3.95, 1.5, 0.8), DARKWOOD) + box((-4.1, 1.3, 0.8), (-3.9, 1.55, 1.15), IRON)
    far = box((-3, 0, -2.5), (3, 3, 2.5), WOOD, top=False) + pyramid(-3.3, 3.3, -2.9, 2.9, 3, 5.0, GREENROOF) + \
        box((3.3, 0, -0.7), (5.3, 1.1, 0.7), WOOD)
    s.solid(full, far, box((-4.5, 0, -2.6), (5.4, 5.0, 2.6), WOOD))
    s.g.node("door", s.root, t=(0, 0, 3.3))
    s.save()


def block_stack(x, z, layers, size=0.6, colour=LIGHTSTONE, second=STONE):
    out = []
    for layer in range(layers):
        n = layers - layer
        for i in range(n):
            for j in range(n):
                c = colour if (i + j + layer) % 2 == 0 else second
                x0 = x + (i - n / 2) * size * 1.05
                z0 = z + (j - n / 2) * size * 1.05
                out += box((x0, layer * size, z0), (x0 + size, (layer + 1) * size, z0 + size), c)
    return out


def make_stonecutter():
    s = Shape("stonecutter")
    full = box((-3, 0, -2.5), (3, 3, 2.5), STONE, top=False)
    for x in (-3.05, 2.85):  # corner stones
        for z in (-2.55, 2.35):
            full += box((x, 0, z), (x + 0.2, 3, z + 0.2), DARKSTONE)
    full += gable(-3.3, 3.3, -2.9, 2.9, 3, 4.8, SLATE, ends=STONE)
    full += door(-0.6, 0.6, 2.0, 2.5)
    full += window(-2.2, -1.3, 1.3, 2.1, 2.5)
    full += block_stack(4.4, 0.5, 3)
    full += box((-4.6, 0, 0.2), (-3.4, 0.8, 1.4), DARKSTONE)  # the cutting bench
    far = box((-3, 0, -2.5), (3, 3, 2.5), STONE, top=False) + pyramid(-3.3, 3.3, -2.9, 2.9, 3, 4.8, SLATE) + \
        box((3.4, 0, -0.5), (5.4, 1.2, 1.5), LIGHTSTONE)
    s.solid(full, far, box((-4.6, 0, -2.6), (5.5, 4.8, 2.6), STONE))
    s.g.node("door", s.root, t=(0, 0, 3.3))
    s.save()


def make_storehouse():
    s = Shape("storehouse")
    full = box((-4, 0, -3), (4, 4, 3), DARKWOOD, top=False)
    for x in (-4.05, -1.35, 1.35, 3.85):
        full += box((x, 0, -3.05), (x + 0.2, 4, 3.05), WOOD)
    full += gable(-4.4, 4.4, -3.5, 3.5, 4, 6.6, THATCH, ends=DARKWOOD)
    full += box((-1.3, 0, 3.0), (1.3, 3.0, 3.08), WOOD)  # the wide doors
    full += box((-0.05, 0, 3.08), (0.05, 3.0, 3.12), DARKWOOD)
    full += box((-1.3, 1.45, 3.08), (1.3, 1.55, 3.12), DARKWOOD)
    for x, z, h in ((-3.2, 3.6, 0.9), (-2.2, 3.6, 0.9), (-2.7, 3.6, 1.8)):
        full += box((x - 0.45, h - 0.9, z - 0.45), (x + 0.45, h, z + 0.45), WOOD)
    far = box((-4, 0, -3), (4, 4, 3), DARKWOOD, top=False) + pyramid(-4.4, 4.4, -3.5, 3.5, 4, 6.6, THATCH)
    s.solid(full, far, box((-4.1, 0, -3.1), (4.1, 6.6, 4.1), WOOD))
    s.g.node("door", s.root, t=(0, 0, 4.5))
    s.save()


def make_farm():
    s = Shape("farm")
    # The farmhouse at the back, the field before it.
    full = box((-2.5, 0, -5), (2.5, 2.6, -1.5), WALL, top=False)
    full += gable(-2.9, 2.9, -5.4, -1.1, 2.6, 4.4, ORANGE, ends=WALL)
    full += door(-0.5, 0.5, 1.8, -1.5)
    full += window(1.0, 1.8, 1.1, 1.9, -1.5)
    full += box((-4.5, 0, -0.5), (4.5, 0.1, 6.5), SOIL)
    for k in range(6):
        z = 0.2 + k * 1.1
        full += box((-4.1, 0.1, z), (4.1, 0.55, z + 0.45), WHEAT if k % 2 == 0 else FIELD)
    for x in (-4.6, 4.5):  # fence rails
        full += box((x, 0.3, -0.5), (x + 0.1, 0.45, 6.5), WOOD)
    full += box((-4.6, 0.3, 6.5), (4.6, 0.45, 6.6), WOOD)
    far = box((-2.5, 0, -5), (2.5, 2.6, -1.5), WALL, top=False) + pyramid(-2.9, 2.9, -5.4, -1.1, 2.6, 4.4, ORANGE) + \
        box((-4.5, 0, -0.5), (4.5, 0.5, 6.5), WHEAT)
    s.solid(full, far, box((-2.9, 0, -5.4), (2.9, 4.4, -1.1), WALL) + box((-4.6, 0, -0.5), (4.6, 0.5, 6.6), SOIL))
    s.g.node("door", s.root, t=(0, 0, -0.8))
    s.save()


def make_well():
    s = Shape("well")
    full = cylinder((0, 0, 0), 1.1, 0, 0.9, 10, STONE) + cylinder((0, 0, 0), 0.85, 0.9, 0.92, 10, GLASS)
    full += box((-1.0, 0.9, -0.12), (-0.8, 2.4, 0.12), DARKWOOD) + box((0.8, 0.9, -0.12), (1.0, 2.4, 0.12), DARKWOOD)
    full += box((-1.0, 1.9, -0.05), (1.0, 2.0, 0.05), WOOD)  # the windlass
    full += gable(-1.4, 1.4, -0.9, 0.9, 2.4, 3.2, ROOF, ends=WOOD)
    full += box((-0.18, 1.3, -0.18), (0.18, 1.7, 0.18), WOOD)  # the bucket
    far = cylinder((0, 0, 0), 1.1, 0, 0.9, 6, STONE) + pyramid(-1.4, 1.4, -0.9, 0.9, 2.4, 3.2, ROOF)
    s.solid(full, far, cylinder((0, 0, 0), 1.1, 0, 3.2, 6, STONE))
    s.save()


def make_road():
    """One square of road, 4 x 4, its top 0.06 above the ground; its kerbs along z (laid along x)."""
    s = Shape("road", along_x=True)
    full = box((-2, -0.2, -2), (2, 0.06, 2), ROAD)
    for x in (-1.95, 1.65):
        full += box((x, -0.2, -2), (x + 0.3, 0.09, 2), DARKSTONE)
    for k in range(4):
        z = -1.5 + k
        full += box((-0.9 + 0.4 * (k % 2), 0.06, z - 0.2), (-0.4 + 0.4 * (k % 2), 0.08, z + 0.2), STONE)
    s.solid(full, box((-2, -0.2, -2), (2, 0.06, 2), ROAD))
    s.save(collision=False)


def make_rail():
    """One square of track, 4 long along z (laid along x); gauge 1.5."""
    s = Shape("rail", along_x=True)
    full = box((-1.3, -0.2, -2), (1.3, 0.05, 2), ROCK)  # ballast
    for k in range(4):
        z = -1.5 + k
        full += box((-1.1, 0.05, z - 0.18), (1.1, 0.2, z + 0.18), DARKWOOD)
    for x in (-0.75, 0.75):
        full += box((x - 0.06, 0.2, -2), (x + 0.06, 0.38, 2), IRON)
    far = box((-1.3, -0.2, -2), (1.3, 0.05, 2), ROCK) + box((-0.8, 0.05, -2), (0.8, 0.38, 2), IRON)
    s.solid(full, far)
    s.save(collision=False)


def make_pine():
    s = Shape("pine")
    full = cylinder((0, 0, 0), 0.28, 0, 1.6, 6, DARKWOOD)
    for k, (r, y0, y1) in enumerate(((1.6, 1.2, 3.8), (1.25, 2.8, 5.2), (0.85, 4.3, 6.6))):
        full += cylinder((0, 0, 0), r, y0, y1, 8, PINE if k % 2 == 0 else DEEPGREEN, top_radius=0)
    far = cylinder((0, 0, 0), 1.5, 0.6, 6.6, 4, PINE, top_radius=0)
    s.solid(full, far, cylinder((0, 0, 0), 0.35, 0, 6.6, 6, DARKWOOD))
    s.save()


def make_oak():
    s = Shape("oak")
    full = cylinder((0, 0, 0), 0.35, 0, 2.8, 6, WOOD, top_radius=0.25)
    full += box((0.1, 2.0, -0.1), (1.0, 2.2, 0.1), WOOD)
    full += blob((0, 3.9, 0), (1.9, 1.6, 1.9), LEAF, 1) + blob((1.0, 3.3, 0.6), (1.1, 1.0, 1.1), LEAF, 2)
    full += blob((-0.8, 3.4, -0.7), (1.1, 1.0, 1.1), LEAF, 3)
    far = cylinder((0, 0, 0), 0.35, 0, 2.4, 4, WOOD) + box((-1.8, 2.4, -1.8), (1.8, 5.4, 1.8), LEAF)
    s.solid(full, far, cylinder((0, 0, 0), 0.4, 0, 5.4, 6, WOOD))
    s.save()


def make_rock():
    s = Shape("rock")
    full = blob((0, 0.7, 0), (1.4, 1.1, 1.2), ROCK, 4) + blob((1.3, 0.4, 0.8), (0.8, 0.6, 0.7), STONE, 5)
    full += blob((-1.1, 0.35, 0.6), (0.6, 0.5, 0.6), DARKSTONE, 6)
    far = box((-1.4, 0, -1.2), (1.4, 1.7, 1.2), ROCK)
    s.solid(full, far, box((-1.6, 0, -1.2), (2.1, 1.7, 1.5), ROCK))
    s.save()


def make_wood_pile():
    s = Shape("woodPile")
    full = log_stack(-1.0, 1.0, 0, 0, 4, WOOD, 0.22) + box((-1.1, 0, -1.0), (-0.95, 1.2, -0.85), DARKWOOD)
    full += box((-1.1, 0, 0.85), (-0.95, 1.2, 1.0), DARKWOOD)
    s.solid(full, box((-1.0, 0, -0.9), (1.0, 1.3, 0.9), WOOD), box((-1.1, 0, -1.0), (1.1, 1.3, 1.0), WOOD))
    s.save()


def make_stone_pile():
    s = Shape("stonePile")
    full = block_stack(0, 0, 3, 0.55)
    s.solid(full, box((-0.9, 0, -0.9), (0.9, 1.6, 0.9), LIGHTSTONE), box((-0.9, 0, -0.9), (0.9, 1.65, 0.9), STONE))
    s.save()


def wheels(zs, x, r, colour=IRON):
    out = []
    for z in zs:
        for sx in (-x, x):
            out += cylinder((sx, r, z), r, -0.1, 0.1, 10, colour, axis="x")
    return out


def make_train_engine():
    """A steam engine 8.6 long, its boiler at the front (+z), on the rail's gauge."""
    s = Shape("trainEngine", along_x=True)
    full = box((-1.0, 0.55, -4.0), (1.0, 0.9, 4.3), BLACK)
    full += cylinder((0, 1.75, 0), 0.85, -1.6, 3.9, 10, ENGINE, axis="z")
    full += cylinder((0, 1.75, 0), 0.9, 3.9, 4.05, 10, IRON, axis="z")
    full += box((-1.15, 0.9, -4.0), (1.15, 3.1, -1.5), ENGINE)
    full += box((-1.3, 3.1, -4.3), (1.3, 3.3, -1.2), BLACK)
    full += window(-0.8, 0.8, 2.0, 2.8, -1.5)
    full += box((-1.2, 2.0, -3.4), (-1.15, 2.7, -2.1), GLASS) + box((1.15, 2.0, -3.4), (1.2, 2.7, -2.1), GLASS)
    full += cylinder((0, 2.5, 3.0), 0.28, 0, 1.3, 8, BLACK, top_radius=0.4)
    full += cylinder((0, 2.5, 1.2), 0.35, 0, 0.45, 8, THATCH, top_radius=0.2)
    full += pyramid(-1.0, 1.0, 4.05, 4.9, 0.25, 0.9, IRON)  # the cow-catcher
    full += wheels((-3.0, -0.2, 1.6, 3.3), 0.85, 0.55)
    far = box((-1.0, 0.3, -4.0), (1.0, 2.6, 4.3), ENGINE) + box((-1.15, 0.3, -4.0), (1.15, 3.3, -1.5), ENGINE)
    s.solid(full, far, box((-1.2, 0, -4.3), (1.2, 3.8, 4.9), ENGINE))
    s.g.node("hitch", s.root, t=s.place((0, 0.75, -4.3)))
    s.g.node("cam", s.root, t=s.place((0, 6, -14)))
    s.save()


def make_train_car():
    """An open goods wagon 7 long."""
    s = Shape("trainCar", along_x=True)
    full = box((-1.0, 0.55, -3.5), (1.0, 0.9, 3.5), BLACK)
    full += box((-1.15, 0.9, -3.4), (1.15, 2.3, 3.4), WOOD)
    full += box((-1.2, 2.3, -3.45), (1.2, 2.45, 3.45), DARKWOOD)
    for z in (-1.7, 0.0, 1.7):
        full += box((-1.2, 0.9, z - 0.08), (1.2, 2.3, z + 0.08), DARKWOOD)
    full += wheels((-2.4, -1.2, 1.2, 2.4), 0.85, 0.45)
    far = box((-1.15, 0.3, -3.5), (1.15, 2.45, 3.5), WOOD)
    s.solid(full, far, box((-1.2, 0, -3.6), (1.2, 2.5, 3.6), WOOD))
    s.g.node("hitch", s.root, t=s.place((0, 0.75, -3.6)))
    s.g.node("load", s.root, t=s.place((0, 1.0, 0)))
    s.save()


def make_station():
    """A platform 12 long along x beside the track (the track runs at z = 3.2), a waiting house and a canopy."""
    s = Shape("station")
    full = box((-6, 0, -2), (6, 0.9, 2), LIGHTSTONE)
    full += box((-6, 0.9, 1.8), (6, 0.95, 2.0), THATCH)  # the platform edge line
    full += box((-3.5, 0.9, -2), (3.5, 3.6, -0.2), WALL, top=False)
    full += box((-0.5, 0.9, -0.2), (0.5, 2.8, -0.14), DARKWOOD)
    full += box((-2.6, 1.8, -0.2), (-1.4, 2.8, -0.15), GLASS) + box((1.4, 1.8, -0.2), (2.6, 2.8, -0.15), GLASS)
    full += gable(-5.5, 5.5, -2.4, 2.0, 3.6, 5.0, TEAL, ends=WALL)
    for x in (-5, 5):
        full += box((x - 0.12, 0.9, 1.5), (x + 0.12, 3.6, 1.74), DARKWOOD)
    full += box((-1.2, 3.8, 2.05), (1.2, 4.4, 2.12), CANVAS)  # the name board
    far = box((-6, 0, -2), (6, 0.9, 2), LIGHTSTONE) + box((-3.5, 0.9, -2), (3.5, 3.6, -0.2), WALL, top=False) + \
        pyramid(-5.5, 5.5, -2.4, 2.0, 3.6, 5.0, TEAL)
    s.solid(full, far, box((-6, 0, -2.4), (6, 5.0, 2.0), STONE))
    s.g.node("stop", s.root, t=(0, 0, 3.2))
    s.save()


def make_bandit_tent():
    s = Shape("banditTent")
    full = gable(-1.6, 1.6, -1.8, 1.8, 0, 2.3, BANDIT, along_z=True)
    full += box((-0.5, 0, 1.78), (0.5, 1.3, 1.84), BLACK)  # the opening
    full += box((-0.06, 0, 1.85), (0.06, 2.6, 1.97), DARKWOOD)
    full += box((0.06, 2.0, 1.88), (0.9, 2.5, 1.92), BLACK)  # a black pennant
    for k in range(6):  # the fire pit before it
        a = 2 * math.pi * k / 6
        full += box((1.0 * math.cos(a) - 0.15, 0, 3.2 + 1.0 * math.sin(a) - 0.15),
                    (1.0 * math.cos(a) + 0.15, 0.25, 3.2 + 1.0 * math.sin(a) + 0.15), DARKSTONE)
    full += cylinder((0, 0, 3.2), 0.45, 0, 0.8, 5, FIRE, top_radius=0)
    far = pyramid(-1.6, 1.6, -1.8, 1.8, 0, 2.3, BANDIT)
    s.solid(full, far, box((-1.6, 0, -1.8), (1.6, 2.3, 1.8), BANDIT))
    s.g.node("spawn", s.root, t=(0, 0, 5))
    s.save()


def make_person(name, shirt, trousers, hair, club):
    """A person of rigid parts on a skeleton, 1.9 tall, facing +z."""
    s = Shape(name)
    g = s.g
    hip = g.node("hip", s.root, t=(0, 0.9, 0))
    torso = g.node("torso", hip)
    head = g.node("head", torso, t=(0, 0.62, 0))
    arm_l = g.node("armL", torso, t=(0.36, 0.58, 0))
    arm_r = g.node("armR", torso, t=(-0.36, 0.58, 0))
    leg_l = g.node("legL", hip, t=(0.14, 0, 0))
    leg_r = g.node("legR", hip, t=(-0.14, 0, 0))
    s.part("torso", FULL, box((-0.27, 0, -0.15), (0.27, 0.64, 0.15), shirt) +
           box((-0.28, -0.04, -0.16), (0.28, 0.08, 0.16), BLACK), torso)
    head_tris = box((-0.16, 0.02, -0.16), (0.16, 0.36, 0.16), SKIN) + \
        box((-0.17, 0.28, -0.17), (0.17, 0.4, 0.17), hair)
    head_tris += box((-0.1, 0.2, 0.16), (-0.04, 0.25, 0.17), BLACK) + box((0.04, 0.2, 0.16), (0.1, 0.25, 0.17), BLACK)
    if club:  # a bandana over the mouth
        head_tris += box((-0.17, 0.04, -0.02), (0.17, 0.15, 0.175), BANDIT)
    s.part("head", FULL, head_tris, head)
    arm = lambda: box((-0.08, -0.5, -0.08), (0.08, 0.02, 0.08), shirt) + box((-0.07, -0.62, -0.07), (0.07, -0.5, 0.07), SKIN)
    s.part("armL", FULL, arm(), arm_l)
    arm_r_tris = arm()
    if club:
        arm_r_tris += box((-0.05, -0.62, -0.05), (0.05, -0.52, 0.7), DARKWOOD) + \
            box((-0.08, -0.65, 0.45), (0.08, -0.49, 0.8), DARKWOOD)
    s.part("armR", FULL, arm_r_tris, arm_r)
    leg = lambda: box((-0.1, -0.78, -0.1), (0.1, 0, 0.1), trousers) + box((-0.11, -0.9, -0.1), (0.11, -0.78, 0.16), BLACK)
    s.part("legL", FULL, leg(), leg_l)
    s.part("legR", FULL, leg(), leg_r)
    s.part("body", 4, box((-0.27, 0, -0.15), (0.27, 0.9, 0.15), trousers) + box((-0.3, 0.9, -0.16), (0.3, 1.55, 0.16), shirt) +
           box((-0.16, 1.55, -0.16), (0.16, 1.9, 0.16), SKIN))
    g.node("mount0", torso, t=(0, 0.35, 0.45))
    g.node("eye", head, t=(0, 0.22, 0.15))
    g.node("cam", s.root, t=(0, 2.5, -4))

    def loop(seconds, frames=12):
        return [seconds * i / frames for i in range(frames + 1)]

    def rot(times, axis, f):
        return [quat_axis(axis, f(t / times[-1])) for t in times]

    X, Y = (1, 0, 0), (0, 1, 0)
    wave = lambda a, phase=0.0: (lambda u: a * math.sin(2 * math.pi * u + phase))
    breath = loop(2.0, 8)
    g.animation("root", [(torso, "rotation", breath, rot(breath, X, wave(0.03))),
                         (arm_l, "rotation", breath, rot(breath, X, wave(0.04))),
                         (arm_r, "rotation", breath, rot(breath, X, wave(0.04)))])
    look = loop(4.0, 16)
    g.animation("idle", [(head, "rotation", look, rot(look, Y, wave(0.5))),
                         (torso, "rotation", look, rot(look, X, wave(0.03, 1.0)))])
    stretch = loop(3.0, 12)
    g.animation("ambient", [(arm_r, "rotation", stretch, rot(stretch, X, lambda u: -1.4 * math.sin(math.pi * u) ** 2)),
                            (head, "rotation", stretch, rot(stretch, X, lambda u: -0.2 * math.sin(math.pi * u) ** 2))])
    stride = loop(0.6, 12)
    g.animation("run", [(leg_l, "rotation", stride, rot(stride, X, wave(0.8))),
                        (leg_r, "rotation", stride, rot(stride, X, wave(-0.8))),
                        (arm_l, "rotation", stride, rot(stride, X, wave(-0.7))),
                        (arm_r, "rotation", stride, rot(stride, X, wave(0.7))),
                        (torso, "rotation", stride, rot(stride, X, lambda u: 0.15 + 0.03 * math.sin(4 * math.pi * u))),
                        (hip, "translation", stride,
                         [(0, 0.9 + 0.06 * abs(math.sin(2 * math.pi * t / stride[-1])), 0) for t in stride])])
    carry = loop(2.0, 8)
    g.animation("carryroot", [(arm_l, "rotation", carry, rot(carry, X, lambda u: -1.3 + 0.03 * math.sin(2 * math.pi * u))),
                              (arm_r, "rotation", carry, rot(carry, X, lambda u: -1.3 + 0.03 * math.sin(2 * math.pi * u))),
                              (torso, "rotation", carry, rot(carry, X, wave(0.03)))])
    s.save(collision=False)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_texture(os.path.join(OUT, TEXTURE))
    for make in (make_town_hall, make_house, make_woodcutter, make_stonecutter, make_storehouse, make_farm,
                 make_well, make_road, make_rail, make_pine, make_oak, make_rock, make_wood_pile, make_stone_pile,
                 make_train_engine, make_train_car, make_station, make_bandit_tent):
        make()
    make_person("settler", SHIRT, TROUSERS, HAIR, club=False)
    make_person("bandit", BLACK, BANDIT, BLACK, club=True)


if __name__ == "__main__":
    main()
