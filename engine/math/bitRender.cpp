// Triangle rasteriser and mask expansion of BitRender.
#include "math/bitRender.h"

#include "platform/platform.h"

namespace {

S32 minS32(S32 a, S32 b) { return a < b ? a : b; }
S32 maxS32(S32 a, S32 b) { return a > b ? a : b; }

// Span masks: for bit i, the bits from i upward, and the bits from 0 to i.
struct SpanMasks {
  U32 left[32], right[32];
  constexpr SpanMasks() : left(), right()
  {
    for (S32 i = 0; i < 32; i++) {
      left[i] = 0xFFFFFFFFu << i;
      right[i] = i == 31 ? 0xFFFFFFFFu : (1u << (i + 1)) - 1;
    }
  }
};
constexpr SpanMasks Masks;

// Sets pixels xl..xr of row y. Spans are cut to the mask, so points a little
// outside it cost nothing but the cut pixels.
void fillSpan(U32 *bits, S32 dim, S32 y, S32 xl, S32 xr)
{
  if (xl > xr)
    dSwap(xl, xr);
  if (y < 0 || y >= dim || xr < 0 || xl >= dim)
    return;
  if (xl < 0)
    xl = 0;
  if (xr >= dim)
    xr = dim - 1;
  U32 *row = bits + y * (dim >> 5);
  const S32 wl = xl >> 5, wr = xr >> 5;
  if (wl == wr) {
    row[wl] |= Masks.left[xl & 31] & Masks.right[xr & 31];
    return;
  }
  row[wl] |= Masks.left[xl & 31];
  for (S32 w = wl + 1; w < wr; w++)
    row[w] = 0xFFFFFFFFu;
  row[wr] |= Masks.right[xr & 31];
}

// One triangle edge stepped a row at a time in integers: x moves by the
// truncated slope each row and one pixel more whenever the remainder adds up
// to the height.
struct Edge {
  S32 x, step, remainder, height, dir, acc;

  void start(const Point2I &from, const Point2I &to)
  {
    x = from.x;
    height = to.y - from.y;
    acc = 0;
    const S32 dx = to.x - from.x;
    dir = dx < 0 ? -1 : 1;
    if (height > 0) {
      step = dx / height;
      remainder = dx - step * height;
      if (remainder < 0)
        remainder = -remainder;
    } else {
      step = remainder = 0;
    }
  }
  void next()
  {
    if (height <= 0)
      return;
    x += step;
    acc += remainder;
    if (acc >= height) {
      x += dir;
      acc -= height;
    }
  }
};

bool facesViewer(const Point2I &a, const Point2I &b, const Point2I &c)
{
  return (a.x - b.x) * (c.y - b.y) <= (c.x - b.x) * (a.y - b.y);
}

void drawTriangle(const Point2I &a, const Point2I &b, const Point2I &c, S32 dim, U32 *bits)
{
  if (!facesViewer(a, b, c))
    return;

  // Rotate (keeping the cyclic order) so that a topmost vertex comes first;
  // when two share the top row they become t and s.
  const Point2I *t = &a, *s = &b, *u = &c;
  if (b.y <= c.y) {
    if (b.y < a.y)
      t = &b, s = &c, u = &a;
  } else if (c.y <= a.y) {
    t = &c, s = &a, u = &b;
  }

  if (t->y == s->y && s->y == u->y) {
    const S32 lo = minS32(minS32(a.x, b.x), c.x), hi = maxS32(maxS32(a.x, b.x), c.x);
    fillSpan(bits, dim, t->y, lo, hi);
    return;
  }

  // Left edge t -> u, right edge t -> s; at the higher of s and u the edge
  // that ends there continues to the other one.
  Edge left, right;
  left.start(*t, *u);
  right.start(*t, *s);
  const S32 bottom = s->y > u->y ? s->y : u->y;
  for (S32 y = t->y; y <= bottom; y++) {
    if (y == s->y && s->y <= u->y)
      right.start(*s, *u);
    else if (y == u->y && u->y < s->y)
      left.start(*u, *s);
    fillSpan(bits, dim, y, left.x, right.x);
    left.next();
    right.next();
  }
}

struct Primitive {
  S16 start, count;
};

Primitive primitiveAt(const void *primitives, U32 i, U32 stride)
{
  Primitive p;
  dMemcpy(&p, static_cast<const U8 *>(primitives) + dsize_t(i) * stride, sizeof(p));
  return p;
}

} // namespace

