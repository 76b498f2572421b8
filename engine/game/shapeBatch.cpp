// The waiting shape instances and their merged draws.
#include "game/shapeBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/tVector.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "game/shadowBatch.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace ShapeBatch {

namespace {

constexpr U32 c_refusedMaterial =
    TSMaterialList::Translucent | TSMaterialList::Additive | TSMaterialList::Subtractive |
    TSMaterialList::SelfIlluminating;

// A mesh of a queued instance: its frames and its matrix to world space.
struct Piece {
  const TSMesh *mesh;
  S32 frame, matFrame;
  MatrixF toWorld;
};

struct InstanceCache;

struct Item {
  InstanceCache *cache; // null once the instance is gone
  const TSShape *shape;
  TSMaterialList *materials;
  U64 look; // lookOf(materials)
  S32 detail;
  S32 view;
  bool smallTextures;
  F32 fog;
  U32 lightCount;
  Light lights[MaxLights];
  S32 firstPiece, pieceCount;
};

S32 gDeferring = 0;
bool gEnabled = true;
U32 gInstancesDrawn = 0;
U32 gGroupsRebuilt = 0;
Vector<View> gViews;
Vector<Item> gItems;
Vector<Piece> gPieces;
Vector<S32> gOrder;
Vector<U32> gTriangles;
DeferredDrawHooks gChained;

// A draw: a run of indices with one material.
struct Run {
  U32 material;
  S32 start, count;
};

// A piece as its cached vertices were made: its inputs and its first
// vertex in the cache's arrays.
struct CachedPiece {
  const TSMesh *mesh;
  S32 frame, matFrame;
  MatrixF toWorld;
  S32 first;
};

// Marks of change: a cache's layout (its pieces and their vertex counts),
// its vertices (all their arrays) and their places (positions and texture
// coordinates) get a fresh one whenever they change.
U64 gStamp = 0;

// What the batch keeps of an instance between flushes. For accepts, the
// meshes of one detail that pass whatever their frames and visibility; for
// the draw, each piece's vertices in world space, their normals and their
// lit colours, the lights and fog those were lit with, and the indices of
// its triangles, a run for each primitive.
struct InstanceCache final : TSShapeInstance::BatchCache {
  S32 acceptDetail = -1;
  const TSMaterialList *acceptMaterials = nullptr;
  bool acceptDetailUnit = false;
  bool rangeOk = false;
  S32 start = 0, end = 0;
  Vector<U8> meshFits; // per object of [start, end)

  Vector<CachedPiece> pieces;
  U32 lightCount = 0;
  Light lights[MaxLights];
  F32 fog = 0.0f;
  Vector<Point3F> vertices, normals;
  Vector<Point2F> texCoords;
  Vector<F32> colors;
  Vector<U32> indices;
  Vector<Run> runs;
  U64 layout = ++gStamp, data = layout, places = layout;
  bool queued = false; // some item waiting points here

