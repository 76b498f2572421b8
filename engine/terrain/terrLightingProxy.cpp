/*
 * Computes the light map of a terrain block from directional lights and static point and spot
 * lights, and keeps it current when shadow casters change. In a pass, initLighting sizes the
 * buffers, acceptLight gathers static lights, applyLight runs each light into a sun buffer or a
 * static buffer, and finishLighting packs both into the block's 16-bit texels. A map kept in a
 * chunk can replace that work when restoreFromChunk accepts it. Later, noted caster boxes wait in
 * file-level lists shared between proxies until relightPending recomputes the squares they can
 * affect, through the same lightVector and lightStatic.
 */
#include "terrain/terrLightingProxy.h"

#include "console/core/console.h"
#include "core/crc.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/terrainLighting.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"
#include "terrain/terrTexCache.h"

#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "lightingSystem/lightingModels.h"
#include "lightingSystem/lightMap.h"
#include "lightingSystem/objectShadows.h"
#include "platform/platform.h"
#include "console/sim/simBase.h"
#include "sceneGraph/shadowVolumeBSP.h"
#include "sim/sceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "platform/hookList.h"

namespace {

// Ray casts, container searches and casterState share this mask, so they agree on which objects
// can throw a shadow.
constexpr U32 ShadowCasterType = 0x400;

// The kit's light map over a whole terrain block: the static point and spot
// lights, diffuse only, shadowed by ray casts against the shadow casters.
class lkTerrainLightMap : public lkLightMap {
public:
  lkTerrainLightMap(U32 width, U32 height, TerrainBlock *terrain) : lkLightMap(width, height), mTerrain(terrain) {}
  void lightLexels(LightInfo *light) override;
  TerrainBlock *mTerrain;
  // Only the lexels of this rectangle (inclusive) are lit.
  S32 mClipX0 = 0, mClipY0 = 0, mClipX1 = S32_MAX, mClipY1 = S32_MAX;
};

// Bounds the lexels the light can reach, takes normal and height from the terrain at each one,
// lets the light's model work out the colour, and adds it unless a ray from the light is blocked.
// Colours add up, so several lights can go into one map.
void lkTerrainLightMap::lightLexels(LightInfo *light)
{
  // The terrain lies in the outside zone, 0.
  const bool diffuse = light->diffuseAllowedInZone(0);
  if (!diffuse && !(!light->mAmbientRestrictZone || light->inZones(0)))
    return;
  // Heights are asked relative to the block's corner, its position.
  const Point3F corner = mTerrain->getPosition();
  const U32 start = Platform::getRealMilliseconds();
  lkLightingModel &model = *lkLightingModels::find(light->mLightingModelName);
  // The model holds this light as its state until resetState below; a return added in between
  // would leave it set.
  model.setState(light);
  model.prepareLightCalculation();
  S32 x0 = 0, y0 = 0, x1 = S32(mWidth) - 1, y1 = S32(mHeight) - 1;
  if (light->mType != LightInfo::Vector) {
    const F32 r = model.getMaxRadius(false, false);
    // Turns a world coordinate into a lexel index held within 0 to size - 1. With origin 0 and
    // step 4, a light at 100 with radius 40 covers lexels 15 to 35. A light beyond the block
    // clamps to an edge lexel.
    auto lexel = [](F32 v, F32 origin, F32 step, S32 size) {
      return S32(std::clamp((v - origin) / step, 0.0f, F32(size - 1)));
    };
    x0 = lexel(light->mPos.x - r, mOrigin.x, mStepX.x, S32(mWidth));
    x1 = lexel(light->mPos.x + r, mOrigin.x, mStepX.x, S32(mWidth));
    y0 = lexel(light->mPos.y - r, mOrigin.y, mStepY.y, S32(mHeight));
    y1 = lexel(light->mPos.y + r, mOrigin.y, mStepY.y, S32(mHeight));
  }
  // relightRegion may ask for bounds one lexel outside the map; intersecting with the range above
  // keeps the indices valid. Where the two do not meet, the end falls below the start and the
  // loops do nothing.
  x0 = std::max(x0, mClipX0), y0 = std::max(y0, mClipY0);
  x1 = std::min(x1, mClipX1), y1 = std::min(y1, mClipY1);
  const bool shadows = light->mCastsShadows && gLightingPrefs.lightingProfileAllowShadows;
  Container *container = mTerrain->getContainer();
  for (S32 y = y0; y <= y1; ++y)
    for (S32 x = x0; x <= x1; ++x) {
      ++gLightingStats.terrainLexelCount;
      const Point3F p = lexelPoint(x, y);
      Point3F normal;
      F32 z;
      mTerrain->getNormalAndHeight(p.x - corner.x, p.y - corner.y, normal, z, true);
      const Point3F point(p.x, p.y, z);
      ColorF color(0, 0, 0, 1), ambient(0, 0, 0, 1);
      Point3F lightVector;
      model.calculateLighting(point, normal, color, ambient, lightVector);
      // Tested before the ray cast, the costly step: a lexel whose three channels are all at or
      // below about 1/255 is not worth a cast.
      if (!diffuse || !(color.red > 0.0039215f || color.green > 0.0039215f || color.blue > 0.0039215f))
        continue;
      if (shadows && container) {
        // A directional light has no position, so its ray starts 100 units back against its
        // direction.
        const Point3F from = light->mType == LightInfo::Vector ? point - light->mDirection * 100.0f : light->mPos;
        RayHit hit;
        // The ray stops half a unit off the ground along the normal, so geometry touching the
        // surface right at the point does not darken it.
        if (container->castRay(from, point + normal * 0.5f, ShadowCasterType, &hit))
          continue;
      }
      ColorF &lexel = mLexels.at(U32(x), U32(y));
      lexel.red += color.red;
      lexel.green += color.green;
      lexel.blue += color.blue;
      lexel.alpha += color.alpha;
    }
  model.resetState();
  gLightingStats.terrainLexelTime += F32(Platform::getRealMilliseconds() - start);
}

struct CasterList {
  std::vector<SceneObject *> objects;
};

// Callback for findAllObjects; key is the CasterList to fill. With no isStaticCaster hook set,
// each object found is taken.
void collectCaster(SceneObject *object, void *key)
{
  const TerrainLightingProxy::Hooks &h = TerrainLightingProxy::hooks();
  if (!h.isStaticCaster || h.isStaticCaster(object))
    static_cast<CasterList *>(key)->objects.push_back(object);
}

// The winding's own normal (right-handed).
Point3F windingNormal(const ShadowVolumeTree::Poly &poly)
{
  // Sums over the edges, which also works for windings that are not quite flat. The result is not
  // normalised: the unit square (0,0), (1,0), (1,1), (0,1) at height 0 gives (0, 0, 2), twice its
  // area, pointing up. Callers may rely on the direction only.
  Point3F sum(0, 0, 0);
  for (U32 i = 0; i < poly.mWindingCount; ++i) {
    const Point3F &a = poly.mWinding[i], &b = poly.mWinding[(i + 1) % poly.mWindingCount];
    sum.x += (a.y - b.y) * (a.z + b.z);
    sum.y += (a.z - b.z) * (a.x + b.x);
    sum.z += (a.x - b.x) * (a.y + b.y);
  }
  return sum;
}

// A shadow polygon into the tree: the volume's side planes face out when the
// winding turns about the polygon's own plane.
void insertShadowPoly(ShadowVolumeTree &tree, ShadowVolumeTree::Poly *poly, LightInfo *light)
{
  // A negative dot product means the corners turn against the stored plane. The plane is kept and
  // the corner order reversed, before the volume is built from it.
  if (mDot(windingNormal(*poly), Point3F(poly->mPlane.x, poly->mPlane.y, poly->mPlane.z)) < 0.0f)
    std::reverse(poly->mWinding, poly->mWinding + poly->mWindingCount);
  tree.buildPolyVolume(poly, light);
  tree.insertPoly(&tree.mRoot, poly);
}

} // namespace