void BitRender::renderTriangles(const void *primitives, U32 primitiveCount, U32 stride, const U16 *indices,
                                const Point2I *points, S32 dim, U32 *bits)
{
  for (U32 i = 0; i < primitiveCount; i++) {
    const Primitive p = primitiveAt(primitives, i, stride);
    const U16 *idx = indices + p.start;
    for (S32 k = 0; k + 2 < p.count; k += 3)
      drawTriangle(points[idx[k]], points[idx[k + 1]], points[idx[k + 2]], dim, bits);
  }
}

void BitRender::renderStrips(const void *primitives, U32 primitiveCount, U32 stride, const U16 *indices,
                             const Point2I *points, S32 dim, U32 *bits)
{
  for (U32 i = 0; i < primitiveCount; i++) {
    const Primitive p = primitiveAt(primitives, i, stride);
    const U16 *idx = indices + p.start;
    // Triangle k is (k, k + 1, k + 2), with the first two swapped on odd k
    // so that every triangle keeps the strip's facing.
    for (S32 k = 0; k + 2 < p.count; k++) {
      U16 i0 = idx[k], i1 = idx[k + 1];
      const U16 i2 = idx[k + 2];
      if (k & 1)
        dSwap(i0, i1);
      if (i0 == i1 || i1 == i2 || i0 == i2)
        continue;
      drawTriangle(points[i0], points[i1], points[i2], dim, bits);
    }
  }
}

// ---- expansion -------------------------------------------------------------------

namespace {

// Four packed bytes (pixel j in byte j) of per-pixel weights for a group of
// four pixels given as 4 bits.
struct ExpandTables {
  U32 solid[16];  // 255 for each set bit
  U32 centre[16]; // the group's own row: 3 for the pixel, 2 for each neighbour in the group
  U32 beside[16]; // the rows above and below: 2 straight on, 1 for each diagonal in the group
  constexpr ExpandTables() : solid(), centre(), beside()
  {
    for (U32 n = 0; n < 16; n++) {
      for (U32 j = 0; j < 4; j++) {
        const U32 self = (n >> j) & 1;
        const U32 prev = j > 0 ? (n >> (j - 1)) & 1 : 0;
        const U32 next = j < 3 ? (n >> (j + 1)) & 1 : 0;
        solid[n] |= (self ? 0xFFu : 0u) << (8 * j);
        centre[n] |= (3 * self + 2 * (prev + next)) << (8 * j);
        beside[n] |= (2 * self + prev + next) << (8 * j);
      }
    }
  }
};
constexpr ExpandTables Tables;

void storePacked(U8 *out, U32 v)
{
  out[0] = U8(v);
  out[1] = U8(v >> 8);
  out[2] = U8(v >> 16);
  out[3] = U8(v >> 24);
}

// Group g of the mask: pixels 4g .. 4g + 3 of the run.
U32 group(const U8 *bits, S32 g) { return (bits[g >> 1] >> ((g & 1) * 4)) & 0xF; }

} // namespace

void BitRender::bitTo8Bit(const U32 *bits, U8 *out, S32 dim)
{
  const S32 words = dim * dim / 32;
  for (S32 w = 0; w < words; w++) {
    U32 v = bits[w];
    for (S32 g = 0; g < 8; g++, v >>= 4, out += 4)
      storePacked(out, Tables.solid[v & 0xF]);
  }
}

void BitRender::bitTo8BitBlurred(const U8 *bits, U8 *out, S32 dim)
{
  const S32 groupsPerRow = dim / 4;
  dMemset(out, 0, dim);
  // The run stops 16 pixels short of the end of the row before the last.
  const S32 first = groupsPerRow, end = groupsPerRow * (dim - 1) - 4;
  for (S32 g = first; g < end; g++) {
    const S32 up = g - groupsPerRow, down = g + groupsPerRow;
    U32 sum = Tables.centre[group(bits, g)] + Tables.beside[group(bits, up)] + Tables.beside[group(bits, down)];
    // The pixel left of the group (none before the first one) and right of it.
    if (g > first) {
      const U32 l = 2 * (group(bits, g - 1) >> 3) + (group(bits, up - 1) >> 3) + (group(bits, down - 1) >> 3);
      sum += l;
    }
    const U32 r = 2 * (group(bits, g + 1) & 1) + (group(bits, up + 1) & 1) + (group(bits, down + 1) & 1);
    sum += r << 24;
    // Every byte is at most 15, so 17 x 15 = 255 fits without carries.
    storePacked(out + 4 * g, sum * 17);
  }
  dMemset(out + 4 * end, 0, dim * dim - 4 * end);
}
