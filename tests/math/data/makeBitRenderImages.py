#!/usr/bin/env python3
"""Makes the golden images of the bit-renderer test, in plain PBM (masks) and
PGM (8-bit expansions), from a separate plain-Python rasteriser that follows
the same rules: facing test, topmost vertex first, integer edge stepping,
inclusive spans. Run from this folder: python3 makeBitRenderImages.py"""

def faces(a, b, c):
    return (a[0] - b[0]) * (c[1] - b[1]) <= (c[0] - b[0]) * (a[1] - b[1])

def edge_xs(p, q):
    """x of the edge from p to q on each of its rows, top row first."""
    h = q[1] - p[1]
    dx = q[0] - p[0]
    xs = []
    for j in range(h + 1):
        off = abs(dx) * j // h if h else 0
        xs.append(p[0] + (off if dx >= 0 else -off))
    return xs

def triangle(mask, a, b, c):
    if not faces(a, b, c):
        return
    if b[1] <= c[1]:
        t, s, u = (b, c, a) if b[1] < a[1] else (a, b, c)
    else:
        t, s, u = (c, a, b) if c[1] <= a[1] else (a, b, c)
    if t[1] == s[1] == u[1]:
        xs = [t[0], s[0], u[0]]
        span(mask, t[1], min(xs), max(xs))
        return
    # left: t->u (or u->s below u); right: t->s (or s->u below s)
    def x_on(chain, y):
        for p, q in chain:
            if p[1] <= y <= q[1]:
                return edge_xs(p, q)[y - p[1]]
        raise ValueError
    if s[1] <= u[1]:
        left, right = [(t, u)], [(t, s), (s, u)]
    else:
        left, right = [(t, u), (u, s)], [(t, s)]
    for y in range(t[1], max(s[1], u[1]) + 1):
        xl = x_on(left, y) if not (len(left) == 2 and y >= left[1][0][1]) else x_on(left[1:], y)
        xr = x_on(right, y) if not (len(right) == 2 and y >= right[1][0][1]) else x_on(right[1:], y)
        span(mask, y, min(xl, xr), max(xl, xr))

def span(mask, y, xl, xr):
    for x in range(xl, xr + 1):
        mask[y][x] = 1

def triangles(mask, idx, pts):
    for k in range(0, len(idx) - 2, 3):
        triangle(mask, pts[idx[k]], pts[idx[k + 1]], pts[idx[k + 2]])

def strip(mask, idx, pts):
    for k in range(len(idx) - 2):
        i0, i1, i2 = idx[k], idx[k + 1], idx[k + 2]
        if k & 1:
            i0, i1 = i1, i0
        if len({i0, i1, i2}) < 3:
            continue
        triangle(mask, pts[i0], pts[i1], pts[i2])

def blurred(mask):
    dim = len(mask)
    run = [b for row in mask for b in row]
    out = [0] * (dim * dim)
    first, end = dim, dim * (dim - 1) - 16
    B = lambda p: run[p]
    for p in range(first, end):
        l = (lambda d: B(p + d - 1)) if p > first else (lambda d: 0)
        v = 3 * B(p) + 2 * (l(0) + B(p + 1) + B(p - dim) + B(p + dim)) \
            + l(-dim) + B(p - dim + 1) + l(dim) + B(p + dim + 1)
        out[p] = 17 * v
    return [out[y * dim:(y + 1) * dim] for y in range(dim)]

def write_pbm(name, mask, comment):
    with open(name, 'w') as f:
        f.write('P1\n# %s\n%d %d\n' % (comment, len(mask[0]), len(mask)))
        for row in mask:
            f.write(''.join(str(b) for b in row) + '\n')

def write_pgm(name, img, comment):
    with open(name, 'w') as f:
        f.write('P2\n# %s\n%d %d\n255\n' % (comment, len(img[0]), len(img)))
        for row in img:
            f.write(' '.join('%d' % v for v in row) + '\n')

# The scenes, shared with bitRenderTest.cpp.
TRI_POINTS = [(5, 2), (2, 2), (3, 9),           # back-facing
              (2, 2), (5, 2), (3, 9),           # flat top
              (40, 3), (60, 20), (20, 20),      # flat bottom, spans across words
              (10, 12), (28, 30), (4, 40),      # middle vertex on the left
              (50, 25), (62, 50), (33, 61),     # middle vertex on the right
              (30, 45), (33, 45), (31, 45),     # a single row across a word edge
              (8, 50), (9, 51), (8, 63)]        # a sliver
TRI_INDEX = list(range(len(TRI_POINTS)))

STRIP_POINTS = [(4, 4), (20, 2), (6, 28), (30, 20), (50, 40), (10, 60), (62, 58), (30, 63)]
# The repeated 3 gives two degenerate triangles and turns the parity of the
# rest, whose points are laid out for it.
STRIP_INDEX = [0, 1, 2, 3, 3, 4, 5, 6, 7]

if __name__ == '__main__':
    dim = 64
    m = [[0] * dim for _ in range(dim)]
    triangles(m, TRI_INDEX, TRI_POINTS)
    write_pbm('bitRenderTriangles.pbm', m, 'renderTriangles of the test scene')
    s = [[0] * dim for _ in range(dim)]
    strip(s, STRIP_INDEX, STRIP_POINTS)
    write_pbm('bitRenderStrip.pbm', s, 'renderStrips of the test strip')
    # The blur of the top-left 32 x 32 of the triangle scene.
    small = [row[:32] for row in m[:32]]
    write_pgm('bitRenderBlurred.pgm', blurred(small), 'bitTo8BitBlurred of the top-left 32 x 32 of the triangles')