namespace {

// Blocks whose light map the pass lit or restored from the cache, so that
// it holds the casters' shadows; and the world boxes of the casters placed,
// removed or hidden since, waiting for relightPending.
std::vector<SimObjectId> gPassLitBlocks;
std::vector<Box3F> gPendingCasters;
// Casters noted since the last relightPending, and when the oldest waiting
// one was: a stream of ghosts is relit together once a frame brings none,
// or after a second.
bool gNotedSinceLastCall = false;
// Milliseconds at which a box entered the empty pending list; it means something only while
// gPendingCasters holds boxes.
U32 gOldestPending = 0;

// Keeps the id instead of the pointer, so a block deleted later is found missing on lookup and
// does not dangle. A block lit again is not listed twice.
void notePassLit(const TerrainBlock *block)
{
  if (std::find(gPassLitBlocks.begin(), gPassLitBlocks.end(), block->getId()) == gPassLitBlocks.end())
    gPassLitBlocks.push_back(block->getId());
}

// Resolves the ids to live blocks and, as a side effect, drops those that no longer resolve to a
// terrain block. The caller gets its own copy of the list.
std::vector<TerrainBlock *> passLitBlocks()
{
  std::vector<TerrainBlock *> blocks;
  std::vector<SimObjectId> kept;
  for (SimObjectId id : gPassLitBlocks)
    if (auto *block = dynamic_cast<TerrainBlock *>(Sim::findObjectById(id))) {
      blocks.push_back(block);
      kept.push_back(id);
    }
  gPassLitBlocks.swap(kept);
  return blocks;
}

bool isStaticLight(const LightInfo *light)
{
  return light->mType == LightInfo::LKStaticPoint || light->mType == LightInfo::LKStaticSpot;
}

} // namespace

