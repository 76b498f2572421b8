/*
 * Draws a terrain block each frame. drawBlock takes the camera, side planes and fade distances
 * from the GL state and the scene state, then walkSquares descends the quadtree and hangs visible
 * chunks of 4 x 4 squares on the texture entries covering them. drawRenderList then hands entries
 * to drawEntry, which turns chunks into vertex and index batches, and drawBatch sends each batch
 * through its passes. These steps share one static Frame, so it must be filled before the walk,
 * and the walk must finish before drawing. The rest manages the terrain texture cache, its console
 * settings and a debug-style overlay of the detail grid.
 */
#include "terrain/terrRender.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "lightingSystem/lightInfo.h"
#include "math/mMatrix.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "terrain/sky.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/terrTexCache.h"
#include "vfx/vfxZodiac.h"

namespace {

// Base 2 logarithm of the texture side, so 8 stands for 256 texels. setTerrainTextureCacheSize
// keeps it between 6 and 9.
U32 gTextureShift = 8;

// Variables and preferences.
F32 gScreenSize = 45.0f;
// drawBlock overwrites this with the state's visible distance, so a value set from the console
// lasts only until the next block is drawn.
F32 gFarDistance = 500.0f;
bool gEnableDetails = true;
bool gEnableEmbossBumps = true;
bool gDynamicLights = true;
F32 gScreenError = 4.0f;

constexpr S32 MaxVertices = 5225;
constexpr S32 IndexBytes = 32 * 1024;
// Tested between chunks, not inside one, so a batch can pass it by one chunk: up to 25 new grid
// points plus the vertices added by far clipping.
constexpr S32 BatchThreshold = 100;
constexpr S32 GridSide = 257; // unwrapped grid points 0-256 a side
constexpr S32 MaskWords = vfxZodiacRenderer::MaskWords;
constexpr U32 MaxDynamicLights = 31;

// The t slot holds the vertex's distance from the camera from batchPoint until writeTexCoords
// overwrites it; far clipping and the fade colours must read it before then. hazeCoord and
// heightCoord are read together as the fog's texture coordinate pair, so they must stay next to
// each other.
struct Vertex {
  F32 x, y, z, spare;
  F32 s, t;
  F32 hazeCoord, heightCoord;
};
static_assert(sizeof(Vertex) == 32, "the vertex array has a 32-byte stride");

// A leaf of the walk, 4 x 4 squares, linked into the list of its texture entry. It lives in frame
// allocator memory, so drawEntry has to use it up before drawBlock returns.
struct Chunk {
  S32 x = 0, y = 0; // grid, unwrapped (0-252)
  // Bit y * 4 + x is set where square (x, y) of the chunk is a hole.
  U16 emptyMask = 0;
  bool farClip = false, detail = false, bump = false;
  bool underZodiac = false;
  Chunk *next = nullptr;
  // Copied in only when underZodiac is set, and read only then.
  U32 zodiacs[MaskWords]; // bit n: zodiac n may touch the chunk
};

// In clipMask, bits 0-3 mark the side planes still to be tested and bit 31 the far distance. A
// cleared bit means the square lies wholly inside that limit, which then holds for its descendants
// too, so they skip the test.
struct StackEntry {
  U32 clipMask;
  S32 x, y, level;
  TerrainTextureEntry *texture; // the entry covering the square, if any
  U32 zodiacs[MaskWords];
};

bool anyBit(const U32 *mask)
{
  for (S32 i = 0; i < MaskWords; ++i)
    if (mask[i])
      return true;
  return false;
}

// A light the dynamic-light pass splats on the terrain, in block space: its
// reach over the ground (the radius left at the ground's height under it).
struct DynamicLight {
  Point3F position;
  F32 groundRadius;
  ColorF color;
};

// Frame state.
struct Frame {
  TerrainBlock *block = nullptr;
  const TerrainFile *file = nullptr;
  SceneState *state = nullptr;
  Point3F camera;
  F32 farDistance = 0.0f;
  F32 errorScale = 0.0f;
  F32 detailDistance = 0.0f, bumpDistance = 0.0f;
  F32 worldToScreen = 1.0f;
  PlaneF planes[4];
  S32 squareSize = 4;
  F32 floatSquare = 4.0f;
  F32 hazeScale = 0.0f, visibleDistance = 0.0f;
  F32 detailS[4] = {1, 0, 0, 0}, detailT[4] = {0, 1, 0, 0};
  // The light map on a texture unit of its own (unit 1), the fog then on
  // unit 2 and switched on only while a batch draws.
  bool blendedLighting = false;
  // Set by drawBlock with blendedLighting, and used again after the entries are drawn to undo the
  // fog state on the same unit.
  S32 fogUnit = 1;
  // The scene's waiting opaque shapes were drawn first (stencil passes).
  bool afterShapes = false;
  // The depth function in force before the terrain was drawn; endFirstPass puts it back after the
  // stricter first pass.
  GLint depthFunc = GL_LEQUAL;
  // Batch.
  Vertex *vertices = nullptr;
  // Four bytes a vertex, refilled by each fade that needs them, so a pass must draw with its
  // colours before the next fill.
  U8 *colors = nullptr;
  U16 *indices = nullptr;
  S32 vertexCount = 0, indexCount = 0;
  bool batchDetail = false, batchBump = false;
  U32 batchKey = 0;
  // Points into the chunk that drawEntry is building and is null between chunks; pushRecord hands
  // triangles to the zodiacs only while it is set.
  const U32 *zodiacs = nullptr; // of the chunk being built, when under one
  DynamicLight lights[MaxDynamicLights];
  U32 lightCount = 0;
  // A point's entry in pointIndex counts only while its key here equals batchKey. Raising batchKey
  // therefore forgets the last batch's points without clearing 257 * 257 = 66049 entries.
  U32 pointKey[GridSide * GridSide] = {};
  U16 pointIndex[GridSide * GridSide] = {};
};

// One static object serves every block in turn, so drawBlock cannot be entered again while it is
// running. The two point tables alone take 66049 * 6 = 396294 bytes, which is a lot for a stack.
Frame &frame()
{
  static Frame f;
  return f;
}

// The scene graph's haze texture for this frame.
TextureHandle gFogTexture;

// Cleared whenever the texture cache is freed or set up again, so that the next drawBlock refills
// the pool.
bool gPoolFilled = false;
// The lighting mode the cached square textures were made under; prepareBlock compares it with the
// current mode to tell when they are stale.
bool gLastBlendedLighting = false;

// Both selectors move together: the first decides which unit enables, binds and environments
// reach, the second which unit the texture coordinate array belongs to.
void setUnit(S32 unit)
{
  glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
  glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// Unit 1 in blended-lighting mode: the block's light map over the whole
// block by object-linear coordinates, multiplied in with an RGB scale of 2.
void enableLightMapUnit(const TerrainBlock *block, bool on)
{
  Frame &f = frame();
  setUnit(1);
  if (on) {
    // Maps the block's width to 0-1. With squares of 8 the block is 2048 wide, so x = 1024 gives
    // 0.5. Generated coordinates come from the vertex position, so unit 1 needs no coordinate
    // array.
    const F32 k = 1.0f / (F32(f.squareSize) * 256.0f);
    const F32 sPlane[4] = {k, 0, 0, 0}, tPlane[4] = {0, k, 0, 0};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, block->getLightMapTexture().getGLTexture());
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    LightManager::enableTexEnvScale2();
    // Fog sits on the unit after the light map, so it is laid over the colour already lit. Here it
    // is only switched on; drawBlock has bound its texture and array.
    setUnit(2);
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    LightManager::disableTexEnvScale2();
    glDisable(GL_TEXTURE_2D);
    // Fog goes off with the light map, which leaves the batch's other passes unfogged in this
    // mode.
    setUnit(2);
    glDisable(GL_TEXTURE_2D);
  }
  // The callers go on with unit 0 and expect it to be selected in both ways.
  setUnit(0);
}

// Distance from the camera to the nearest point of the box, 0 when inside. On one axis with the
// range 8-12, a camera at 5 or at 15 is 3 away and one at 10 is 0 away.
F32 squareDistance(const Point3F &camera, F32 x0, F32 y0, F32 x1, F32 y1, F32 z0, F32 z1)
{
  auto axis = [](F32 c, F32 lo, F32 hi) { return c < lo ? lo - c : (c > hi ? c - hi : 0.0f); };
  const F32 dx = axis(camera.x, x0, x1), dy = axis(camera.y, y0, y1), dz = axis(camera.z, z0, z1);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Depth-first walk from the whole block (level 8) to chunks (level 2). A square is culled first,
// then may claim a texture, then is either queued as a chunk or split into four. Textures are
// asked for only after culling, so squares out of view claim none.
void walkSquares()
{
  Frame &f = frame();
  // Each split takes one entry off and puts four on. Six splits lead from level 8 to level 2, so
  // at most 1 + 6 * 3 = 19 slots are in use.
  StackEntry stack[40];
  S32 top = 0;
  StackEntry &root = stack[top++];
  // The root starts with the far distance and all four side planes to be tested, and with no
  // zodiacs set.
  root = StackEntry{0x8000000Fu, 0, 0, 8, nullptr, {}};
  const U32 zodiacCount = vfxZodiacRenderer::getTerrainZodiacCount();
  for (U32 i = 0; i < zodiacCount; ++i)
    root.zodiacs[i >> 5] |= 1u << (i & 31);
  while (top > 0) {
    // A copy, not a reference: the first child pushed below lands in the very slot this entry came
    // from.
    StackEntry e = stack[--top];
    const TerrainSquare *square = f.file->findSquare(e.level, e.x, e.y);
    // Empty at this level means the whole subtree is dropped.
    if (square->flags & TerrainSquare::SquareEmpty)
      continue;
    const F32 width = F32(f.squareSize << e.level);
    const F32 x0 = F32(e.x * f.squareSize), y0 = F32(e.y * f.squareSize);
    // Stored heights count in steps of 1/32, so a stored 320 is a height of 10.
    const F32 z0 = square->minHeight / 32.0f, z1 = square->maxHeight / 32.0f;
    const F32 d = squareDistance(f.camera, x0, y0, x0 + width, y0 + width, z0, z1);
    if (e.clipMask & 0x80000000u) {
      // Dropped when even the nearest point reaches the far distance. The sum below is never less
      // than the distance to the farthest point: at d = 100, with a height range of 10 and a width
      // of 32, it is 174, so a far distance of 200 clears the bit and the chunks below need no far
      // clipping.
      if (d >= f.farDistance)
        continue;
      if (!(f.farDistance < d + (z1 - z0) + 2.0f * width))
        e.clipMask &= ~0x80000000u;
    }
    // The height range is widened in proportion to the distance before the plane tests.
    const F32 grow = d * f.errorScale;
    bool dropped = false;
    for (S32 p = 0; p < 4 && !dropped; ++p) {
      if (!(e.clipMask & (1u << p)))
        continue;
      const PlaneF &plane = f.planes[p];
      // The box corner lying farthest along the plane's inward normal. If even this one is behind
      // the plane, by a square or more, the whole box is out of view.
      const Point3F far(plane.x >= 0 ? x0 + width : x0, plane.y >= 0 ? y0 + width : y0,
                        plane.z >= 0 ? z1 + grow : z0 - grow);
      // The opposite corner. If this one is in front, the whole box is, and the plane needs no
      // test further down.
      const Point3F near(plane.x >= 0 ? x0 : x0 + width, plane.y >= 0 ? y0 : y0 + width,
                         plane.z >= 0 ? z0 - grow : z1 + grow);
      if (mDot(far, Point3F(plane.x, plane.y, plane.z)) + plane.d + f.floatSquare <= 0.0f)
        dropped = true;
      else if (mDot(near, Point3F(plane.x, plane.y, plane.z)) + plane.d > 0.0f)
        e.clipMask &= ~(1u << p);
    }
    if (dropped)
      continue;
    // The first square on the way down that is close enough for its level gets the texture, and
    // its descendants inherit the entry instead of asking again. Level 6 is the largest, 64
    // squares a side.
    if (!e.texture && e.level <= 6 && TerrainDraw::takesTextureAt(U32(e.level), d, f.squareSize, f.worldToScreen))
      e.texture = TerrainDraw::useSquareTexture(e.x, e.y, U32(e.level), d);
    // Taken before the cull, which works on this square's own mask and may clear bits; a chunk
    // therefore tests the mask a second time below.
    const bool underZodiac = anyBit(e.zodiacs);
    if (underZodiac)
      vfxZodiacRenderer::cullTerrainSquare(U32(e.level), e.x, e.y, e.zodiacs);
    if (e.level == 2) {
      // A chunk that neither inherited nor received a texture entry is not drawn.
      if (!e.texture)
        continue;
      Chunk *chunk = static_cast<Chunk *>(FrameAllocator::alloc(sizeof(Chunk)));
      *chunk = Chunk();
      chunk->x = e.x;
      chunk->y = e.y;
      // The chunk map has 64 x 64 entries, one for each 4 x 4 squares. Square (20, 8) gives 2 * 64
      // + 5 = 133.
      chunk->emptyMask = f.file->chunkMap[((e.y >> 2) & 63) * 64 + ((e.x >> 2) & 63)].emptyMask;
      // The far bit still being set means that part of the chunk may lie beyond the far distance,
      // so its triangles have to be clipped.
      chunk->farClip = (e.clipMask & 0x80000000u) != 0;
      // Judged by the chunk's nearest point; vertices farther away are handled by the fade alpha.
      chunk->detail = gEnableDetails && d < f.detailDistance;
      chunk->bump = gEnableEmbossBumps && d < f.bumpDistance;
      chunk->underZodiac = underZodiac && anyBit(e.zodiacs);
      if (chunk->underZodiac)
        dMemcpy(chunk->zodiacs, e.zodiacs, sizeof(e.zodiacs));
      chunk->next = static_cast<Chunk *>(e.texture->chunks);
      e.texture->chunks = chunk;
      continue;
    }
    const S32 half = 1 << (e.level - 1);
    // Pushed in reverse, so the child with the lowest x and y is taken off first. Bit 0 of c
    // chooses the x half and bit 1 the y half.
    for (S32 c = 3; c >= 0; --c) {
      StackEntry &child = stack[top++];
      child.clipMask = e.clipMask;
      child.x = e.x + (c & 1) * half;
      child.y = e.y + (c >> 1) * half;
      child.level = e.level - 1;
      child.texture = e.texture;
      dMemcpy(child.zodiacs, e.zodiacs, sizeof(e.zodiacs));
    }
  }
}

// The batch index of an unwrapped grid point, copied in on first use.
U16 batchPoint(S32 gx, S32 gy)
{
  // Neighbouring fans and chunks of a batch share points through this lookup. Point (3, 2) has the
  // key 2 * 257 + 3 = 517.
  Frame &f = frame();
  const S32 key = gy * GridSide + gx;
  if (f.pointKey[key] == f.batchKey)
    return f.pointIndex[key];
  Vertex &v = f.vertices[f.vertexCount];
  v.x = F32(gx * f.squareSize);
  v.y = F32(gy * f.squareSize);
  v.z = f.file->getHeight(gx, gy) / 32.0f;
  v.spare = 0.0f;
  const F32 distance = (Point3F(v.x, v.y, v.z) - f.camera).len();
  v.s = 0.0f;
  // The distance waits here for farCrossing and the fades until the texture planes are written.
  v.t = distance;
  // Runs from 1 at the camera to 0 at the visible distance: 250 of 500 gives 0.5. With no visible
  // distance hazeScale is 0, and so is this.
  v.hazeCoord = (f.visibleDistance - distance) * f.hazeScale;
  v.heightCoord = 0.5f;
  f.pointKey[key] = f.batchKey;
  f.pointIndex[key] = U16(f.vertexCount);
  return U16(f.vertexCount++);
}

// The record's triangles to each zodiac over the chunk, in zodiac order.
void handToZodiacs(GLenum mode, const U16 *points, S32 count)
{
  Frame &f = frame();
  // A chunk's fan of 10 points has 8 triangles; a list has one for each three points.
  const S32 triangles = mode == GL_TRIANGLE_FAN ? count - 2 : count / 3;
  if (triangles <= 0)
    return;
  auto position = [&](U16 i) { return Point3F(f.vertices[i].x, f.vertices[i].y, f.vertices[i].z); };
  // The record's box over the ground and its last triangle's third point:
  // a zodiac that leaves the whole box blank takes the record at once.
  const S32 used = mode == GL_TRIANGLE_FAN ? triangles + 2 : triangles * 3;
  Point2F min(f.vertices[points[0]].x, f.vertices[points[0]].y), max = min;
  for (S32 i = 1; i < used; ++i) {
    const Vertex &v = f.vertices[points[i]];
    min.x = std::min(min.x, v.x), min.y = std::min(min.y, v.y);
    max.x = std::max(max.x, v.x), max.y = std::max(max.y, v.y);
  }
  const Point3F last = position(points[used - 1]);
  // Each step handles the lowest set bit and then clears it. Bit 3 of word 1 is zodiac 35.
  for (S32 word = 0; word < MaskWords; ++word)
    for (U32 bits = f.zodiacs[word]; bits; bits &= bits - 1) {
      const U32 zodiac = U32(word) * 32 + U32(__builtin_ctz(bits));
      if (vfxZodiacRenderer::addBlankTerrainTriangles(zodiac, min, max, U32(triangles), last))
        continue;
      vfxZodiacRenderer::allocTerrainTriangles(U32(triangles));
      for (S32 t = 0; t < triangles; ++t) {
        if (mode == GL_TRIANGLE_FAN)
          vfxZodiacRenderer::addTerrainTriangle(position(points[0]), position(points[t + 1]), position(points[t + 2]),
                                                zodiac);
        else
          vfxZodiacRenderer::addTerrainTriangle(position(points[3 * t]), position(points[3 * t + 1]),
                                                position(points[3 * t + 2]), zodiac);
      }
    }
}

// Adds a fan or triangle list to the batch's triangles (a fan's triangle t
// as GL makes it: centre, rim t, rim t + 1), so that a pass is one draw.
void pushRecord(GLenum mode, const U16 *points, S32 count)
{
  Frame &f = frame();
  U16 *out = f.indices + f.indexCount;
  if (mode == GL_TRIANGLE_FAN) {
    // A fan of 10 points becomes 8 triangles, or 24 indices. The order of the corners is kept, as
    // back-face culling depends on it.
    for (S32 t = 1; t + 1 < count; ++t) {
      *out++ = points[0];
      *out++ = points[t];
      *out++ = points[t + 1];
    }
  } else {
    for (S32 i = 0; i + 2 < count; i += 3) {
      *out++ = points[i];
      *out++ = points[i + 1];
      *out++ = points[i + 2];
    }
  }
  f.indexCount = S32(out - f.indices);
  // Clipped records come through here as well, so the zodiacs get the same triangles as the
  // terrain, without the parts beyond the far distance.
  if (f.zodiacs)
    handToZodiacs(mode, points, count);
}

// A new vertex where the edge from a (inside) to b (beyond) crosses the far
// distance; position and fog coordinates are interpolated by distance.
U16 farCrossing(U16 a, U16 b)
{
  Frame &f = frame();
  const Vertex &va = f.vertices[a], &vb = f.vertices[b];
  // The caller passes the inside point first, so a.t <= far < b.t and the divisor is above zero.
  // With distances 480 and 520 and a far distance of 500, k is 0.5. The fixed direction also gives
  // two triangles sharing an edge the same crossing point.
  const F32 k = (f.farDistance - va.t) / (vb.t - va.t);
  Vertex &v = f.vertices[f.vertexCount];
  v.x = va.x + (vb.x - va.x) * k;
  v.y = va.y + (vb.y - va.y) * k;
  v.z = va.z + (vb.z - va.z) * k;
  v.spare = 0.0f;
  v.s = 0.0f;
  v.t = f.farDistance;
  v.hazeCoord = va.hazeCoord + (vb.hazeCoord - va.hazeCoord) * k;
  v.heightCoord = va.heightCoord + (vb.heightCoord - va.heightCoord) * k;
  return U16(f.vertexCount++);
}

// Cuts the parts of a fan or triangle list beyond the far distance away;
// what remains goes out as a triangle list (or as it was when nothing is
// beyond).
void pushClippedRecord(GLenum mode, const U16 *points, S32 count)
{
  Frame &f = frame();
  bool beyond = false;
  for (S32 i = 0; i < count && !beyond; ++i)
    beyond = f.vertices[points[i]].t > f.farDistance;
  // The usual case for a chunk only near the limit: the record goes out unchanged and no vertices
  // are added.
  if (!beyond) {
    pushRecord(mode, points, count);
    return;
  }
  // A record has at most 8 triangles, and each leaves at most two behind, so at most 48 of these
  // 96 places are filled.
  U16 out[96];
  S32 n = 0;
  const S32 triangles = mode == GL_TRIANGLE_FAN ? count - 2 : count / 3;
  for (S32 t = 0; t < triangles; ++t) {
    U16 tri[3];
    if (mode == GL_TRIANGLE_FAN)
      tri[0] = points[0], tri[1] = points[t + 1], tri[2] = points[t + 2];
    else
      tri[0] = points[3 * t], tri[1] = points[3 * t + 1], tri[2] = points[3 * t + 2];
    // One corner inside leaves 3 points, two inside leave 4, and none inside leaves no points.
    U16 poly[4];
    S32 m = 0;
    for (S32 e = 0; e < 3; ++e) {
      const U16 a = tri[e], b = tri[(e + 1) % 3];
      const bool aIn = f.vertices[a].t <= f.farDistance, bIn = f.vertices[b].t <= f.farDistance;
      if (aIn)
        poly[m++] = a;
      // The inside end goes first either way round, as farCrossing requires.
      if (aIn != bIn)
        poly[m++] = aIn ? farCrossing(a, b) : farCrossing(b, a);
    }
    // Splits what is left into triangles around its first point, which keeps the winding.
    for (S32 k = 1; k + 1 < m && n + 3 <= 96; ++k) {
      out[n++] = poly[0];
      out[n++] = poly[k];
      out[n++] = poly[k + 1];
    }
  }
  if (n > 0)
    pushRecord(GL_TRIANGLES, out, n);
}

// The chunk's 5 x 5 points as four quadrant fans (or triangle pairs where
// some squares are holes). Front faces are clockwise seen from above.
void buildChunkGeometry(const Chunk &chunk)
{
  // The eight points around the quadrant's centre, first towards +y and then +x, which is
  // clockwise from above. The first is repeated to close the fan.
  static const S32 rim[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}};
  for (S32 q = 0; q < 4; ++q) {
    const S32 qx = (q & 1) * 2, qy = (q >> 1) * 2;
    const S32 bx = chunk.x + qx, by = chunk.y + qy;
    U32 empty = 0;
    for (S32 s = 0; s < 4; ++s) {
      const S32 sx = qx + (s & 1), sy = qy + (s >> 1);
      // Gathers the quadrant's four hole bits. For quadrant 2 and its square 1, sx is 1 and sy is
      // 2, which is bit 9 of the chunk's mask.
      if (chunk.emptyMask & (1u << (sy * 4 + sx)))
        empty |= 1u << s;
    }
    if (empty == 0xF)
      continue;
    if (empty == 0) {
      // The centre joined to the rim cuts the four squares along alternating diagonals, the same
      // ones the branch for holes picks by parity.
      U16 fan[10];
      fan[0] = batchPoint(bx + 1, by + 1);
      for (S32 i = 0; i < 9; ++i)
        fan[i + 1] = batchPoint(bx + rim[i][0], by + rim[i][1]);
      (chunk.farClip ? pushClippedRecord : pushRecord)(GL_TRIANGLE_FAN, fan, 10);
      continue;
    }
    U16 list[24];
    S32 n = 0;
    for (S32 s = 0; s < 4; ++s) {
      if (empty & (1u << s))
        continue;
      const S32 x = bx + (s & 1), y = by + (s >> 1);
      const U16 p00 = batchPoint(x, y), p10 = batchPoint(x + 1, y), p01 = batchPoint(x, y + 1),
                p11 = batchPoint(x + 1, y + 1);
      // bx and by are even, so this parity repeats the cuts of the full fan. A different cut would
      // change the surface inside a square as soon as a neighbour became a hole.
      if (((x + y) & 1) == 0) { // cut along (x, y)-(x + 1, y + 1)
        const U16 t[6] = {p00, p01, p11, p00, p11, p10};
        dMemcpy(list + n, t, sizeof(t));
      } else { // cut along (x + 1, y)-(x, y + 1)
        const U16 t[6] = {p00, p01, p10, p10, p01, p11};
        dMemcpy(list + n, t, sizeof(t));
      }
      n += 6;
    }
    (chunk.farClip ? pushClippedRecord : pushRecord)(GL_TRIANGLES, list, n);
  }
}

// Sends the batch once with whatever state and coordinates the caller has set. The passes reuse
// the same positions and indices, so later ones meet the depths the first one wrote.
void drawRecords()
{
  Frame &f = frame();
  if (f.indexCount == 0)
    return;
  glDrawElements(GL_TRIANGLES, f.indexCount, GL_UNSIGNED_SHORT, f.indices);
  gGLCaps.primCount[1]++;
  gGLCaps.triCount[1] += U32(f.indexCount / 3);
}

// Computes s and t for the whole batch from two plane equations in block space. The distance kept
// in t is lost, so anything that needs it must run earlier.
void writeTexCoords(const F32 *sPlane, const F32 *tPlane)
{
  Frame &f = frame();
  for (S32 i = 0; i < f.vertexCount; ++i) {
    Vertex &v = f.vertices[i];
    v.s = sPlane[0] * v.x + sPlane[1] * v.y + sPlane[2] * v.z + sPlane[3];
    v.t = tPlane[0] * v.x + tPlane[1] * v.y + tPlane[2] * v.z + tPlane[3];
  }
}

// Needs both the preference and the hardware; without it the fog becomes a pass of its own.
bool useMultitexture()
{
  return dglGLPrefs().multitexture && gGLCaps.maxTextureUnits >= 2;
}

bool useCombine()
{
  return dglGLPrefs().texEnvCombine;
}

// Each light reaching the batch adds its colour through the falloff
// texture laid flat over the ground around it.
void drawDynamicLights()
{
  Frame &f = frame();
  if (f.lightCount == 0 || !f.block->getFalloffTexture() || f.vertexCount == 0)
    return;
  // The batch's box over the ground, used to pass over lights that cannot reach it.
  F32 x0 = f.vertices[0].x, x1 = x0, y0 = f.vertices[0].y, y1 = y0;
  for (S32 i = 1; i < f.vertexCount; ++i) {
    x0 = std::min(x0, f.vertices[i].x), x1 = std::max(x1, f.vertices[i].x);
    y0 = std::min(y0, f.vertices[i].y), y1 = std::max(y1, f.vertices[i].y);
  }
  const bool multi = useMultitexture();
  bool started = false;
  for (U32 l = 0; l < f.lightCount; ++l) {
    const DynamicLight &light = f.lights[l];
    // Distance to the box along one axis: with x from 10 to 30, a light at 4 is 6 away and one at
    // 20 is 0 away.
    const F32 dx = std::max(0.0f, std::max(x0 - light.position.x, light.position.x - x1));
    const F32 dy = std::max(0.0f, std::max(y0 - light.position.y, light.position.y - y1));
    if (dx * dx + dy * dy >= light.groundRadius * light.groundRadius)
      continue;
    // The state changes only once a light really reaches the batch, so a batch without any pays
    // nothing. The fog unit goes off because it would otherwise work on the light being added.
    if (!started) {
      started = true;
      if (multi && !f.blendedLighting) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        glActiveTextureARB(GL_TEXTURE0_ARB);
      }
      glBindTexture(GL_TEXTURE_2D, f.block->getFalloffTexture().getGLTexture());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    // Fits the light's ground circle into the texture: for a radius of 20, k is 0.025, so the
    // light's own x maps to 0.5 and a point 20 farther along to 1.
    const F32 k = 0.5f / light.groundRadius;
    const F32 sPlane[4] = {k, 0, 0, 0.5f - light.position.x * k}, tPlane[4] = {0, k, 0, 0.5f - light.position.y * k};
    writeTexCoords(sPlane, tPlane);
    glColor4f(light.color.red, light.color.green, light.color.blue, 1.0f);
    drawRecords();
  }
  if (!started)
    return;
  // Puts back what the next batch's first pass relies on: white, no blending, replace mode and,
  // where it was on, the fog unit.
  glColor4f(1, 1, 1, 1);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (multi && gFogTexture && !f.blendedLighting) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
}

// With the shapes drawn first, a batch's first pass must lose depth ties
// to them as it would have drawn under them, and marks the stencil where it
// wins; its later passes (and the zodiacs) draw only there.
void beginFirstPass()
{
  Frame &f = frame();
  if (!f.afterShapes)
    return;
  glDepthFunc(GL_LESS);
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}
void endFirstPass()
{
  // drawBlock also calls this before the first batch, to set up the state that holds between first
  // passes.
  Frame &f = frame();
  if (!f.afterShapes)
    return;
  glDepthFunc(GLenum(f.depthFunc));
  glStencilFunc(GL_EQUAL, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Draws one batch in order: bumps if any chunk asked for them, the base texture, fog on
// single-unit hardware, detail, and dynamic lights last. The passes share one coordinate slot and
// one colour buffer, so each prepares them just before it draws.
void drawBatch(TerrainTextureEntry *entry)
{
  Frame &f = frame();
  if (f.vertexCount == 0)
    return;
  // Maps the entry's square to 0-1. With squares of 8, level 3 and entry x = 16, the scale is 1/64
  // and the offset -2, so block x 128 gives 0 and 192 gives 1.
  const F32 scale = 1.0f / F32(f.squareSize << entry->level);
  const F32 side = F32(1 << entry->level);
  const F32 sPlane[4] = {scale, 0, 0, -F32(entry->x) / side};
  const F32 tPlane[4] = {0, scale, 0, -F32(entry->y) / side};
  const bool multi = useMultitexture();
  const TerrainBlock *block = f.block;

  // Emboss bumps.
  const bool bump = f.batchBump && block->getBumpTexture() && block->getInvertedBumpTexture();
  if (bump) {
    // Has to come before writeTexCoords, as it reads the distances out of the t slot.
    TerrainDraw::fillBatchColors(TerrainDraw::BumpFade, &f.vertices[0].t, sizeof(Vertex), f.vertexCount,
                                 f.bumpDistance, f.colors);
    // The bump texture repeats 32 / bump scale times across the entry: a scale of 8 gives 4
    // repeats.
    const F32 b = 32.0f / block->getBumpScale();
    const F32 bs[4] = {sPlane[0] * b, 0, 0, sPlane[3] * b}, bt[4] = {0, tPlane[1] * b, 0, tPlane[3] * b};
    // The t slot holds the distances the fade colours were made from; the
    // planes overwrite it now.
    writeTexCoords(bs, bt);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, block->getBumpTexture().getGLTexture());
    // With bumps this is the pass that settles depth and stencil, so the base pass further down
    // leaves the pair of calls out.
    beginFirstPass();
    drawRecords();
    endFirstPass();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, block->getInvertedBumpTexture().getGLTexture());
    drawRecords();
    // Untextured mid grey laid over the bumps, its alpha rising to full at the bump distance, so
    // the relief fades out instead of stopping at an edge.
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, f.colors);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawRecords();
    glDisableClientState(GL_COLOR_ARRAY);
    glEnable(GL_TEXTURE_2D);
    // The base pass then yields 2 * texture * frame. Over plain grey of 127 that is about 0.996
    // times the texture, so it looks the same where the bumps have faded out.
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
  }

