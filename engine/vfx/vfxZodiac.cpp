/*
 * Paints textured discs over terrain and interior surfaces with fixed-function OpenGL. addZodiac
 * files a disc in the terrain list, the interior list or both. For terrain, prepTerrainBlock moves
 * the discs into block space and empties the triangle list, cullTerrainSquare narrows a square's
 * mask, allocTerrainTriangles and addTerrainTriangle collect triangles, and renderTerrainZodiacs
 * draws them. That state is shared by the whole file, so a block has to be drawn before the next
 * one is prepared. Interiors collect nothing between calls: renderInteriorZodiacs draws its discs
 * at once.
 */
#include "vfx/vfxZodiac.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"

namespace {

// A terrain zodiac's position in its list is also its bit number in the cull mask and the index
// the triangle calls take, so the order must not change while a block is being built.
std::vector<vfxZodiacRenderer::Zodiac> gTerrainZodiacs, gInteriorZodiacs;

S32 gSquareSize = 4;
Point2F gOrigin(0.0f, 0.0f);

// The block's triangles: one list of the filled records, taken run by run
// from the frame allocator.
vfxZodiacRenderer::TerrainTriangle *gHead = nullptr, *gTail = nullptr;
vfxZodiacRenderer::TerrainTriangle *gRun = nullptr;
// The run's room taken (blank triangles too) and the triangles kept in it.
U32 gRunUsed = 0, gRunSize = 0, gRunKept = 0;

// Adding 0.5 rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.
U8 toByte(F32 c) { return U8(mClampF(c, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The block's runs of triangles with one texture and blend mode, blank ones
// included, with the count of those kept; the colour and last texture
// coordinate of the last triangle added, blank or not.
struct TriangleRun {
  const TextureHandle *texture;
  U32 mode;
  U32 kept;
};
// Runs stand in the order the triangles came, the same order as the list from gHead. The draw
// relies on this to find a run's indices next to each other.
std::vector<TriangleRun> gRuns;
ColorI gLastColor;
F32 gLastU = 0.0f, gLastV = 0.0f;

// The clear sides of each terrain zodiac's texture under its blend mode, as
// bits (u < 0, u > 1, v < 0, v > 1), read at the block's start.
std::vector<U8> gZodiacClearSides;

// A terrain zodiac vertex as the arrays take it; the colour as floats, as
// glColor4ub would make it.
struct ArrayVertex {
  // Nine 4-byte floats leave no padding, so vertices can be hashed and compared as raw bytes.
  F32 u, v;
  F32 color[4];
  F32 x, y, z;
};
std::vector<ArrayVertex> gArrayVertices;
bool gSkipsBlank = true;
// Each kept triangle's three vertices in gArrayVertices; a vertex shared
// by triangles (the same bytes) is there once.
std::vector<GLuint> gArrayIndices;
// Open addressing from a vertex's bytes to its index plus one (0: empty).
std::vector<U32> gVertexSlots;

U32 vertexHash(const ArrayVertex &v)
{
  U32 words[sizeof(ArrayVertex) / 4];
  std::memcpy(words, &v, sizeof(words));
  U32 h = 2166136261u;
  for (U32 w : words)
    h = (h ^ w) * 16777619u;
  // The table mask uses only the low bits, so the high ones are folded into them.
  return h ^ (h >> 15);
}

// The index of the vertex in gArrayVertices, added when it is new.
GLuint vertexIndex(const ArrayVertex &v)
{
  // With skipping off, vertices are not shared either, and the slot table is left out.
  if (!gSkipsBlank) {
    gArrayVertices.push_back(v);
    return GLuint(gArrayVertices.size() - 1);
  }
  // The mask needs a power-of-two table, and the probe ends only at a match or an empty slot.
  // renderTerrainZodiacs provides both by making the table at least twice as large as the number
  // of vertices it can receive.
  const U32 mask = U32(gVertexSlots.size()) - 1;
  for (U32 slot = vertexHash(v) & mask;; slot = (slot + 1) & mask) {
    const U32 held = gVertexSlots[slot];
    if (!held) {
      gArrayVertices.push_back(v);
      gVertexSlots[slot] = U32(gArrayVertices.size());
      return GLuint(gArrayVertices.size() - 1);
    }
    if (std::memcmp(&gArrayVertices[held - 1], &v, sizeof(ArrayVertex)) == 0)
      return GLuint(held - 1);
  }
}
U32 gTrianglesDrawn = 0;

// The sides of a texture square (u < 0, u > 1, v < 0, v > 1) beyond which
// every level samples only edge texels that leave the ground as it was
// under the blend mode: alpha 0 for the alpha blends (0, 1), black for the
// darkening one (2). Read back from GL; only for textures clamped to their
// edges, nothing for other modes.
struct ClearSides {
  GLuint name;
  U32 mode;
  bool side[4];
};
std::vector<ClearSides> gClearSides;

// The result starts with no side clear, and the early returns hand that back, so a texture that
// cannot be judged has its triangles drawn. The texture stays bound on return; prepTerrainBlock
// puts the earlier binding back.
ClearSides readClearSides(GLuint name, U32 mode)
{
  ClearSides c{name, mode, {false, false, false, false}};
  if (!name || mode > 2)
    return c;
  glBindTexture(GL_TEXTURE_2D, name);
  GLint wrapS = 0, wrapT = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  // Under a repeating wrap, coordinates outside the square would sample inner texels, and the
  // edges would prove nothing.
  if (wrapS != GL_CLAMP_TO_EDGE || wrapT != GL_CLAMP_TO_EDGE)
    return c;
  bool clear[4] = {true, true, true, true};
  std::vector<U8> texels;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (GLint level = 0; level < 16; ++level) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    // A level without a size ends the mip chain. At level 0 it means there is no image, so no side
    // may count as clear.
    if (w <= 0 || h <= 0) {
      if (level == 0)
        clear[0] = clear[1] = clear[2] = clear[3] = false;
      break;
    }
    // Filled with 255 so that texels the read does not write count as visible under both tests.
    texels.assign(size_t(w) * size_t(h) * 4, 255);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    auto isClear = [&](GLint x, GLint y) {
      const U8 *t = &texels[(size_t(y) * size_t(w) + size_t(x)) * 4];
      return mode == 2 ? t[0] == 0 && t[1] == 0 && t[2] == 0 : t[3] == 0;
    };
    // Column 0 answers for u < 0 and the last column for u > 1; rows 0 and h - 1 do the same for
    // v. One visible texel at any level read rules its side out.
    for (GLint y = 0; y < h; ++y) {
      clear[0] = clear[0] && isClear(0, y);
      clear[1] = clear[1] && isClear(w - 1, y);
    }
    for (GLint x = 0; x < w; ++x) {
      clear[2] = clear[2] && isClear(x, 0);
      clear[3] = clear[3] && isClear(x, h - 1);
    }
  }
  glPopClientAttrib();
  for (U32 i = 0; i < 4; ++i)
    c.side[i] = clear[i];
  return c;
}

// Results are cached by GL name and blend mode, as one texture can be clear under one mode and not
// another. The reference points into a vector that may move when a later call adds an entry, so
// use it at once.
const ClearSides &clearSidesOf(const TextureHandle *texture, U32 mode)
{
  const GLuint name = texture ? texture->getGLTexture() : 0;
  for (const ClearSides &c : gClearSides)
    if (c.name == name && c.mode == mode)
      return c;
  gClearSides.push_back(readClearSides(name, mode));
  return gClearSides.back();
}

U8 clearSideBits(const TextureHandle *texture, U32 mode)
{
  const ClearSides &c = clearSidesOf(texture, mode);
  return U8((c.side[0] ? 1 : 0) | (c.side[1] ? 2 : 0) | (c.side[2] ? 4 : 0) | (c.side[3] ? 8 : 0));
}

} // namespace

void vfxZodiacRenderer::addZodiac(const Point3F &centre, F32 radius, const ColorF &color, F32 angle,
                                  const TextureHandle &texture, U32 flags)
{
  // The degrees become radians here, so 90 is stored as about 1.5708.
  Zodiac z{};
  z.centre = centre;
  z.radius = radius;
  z.color.set(toByte(color.red), toByte(color.green), toByte(color.blue), toByte(color.alpha));
  z.angle = angle * F32(M_PI) / 180.0f;
  z.flags = flags;
  // Only the address is kept, so the handle must live until the lists are cleared.
  z.texture = &texture;
  // The limit matches the cull mask: 32 words of 32 bits address 1024 zodiacs.
  if ((flags & ShowOnTerrain) && gTerrainZodiacs.size() < MaxZodiacs)
    gTerrainZodiacs.push_back(z);
  if ((flags & ShowOnInteriors) && gInteriorZodiacs.size() < MaxZodiacs)
    gInteriorZodiacs.push_back(z);
}

void vfxZodiacRenderer::clearZodiacs()
{
  gTerrainZodiacs.clear();
  gInteriorZodiacs.clear();
}

U32 vfxZodiacRenderer::getTerrainZodiacCount() { return U32(gTerrainZodiacs.size()); }

// The index is not checked; it must be below getTerrainZodiacCount.
const vfxZodiacRenderer::Zodiac &vfxZodiacRenderer::getTerrainZodiac(U32 index) { return gTerrainZodiacs[index]; }

void vfxZodiacRenderer::prepTerrainBlock(const MatrixF &worldToTerrain, S32 squareSize, const Point2F &origin)
{
  gSquareSize = squareSize;
  gOrigin = origin;
  // The block's turn about z, brought to zero or above (-1.5708 becomes about 4.7124) and added to
  // each disc's own angle below.
  F32 blockAngle = std::atan2(worldToTerrain.m[1], worldToTerrain.m[5]);
  while (blockAngle < 0.0f)
    blockAngle += 6.2831855f;
  for (Zodiac &z : gTerrainZodiacs) {
    worldToTerrain.mulP(z.centre, z.localCentre);
    z.cosAngle = std::cos(blockAngle + z.angle);
    z.sinAngle = std::sin(blockAngle + z.angle);
  }
  // A triangle that would draw nothing is counted in its run and not kept;
  // the textures' edges are read again for each block.
  gZodiacClearSides.assign(gTerrainZodiacs.size(), 0);
  if (gSkipsBlank) {
    GLint bound = 0;
    bool read = false;
    // The current binding is saved, and the cached edges dropped, only at the first zodiac with a
    // GL texture. Without one, the loop leaves the texture binding alone.
    for (size_t i = 0; i < gTerrainZodiacs.size(); ++i) {
      const Zodiac &z = gTerrainZodiacs[i];
      const GLuint name = z.texture ? z.texture->getGLTexture() : 0;
      if (!name)
        continue;
      if (!read) {
        read = true;
        gClearSides.clear();
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      }
      gZodiacClearSides[i] = clearSideBits(z.texture, z.flags & BlendMask);
    }
    if (read)
      glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  }
  // Only the pointers are dropped; the records lie in frame allocator memory, which is not
  // released here.
  gHead = gTail = gRun = nullptr;
  gRunUsed = gRunSize = 0;
  gRuns.clear();
}

void vfxZodiacRenderer::cullTerrainSquare(U32 level, S32 x, S32 y, U32 *mask)
{
  // With 4-unit squares and origin 0, x = 3 at level 2 spans 12 to 28: x0 is 12 and side is 4 << 2
  // = 16.
  const F32 x0 = F32(x * gSquareSize) + gOrigin.x, y0 = F32(y * gSquareSize) + gOrigin.y;
  const F32 side = F32(gSquareSize << level);
  const U32 count = U32(gTerrainZodiacs.size());
  for (U32 word = 0; word < MaskWords && word * 32 < count; ++word) {
    // Walks a copy of the word, lowest set bit first, so clearing bits in the mask does not
    // disturb the loop. With 40 zodiacs, bits 40 to 63 are cleared in word 1 and later words are
    // not visited.
    for (U32 bits = mask[word]; bits;) {
      const U32 bit = U32(__builtin_ctz(bits));
      bits &= bits - 1;
      const U32 index = word * 32 + bit;
      if (index >= count) {
        mask[word] &= ~(1u << bit);
        continue;
      }
      const Point3F &c = gTerrainZodiacs[index].localCentre;
      // The distance from the centre to the nearest point of the square, per axis, and 0 when the
      // centre lies within its span. For a span of 12 to 28, a centre at 32 gives 4.
      const F32 dx = x0 > c.x ? x0 - c.x : (x0 + side < c.x ? c.x - (x0 + side) : 0.0f);
      const F32 dy = y0 > c.y ? y0 - c.y : (y0 + side < c.y ? c.y - (y0 + side) : 0.0f);
      if (std::sqrt(dx * dx + dy * dy) > gTerrainZodiacs[index].radius)
        mask[word] &= ~(1u << bit);
    }
  }
}

void vfxZodiacRenderer::allocTerrainTriangles(U32 n)
{
  // Asking for no room closes the current one, so addTerrainTriangle drops what comes until the
  // next request.
  if (n == 0) {
    gRun = nullptr;
    gRunUsed = gRunSize = 0;
    return;
  }
  // Unused room from the request before is abandoned, but triangles already linked stay in the
  // list.
  gRun = static_cast<TerrainTriangle *>(FrameAllocator::alloc(U32(n * sizeof(TerrainTriangle))));
  gRunUsed = gRunKept = 0;
  gRunSize = n;
}

namespace {

// A zero radius gives 0, which maps every point to the texture's middle instead of dividing by
// zero.
F32 inverseRadius(const vfxZodiacRenderer::Zodiac &z) { return z.radius != 0.0f ? 1.0f / z.radius : 0.0f; }

// A terrain-space point's texture coordinates under the zodiac.
void terrainTexCoord(const vfxZodiacRenderer::Zodiac &z, F32 invRadius, F32 x, F32 y, F32 &u, F32 &v)
{
  // Offsets are scaled to the radius, turned, then moved from -1..1 to 0..1. With radius 10 and
  // angle 0, a point 10 along x from the centre gets (1, 0.5), and one 5 along y gets (0.5, 0.25):
  // v falls as y grows.
  const F32 dx = (x - z.localCentre.x) * invRadius, dy = (y - z.localCentre.y) * invRadius;
  u = (dx * z.cosAngle - dy * z.sinAngle + 1.0f) * 0.5f;
  v = 1.0f - (dx * z.sinAngle + dy * z.cosAngle + 1.0f) * 0.5f;
}

// What a triangle handed to the zodiac leaves, kept or not: its run, and
// the colour and texture coordinate of its last point.
void countTerrainTriangle(const vfxZodiacRenderer::Zodiac &z, F32 lastU, F32 lastV)
{
  const U32 mode = z.flags & vfxZodiacRenderer::BlendMask;
  // A change of texture handle or mode opens a new run, even for a blank triangle. Coming back to
  // an earlier texture opens another one, so overlapping discs still blend in the order they came.
  if (gRuns.empty() || gRuns.back().texture != z.texture || gRuns.back().mode != mode)
    gRuns.push_back({z.texture, mode, 0});
  gLastColor = z.color;
  gLastU = lastU;
  gLastV = lastV;
}

} // namespace

bool vfxZodiacRenderer::addBlankTerrainTriangles(U32 zodiac, const Point2F &min, const Point2F &max, U32 n,
                                                 const Point3F &last)
{
  if (n == 0 || zodiac >= gTerrainZodiacs.size() || zodiac >= gZodiacClearSides.size())
    return false;
  const U8 clear = gZodiacClearSides[zodiac];
  // The bits are all 0 while skipping is off, so this path then refuses and the caller must add
  // the triangles one by one.
  if (!clear)
    return false;
  const Zodiac &z = gTerrainZodiacs[zodiac];
  const F32 invRadius = inverseRadius(z);
  // u and v are affine in the position: the box's corners bound them.
  F32 uMin = 0.0f, uMax = 0.0f, vMin = 0.0f, vMax = 0.0f, reach = 1.0f;
  for (U32 i = 0; i < 4; ++i) {
    const F32 x = i & 1 ? max.x : min.x, y = i & 2 ? max.y : min.y;
    F32 u, v;
    terrainTexCoord(z, invRadius, x, y, u, v);
    uMin = i ? std::min(uMin, u) : u, uMax = i ? std::max(uMax, u) : u;
    vMin = i ? std::min(vMin, v) : v, vMax = i ? std::max(vMax, v) : v;
    // reach bounds the size of the terms that are summed into u and v, and the rounding error
    // grows with them. A corner 3 radii away in x and 1 in y gives 1 + 3 + 1 = 5, so a margin of
    // 0.00005.
    reach = std::max(reach, 1.0f + std::fabs((x - z.localCentre.x) * invRadius) +
                                std::fabs((y - z.localCentre.y) * invRadius));
  }
  // A point's coordinates as addTerrainTriangle rounds them stay within a
  // few float steps of reach of the exact ones; the margin is far wider.
  const F32 margin = reach * 1e-5f;
  // The whole box must lie past one and the same clear side. A box with u from 1.2 to 1.6 is blank
  // if the u > 1 side is clear; one from 0.9 to 1.6 is not.
  const bool blank = ((clear & 1) && uMax < -margin) || ((clear & 2) && uMin > 1.0f + margin) ||
                     ((clear & 4) && vMax < -margin) || ((clear & 8) && vMin > 1.0f + margin);
  if (!blank)
    return false;
  F32 u, v;
  terrainTexCoord(z, invRadius, last.x, last.y, u, v);
  countTerrainTriangle(z, u, v);
  return true;
}

void vfxZodiacRenderer::addTerrainTriangle(const Point3F &a, const Point3F &b, const Point3F &c, U32 zodiac)
{
  if (!gRun || gRunUsed >= gRunSize || zodiac >= gTerrainZodiacs.size())
    return;
  const Zodiac &z = gTerrainZodiacs[zodiac];
  // Blank triangles use up room as well, while gRunKept moves only for stored ones, so the stored
  // records stay packed at the front.
  gRunUsed++;
  Vertex vertices[3];
  const Point3F *points[3] = {&a, &b, &c};
  const F32 invRadius = inverseRadius(z);
  for (U32 i = 0; i < 3; ++i) {
    Vertex &v = vertices[i];
    v.position = *points[i];
    terrainTexCoord(z, invRadius, v.position.x, v.position.y, v.u, v.v);
  }
  // Must come before the blank test: a dropped triangle still sets the last colour and coordinate,
  // and gRuns.back() below has to be this triangle's run.
  countTerrainTriangle(z, vertices[2].u, vertices[2].v);
  // Wholly beyond a clear side of its texture square: it draws nothing.
  const U8 clear = zodiac < gZodiacClearSides.size() ? gZodiacClearSides[zodiac] : 0;
  if (clear) {
    // The three vertices must share a side. One left of the square and one right of it could still
    // span the visible part. A vertex exactly on 0 or 1 does not count as beyond.
    bool beyond[4] = {(clear & 1) != 0, (clear & 2) != 0, (clear & 4) != 0, (clear & 8) != 0};
    for (const Vertex &v : vertices) {
      beyond[0] = beyond[0] && v.u < 0.0f;
      beyond[1] = beyond[1] && v.u > 1.0f;
      beyond[2] = beyond[2] && v.v < 0.0f;
      beyond[3] = beyond[3] && v.v > 1.0f;
    }
    if (beyond[0] || beyond[1] || beyond[2] || beyond[3])
      return;
  }
  gRuns.back().kept++;
  TerrainTriangle &t = gRun[gRunKept++];
  std::memcpy(t.vertices, vertices, sizeof(vertices));
  t.next = nullptr;
  // Linking through the tail joins triangles from separate rooms into one list in the order they
  // were added.
  if (gTail)
    gTail->next = &t;
  else
    gHead = &t;
  gTail = &t;
  t.color = z.color;
  t.flags = z.flags;
  t.texture = z.texture;
}

const vfxZodiacRenderer::TerrainTriangle *vfxZodiacRenderer::getTerrainTriangles() { return gHead; }


// For dropping blank triangles this takes effect at the next prepTerrainBlock, which reads the
// clear sides; for sharing vertices, at the next draw.
void vfxZodiacRenderer::setSkipsBlankTriangles(bool skips) { gSkipsBlank = skips; }

U32 vfxZodiacRenderer::getTerrainTrianglesDrawn() { return gTrianglesDrawn; }

void vfxZodiacRenderer::renderTerrainZodiacs()
{
  // Reset before the early return, so a block without runs reports 0 rather than the count of the
  // block before.
  gTrianglesDrawn = 0;
  if (gRuns.empty())
    return;
  // The vertices of every kept triangle in one array (kept from frame to
  // frame), each once, drawn run by run through the triangles' indices: a
  // run shares its texture and blend mode.
  U32 kept = 0;
  for (const TriangleRun &run : gRuns)
    kept += run.kept;
  U32 slots = 64;
  // Three vertices a triangle at most, times two to keep half the slots empty: 100 kept triangles
  // need 600, so the table grows to 1024.
  while (slots < kept * 6)
    slots *= 2;
  // Old entries must go, since they hold indices into the vertex array that is emptied next.
  gVertexSlots.assign(slots, 0);
  gArrayVertices.clear();
  gArrayIndices.clear();
  for (const TerrainTriangle *t = gHead; t; t = t->next) {
    const F32 color[4] = {F32(t->color.red) / 255.0f, F32(t->color.green) / 255.0f, F32(t->color.blue) / 255.0f,
                          F32(t->color.alpha) / 255.0f};
    for (const Vertex &v : t->vertices)
      gArrayIndices.push_back(
          vertexIndex({v.u, v.v, {color[0], color[1], color[2], color[3]}, v.position.x, v.position.y, v.position.z}));
  }
  gTrianglesDrawn = U32(gArrayIndices.size() / 3);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Taken only after the array is filled, because adding vertices may move its storage.
  const ArrayVertex *base = gArrayVertices.data();
  glTexCoordPointer(2, GL_FLOAT, sizeof(ArrayVertex), &base->u);
  glColorPointer(4, GL_FLOAT, sizeof(ArrayVertex), base->color);
  glVertexPointer(3, GL_FLOAT, sizeof(ArrayVertex), &base->x);
  const GLuint *indices = gArrayIndices.data();
  GLint first = 0, count = 0;
  // A run is drawn on the next pass, before the state changes, and the last one after the loop.
  // Runs keeping 2, 0 and 3 triangles draw 6 indices from 0, then 9 from 6; the empty run still
  // sets its blend and texture.
  for (const TriangleRun &run : gRuns) {
    if (count)
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices + first);
    first += count;
    count = 0;
    switch (run.mode) {
    case 0: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case 1: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case 2: glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR); break;
    // Mode 3 sets no blend function, so its run is drawn with the one already in force.
    default: break;
    }
    glBindTexture(GL_TEXTURE_2D, run.texture ? run.texture->getGLTexture() : 0);
    count = GLint(run.kept * 3);
  }
  if (count)
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices + first);
  glPopClientAttrib();
  // The current colour and texture coordinate the last vertex would leave.
  glColor4ub(gLastColor.red, gLastColor.green, gLastColor.blue, gLastColor.alpha);
  glTexCoord2f(gLastU, gLastV);
  // The state is left at fixed values, not at what the caller had; only the client array state is
  // restored.
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_BLEND);
}