TerrainLightingProxy::Hooks &TerrainLightingProxy::hooks()
{
  // Made on first use, so code that runs during static initialisation can reach the table whatever
  // the order of the files.
  static Hooks table;
  return table;
}

TerrainLightingProxy::TerrainLightingProxy(TerrainBlock *terrain) : ObjectProxy(terrain) { mIsTerrain = true; }

TerrainBlock *TerrainLightingProxy::terrain() const
{
  // The cast is unchecked; it holds because the constructor accepts nothing but a TerrainBlock.
  return static_cast<TerrainBlock *>(mObj.getObject());
}

// Must run before applyLight and finishLighting: both take an empty mVectorLightBuffer as a sign
// that no pass was set up and do nothing. The 65536 flags are one per square, 256 by 256, indexed
// x + 256 * y.
void TerrainLightingProxy::initLighting()
{
  mVectorLightBuffer.assign(terrainLighting::TexelCount, ColorF(0, 0, 0, 0));
  mStaticLightBuffer.assign(terrainLighting::TexelCount, ColorF(0, 0, 0, 0));
  mShadowSquares.assign(65536, false);
}

// Static lights are stored for applyLight to handle together; a directional light is accepted
// without being stored. Other types are refused.
bool TerrainLightingProxy::acceptLight(LightInfo *light)
{
  if (!terrain())
    return false;
  if (light->mType == LightInfo::LKStaticPoint || light->mType == LightInfo::LKStaticSpot)
    mStaticLights.push_back(light);
  else if (light->mType != LightInfo::Vector)
    return false;
  mShadowSquares.assign(65536, false);
  return true;
}

void TerrainLightingProxy::applyLight(LightInfo *light)
{
  TerrainBlock *block = terrain();
  if (!block || !light->mAffectTerrain || !block->getFile() || mVectorLightBuffer.empty())
    return;
  if (light->mType == LightInfo::LKStaticPoint || light->mType == LightInfo::LKStaticSpot) {
    // Every static light at once, on the first.
    if (mStaticLights.empty() || mStaticLights.front() != light)
      return;
    // The bounds span more than the map; lightLexels cuts them down to its size.
    lightStatic(mStaticLights, 0, 0, S32_MAX, S32_MAX, mStaticLightBuffer.data());
    return;
  }
  if (light->mType != LightInfo::Vector)
    return;
  // Outside a pass the list stays empty. It may hold proxies of other kinds, which
  // addInteriorShadows passes over.
  std::vector<ObjectProxy *> interiors;
  if (SceneLighting *pass = SceneLighting::current())
    interiors = pass->mLitObjects;
  lightVector(light, interiors, nullptr, mVectorLightBuffer.data());
}

// Works in two stages. Casters first put their shadow polygons into a tree and mark the squares
// they may darken; then applyVectorLight walks the height field, with texelLitFraction supplied
// for the exact share of light. A null limit lets casters mark squares anywhere; otherwise they
// mark only squares set in it.
void TerrainLightingProxy::lightVector(LightInfo *light, const std::vector<ObjectProxy *> &interiors,
                                       const std::vector<bool> *limit, ColorF *buffer)
{
  TerrainBlock *block = terrain();
  Point3F direction = light->mDirection;
  if (direction.lenSquared() > 0.0f)
    direction.normalize();
  // The shadow volumes depend on the light's direction, so the tree serves this one light only.
  ShadowVolumeTree tree;
  bool casters = false;
  if (gLightingPrefs.lightingProfileAllowShadows && block->getContainer()) {
    casters = addInteriorShadows(tree, light, direction, interiors, limit);
    CasterList list;
    block->getContainer()->findAllObjects(ShadowCasterType, collectCaster, &list);
    // The block repeats every w: a caster by an edge shadows the squares
    // across it too, so each is also taken one block over.
    const F32 w = F32(block->getSquareSizeField()) * 256.0f;
    for (SceneObject *object : list.objects) {
      // The terrain's shadow on itself comes from the walk over the height field, so the block is
      // not a caster here.
      if (object == block)
        continue;
      // The remainder picks the x shift and the quotient the y shift: i = 0 gives (-w, -w), 4 the
      // caster's own place, 5 gives (w, 0).
      for (S32 i = 0; i < 9; ++i) {
        const Point3F offset(F32(i % 3 - 1) * w, F32(i / 3 - 1) * w, 0.0f);
        Box3F box = object->getWorldBox();
        box.min += offset;
        box.max += offset;
        // A cheap box test first: a copy whose shadow reaches no wanted square costs no polygons
        // in the tree.
        if (!markShadowSquares(box, direction, limit))
          continue;
        addShadowPolys(tree, object, light, offset);
        // Records that this object's shadow is now part of the light map.
        lkObjectShadows::addLightMapCaster(object);
        casters = true;
      }
    }
  }
  const TerrainFile *file = block->getFile();
  terrainLighting::HeightField field;
  field.heights = file->heightMap;
  field.squareSize = F32(block->getSquareSizeField());
  field.cornerNormal = [block](U32 x, U32 y) {
    const F32 size = F32(block->getSquareSizeField());
    return TerrainGameData::getNormalFromDetailGrid(block, F32(x) * size, F32(y) * size, true);
  };
  terrainLighting::VectorLightOptions options;
  options.generateLevel = Con::getIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0);
  options.allowLexelSplits = Con::getBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", false);
  // Without casters both options stay unset. The callback refers to the local tree, so options
  // must not outlive this call.
  if (casters) {
    options.shadowSquares = &mShadowSquares;
    options.litFraction = [this, &tree](U32 x, U32 y) { return texelLitFraction(tree, x, y); };
  }
  terrainLighting::applyVectorLight(field, light->mDirection, light->mColor, light->mAmbient, options, buffer);
}