  // The distances are needed by the detail fade; keep them before the base
  // planes overwrite the t slot.
  const bool detail = f.batchDetail && block->getDetailTexture();
  if (detail && !bump)
    TerrainDraw::fillBatchColors(TerrainDraw::DetailFade, &f.vertices[0].t, sizeof(Vertex), f.vertexCount,
                                 f.detailDistance, f.colors);
  else if (detail) {
    // The bump fade filled the colours; the detail pass needs its own.
    Vector<F32> distances;
    // The bump planes have already overwritten the distances in t, so they are worked out again
    // from the positions.
    distances.setSize(U32(f.vertexCount));
    for (S32 i = 0; i < f.vertexCount; ++i) {
      const Vertex &v = f.vertices[i];
      distances[i] = (Point3F(v.x, v.y, v.z) - f.camera).len();
    }
    TerrainDraw::fillBatchColors(TerrainDraw::DetailFade, distances.address(), sizeof(F32), f.vertexCount,
                                 f.detailDistance, f.colors);
  }

  // Base texture, fogged on unit 1.
  writeTexCoords(sPlane, tPlane);
  glBindTexture(GL_TEXTURE_2D, entry->handle.getGLTexture());
  const bool lock = gGLCaps.hasCompiledVertexArray;
  const bool lightUnit = f.blendedLighting && block->getLightMapTexture();
  if (lightUnit)
    enableLightMapUnit(block, true);
  if (lock)
    glLockArraysEXT(0, f.vertexCount);
  if (!bump)
    beginFirstPass();
  drawRecords();
  if (!bump)
    endFirstPass();
  if (lightUnit)
    enableLightMapUnit(block, false);
  if (!bump && !multi && gFogTexture) {
    // One unit: the fog as a second, blended pass.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Points unit 0 at the fog coordinates for this one pass; the pointer goes back to s and t
    // afterwards, since the detail and light passes write there.
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &f.vertices[0].hazeCoord);
    glBindTexture(GL_TEXTURE_2D, gFogTexture.getGLTexture());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    drawRecords();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &f.vertices[0].s);
    glDisable(GL_BLEND);
  }
  if (bump)
    glDisable(GL_BLEND);

  // Detail texture.
  if (detail) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, f.colors);
    glBindTexture(GL_TEXTURE_2D, block->getDetailTexture().getGLTexture());
    writeTexCoords(f.detailS, f.detailT);
    glEnable(GL_BLEND);
    if (useCombine()) {
      // Mixes the detail texture with grey by the vertex alpha. At alpha 0 the result is 0.5,
      // which the doubling blend below leaves without effect, so the detail fades into the base
      // without a seam.
      static const F32 grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, grey);
    }
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    // The fog unit stays off for the detail (in blended-lighting mode it is
    // off outside the base pass anyway).
    if (multi && !f.blendedLighting) {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    drawRecords();
    // Fog comes back for the next batch's base pass, under the same conditions that had it enabled
    // in drawBlock.
    if (multi && gFogTexture && !f.blendedLighting) {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glEnable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisableClientState(GL_COLOR_ARRAY);
  }
  if (lock)
    glUnlockArraysEXT();
  drawDynamicLights();
}