  void materialsChanged() override { acceptDetail = -1; }
  ~InstanceCache() override
  {
    if (!queued)
      return;
    for (Item &item : gItems)
      if (item.cache == this)
        item.cache = nullptr;
  }
};

InstanceCache &cacheOf(TSShapeInstance &instance)
{
  if (!instance.mBatchCache)
    instance.mBatchCache = std::make_unique<InstanceCache>();
  return static_cast<InstanceCache &>(*instance.mBatchCache);
}

void prefetchBytes(const void *at, size_t bytes)
{
  const char *p = static_cast<const char *>(at);
  for (size_t offset = 0; offset < bytes; offset += 64)
    __builtin_prefetch(p + offset);
}

// The item a few places ahead in gOrder: its cache and material list, and
// nearer its turn the arrays they hold.
constexpr S32 c_ahead = 16;
void prefetchItem(S32 orderIndex, bool arrays)
{
  if (orderIndex >= gOrder.size())
    return;
  const Item &item = gItems[gOrder[orderIndex]];
  if (!arrays) {
    if (item.cache)
      prefetchBytes(item.cache, sizeof(InstanceCache));
    __builtin_prefetch(item.materials);
    return;
  }
  if (item.cache)
    prefetchBytes(item.cache->pieces.address(), sizeof(CachedPiece) * size_t(item.cache->pieces.size()));
  if (item.materials->size())
    __builtin_prefetch(&item.materials->getMaterial(0));
  if (item.materials->mFlags.size())
    __builtin_prefetch(item.materials->mFlags.address());
}

// The detail's mesh range, or false for a billboard or a broken detail.
bool meshRange(const TSShapeInstance &instance, S32 dl, S32 &start, S32 &end)
{
  const TSShape &shape = *instance.getShape();
  const S32 ss = shape.details[dl].subShapeNum;
  if (ss < 0 || ss >= shape.subShapeFirstObject.size() || ss >= shape.subShapeNumObjects.size())
    return false;
  start = shape.subShapeFirstObject[ss];
  end = start + shape.subShapeNumObjects[ss];
  if (start < 0 || end > instance.mMeshObjects.size())
    return false;
  if (ss < shape.subShapeFirstTranslucentObject.size() && shape.subShapeFirstTranslucentObject[ss] < end)
    return false;
  return !(ss < shape.subShapeNumDecals.size() && shape.subShapeNumDecals[ss] > 0);
}

// The checks of a mesh that hold whatever its frames: a plain mesh whose
// primitives have opaque lit materials and whose indices stay in a frame.
bool meshFits(const TSMesh &mesh, const TSMaterialList &materials, bool detailUnit)
{
  if (mesh.getMeshType() != TSMesh::StandardMeshType || mesh.getFlags(TSMesh::Billboard | TSMesh::BillboardZAxis))
    return false;
  const S32 vpf = mesh.vertsPerFrame;
  if (vpf < 1)
    return false;
  for (const TSMesh::Primitive &prim : mesh.primitives) {
    if (!prim.fits(mesh.indices.size()))
      continue;
    if (prim.matIndex & TSMesh::Primitive::NoMaterial)
      return false;
    const U32 index = prim.matIndex & TSMesh::Primitive::MaterialMask;
    if (index >= materials.size() || (materials.getFlags(index) & c_refusedMaterial))
      return false;
    if (detailUnit && index < U32(materials.mDetailMaps.size()) && materials.mDetailMaps[S32(index)] >= 0)
      return false;
  }
  for (U16 index : mesh.indices)
    if (index >= vpf)
      return false;
  return true;
}

// The rest: the frames there are, and no merged indices mid-fade.
bool framesFit(const TSMesh &mesh, S32 frame, S32 matFrame, F32 intraDL)
{
  if (!mesh.mergeIndices.empty() && intraDL != 1.0f)
    return false;
  const S32 vpf = mesh.vertsPerFrame;
  return frame >= 0 && matFrame >= 0 && mesh.verts.size() >= (frame + 1) * vpf &&
         mesh.tverts.size() >= (matFrame + 1) * vpf;
}

// The GL lighting of a unit material: each light's ambient and its diffuse
// by the facing, clamped.
void lightVertex(const Light *lights, U32 lightCount, F32 fog, const Point3F &normal, F32 *out)
{
  F32 c[3] = {0, 0, 0};
  for (U32 i = 0; i < lightCount; i++) {
    const Light &light = lights[i];
    const F32 facing = std::max(0.0f, mDot(normal, light.toLight));
    for (U32 k = 0; k < 3; k++)
      c[k] += light.ambient[k] + facing * light.diffuse[k];
  }
  for (U32 k = 0; k < 3; k++)
    out[k] = c[k] < 0.0f ? 0.0f : c[k] > 1.0f ? 1.0f : c[k];
  out[3] = fog;
}

// The primitive's triangles, with their winding kept, into gTriangles.
void decodeTriangles(const TSMesh &mesh, const TSMesh::Primitive &prim)
{
  gTriangles.clear();
  const U16 *idx = mesh.indices.address() + prim.start;
  const U32 type = prim.matIndex & TSMesh::Primitive::TypeMask;
  const S32 n = prim.numElements;
  auto tri = [](U32 a, U32 b, U32 c) {
    if (a == b || b == c || a == c)
      return;
    gTriangles.push_back(a);
    gTriangles.push_back(b);
    gTriangles.push_back(c);
  };
  if (type == TSMesh::Primitive::Strip) {
    for (S32 i = 0; i + 2 < n; i++) {
      if (i & 1)
        tri(idx[i + 1], idx[i], idx[i + 2]);
      else
        tri(idx[i], idx[i + 1], idx[i + 2]);
    }
  } else if (type == TSMesh::Primitive::Fan) {
    for (S32 i = 1; i + 1 < n; i++)
      tri(idx[0], idx[i], idx[i + 1]);
  } else {
    for (S32 i = 0; i + 2 < n; i += 3) {
      gTriangles.push_back(idx[i]);
      gTriangles.push_back(idx[i + 1]);
      gTriangles.push_back(idx[i + 2]);
    }
  }
}

// The cached piece's vertices in world space, their normals, lit.
void buildPiece(InstanceCache &cache, const CachedPiece &piece)
{
  const TSMesh &mesh = *piece.mesh;
  const S32 vpf = mesh.vertsPerFrame;
  const Point3F *verts = mesh.verts.address() + piece.frame * vpf;
  const Point2F *tverts = mesh.tverts.address() + piece.matFrame * vpf;
  const Point3F *normals = const_cast<TSMesh &>(mesh).getNormals(piece.frame);
  // Normals go by the inverse transpose, as GL takes them.
  MatrixF inverse = piece.toWorld;
  inverse.inverse();
  const F32 *n = inverse.m;
  const bool haveNormals = mesh.norms.size() >= vpf || mesh.getFlags(TSMesh::UseEncodedNormals);
  Point3F *outVerts = cache.vertices.address() + piece.first;
  Point3F *outNormals = cache.normals.address() + piece.first;
  Point2F *outTexCoords = cache.texCoords.address() + piece.first;
  F32 *outColors = cache.colors.address() + piece.first * 4;
  for (S32 v = 0; v < vpf; v++) {
    piece.toWorld.mulP(verts[v], outVerts[v]);
    outTexCoords[v] = tverts[v];
    Point3F normal(0, 0, 1);
    if (haveNormals) {
      const Point3F &m = normals[v];
      normal.set(n[0] * m.x + n[4] * m.y + n[8] * m.z, n[1] * m.x + n[5] * m.y + n[9] * m.z,
                 n[2] * m.x + n[6] * m.y + n[10] * m.z);
      normal.normalizeSafe();
    }
    outNormals[v] = normal;
    lightVertex(cache.lights, cache.lightCount, cache.fog, normal, outColors + v * 4);
  }
}

bool sameMatrix(const MatrixF &a, const MatrixF &b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

bool sameLights(const InstanceCache &cache, const Item &item)
{
  if (cache.lightCount != item.lightCount)
    return false;
  for (U32 i = 0; i < item.lightCount; i++) {
    const Light &a = cache.lights[i], &b = item.lights[i];
    if (a.toLight != b.toLight || std::memcmp(a.ambient, b.ambient, sizeof(a.ambient)) != 0 ||
        std::memcmp(a.diffuse, b.diffuse, sizeof(a.diffuse)) != 0)
      return false;
  }
  return true;
}

// Brings the item's cached vertices up to its pieces, lights and fog: a
// piece whose mesh, frames or matrix changed is made anew, the rest relit
// when the lights changed or given the new fog alone.
void refresh(InstanceCache &cache, const Item &item)
{
  const Piece *pieces = gPieces.address() + item.firstPiece;
  bool laidOut = cache.pieces.size() == item.pieceCount;
  for (S32 p = 0; laidOut && p < item.pieceCount; p++)
    laidOut = cache.pieces[p].mesh == pieces[p].mesh;
  const bool relight = !sameLights(cache, item);
  const bool refog = cache.fog != item.fog;
  bool changed = relight || refog, moved = false;
  cache.lightCount = item.lightCount;
  for (U32 i = 0; i < item.lightCount; i++)
    cache.lights[i] = item.lights[i];
  cache.fog = item.fog;
  if (!laidOut) {
    cache.pieces.clear();
    S32 count = 0;
    for (S32 p = 0; p < item.pieceCount; p++) {
      cache.pieces.push_back({pieces[p].mesh, pieces[p].frame, pieces[p].matFrame, pieces[p].toWorld, count});
      count += pieces[p].mesh->vertsPerFrame;
    }
    cache.vertices.setSize(U32(count));
    cache.normals.setSize(U32(count));
    cache.texCoords.setSize(U32(count));
    cache.colors.setSize(U32(count * 4));
    for (const CachedPiece &piece : cache.pieces)
      buildPiece(cache, piece);
    cache.indices.clear();
    cache.runs.clear();
    for (const CachedPiece &piece : cache.pieces) {
      for (const TSMesh::Primitive &prim : piece.mesh->primitives) {
        if (!prim.fits(piece.mesh->indices.size()))
          continue;
        decodeTriangles(*piece.mesh, prim);
        if (gTriangles.empty())
          continue;
        const S32 start = cache.indices.size();
        for (U32 index : gTriangles)
          cache.indices.push_back(U32(piece.first) + index);
        cache.runs.push_back({prim.matIndex & TSMesh::Primitive::MaterialMask, start, gTriangles.size()});
      }
    }
    cache.layout = cache.data = cache.places = ++gStamp;
    return;
  }
  for (S32 p = 0; p < item.pieceCount; p++) {
    CachedPiece &piece = cache.pieces[p];
    const S32 vpf = piece.mesh->vertsPerFrame;
    if (piece.frame != pieces[p].frame || piece.matFrame != pieces[p].matFrame ||
        !sameMatrix(piece.toWorld, pieces[p].toWorld)) {
      piece.frame = pieces[p].frame;
      piece.matFrame = pieces[p].matFrame;
      piece.toWorld = pieces[p].toWorld;
      buildPiece(cache, piece);
      moved = true;
    } else if (relight) {
      const Point3F *normals = cache.normals.address() + piece.first;
      F32 *colors = cache.colors.address() + piece.first * 4;
      for (S32 v = 0; v < vpf; v++)
        lightVertex(cache.lights, cache.lightCount, cache.fog, normals[v], colors + v * 4);
    } else if (refog) {
      F32 *colors = cache.colors.address() + piece.first * 4;
      for (S32 v = 0; v < vpf; v++)
        colors[v * 4 + 3] = cache.fog;
    }
  }
  if (moved)
    cache.places = ++gStamp;
  if (changed || moved)
    cache.data = moved ? cache.places : ++gStamp;
}

// A group's merged arrays as the last flush that drew it left them: its
// members with the marks of what was copied from them, and its draws, one
// run of the indices a primitive of the lead's meshes.
struct Member {
  const InstanceCache *cache;
  U64 layout, data, places;
  S32 base;
  Point3F centre; // of its vertices' bounds
};
struct GroupCache {
  const TSShape *shape = nullptr;
  U64 look = 0;
  S32 detail = -1;
  bool smallTextures = false;
  U64 usedIn = 0; // the flush that last drew it
  Vector<Member> members;
  Vector<Point3F> vertices;
  Vector<Point2F> texCoords;
  Vector<F32> colors;
  Vector<U32> indices;
  Vector<Run> runs;
  // The indices as drawn, each run's members nearest the camera first, and
  // the member order they were written in (empty after a rebuild).
  Vector<U32> drawn;
  Vector<S32> drawnOrder;
  // The camera drawnOrder was sorted for; while it and the members' centres
  // stay (sortedFor set), the order does.
  Point3F sortedFrom;
  bool sortedFor = false;
};
constexpr S32 c_groupCaches = 16;
std::unique_ptr<GroupCache> gGroups[c_groupCaches];
U64 gFlushes = 0;

// The cache for the group led by `lead`: the one of its key its lead led
// last, when not drawn yet in this flush; else the least recently drawn
// slot, emptied. A cache led by another is rebuilt all the same, so it is
// not taken from that lead: two groups of one key that are drawn in turn
// (in two flushes of a frame, say) keep a cache each.
GroupCache &groupFor(const Item &lead)
{
  GroupCache *match = nullptr;
  S32 oldest = -1;
  for (S32 i = 0; i < c_groupCaches; i++) {
    GroupCache *g = gGroups[i].get();
    if (!g) {
      if (oldest < 0 || gGroups[oldest])
        oldest = i;
      continue;
    }
    if (oldest < 0 || (gGroups[oldest] && g->usedIn < gGroups[oldest]->usedIn))
      oldest = i;
    if (g->usedIn == gFlushes || g->shape != lead.shape || g->look != lead.look ||
        g->detail != lead.detail || g->smallTextures != lead.smallTextures)
      continue;
    if (!g->members.empty() && g->members[0].cache == lead.cache)
      match = g;
  }
  if (!match) {
    gGroups[oldest] = std::make_unique<GroupCache>();
    match = gGroups[oldest].get();
    match->shape = lead.shape;
    match->look = lead.look;
    match->detail = lead.detail;
    match->smallTextures = lead.smallTextures;
  }
  match->usedIn = gFlushes;
  return *match;
}

void combineRGB(GLenum mode, F32 scale)
{
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(mode));
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
}

void source(GLenum which, GLenum operandWhich, GLenum src, GLenum operand)
{
  glTexEnvi(GL_TEXTURE_ENV, which, GLint(src));
  glTexEnvi(GL_TEXTURE_ENV, operandWhich, GLint(operand));
}

// Unit 0 the material by the lit colour, doubled, its alpha the texture's;
// unit 1, when on, the fog texture's colour over it by the primary alpha.
void beginState(U32 fogTexture)
{
  glDisable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glActiveTextureARB(GL_TEXTURE1_ARB);
  if (fogTexture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fogTexture);
    combineRGB(GL_INTERPOLATE, 1.0f);
    source(GL_SOURCE0_RGB, GL_OPERAND0_RGB, GL_TEXTURE, GL_SRC_COLOR);
    source(GL_SOURCE1_RGB, GL_OPERAND1_RGB, GL_PREVIOUS, GL_SRC_COLOR);
    source(GL_SOURCE2_RGB, GL_OPERAND2_RGB, GL_PRIMARY_COLOR, GL_SRC_ALPHA);
    source(GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, GL_PREVIOUS, GL_SRC_ALPHA);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5f, 0.5f);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  combineRGB(GL_MODULATE, 2.0f);
  source(GL_SOURCE0_RGB, GL_OPERAND0_RGB, GL_TEXTURE, GL_SRC_COLOR);
  source(GL_SOURCE1_RGB, GL_OPERAND1_RGB, GL_PRIMARY_COLOR, GL_SRC_COLOR);
  source(GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, GL_TEXTURE, GL_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void endState()
{
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glColor4f(1, 1, 1, 1);
}

// The textures and wraps of a material list, hashed: lists that clients'
// copies of one shape own apart mostly look the same.
U64 lookOf(const TSMaterialList &materials)
{
  U64 h = 1469598103934665603ull;
  for (U32 i = 0; i < materials.size(); i++) {
    h = (h ^ U64(uintptr_t(materials.getMaterial(i).getRecord()))) * 1099511628211ull;
    h = (h ^ (materials.getFlags(i) & (TSMaterialList::WrapS | TSMaterialList::WrapT))) * 1099511628211ull;
  }
  return h;
}

// Whether two material lists draw the same: the same textures, wrapped the
// same way.
bool sameLook(const TSMaterialList &a, const TSMaterialList &b)
{
  if (&a == &b)
    return true;
  if (a.size() != b.size())
    return false;
  constexpr U32 wrap = TSMaterialList::WrapS | TSMaterialList::WrapT;
  for (U32 i = 0; i < a.size(); i++)
    if (!(a.getMaterial(i) == b.getMaterial(i)) || (a.getFlags(i) & wrap) != (b.getFlags(i) & wrap))
      return false;
  return true;
}

// Items of one group draw the same materials and have the same meshes
// (objects hidden on one instance and not on another split them).
bool sameGroup(const Item &a, const Item &b)
{
  if (a.view != b.view || a.shape != b.shape || a.look != b.look || a.detail != b.detail ||
      a.smallTextures != b.smallTextures || a.pieceCount != b.pieceCount || !sameLook(*a.materials, *b.materials))
    return false;
  for (S32 p = 0; p < a.pieceCount; p++)
    if (gPieces[a.firstPiece + p].mesh != gPieces[b.firstPiece + p].mesh)
      return false;
  return true;
}

// A member's colours alone, when its places stayed.
void copyColors(GroupCache &g, const Member &m)
{
  const InstanceCache &c = *m.cache;
  std::memcpy(g.colors.address() + m.base * 4, c.colors.address(), sizeof(F32) * 4 * size_t(c.vertices.size()));
}

void copyMember(GroupCache &g, Member &m)
{
  const InstanceCache &c = *m.cache;
  const size_t n = size_t(c.vertices.size());
  Point3F lo(0, 0, 0), hi(0, 0, 0);
  if (n) {
    lo = hi = c.vertices[0];
    for (const Point3F &v : c.vertices)
      lo.setMin(v), hi.setMax(v);
  }
  m.centre = (lo + hi) * 0.5f;
  g.sortedFor = false;
  std::memcpy(g.vertices.address() + m.base, c.vertices.address(), sizeof(Point3F) * n);
  std::memcpy(g.texCoords.address() + m.base, c.texCoords.address(), sizeof(Point2F) * n);
  std::memcpy(g.colors.address() + m.base * 4, c.colors.address(), sizeof(F32) * 4 * n);
}

// The group's merged arrays anew: each member's cached vertices, then a run
// of indices for each primitive of the lead's meshes over all members.
void rebuildGroup(GroupCache &g, S32 first, S32 last)
{
  const Item &lead = gItems[gOrder[first]];
  gGroupsRebuilt++;
  g.members.clear();
  S32 count = 0;
  for (S32 i = first; i < last; i++) {
    const InstanceCache &cache = *gItems[gOrder[i]].cache;
    g.members.push_back({&cache, cache.layout, cache.data, cache.places, count, Point3F(0, 0, 0)});
    count += cache.vertices.size();
  }
  g.vertices.setSize(U32(count));
  g.texCoords.setSize(U32(count));
  g.colors.setSize(U32(count * 4));
  for (Member &m : g.members)
    copyMember(g, m);
  g.drawnOrder.clear();
  // Every item of the group has the same pieces in the same order, so the
  // same runs.
  const InstanceCache &leader = *lead.cache;
  g.indices.setSize(U32(leader.indices.size() * g.members.size()));
  g.runs.clear();
  U32 *out = g.indices.address();
  for (const Run &run : leader.runs) {
    g.runs.push_back({run.material, S32(out - g.indices.address()), run.count * g.members.size()});
    const U32 *in = leader.indices.address() + run.start;
    for (const Member &m : g.members)
      for (S32 k = 0; k < run.count; k++)
        *out++ = U32(m.base) + in[k];
  }
}

// The group's indices with each run's members ordered nearest the camera
// first, so that the depth test spares the pixels of the ones behind.
const U32 *nearestFirst(GroupCache &g, const View &view)
{
  MatrixF toWorld = view.modelview;
  toWorld.inverse();
  Point3F camera;
  toWorld.getColumn(3, camera);
  if (g.sortedFor && g.sortedFrom == camera && g.drawnOrder.size() == g.members.size())
    return g.drawn.address();
  g.sortedFrom = camera;
  g.sortedFor = true;
  const S32 count = g.members.size();
  static Vector<F32> distances;
  static Vector<S32> order;
  distances.setSize(U32(count));
  order.setSize(U32(count));
  for (S32 i = 0; i < count; i++) {
    distances[i] = (g.members[i].centre - camera).lenSquared();
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [](S32 a, S32 b) {
    return distances[a] != distances[b] ? distances[a] < distances[b] : a < b;
  });
  if (g.drawnOrder.size() == order.size() &&
      std::equal(order.begin(), order.end(), g.drawnOrder.begin()))
    return g.drawn.address();
  g.drawnOrder = order;
  g.drawn.setSize(g.indices.size());
  U32 *out = g.drawn.address();
  for (const Run &run : g.runs) {
    const S32 each = run.count / count;
    for (S32 i : order) {
      const U32 *in = g.indices.address() + run.start + i * each;
      std::memcpy(out, in, sizeof(U32) * size_t(each));
      out += each;
    }
  }
  return g.drawn.address();
}

// The items [first, last) of one group: their cached vertices brought up
// to date, the group's merged arrays made anew when its members or their
// layouts changed or else refreshed where their vertices did, then a draw a
// primitive of the lead's meshes over all of them.
void drawGroup(S32 first, S32 last)
{
  const Item &lead = gItems[gOrder[first]];
  for (S32 i = first; i < last; i++) {
    if (i + c_ahead < last)
      prefetchItem(i + c_ahead, false);
    if (i + c_ahead / 2 < last)
      prefetchItem(i + c_ahead / 2, true);
    refresh(*gItems[gOrder[i]].cache, gItems[gOrder[i]]);
  }
  // One alone draws from its own cache.
  const Point3F *vertices = lead.cache->vertices.address();
  const Point2F *texCoords = lead.cache->texCoords.address();
  const F32 *colors = lead.cache->colors.address();
  const U32 *indices = lead.cache->indices.address();
  const Vector<Run> *runs = &lead.cache->runs;
  if (last - first > 1) {
    GroupCache &g = groupFor(lead);
    bool same = g.members.size() == last - first;
    for (S32 i = first; same && i < last; i++) {
      const Member &m = g.members[i - first];
      same = m.cache == gItems[gOrder[i]].cache && m.layout == m.cache->layout;
    }
    if (!same) {
      rebuildGroup(g, first, last);
    } else {
      for (Member &m : g.members) {
        if (m.data != m.cache->data) {
          if (m.places == m.cache->places)
            copyColors(g, m);
          else
            copyMember(g, m);
          m.data = m.cache->data;
          m.places = m.cache->places;
        }
      }
    }
    vertices = g.vertices.address();
    texCoords = g.texCoords.address();
    colors = g.colors.address();
    indices = nearestFirst(g, gViews[lead.view]);
    runs = &g.runs;
  }
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glColorPointer(4, GL_FLOAT, 0, colors);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  TextureManager::useSmallTextures = lead.smallTextures;
  for (const Run &run : *runs) {
    const U32 flags = lead.materials->getFlags(run.material);
    glBindTexture(GL_TEXTURE_2D, lead.materials->getMaterial(run.material).getGLTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TSMaterialList::WrapS) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TSMaterialList::WrapT) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glDrawElements(GL_TRIANGLES, GLsizei(run.count), GL_UNSIGNED_INT, indices + run.start);
  }
  TextureManager::useSmallTextures = false;
}

void beginDeferring()
{
  // A state drawn inside another (a portal, a reflection) starts afresh.
  flush();
  gDeferring++;
  if (gChained.begin)
    gChained.begin();
}
void flushAll()
{
  flush();
  if (gChained.flush)
    gChained.flush();
}
void endDeferring()
{
  flush();
  if (gDeferring > 0)
    gDeferring--;
  if (gChained.end)
    gChained.end();
}

} // namespace