// Bounds are inclusive lexel coordinates. The lights gather in one temporary map laid over the
// block, which then goes into the buffer. With squares of size 8, w is 2048 and a lexel 4 wide,
// half a square.
void TerrainLightingProxy::lightStatic(const std::vector<LightInfo *> &lights, S32 x0, S32 y0, S32 x1, S32 y1,
                                       ColorF *buffer)
{
  TerrainBlock *block = terrain();
  const F32 w = F32(block->getSquareSizeField()) * 256.0f;
  lkTerrainLightMap map(terrainLighting::LightMapSize, terrainLighting::LightMapSize, block);
  map.mOrigin.set(block->getPosition().x, block->getPosition().y, 0.0f);
  map.mStepX.set(w / F32(terrainLighting::LightMapSize), 0.0f, 0.0f);
  map.mStepY.set(0.0f, w / F32(terrainLighting::LightMapSize), 0.0f);
  map.mClipX0 = x0, map.mClipY0 = y0, map.mClipX1 = x1, map.mClipY1 = y1;
  for (LightInfo *staticLight : lights)
    map.lightLexels(staticLight);
  map.addToBuffer(buffer);
}

// Projects the box along the light onto the lowest height of the terrain and marks the rectangle
// of squares this covers. The lowest height gives the longest shadow, so the estimate errs towards
// too many squares. Returns whether a square was marked.
bool TerrainLightingProxy::markShadowSquares(const Box3F &box, const Point3F &direction, const std::vector<bool> *limit)
{
  TerrainBlock *block = terrain();
  // A level or rising light never brings the box down to the ground, and the division by
  // direction.z below needs a value clearly under zero.
  if (!block || !block->getFile() || direction.z >= -1e-4f)
    return false;
  const F32 size = F32(block->getSquareSizeField());
  const Point3F origin = block->getPosition();
  // The lowest height once per height field: every caster asks for it.
  const U16 *heights = block->getFile()->heightMap;
  if (mLowestOf != heights) {
    // Raw heights count in steps of 1/32, so a raw 3200 is a height of 100.
    mLowest = F32(*std::min_element(heights, heights + 65536)) * 0.03125f;
    mLowestOf = heights;
  }
  const F32 lowest = mLowest;
  // Starting from the box itself keeps the squares directly under it in the rectangle.
  F32 minX = box.min.x, maxX = box.max.x, minY = box.min.y, maxY = box.max.y;
  for (U32 i = 0; i < 8; ++i) {
    const Point3F corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                         (i & 4) ? box.max.z : box.min.z);
    // Distance along the light to the lowest height. A corner at 50 above a lowest 10, with
    // direction (0.6, 0, -0.8), gives t = 50 and moves 30 in x. A corner already below that height
    // stays where it is.
    const F32 t = std::max(0.0f, (lowest - corner.z) / direction.z);
    const Point3F ground = corner + direction * t;
    minX = std::min(minX, ground.x);
    maxX = std::max(maxX, ground.x);
    minY = std::min(minY, ground.y);
    maxY = std::max(maxY, ground.y);
  }
  // Clamping makes a shadow off the block come out empty: with size 8 and origin 0, a maxX of -5
  // gives x1 = -1 while x0 is 0.
  const S32 x0 = std::max(0, S32(std::floor((minX - origin.x) / size)));
  const S32 x1 = std::min(255, S32(std::floor((maxX - origin.x) / size)));
  const S32 y0 = std::max(0, S32(std::floor((minY - origin.y) / size)));
  const S32 y1 = std::min(255, S32(std::floor((maxY - origin.y) / size)));
  if (x0 > x1 || y0 > y1)
    return false;
  // Earlier marks survive the resize, so the marks of several casters add up.
  mShadowSquares.resize(65536, false);
  bool any = false;
  for (S32 y = y0; y <= y1; ++y)
    for (S32 x = x0; x <= x1; ++x) {
      const size_t square = size_t(x + 256 * y);
      if (!limit || (*limit)[square]) {
        mShadowSquares[square] = true;
        any = true;
      }
    }
  return any;
}