// The frame's point and spot lights that reach the block, in block space,
// each with the radius it still has at the ground under it.
void collectDynamicLights(TerrainBlock *block)
{
  Frame &f = frame();
  f.lightCount = 0;
  if (!gDynamicLights)
    return;
  LightManager &manager = gClientLightManager();
  const F32 w = 256.0f * F32(f.squareSize);
  // Level 8 is the square for the whole block, so its maximum height bounds all of the terrain.
  const TerrainSquare *root = f.file->findSquare(8, 0, 0);
  // Half of the box that holds the block; dividing by 64 takes the 1/32 units and the halving in
  // one step. Its length is the radius handed to the light search.
  const Point3F half(w * 0.5f, w * 0.5f, root->maxHeight / 64.0f);
  Point3F centre;
  block->getRenderTransform().mulP(half, centre);
  manager.setupLightsForPoint(centre, half.len(), MaxDynamicLights);
  const MatrixF &toBlock = block->getRenderWorldTransform();
  for (const LightInfo *light : manager.getBestLightList()) {
    if ((light->mType != LightInfo::Point && light->mType != LightInfo::Spot) || light->mRadius <= 0.0f)
      continue;
    // Written before the light is accepted; the count rises only at the end, so a rejected light's
    // slot is used again by the next.
    DynamicLight &d = f.lights[f.lightCount];
    toBlock.mulP(light->mPos, d.position);
    // Wrapped to 0-255, so a light just outside the block reads the height from the opposite side:
    // -1 becomes 255.
    const S32 gx = S32(std::floor(d.position.x / F32(f.squareSize))) & 255;
    const S32 gy = S32(std::floor(d.position.y / F32(f.squareSize))) & 255;
    const F32 dz = d.position.z - f.file->getHeight(gx, gy) / 32.0f;
    if (std::fabs(dz) >= light->mRadius)
      continue;
    // The radius of the circle in which the light's sphere cuts the ground level under it: radius
    // 10 at a height of 6 leaves 8. The test above keeps the root's argument positive.
    d.groundRadius = std::sqrt(light->mRadius * light->mRadius - dz * dz);
    d.color = light->mColor;
    if (++f.lightCount == MaxDynamicLights)
      break;
  }
}