// ---- interiors ------------------------------------------------------------------------

U32 vfxZodiacRenderer::getInteriorZodiacCount() { return U32(gInteriorZodiacs.size()); }

// The same mapping as terrainTexCoord, with centre and angle passed in because they differ for
// each interior instance. z plays no part, so the texture is projected straight along the object's
// z axis. At 90 degrees, a point one radius along x gets (0.5, 0).
void vfxZodiacRenderer::zodiacTexCoord(const Point3F &p, const Point3F &centre, F32 radius, F32 cosAngle,
                                       F32 sinAngle, F32 &u, F32 &v)
{
  const F32 inv = radius != 0.0f ? 1.0f / radius : 0.0f;
  const F32 dx = (p.x - centre.x) * inv, dy = (p.y - centre.y) * inv;
  u = (dx * cosAngle - dy * sinAngle + 1.0f) * 0.5f;
  v = 1.0f - (dx * sinAngle + dy * cosAngle + 1.0f) * 0.5f;
}

bool vfxZodiacRenderer::interiorSurfaceShown(const InteriorTables &interior, U32 surface, U32 flags,
                                             const Point3F &centre)
{
  // Without one of these flags a surface is shown and the tables are not read.
  if (!(flags & (InteriorIgnoreVertical | InteriorHorizontalOnly | InteriorIgnoreBackfaces)))
    return true;
  const InteriorPlane &plane = interior.planes[interior.surfaces[surface].planeIndex & 0x7FFF];
  if (flags & InteriorHorizontalOnly) {
    // Floors and ceilings both pass, since only the tilt of the normal counts. The test is exact,
    // so the slightest slope fails it.
    if (plane.x != 0.0f || plane.y != 0.0f)
      return false;
  } else if ((flags & InteriorIgnoreVertical) && plane.z == 0.0f) {
    return false;
  }
  // The sum is the centre's signed distance from the plane. For a floor at height 4 (z 1, d -4), a
  // centre at 3.9 gives -0.1 and is dropped; one at 4 gives 0 and stays. The small slack keeps a
  // centre lying on the surface from being lost to rounding.
  if ((flags & InteriorIgnoreBackfaces) && plane.x * centre.x + plane.y * centre.y + plane.z * centre.z + plane.d <= -0.005f)
    return false;
  return true;
}