// Takes the object's collision polygons, keeps those turned towards the light or nearly edge-on,
// shifts them by offset and files them in the tree.
void TerrainLightingProxy::addShadowPolys(ShadowVolumeTree &tree, SceneObject *object, LightInfo *light,
                                          const Point3F &offset)
{
  ConcretePolyList list;
  if (!object->buildPolyList(&list, object->getWorldBox(), object->getWorldSphere()))
    return;
  Point3F direction = light->mDirection;
  direction.normalize();
  for (const ConcretePolyList::Poly &face : list.mPolyList) {
    // The light travels along direction, so a face towards it has a negative dot product. The
    // count limit protects the fixed-size winding array.
    if (mDot(face.plane, direction) >= 0.01f || face.vertexCount < 3 ||
        face.vertexCount > ShadowVolumeTree::MaxPolyPoints)
      continue;
    ShadowVolumeTree::Poly *poly = tree.createPoly();
    poly->mWindingCount = face.vertexCount;
    for (U32 i = 0; i < face.vertexCount; ++i)
      poly->mWinding[i] = list.mVertexList[list.mIndexList[face.vertexStart + i]] + offset;
    // The plane is turned away from the light and moved with the corners. For the face x = 3,
    // normal (1, 0, 0) and d = -3, an offset of 2048 gives (-1, 0, 0) and d = 2051, which is zero
    // at x = 2051. insertShadowPoly then fits the corner order to the flipped plane.
    poly->mPlane.set(-face.plane.x, -face.plane.y, -face.plane.z, -face.plane.d + mDot(face.plane, offset));
    insertShadowPoly(tree, poly, light);
  }
}

// Interiors supply ready-made shadow polygons for the direction instead of a collision mesh. They
// are taken in their own place only, without the copies one block over. Returns whether a polygon
// entered the tree.
bool TerrainLightingProxy::addInteriorShadows(ShadowVolumeTree &tree, LightInfo *light, const Point3F &direction,
                                              const std::vector<ObjectProxy *> &interiors,
                                              const std::vector<bool> *limit)
{
  bool any = false;
  std::vector<ShadowPolygon> polys;
  for (ObjectProxy *proxy : interiors) {
    if (!proxy || !proxy->mIsInterior || !proxy->mObj)
      continue;
    auto *object = dynamic_cast<SceneObject *>(proxy->mObj.getObject());
    polys.clear();
    proxy->getShadowPolygons(direction, polys);
    // Its polygons lie in its box: the squares that box's shadow reaches
    // are the ones that take the exact test.
    if (!object || polys.empty() || !markShadowSquares(object->getWorldBox(), direction, limit))
      continue;
    for (const ShadowPolygon &shadow : polys) {
      if (shadow.winding.size() < 3 || shadow.winding.size() > ShadowVolumeTree::MaxPolyPoints)
        continue;
      ShadowVolumeTree::Poly *poly = tree.createPoly();
      poly->mWindingCount = U32(shadow.winding.size());
      std::copy(shadow.winding.begin(), shadow.winding.end(), poly->mWinding);
      poly->mPlane = shadow.plane;
      insertShadowPoly(tree, poly, light);
      any = true;
    }
  }
  return any;
}

// Builds the texel's quad on the ground in world coordinates and divides the area the tree leaves
// lit by the whole. A flat texel of side 4 has area 0.5 * (16 + 16) = 16; with 12 of it lit the
// result is 0.75. Without a block or an area it counts as fully lit.
F32 TerrainLightingProxy::texelLitFraction(ShadowVolumeTree &tree, U32 texelX, U32 texelY)
{
  TerrainBlock *block = terrain();
  if (!block)
    return 1.0f;
  const F32 step = F32(block->getSquareSizeField()) * 0.5f;
  const Point3F origin = block->getPosition();
  auto corner = [&](U32 x, U32 y) {
    const F32 rx = F32(x) * step, ry = F32(y) * step;
    return Point3F(origin.x + rx, origin.y + ry, block->getHeight(rx, ry));
  };
  const Point3F a = corner(texelX, texelY), b = corner(texelX, texelY + 1), c = corner(texelX + 1, texelY + 1),
                d = corner(texelX + 1, texelY);
  const Point3F cross1 = mCross(b - a, c - a), cross2 = mCross(c - a, d - a);
  // On sloped ground the four corners need not lie in one plane, so the area is summed over two
  // triangles.
  const F32 area = 0.5f * (cross1.len() + cross2.len());
  if (area <= 0.0f)
    return 1.0f;
  ShadowVolumeTree::Poly *poly = tree.createPoly();
  poly->mWindingCount = 4;
  poly->mWinding[0] = a;
  poly->mWinding[1] = b;
  poly->mWinding[2] = c;
  poly->mWinding[3] = d;
  poly->mPlane.set(a, b, c);
  const F32 lit = tree.getLitArea(tree.mRoot, poly) / area;
  // Clipping sums can stray slightly past either end, hence the clamp to 0 to 1.
  return lit <= 0.0f ? 0.0f : (lit > 1.0f ? 1.0f : lit);
}