namespace {

// accepts but for the meshes' visibility and frames: the detail, its
// passes and the checks of its meshes that hold whatever their frames (kept
// in the cache when there is one).
bool detailAccepted(const TSShapeInstance &instance, InstanceCache &c)
{
  const TSShape *shape = instance.getShape();
  const S32 dl = instance.getCurrentDetail();
  if (!shape || dl < 0 || dl >= shape->details.size() || instance.mAlphaAlways ||
      !instance.mIflMaterialInstances.empty() || !instance.getMaterialList())
    return false;
  const F32 t = instance.getCurrentIntraDetail();
  const F32 aIn = dl < shape->alphaIn.size() ? shape->alphaIn[dl] : 0.0f;
  const F32 aOut = dl < shape->alphaOut.size() ? shape->alphaOut[dl] : 0.0f;
  if (!(t > aIn + aOut || aIn + aOut <= 0.0f))
    return false;
  const TSShapeInstance::PassInputs in = instance.passInputs(dl, t);
  const TSShapeInstance::PassSelection pass = TSShapeInstance::selectPasses(in);
  if (!in.multitexture || !in.texEnvCombine || !dglGLPrefs().texEnvCombine || pass.environmentMapMethod != 0 ||
      (pass.detailMapMethod != 4 && pass.detailMapMethod != 5) || (pass.fogMethod != 8 && pass.fogMethod != 9))
    return false;
  const TSMesh::RenderState &r = TSMesh::smRender;
  if (r.overrideTexture || r.overrideFade < 1.0f || r.selfIlluminationOverride)
    return false;
  const TSMaterialList &materials = *instance.getMaterialList();
  const bool detailUnit = pass.detailMapMethod == 5;
  const S32 od = shape->details[dl].objectDetailNum;
  if (c.acceptDetail != dl || c.acceptMaterials != &materials || c.acceptDetailUnit != detailUnit) {
    c.acceptDetail = dl;
    c.acceptMaterials = &materials;
    c.acceptDetailUnit = detailUnit;
    c.rangeOk = meshRange(instance, dl, c.start, c.end);
    c.meshFits.clear();
    for (S32 o = c.start; c.rangeOk && o < c.end; o++) {
      const TSMesh *mesh = instance.mMeshObjects[o].getMesh(od);
      c.meshFits.push_back(mesh && meshFits(*mesh, materials, detailUnit) ? 1 : 0);
    }
  }
  return c.rangeOk;
}

// The mesh drawn of the object at the detail, or null when it is hidden;
// false when the instance can't wait for it.
bool meshAccepted(const TSShapeInstance::MeshObjectInstance &mo, const InstanceCache &c, S32 o, S32 od, F32 t,
                  const TSMesh *&mesh)
{
  mesh = mo.getMesh(od);
  if (!mesh || mo.visible <= 0.01f) {
    mesh = nullptr;
    return true;
  }
  return mo.visible > 0.99f && c.meshFits[o - c.start] && framesFit(*mesh, mo.frame, mo.matFrame, t);
}

bool acceptsWith(const TSShapeInstance &instance, InstanceCache &c)
{
  if (!detailAccepted(instance, c))
    return false;
  const S32 od = instance.getShape()->details[instance.getCurrentDetail()].objectDetailNum;
  const F32 t = instance.getCurrentIntraDetail();
  const TSMesh *mesh;
  for (S32 o = c.start; o < c.end; o++)
    if (!meshAccepted(instance.mMeshObjects[o], c, o, od, t, mesh))
      return false;
  return true;
}

} // namespace