void drawEntry(TerrainTextureEntry *entry, void *)
{
  Frame &f = frame();
  // The texture is made here, when the entry is about to be drawn, if it has none yet.
  if (!entry->handle)
    TerrainDraw::fillSquareTexture(entry, f.block);
  Chunk *chunk = static_cast<Chunk *>(entry->chunks);
  while (chunk) {
    f.vertexCount = f.indexCount = 0;
    f.batchDetail = f.batchBump = false;
    ++f.batchKey;
    // Always takes at least one chunk, so the outer loop moves on even when that chunk produces no
    // vertices.
    while (chunk && f.vertexCount < BatchThreshold) {
      f.zodiacs = chunk->underZodiac ? chunk->zodiacs : nullptr;
      buildChunkGeometry(*chunk);
      f.zodiacs = nullptr;
      // One near chunk turns the pass on for the whole batch; the alpha of each vertex keeps it
      // from showing on the distant chunks.
      f.batchDetail |= chunk->detail;
      f.batchBump |= chunk->bump;
      chunk = chunk->next;
    }
    drawBatch(entry);
  }
  // The chunks lie in memory that is released when drawBlock ends, so the entry must not keep its
  // list into the next frame.
  entry->chunks = nullptr;
}

// Side planes in block space, facing inward, from the stored frustum and
// the camera matrix (the camera looks along +y with +z up).
void computeSidePlanes(const MatrixF &camera, bool flip)
{
  Frame &f = frame();
  F64 l, r, b, t, n, farPlane;
  dglGetFrustum(&l, &r, &b, &t, &n, &farPlane);
  // Each normal is perpendicular to the ray through its edge of the near plane: for left -1 and
  // near 1 it is (1, 1, 0), which a point straight ahead lies in front of.
  const Point3F normals[4] = {Point3F(F32(n), F32(-l), 0), Point3F(F32(-n), F32(r), 0), Point3F(0, F32(-b), F32(n)),
                              Point3F(0, F32(t), F32(-n))};
  for (S32 i = 0; i < 4; ++i) {
    Point3F world;
    camera.mulV(normals[i], world);
    // Unit length makes the plane tests in walkSquares true distances, which their allowance of
    // one square depends on.
    world.normalize();
    PlaneF &p = f.planes[i];
    p.x = world.x;
    p.y = world.y;
    p.z = world.z;
    // Puts the plane through the camera, so f.camera has to be set before this function runs.
    p.d = -mDot(world, f.camera);
    if (flip) {
      p.x = -p.x, p.y = -p.y, p.z = -p.z, p.d = -p.d;
    }
  }
}