void TerrainLightingProxy::finishLighting(bool final)
{
  TerrainBlock *block = terrain();
  // Calls before the final one leave the block untouched, as the buffers are still being filled.
  if (!final || !block || mVectorLightBuffer.empty())
    return;
  U16 *lightMap = block->createLightMap();
  for (U32 i = 0; i < terrainLighting::TexelCount; ++i)
    lightMap[i] = terrainLighting::packTexel(mVectorLightBuffer[i], mStaticLightBuffer[i]);
  block->mLightMapLit = true; // the renderer keeps it
  notePassLit(block);
  // Drops the texture built from the old texels, so that it is made again from the new ones.
  block->releaseBlendedLightMap();
  block->refreshMaterials();
}

// Combines the block's own checksum with the boxes of its casters. The result stays in mChunkCRC,
// which storeToChunk writes out, so this has to run before storing.
U32 TerrainLightingProxy::computeValidationCRC()
{
  TerrainBlock *block = terrain();
  mChunkCRC = block ? block->getCRC() : 0;
  // With shadows off, casters leave no trace in the map, so the block's checksum alone decides.
  if (!mChunkCRC || !block->getContainer() || !gLightingPrefs.lightingProfileAllowShadows)
    return mChunkCRC;
  // The static casters' shadows are in the light map: a caster placed,
  // moved or gone since the map was kept makes the kept one stale. Each
  // caster's world box, in an order that does not depend on the container's.
  CasterList list;
  block->getContainer()->findAllObjects(ShadowCasterType, collectCaster, &list);
  std::vector<U32> boxes;
  for (SceneObject *object : list.objects)
    if (object != block) {
      const Box3F box = object->getWorldBox();
      boxes.push_back(calculateCrc(&box, sizeof(box)));
    }
  if (boxes.empty())
    return mChunkCRC;
  std::sort(boxes.begin(), boxes.end());
  // The block's checksum is the starting value, so a change in either the terrain or the boxes
  // alters the result.
  mChunkCRC = calculateCrc(boxes.data(), S32(boxes.size() * sizeof(U32)), mChunkCRC);
  // Zero means "nothing to validate" to the pass.
  if (!mChunkCRC)
    mChunkCRC = 1;
  return mChunkCRC;
}

bool TerrainLightingProxy::storeToChunk(PersistInfo::PersistChunk *chunk)
{
  TerrainBlock *block = terrain();
  if (!block || !block->getLightMap() || chunk->mChunkType != PersistInfo::PersistChunk::TerrainChunkType)
    return false;
  // The type test above makes this cast valid. The chunk receives its own copy of the texels,
  // independent of later relighting.
  auto *terrainChunk = static_cast<PersistInfo::TerrainChunk *>(chunk);
  terrainChunk->mChunkCRC = mChunkCRC;
  terrainChunk->mLightmap = std::make_unique<U16[]>(terrainLighting::TexelCount);
  std::memcpy(terrainChunk->mLightmap.get(), block->getLightMap(), terrainLighting::TexelCount * sizeof(U16));
  return true;
}

// Returns false, leaving the texels alone, when the block has no light map yet, the chunk is of
// another type or it carries no texels. The chunk's checksum is taken over even then.
bool TerrainLightingProxy::restoreFromChunk(PersistInfo::PersistChunk *chunk)
{
  mChunkCRC = chunk->mChunkCRC;
  TerrainBlock *block = terrain();
  if (!block || !block->getLightMap() || chunk->mChunkType != PersistInfo::PersistChunk::TerrainChunkType)
    return false;
  auto *terrainChunk = static_cast<PersistInfo::TerrainChunk *>(chunk);
  if (!terrainChunk->mLightmap)
    return false;
  block->releaseBlendedLightMap();
  std::memcpy(block->getLightMap(), terrainChunk->mLightmap.get(), terrainLighting::TexelCount * sizeof(U16));
  block->mLightMapLit = true;
  notePassLit(block);
  block->refreshMaterials();
  // The cache was lit with the mission's casters: those standing now count
  // as in the light map, when the pass took casters' shadows at all.
  if (block->getContainer() && gLightingPrefs.lightingProfileAllowShadows) {
    CasterList list;
    block->getContainer()->findAllObjects(ShadowCasterType, collectCaster, &list);
    for (SceneObject *object : list.objects)
      if (object != block)
        lkObjectShadows::addLightMapCaster(object);
  }
  return true;
}

// ---- casters that change after the pass ---------------------------------------------------