bool accepts(const TSShapeInstance &instance)
{
  InstanceCache scratch;
  return acceptsWith(instance, scratch);
}

bool View::operator==(const View &other) const
{
  return std::memcmp(frustum, other.frustum, sizeof(frustum)) == 0 && nearPlane == other.nearPlane &&
         farPlane == other.farPlane && ortho == other.ortho && viewport == other.viewport &&
         std::memcmp(modelview.m, other.modelview.m, sizeof(modelview.m)) == 0;
}

View currentView(const SceneState *state, const SceneObject *object)
{
  View view;
  state->getObjectProjection(object, view.frustum, view.viewport);
  view.nearPlane = state->getNearPlane();
  view.farPlane = state->getFarPlane();
  view.ortho = dglIsOrtho();
  view.modelview = state->getModelview();
  return view;
}

bool add(TSShapeInstance &instance, const View &view, const MatrixF &objectToWorld, const Light *lights,
         U32 lightCount, F32 fog, bool smallTextures)
{
  if (!gEnabled || gDeferring == 0 || lightCount > MaxLights)
    return false;
  InstanceCache &cache = cacheOf(instance);
  if (!detailAccepted(instance, cache))
    return false;
  // The pieces, each mesh checked on the way; a refused one takes them back.
  const S32 detail = instance.getCurrentDetail();
  const S32 od = instance.getShape()->details[detail].objectDetailNum;
  const F32 t = instance.getCurrentIntraDetail();
  const S32 firstPiece = gPieces.size();
  for (S32 o = cache.start; o < cache.end; o++) {
    const TSShapeInstance::MeshObjectInstance &mo = instance.mMeshObjects[o];
    const TSMesh *mesh;
    if (!meshAccepted(mo, cache, o, od, t, mesh)) {
      gPieces.setSize(U32(firstPiece));
      return false;
    }
    if (!mesh)
      continue;
    Piece piece{mesh, mo.frame, mo.matFrame, objectToWorld};
    if (mo.nodeIndex >= 0 && mo.nodeIndex < instance.mNodeTransforms.size())
      piece.toWorld.mul(objectToWorld, instance.mNodeTransforms[mo.nodeIndex]);
    gPieces.push_back(piece);
  }
  if (gViews.empty() || !(gViews.last() == view))
    gViews.push_back(view);

  Item item;
  item.cache = &cache;
  cache.queued = true;
  item.shape = instance.getShape();
  item.materials = instance.getMaterialList();
  // Houses of one shape share a list and come one after another; a list
  // does not change while its shapes wait.
  item.look = !gItems.empty() && gItems.last().materials == item.materials ? gItems.last().look
                                                                          : lookOf(*item.materials);
  item.detail = detail;
  item.view = gViews.size() - 1;
  item.smallTextures = smallTextures;
  item.fog = fog;
  item.lightCount = lightCount;
  for (U32 i = 0; i < lightCount; i++)
    item.lights[i] = lights[i];
  item.firstPiece = firstPiece;
  item.pieceCount = gPieces.size() - item.firstPiece;
  gItems.push_back(item);
  return true;
}