namespace {

void renderInteriorZodiac(const vfxZodiacRenderer::Zodiac &z, const U32 *list, U32 count, const Point3F &centre,
                          F32 angle, const vfxZodiacRenderer::InteriorTables &interior)
{
  // The second texture unit would otherwise still add its texture to the disc. Unit 0 is made
  // active again for the calls that follow.
  if (dglGLPrefs().multitexture) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  switch (z.flags & vfxZodiacRenderer::BlendMask) {
  case 1: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
  case 2: glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR); break;
  default: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
  }
  glBindTexture(GL_TEXTURE_2D, z.texture ? z.texture->getGLTexture() : 0);
  // The disc reuses the surface's own points, so it is pulled slightly towards the viewer to win
  // the depth test against it.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -1.0f);
  const F32 c = std::cos(angle), s = std::sin(angle);
  for (U32 i = 0; i < count; ++i) {
    const U32 surface = list[i];
    // Indices from the query are checked against the table before they are used to read a surface.
    if (surface >= interior.surfaceCount || !vfxZodiacRenderer::interiorSurfaceShown(interior, surface, z.flags, centre))
      continue;
    const vfxZodiacRenderer::InteriorSurface &sf = interior.surfaces[surface];
    glColor4ub(z.color.red, z.color.green, z.color.blue, z.color.alpha);
    glBegin(GL_TRIANGLE_STRIP);
    for (U32 w = 0; w < sf.windingCount; ++w) {
      // A winding entry counts 16-byte records, so entry 3 starts at byte 48; the first 12 bytes
      // are x, y and z. The winding is already in strip order and is sent as it stands.
      const F32 *p = reinterpret_cast<const F32 *>(interior.points + 16 * interior.windings[sf.windingStart + w]);
      const Point3F point(p[0], p[1], p[2]);
      F32 u, v;
      vfxZodiacRenderer::zodiacTexCoord(point, centre, z.radius, c, s, u, v);
      glTexCoord2f(u, v);
      glVertex3f(point.x, point.y, point.z);
    }
    glEnd();
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
}

} // namespace