bool TerrainLightingProxy::isLitByPass(const TerrainBlock *block)
{
  return block && std::find(gPassLitBlocks.begin(), gPassLitBlocks.end(), block->getId()) != gPassLitBlocks.end();
}

void TerrainLightingProxy::noteCasterChange(const Box3F &worldBox)
{
  // With no lit block there is no map to mend; a later pass takes the casters as they then stand.
  if (passLitBlocks().empty())
    return;
  if (gPendingCasters.empty())
    gOldestPending = Platform::getRealMilliseconds();
  gPendingCasters.push_back(worldBox);
  gNotedSinceLastCall = true;
}

// A snapshot for noteCasterUpdate: take one before changing an object and hand it over afterwards.
// Hiding the mesh or turning collision off ends its casting just as removal does.
TerrainLightingProxy::CasterState TerrainLightingProxy::casterState(const SceneObject *object)
{
  CasterState state;
  state.box = object->getWorldBox();
  state.casts = object->isClientObject() && object->isProperlyAdded() &&
                (object->getTypeMask() & ShadowCasterType) && object->isMeshShown() && object->isCollisionEnabled();
  return state;
}

// A moved caster notes two boxes: the old one, where light must return, and the new one, where
// shadow falls. One that appears or vanishes notes a single box, and one that casts neither before
// nor after notes none.
void TerrainLightingProxy::noteCasterUpdate(const SceneObject *object, const CasterState &before)
{
  const CasterState after = casterState(object);
  // A box is only read from a state that casts.
  if (before.casts == after.casts && (!after.casts || std::memcmp(&before.box, &after.box, sizeof(Box3F)) == 0))
    return;
  if (before.casts)
    noteCasterChange(before.box);
  if (after.casts)
    noteCasterChange(after.box);
}

// Meant to be called regularly, as each call clears the noted flag. A lone change waits through
// the next call and is relit on the one after; under a steady stream the work starts once the
// oldest box is 1000 ms old. The unsigned difference survives a wrap of the timer. Returns the
// squares relit, summed over the blocks.
S32 TerrainLightingProxy::relightPending()
{
  const bool noted = gNotedSinceLastCall;
  gNotedSinceLastCall = false;
  if (gPendingCasters.empty() || SceneLighting::isLighting() ||
      (noted && U32(Platform::getRealMilliseconds() - gOldestPending) < 1000))
    return 0;
  std::vector<Box3F> boxes;
  boxes.swap(gPendingCasters);
  const SceneLighting::Hooks &h = SceneLighting::hooks();
  if (!h.collectLights)
    return 0;
  // A light the hook reports twice would be added twice, so duplicates are removed while the order
  // is kept.
  std::vector<LightInfo *> found, lights;
  h.collectLights(found);
  for (LightInfo *light : found)
    if (std::find(lights.begin(), lights.end(), light) == lights.end())
      lights.push_back(light);
  SceneLighting::ProxyList proxies;
  if (h.collectProxies)
    h.collectProxies(proxies);
  // These are plain pointers into proxies, which must therefore live until the loop below is done.
  std::vector<ObjectProxy *> interiors;
  for (auto &proxy : proxies)
    if (proxy->mIsInterior)
      interiors.push_back(proxy.get());
  S32 relit = 0;
  const U32 start = Platform::getRealMilliseconds();
  for (TerrainBlock *block : passLitBlocks()) {
    // A temporary proxy is enough: relightRegion brings its own buffers, so initLighting is not
    // needed.
    TerrainLightingProxy proxy(block);
    std::vector<bool> region(65536, false);
    // The region is the union over the boxes, so a square touched by several changes is relit
    // once.
    for (const Box3F &box : boxes) {
      const std::vector<bool> reach = proxy.reachableSquares(box, lights);
      for (size_t i = 0; i < region.size(); ++i)
        region[i] = region[i] || reach[i];
    }
    const S32 squares = S32(std::count(region.begin(), region.end(), true));
    if (proxy.relightRegion(region, lights, interiors)) {
      Con::printf("Terrain light map relit over %d squares for %d changed shadow casters (%.3f s)", squares,
                  S32(boxes.size()), F32(U32(Platform::getRealMilliseconds() - start)) * 0.001f);
      relit += squares;
    }
  }
  return relit;
}