void warm(const TSShapeInstance &instance, U32 step)
{
  const TSMaterialList *materials = instance.getMaterialList();
  const auto *cache = static_cast<const InstanceCache *>(instance.mBatchCache.get());
  if (step == 0) {
    prefetchBytes(instance.mMeshObjects.address(),
                  sizeof(TSShapeInstance::MeshObjectInstance) * size_t(std::min(instance.mMeshObjects.size(), 16)));
    const char *nodes = reinterpret_cast<const char *>(instance.mNodeTransforms.address());
    for (S32 n = 0; n < instance.mNodeTransforms.size() && n < 8; n++)
      __builtin_prefetch(nodes + sizeof(MatrixF) * size_t(n));
    if (cache)
      prefetchBytes(cache, sizeof(InstanceCache));
    if (materials)
      __builtin_prefetch(materials), __builtin_prefetch(reinterpret_cast<const char *>(materials) + 64);
    if (instance.mDetailData)
      __builtin_prefetch(instance.mDetailData);
    return;
  }
  if (materials && materials->size()) {
    __builtin_prefetch(&materials->getMaterial(0));
    if (materials->mFlags.size())
      __builtin_prefetch(materials->mFlags.address());
  }
  if (cache) {
    __builtin_prefetch(cache->pieces.address());
    __builtin_prefetch(cache->meshFits.address());
  }
}