void vfxZodiacRenderer::renderInteriorZodiacs(const InteriorTables &interior, const MatrixF &worldToObj,
                                              const Point3F &scale, const Box3F &objBox)
{
  if (gInteriorZodiacs.empty() || !interior.collectSurfacesInBox || interior.surfaceCount == 0)
    return;
  // The instance's turn about z, worked out as for a terrain block; it is added to the disc's
  // angle at the draw.
  F64 instanceAngle = std::atan2(F64(worldToObj.m[1]), F64(worldToObj.m[5]));
  while (instanceAngle < 0.0)
    instanceAngle += 2.0 * M_PI;
  const bool scaled = scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f;
  for (const Zodiac &z : gInteriorZodiacs) {
    Point3F centre;
    worldToObj.mulP(z.centre, centre);
    // The interior's points are unscaled, so the centre is divided to match: 8 under a scale of 2
    // becomes 4.
    if (scaled)
      centre.set(centre.x / scale.x, centre.y / scale.y, centre.z / scale.z);
    // The box reaches one radius in z too. This is what limits the disc's height, as the texture
    // mapping ignores z.
    const Box3F box(centre - Point3F(z.radius, z.radius, z.radius), centre + Point3F(z.radius, z.radius, z.radius));
    if (!box.isOverlapped(objBox))
      continue;
    // The mark is put back after each disc, so the surface lists reuse the same memory. The skip
    // above comes before it and takes nothing.
    const U32 mark = FrameAllocator::getWaterMark();
    U32 *list = static_cast<U32 *>(FrameAllocator::alloc(sizeof(U32) * interior.surfaceCount));
    U32 count = 0;
    if (list && interior.collectSurfacesInBox(interior.interior, box, list, count))
      renderInteriorZodiac(z, list, std::min(count, interior.surfaceCount), centre, F32(z.angle + instanceAngle),
                           interior);
    FrameAllocator::setWaterMark(mark);
  }
}