// Lights the light map once from the sun, where the mission lighting has
// not lit it.
void lightFromSun(TerrainBlock *block)
{
  if (block->mLightMapLit || !block->getLightMap())
    return;
  LightInfo *sun = gClientLightManager().getSpecialLight(0);
  // Only the default light is there, so the map is not marked as lit and the next frame tries
  // again.
  if (sun == &LightManager::smDefaultLight)
    return;
  const F32 color[4] = {sun->mColor.red, sun->mColor.green, sun->mColor.blue, 1.0f};
  const F32 ambient[4] = {sun->mAmbient.red, sun->mAmbient.green, sun->mAmbient.blue, 1.0f};
  const F32 direction[3] = {sun->mDirection.x, sun->mDirection.y, sun->mDirection.z};
  block->lightTerrain(color, ambient, direction);
  block->mLightMapLit = true;
  // Textures already in the cache may have been made with the unlit map.
  TerrainDraw::emptyTextureCache();
}

} // namespace

namespace TerrainDraw {

// The two kinds run in opposite directions, since bump alpha is the strength of the covering grey
// and detail alpha that of the detail itself. Halfway down each ramp, bump at q = 0.875 and detail
// at q = 0.75, both give 128. A fade distance of zero or less gives the fully faded value.
U8 fadeAlpha(FadeKind kind, F32 distance, F32 fadeDistance)
{
  if (fadeDistance <= 0.0f)
    return kind == BumpFade ? 255 : 0;
  const F32 q = distance / fadeDistance;
  if (kind == BumpFade) {
    if (q <= 0.75f)
      return 0;
    if (q > 1.0f)
      return 255;
    return U8(S32((q - 0.75f) * 1020.0f + 0.5f));
  }
  // The detail shows fully up to half the detail distance, then fades out.
  if (q <= 0.5f)
    return 255;
  if (q >= 1.0f)
    return 0;
  return U8(S32((1.0f - q) * 510.0f + 0.5f));
}

// The stride is in bytes, so the distances may sit inside the vertices or in a plain array. The
// colour is mid grey, neutral under the doubling blend; only the alpha varies.
void fillBatchColors(FadeKind kind, const F32 *distances, U32 stride, S32 count, F32 fadeDistance, U8 *colors)
{
  const U8 *p = reinterpret_cast<const U8 *>(distances);
  for (S32 i = 0; i < count; ++i, p += stride) {
    F32 d;
    dMemcpy(&d, p, sizeof(d));
    U8 *c = colors + 4 * i;
    c[0] = c[1] = c[2] = 127;
    c[3] = fadeAlpha(kind, d, fadeDistance);
  }
}

void prepareBlock(TerrainBlock *block)
{
  if (!block->getFile())
    return;
  if (!TerrainDraw::getScratchBitmap())
    initTerrainRender(); // the cache was cleared (materials or texture size changed)
  // Switching between the light map blended into the textures and the light
  // map on a unit of its own: the textures made the other way go too.
  const bool blended = LightManager::isBlendedTerrainLighting();
  if (blended != gLastBlendedLighting) {
    block->releaseBlendedLightMap();
    gLastBlendedLighting = blended;
    TerrainDraw::emptyTextureCache();
  }
  // Runs before the light-map texture is made below, so that the sun's light is already in the
  // map.
  lightFromSun(block);
  if (blended)
    block->getGreyLightMap(); // makes the light-map texture
}

void drawBlock(TerrainBlock *block, SceneState *state)
{
  Frame &f = frame();
  TerrainFile *file = block->getFile();
  if (!file)
    return;
  prepareBlock(block);
  const bool blended = LightManager::isBlendedTerrainLighting();
  // Chunks, vertices, colours and indices are all allocated after this marker and released
  // together on return.
  FrameAllocatorMarker marker;
  if (!gPoolFilled) {
    gPoolFilled = true;
    TerrainDraw::fillTexturePool(32);
  }

  f.block = block;
  f.file = file;
  f.state = state;
  // At least 1, as several scales below divide by it.
  f.squareSize = block->getSquareSizeField() > 0 ? block->getSquareSizeField() : 1;
  f.floatSquare = block->getSquareSize();
  f.farDistance = state->getVisibleDistance();
  gFarDistance = f.farDistance;
  MatrixF modelview, camera;
  dglGetModelview(&modelview);
  camera = modelview;
  camera.inverse();
  // The last column of the inverted modelview is the camera in block space, the space the
  // vertices, planes and distances all use.
  camera.getColumn(3, f.camera);

  if (gEnableDetails && block->getDetailTexture()) {
    const F32 w = F32(block->getDetailTexture().getWidth()), h = F32(block->getDetailTexture().getHeight());
    // The offset takes off whole repeats, so the pattern stays put while coordinates near the
    // camera stay small. For a texture 128 wide and a camera at x = 1000 the product is 484.375,
    // so 484 is taken off and 0.375 remains.
    const F32 s[4] = {62.0f / w, 0, 0, -std::floor(62.0f / w * f.camera.x)};
    const F32 t[4] = {0, 62.0f / h, 0, -std::floor(62.0f / h * f.camera.y)};
    dMemcpy(f.detailS, s, sizeof(s));
    dMemcpy(f.detailT, t, sizeof(t));
  }
  // The guard keeps a zero or negative screen error out of the projection and uses a tiny widening
  // instead.
  f.errorScale = gScreenError >= 0.001f ? 1.0f / dglProjectRadius(gScreenError, 1.0f) : 0.000001f;
  f.worldToScreen = dglProjectRadius(1.0f, 1.0f);
  computeSidePlanes(camera, state->isFlipCull());
  // With a worldToScreen of 800, squares of 8 and a zero bump scale of 5 this is 800 * 8 / 32 - 4
  // = 196. The clamp keeps the shift within the range of an S32.
  f.bumpDistance = f.worldToScreen * F32(f.squareSize) / F32(1 << std::clamp(block->getZeroBumpScale(), 0, 30)) -
                   F32(f.squareSize) / 2.0f;
  f.detailDistance = f.worldToScreen * F32(f.squareSize) / 64.0f - F32(f.squareSize) / 2.0f;
  // The state's visible distance carries $pref::visibleDistanceMod already.
  f.visibleDistance = state->getVisibleDistance();
  f.hazeScale = f.visibleDistance > 0.0f ? 1.0f / f.visibleDistance : 0.0f;
  gFogTexture = SceneGraph::getFogTexture(state);
  // Comes before the walk, which asks the zodiac renderer for its count and has it cull squares.
  vfxZodiacRenderer::prepTerrainBlock(block->getRenderWorldTransform(), f.squareSize, Point2F(0.0f, 0.0f));
  collectDynamicLights(block);

  walkSquares();
  TerrainDraw::trimTextureCache();

  f.vertices = static_cast<Vertex *>(FrameAllocator::alloc(MaxVertices * sizeof(Vertex)));
  f.colors = static_cast<U8 *>(FrameAllocator::alloc(MaxVertices * 4));
  f.indices = static_cast<U16 *>(FrameAllocator::alloc(IndexBytes));
  gGLCaps.metricsBucket = 1;

  // Chunk triangles are wound clockwise, so the front face is switched for the terrain and set
  // back at the end.
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &f.vertices[0].x);
  const bool multi = useMultitexture();
  f.blendedLighting = blended && multi;
  f.fogUnit = f.blendedLighting ? 2 : 1;
  if (multi && gFogTexture) {
    setUnit(f.fogUnit);
    // With the light map on its own unit, the fog stays off here and enableLightMapUnit turns it
    // on around the base pass.
    if (!f.blendedLighting)
      glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gFogTexture.getGLTexture());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &f.vertices[0].hazeCoord);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &f.vertices[0].s);
  glDisable(GL_BLEND);
  f.afterShapes = state->drawsTerrainAfterDeferred();
  if (f.afterShapes) {
    // Saved for endFirstPass, which has to restore it after each first pass. The stencil bit is
    // cleared so that only terrain drawn from here on marks it.
    glGetIntegerv(GL_DEPTH_FUNC, &f.depthFunc);
    glStencilMask(1);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    endFirstPass();
  }

  TerrainDraw::drawRenderList(drawEntry, nullptr);

  if (multi && gFogTexture) {
    setUnit(f.fogUnit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_2D);
  // Drawn while the stencil test is still on, so with shapes drawn first the zodiacs land only
  // where the terrain won.
  vfxZodiacRenderer::renderTerrainZodiacs();
  if (f.afterShapes) {
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilMask(~0u);
    f.afterShapes = false;
  }
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  gGLCaps.metricsBucket = 0;
  // The memory behind these pointers goes with the marker on return.
  f.vertices = nullptr;
  f.colors = nullptr;
  f.indices = nullptr;
  f.block = nullptr;
}

} // namespace TerrainDraw