bool deferring() { return gEnabled && gDeferring > 0; }
void setEnabled(bool enabled) { gEnabled = enabled; }
U32 instancesDrawn() { return gInstancesDrawn; }
U32 groupsRebuilt() { return gGroupsRebuilt; }

void flush()
{
  if (gItems.empty())
    return;
  gFlushes++;
  // An instance deleted since it was queued is not drawn.
  gOrder.clear();
  for (S32 i = 0; i < gItems.size(); i++)
    if (gItems[i].cache)
      gOrder.push_back(i);
  if (gOrder.empty()) {
    gItems.clear();
    gPieces.clear();
    gViews.clear();
    return;
  }
  // Groups of one view and shape, in the order they first came.
  std::stable_sort(gOrder.begin(), gOrder.end(), [](S32 a, S32 b) {
    const Item &x = gItems[a], &y = gItems[b];
    if (x.view != y.view)
      return x.view < y.view;
    if (x.shape != y.shape)
      return x.shape < y.shape;
    if (x.look != y.look)
      return x.look < y.look;
    if (x.detail != y.detail)
      return x.detail < y.detail;
    return x.smallTextures < y.smallTextures;
  });

  RectI viewport;
  dglGetViewport(&viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const U32 fogTexture = tsFogGLTexture();
  bool fogOn = false;
  S32 shownView = -1;
  beginState(0);
  for (S32 first = 0; first < gOrder.size();) {
    S32 last = first + 1;
    bool fog = gItems[gOrder[first]].fog > 0.0f;
    for (; last < gOrder.size(); last++) {
      prefetchItem(last + c_ahead, false);
      prefetchItem(last + c_ahead / 2, true);
      if (!sameGroup(gItems[gOrder[first]], gItems[gOrder[last]]))
        break;
      fog = fog || gItems[gOrder[last]].fog > 0.0f;
    }
    const Item &lead = gItems[gOrder[first]];
    if (lead.view != shownView) {
      const View &v = gViews[lead.view];
      dglSetViewport(v.viewport);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      dglSetFrustum(v.frustum[0], v.frustum[1], v.frustum[2], v.frustum[3], v.nearPlane, v.farPlane, v.ortho);
      glMatrixMode(GL_MODELVIEW);
      dglLoadMatrix(&v.modelview);
      shownView = lead.view;
    }
    if (fog != fogOn && fogTexture) {
      beginState(fog ? fogTexture : 0);
      fogOn = fog;
    }
    drawGroup(first, last);
    first = last;
  }
  endState();
  dglSetViewport(viewport);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  gInstancesDrawn += U32(gOrder.size());
  for (S32 i : gOrder)
    gItems[i].cache->queued = false;
  gItems.clear();
  gPieces.clear();
  gViews.clear();
}

void install()
{
  DeferredDrawHooks &hooks = deferredDrawHooks();
  if (hooks.begin == beginDeferring)
    return;
  ShadowBatch::install();
  gChained = hooks;
  hooks.begin = beginDeferring;
  hooks.flush = flushAll;
  hooks.end = endDeferring;
}

} // namespace ShapeBatch