// Finds the squares whose light a caster in this box could alter, from either kind of light.
// mShadowSquares serves as scratch space, so marks left from earlier lighting are lost.
std::vector<bool> TerrainLightingProxy::reachableSquares(const Box3F &box, const std::vector<LightInfo *> &lights)
{
  std::vector<bool> region(65536, false);
  TerrainBlock *block = terrain();
  if (!block || !block->getFile())
    return region;
  const F32 size = F32(block->getSquareSizeField());
  const F32 w = size * 256.0f;
  mShadowSquares.assign(65536, false);
  for (LightInfo *light : lights) {
    if (light->mType == LightInfo::Vector && light->mAffectTerrain) {
      Point3F direction = light->mDirection;
      if (direction.lenSquared() <= 0.0f)
        continue;
      direction.normalize();
      // As the pass takes the casters: the block repeats every w.
      for (S32 i = 0; i < 9; ++i) {
        const Point3F offset(F32(i % 3 - 1) * w, F32(i / 3 - 1) * w, 0.0f);
        markShadowSquares(Box3F(box.min + offset, box.max + offset), direction);
      }
    } else if (isStaticLight(light)) {
      // A static light's ray casts: anywhere within its reach, when the box
      // lies within it.
      lkLightingModel &model = *lkLightingModels::find(light->mLightingModelName);
      model.setState(light);
      const F32 r = model.getMaxRadius(false, false);
      model.resetState();
      const Box3F reach(light->mPos - Point3F(r, r, r), light->mPos + Point3F(r, r, r));
      if (!reach.isOverlapped(box))
        continue;
      const Point3F origin = block->getPosition();
      // The whole reach of the light is marked, not just the shadow behind the box, so the set may
      // be larger than needed but does not miss a square.
      const S32 x0 = std::max(0, S32(std::floor((reach.min.x - origin.x) / size)));
      const S32 x1 = std::min(255, S32(std::floor((reach.max.x - origin.x) / size)));
      const S32 y0 = std::max(0, S32(std::floor((reach.min.y - origin.y) / size)));
      const S32 y1 = std::min(255, S32(std::floor((reach.max.y - origin.y) / size)));
      for (S32 y = y0; y <= y1; ++y)
        for (S32 x = x0; x <= x1; ++x)
          mShadowSquares[size_t(x + 256 * y)] = true;
    }
  }
  region.swap(mShadowSquares);
  mShadowSquares.assign(65536, false);
  return region;
}

// Lights into fresh buffers, then overwrites only the texels of the region's squares. Adding to
// the packed map instead could not take an old shadow away. Refuses blocks not lit by a pass, as
// the rest of their map would not match.
bool TerrainLightingProxy::relightRegion(const std::vector<bool> &region, const std::vector<LightInfo *> &lights,
                                         const std::vector<ObjectProxy *> &interiors)
{
  TerrainBlock *block = terrain();
  if (!block || !block->getFile() || !block->getLightMap() || !isLitByPass(block) || region.size() != 65536)
    return false;
  // Bounding rectangle of the region; x1 stays -1 when no square is set.
  S32 x0 = 256, y0 = 256, x1 = -1, y1 = -1;
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x)
      if (region[size_t(x + 256 * y)]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0)
    return false;
  // The whole walk for each sun (its terrain shadows carry across the
  // block), the casters' exact test only within the region; the static
  // lights on the region's lexels and the one round them that the blur takes.
  std::vector<ColorF> vectorLight(terrainLighting::TexelCount, ColorF(0, 0, 0, 0));
  std::vector<ColorF> staticLight(terrainLighting::TexelCount, ColorF(0, 0, 0, 0));
  for (LightInfo *light : lights)
    if (light->mType == LightInfo::Vector && light->mAffectTerrain) {
      // Marks belong to one sun; those of the last would cause needless exact tests.
      mShadowSquares.assign(65536, false);
      lightVector(light, interiors, &region, vectorLight.data());
    }
  // Squares 10 to 12 own texels 20 to 25, so lexels 19 to 26 are lit. A bound that falls off the
  // map is clipped in lightLexels.
  std::vector<LightInfo *> statics;
  for (LightInfo *light : lights)
    if (isStaticLight(light))
      statics.push_back(light);
  // As the pass: all of them on the first, when it reaches the terrain.
  if (!statics.empty() && statics.front()->mAffectTerrain)
    lightStatic(statics, 2 * x0 - 1, 2 * y0 - 1, 2 * x1 + 2, 2 * y1 + 2, staticLight.data());
  U16 *lightMap = block->getLightMap();
  for (S32 y = y0; y <= y1; ++y)
    for (S32 x = x0; x <= x1; ++x) {
      // The rectangle can hold squares outside the region; they were lit without the casters'
      // exact test and keep their old texels.
      if (!region[size_t(x + 256 * y)])
        continue;
      for (U32 k = 0; k < 4; ++k) {
        // Each square owns two by two texels: square (3, 5) with k = 2 is column 6, row 11.
        const size_t texel = size_t(2 * x + (k & 1)) + terrainLighting::LightMapSize * size_t(2 * y + (k >> 1));
        lightMap[texel] = terrainLighting::packTexel(vectorLight[texel], staticLight[texel]);
      }
    }
  // The light map texture is dropped whole, but only the terrain textures near the rectangle go
  // with it, where a full pass refreshes the materials.
  block->releaseBlendedLightMap();
  TerrainDraw::dropTexturesNearRect(x0, y0, x1, y1);
  return true;
}

KV_DECLARE_HOOK_TABLE(TerrainLightingProxy::hooks(), isStaticCaster);