// Draws the tiles of the detail grid that are occupied, blocked or walk-only as tinted quads with
// yellow edges, all between one glBegin and glEnd. Without a grid it does nothing.
void TerrainDraw::drawFootprintOverlay()
{
  detGrid *grid = getDetailGrid();
  if (!grid)
    return;
  RectI rect = getDetailGridRect();
  const S32 x0 = rect.point.x < 0 ? 0 : rect.point.x, y0 = rect.point.y < 0 ? 0 : rect.point.y;
  // The extent is used as the end corner, exclusive, and not as a size; both corners are cut to
  // the grid.
  const S32 x1 = rect.extent.x > grid->width ? grid->width : rect.extent.x;
  const S32 y1 = rect.extent.y > grid->height ? grid->height : rect.extent.y;
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glBegin(GL_TRIANGLES);
  // Takes the corners in strip order, so the two triangles a b c and c b d share the edge b c.
  auto quad = [](const Point3F &a, const Point3F &b, const Point3F &c, const Point3F &d) {
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(c.x, c.y, c.z);
    glVertex3f(c.x, c.y, c.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(d.x, d.y, d.z);
  };
  ColorF fill(1.0f, 1.0f, 1.0f, 0.05f);
  for (S32 y = y0; y < y1; ++y)
    for (S32 x = x0; x < x1; ++x) {
      const bf2terr::detailTile *tile = grid->getTile(x, y);
      if (tile->occupants.empty() && !tile->blocked && !tile->walkOnly)
        continue;
      if (tile->onRoad == 1)
        fill.set(0.0f, 0.0f, 0.0f, 0.2f);
      else if (tile->state == 0)
        fill.set(1.0f, 0.0f, 0.0f, 0.2f);
      else if (tile->state == 1)
        fill.set(0.0f, 0.0f, 1.0f, 0.2f);
      else if (tile->state == 2)
        fill.set(0.0f, 1.0f, 0.0f, 0.2f);
      else if (tile->state == 3)
        fill.set(1.0f, 1.0f, 1.0f, 0.05f);
      // Corners (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), raised a little.
      Point3F c[4] = {detailCellToWorld(x, y), detailCellToWorld(x + 1, y), detailCellToWorld(x, y + 1),
                      detailCellToWorld(x + 1, y + 1)};
      // Lifts the overlay off the ground so that it does not compete with the terrain for the same
      // depth.
      for (Point3F &p : c)
        p.z += 0.05f;
      glColor4f(fill.red, fill.green, fill.blue, fill.alpha);
      quad(c[0], c[1], c[2], c[3]);
      // The edges as strips 0.1 wide.
      glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
      const Point3F dx(0.05f, 0.0f, 0.0f), dy(0.0f, 0.05f, 0.0f);
      quad(c[0] - dy, c[1] - dy, c[0] + dy, c[1] + dy);
      quad(c[2] - dy, c[3] - dy, c[2] + dy, c[3] + dy);
      quad(c[0] - dx, c[0] + dx, c[2] - dx, c[2] + dx);
      quad(c[1] - dx, c[1] + dx, c[3] - dx, c[3] + dx);
    }
  glEnd();
}

// Runs at start-up and again whenever the cache has been freed: prepareBlock calls it when it
// finds no scratch bitmap.
void initTerrainRender()
{
  Sky::consoleInit();
  TerrainDraw::initTextureCache();
  gPoolFilled = false;
  Con::addVariable("screenSize", TypeF32, &gScreenSize);
  Con::addVariable("farDistance", TypeF32, &gFarDistance);
  Con::addVariable("pref::Terrain::enableDetails", TypeBool, &gEnableDetails);
  Con::addVariable("pref::Terrain::enableEmbossBumps", TypeBool, &gEnableEmbossBumps);
  Con::addVariable("pref::Terrain::dynamicLights", TypeBool, &gDynamicLights);
  Con::addVariable("pref::Terrain::screenError", TypeF32, &gScreenError);
}

// Frees the square textures and the fog texture, dropping the handle held here as well. The cache
// must be set up again before it is used.
void clearTerrainTextureCache()
{
  TerrainDraw::freeTextureCache();
  gFogTexture = TextureHandle();
  SceneGraph::freeFogTexture();
  gPoolFilled = false;
}

// The old cache is freed before the shift changes, and a new one is then set up. The size is
// rounded down to a power of two and held between 64 and 512: 300 gives shift 8, or 256, while 0
// gives 64. Stopping at 31 keeps the shifted value from overflowing.
void setTerrainTextureCacheSize(U32 size)
{
  clearTerrainTextureCache();
  U32 shift = 0;
  while (shift < 31 && (2u << shift) <= size)
    ++shift;
  gTextureShift = shift < 6 ? 6 : (shift > 9 ? 9 : shift);
  initTerrainRender();
}

U32 getTerrainTextureCacheSize() { return 1u << gTextureShift; }
U32 getTerrainTextureShift() { return gTextureShift; }

ConsoleFunction(changeTerrainTextureSize, bool, 2, 2, "")
{
  // A negative argument counts as 0 and so ends up as the smallest size, 64.
  setTerrainTextureCacheSize(U32(dAtoi(argv[1]) < 0 ? 0 : dAtoi(argv[1])));
  return true;
}

ConsoleFunction(clearTerrainTextures, void, 1, 1, "")
{
  TerrainDraw::emptyTextureCache();
  clearTerrainTextureCache();
  TerrainDraw::emptyTextureCache();
  initTerrainRender();
}
