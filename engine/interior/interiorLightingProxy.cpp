/*
 * Lights the surfaces of one placed interior into the instance's own light maps, and moves the
 * result to and from a cache chunk. acceptLight collects the lights that reach the instance and,
 * at the first one, lists the surfaces of the detail levels; applyLight works through that list in
 * batches, with a cursor kept between calls. lightSurface builds a planar map for one surface,
 * runs the accepted lights over it and merges what was lit. Lights must be accepted before the
 * first applyLight call, since a later one would miss the surfaces already done. The chunk methods
 * store and rebuild each own map against the base map in slot 0.
 */
#include "interior/interiorLightingProxy.h"

#include "collision/collision.h"
#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightMap.h"
#include "lightingSystem/lightingModels.h"
#include "math/mMatrix.h"
#include "sceneGraph/sceneGraph.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

U32 atLeastOne(U32 v) { return v ? v : 1; }

F32 axis(const Point3F &p, U32 a) { return a == 0 ? p.x : (a == 1 ? p.y : p.z); }
void setAxis(Point3F &p, U32 a, F32 v) { (a == 0 ? p.x : (a == 1 ? p.y : p.z)) = v; }

// The world axes the light-map equations use: a_s (S), a_t (T), a_n (neither).
bool mapAxes(const PlaneF &s, const PlaneF &t, U32 &as, U32 &at, U32 &an)
{
  // An axis counts as used when either equation has a nonzero coefficient on it. The coordinate on
  // the unused axis is recovered later from the surface plane.
  const bool xUsed = s.x != 0.0f || t.x != 0.0f, yUsed = s.y != 0.0f || t.y != 0.0f,
             zUsed = s.z != 0.0f || t.z != 0.0f;
  if (!xUsed) {
    an = 0;
    as = s.y != 0.0f ? 1 : 2;
  } else if (!yUsed) {
    an = 1;
    as = s.x != 0.0f ? 0 : 2;
  } else if (!zUsed) {
    an = 2;
    as = s.x != 0.0f ? 0 : 1;
  } else {
    return false; // all three axes: no plane to map along
  }
  // The three axis numbers add up to 3, so the last one follows from the other two: with an = 1
  // and as = 0, at is 2.
  at = 3 - an - as;
  // lightSurface divides by both coefficients, so a map whose S or T has no share of its own axis
  // is refused, as happens when two axes are unused.
  return axis(s, as) != 0.0f && axis(t, at) != 0.0f;
}

// The body's record in the light-map book when it holds the instance, else null.
const InteriorLMManager::InteriorRecord *recordOf(const Interior *interior, S32 instanceHandle)
{
  const S32 handle = interior->lightMapHandle;
  if (handle < 0 || U32(handle) >= gInteriorLMManager.getInteriorCount())
    return nullptr;
  // Slot 0 of a record holds the base maps that the other slots are compared with, so a handle of
  // 0 is refused along with negative ones and those past the end.
  const InteriorLMManager::InteriorRecord &record = gInteriorLMManager.getInteriorRecord(handle);
  if (instanceHandle <= 0 || size_t(instanceHandle) >= record.instances.size())
    return nullptr;
  return &record;
}

constexpr U32 ShadowCasterType = 0x400;

// How many winding points two surfaces of the interior share; -1 when
// either is no surface.
S32 sharedPoints(const Interior &interior, U32 a, S32 b)
{
  if (b < 0 || a >= interior.surfaces.size() || size_t(b) >= interior.surfaces.size())
    return -1;
  auto points = [&](U32 s) {
    const Interior::Surface &surface = interior.surfaces[s];
    std::vector<U32> out;
    for (U32 i = 0; i < surface.windingCount && size_t(surface.windingStart) + i < interior.windings.size(); ++i)
      out.push_back(interior.windings[size_t(surface.windingStart) + i]);
    // Sorted because set_intersection needs ordered input, and stripped of repeats so that a point
    // listed twice in a winding counts once. Windings {4, 7, 9} and {7, 9, 12} share 7 and 9,
    // giving 2, which lightSurface takes as a common edge.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const std::vector<U32> pa = points(a), pb = points(U32(b));
  std::vector<U32> both;
  std::set_intersection(pa.begin(), pa.end(), pb.begin(), pb.end(), std::back_inserter(both));
  return S32(both.size());
}

} // namespace

InteriorLightingProxy::InteriorLightingProxy(InteriorInstance *instance) : ObjectProxy(instance) { mIsInterior = true; }

void InteriorLightingProxy::getShadowPolygons(const Point3F &direction, std::vector<ShadowPolygon> &out)
{
  InteriorInstance *inst = instance();
  if (!inst || !inst->getDetailCount())
    return;
  bool outside = false;
  for (const ZoneRef *ref = inst->getZoneRefHead(); ref; ref = ref->nextOfObject)
    outside = outside || ref->zone == 0;
  if (!outside)
    return;
  const Interior *interior = inst->getDetailInterior(inst->getDetailCount() - 1);
  const MatrixF &toWorld = inst->getTransform();
  const Point3F &scale = inst->getScale();
  std::vector<bool> seen(interior->surfaces.size(), false);
  // Room for 32 indices, which is why surfaces with longer windings are passed over before
  // getSurfaceFan writes here.
  U32 fan[32];
  for (const Interior::Zone &zone : interior->zones)
    for (U32 k = 0; k < zone.surfaceCount; ++k) {
      const size_t at = size_t(zone.surfaceStart) + k;
      if (at >= interior->zoneSurfaces.size())
        break;
      const U32 index = interior->zoneSurfaces[at];
      if (index >= interior->surfaces.size() || seen[index])
        continue;
      seen[index] = true;
      const Interior::Surface &surface = interior->surfaces[index];
      if (!(surface.surfaceFlags & Interior::SurfaceOutsideVisible) || surface.windingCount > 32 ||
          size_t(surface.windingStart) + surface.windingCount > interior->windings.size())
        continue;
      PlaneF plane;
      mTransformPlane(toWorld, scale, interior->getPlane(surface.planeIndex), plane);
      // The normal must point against the light's direction by a small margin, so edge-on surfaces
      // are dropped as well as those turned away: a dot product of -0.005 is rejected, -0.5 is
      // kept.
      if (mDot(plane, direction) > -0.01f)
        continue;
      const U32 count = interior->getSurfaceFan(index, fan);
      if (count < 3)
        continue;
      ShadowPolygon poly;
      for (U32 i = 0; i < count; ++i) {
        if (fan[i] >= interior->points.size())
          break;
        Point3F p = interior->points[fan[i]].point;
        p.convolve(scale);
        toWorld.mulP(p);
        poly.winding.push_back(p);
      }
      if (poly.winding.size() != count)
        continue;
      // The same plane with all four terms negated, so its normal points to the side the light
      // travels towards.
      poly.plane.set(-plane.x, -plane.y, -plane.z, -plane.d);
      out.push_back(std::move(poly));
    }
}

InteriorInstance *InteriorLightingProxy::instance() const
{
  return static_cast<InteriorInstance *>(mObj.getObject());
}

bool InteriorLightingProxy::loadResources()
{
  InteriorInstance *inst = instance();
  if (!inst || !inst->getResource() || inst->getDetailCount() == 0 || inst->getLightMapHandle() < 0)
    return false;
  return recordOf(inst->getDetailInterior(0), inst->getLightMapHandle()) &&
         gInteriorLMManager.loadBaseLightMaps(inst->getDetailInterior(0)->lightMapHandle, inst->getLightMapHandle());
}

void InteriorLightingProxy::initLighting()
{
  InteriorInstance *inst = instance();
  if (!inst || inst->getLightMapHandle() < 0)
    return;
  for (U32 d = 0; d < inst->getDetailCount(); ++d)
    if (recordOf(inst->getDetailInterior(d), inst->getLightMapHandle()))
      gInteriorLMManager.clearLightMaps(inst->getDetailInterior(d)->lightMapHandle, inst->getLightMapHandle());
}

bool InteriorLightingProxy::acceptLight(LightInfo *light)
{
  InteriorInstance *inst = instance();
  if (!inst || !RelightFilter::isValid(inst->getWorldBox(), false))
    return false;
  lkLightingModel &model = *lkLightingModels::find(light->mLightingModelName);
  model.setState(light);
  const bool reaches = model.canLightBox(inst->getWorldBox());
  model.resetState();
  // A light out of reach is not an error: the call still returns true, but the light is not queued
  // and does not change the batch size.
  if (!reaches)
    return true;
  mAcceptedLights.push_back(light);
  // The first accepted light sets up what the later ones share: the caster list, the surface list
  // and the cursor. An instance that no light reaches skips this work.
  if (mAcceptedLights.size() == 1) {
    ++gLightingStats.interiorObjectIncludedCount;
    // The shadow casters that may stand between a surface and a light.
    auto &candidates = lkLightMap::occluderCandidates();
    candidates.clear();
    if (Container *container = inst->getContainer())
      container->findAllObjects(
          ShadowCasterType,
          [](SceneObject *object, void *key) {
            static_cast<std::vector<SimObjectPtr<SceneObject>> *>(key)->push_back(object);
          },
          &candidates);
    mSurfaces.clear();
    for (U32 d = 0; d < inst->getDetailCount(); ++d) {
      Interior *interior = inst->getDetailInterior(d);
      for (U32 s = 0; s < U32(interior->surfaces.size()); ++s)
        mSurfaces.push_back(SurfaceEntry{interior, s});
    }
    mSurfaceCursor = 0;
  }
  // Worked out again for each accepted light, so the last value divides by the final count. The
  // remainder is left for the last light: 100 surfaces and 3 lights give 33, 33 and 34.
  mSurfacesPerLight = U32(mSurfaces.size() / mAcceptedLights.size());
  return true;
}

U32 InteriorLightingProxy::batchSize(U32 surfaceCount, U32 cursor, U32 perLight, bool lastLight)
{
  // A cursor past the end yields 0 here; plain unsigned subtraction would wrap to a huge count.
  const U32 left = cursor < surfaceCount ? surfaceCount - cursor : 0;
  return lastLight ? left : std::min(left, perLight);
}

// The light passed in decides just the size of the batch. Each surface in the batch is lit by the
// whole accepted list in lightSurface, so a surface is finished in one visit and the calls merely
// share out the work.
void InteriorLightingProxy::applyLight(LightInfo *light)
{
  ++gLightingStats.interiorObjectIlluminationCount;
  if (!instance() || mAcceptedLights.empty())
    return;
  const U32 count = batchSize(U32(mSurfaces.size()), mSurfaceCursor, mSurfacesPerLight, light == mAcceptedLights.back());
  for (U32 i = 0; i < count; ++i)
    lightSurface(mSurfaces[mSurfaceCursor++]);
}

void InteriorLightingProxy::lightSurface(const SurfaceEntry &entry)
{
  InteriorInstance *inst = instance();
  Interior *interior = entry.interior;
  const Interior::Surface &surface = interior->surfaces[entry.surface];
  if (entry.surface >= interior->normalLightMapIndices.size() || entry.surface >= interior->lightMapTexGens.size())
    return;
  const U32 mapIndex = interior->normalLightMapIndices[entry.surface];
  const S32 interiorHandle = interior->lightMapHandle, instanceHandle = inst->getLightMapHandle();
  const InteriorLMManager::InteriorRecord *record = recordOf(interior, instanceHandle);
  if (!record || mapIndex >= record->instances[0]->lightMaps.size() ||
      mapIndex >= record->instances[size_t(instanceHandle)]->lightMaps.size())
    return;
  const GBitmap *base = gInteriorLMManager.getBitmap(interiorHandle, 0, mapIndex);
  if (!base)
    return;
  const PlaneF plane = interior->getPlane(surface.planeIndex);
  PlaneF worldPlane;
  mTransformPlane(inst->getTransform(), inst->getScale(), plane, worldPlane);

  // The region's lexels on the surface, from its light-map equations.
  const PlaneF &S = interior->lightMapTexGens[entry.surface].sPlane, &T = interior->lightMapTexGens[entry.surface].tPlane;
  U32 as, at, an;
  // The coordinate on the left-out axis is found by dividing by the plane's coefficient there, so
  // a surface parallel to that axis cannot be mapped.
  if (!mapAxes(S, T, as, at, an) || axis(plane, an) == 0.0f)
    return;
  // Object units per lexel. S runs from 0 to 1 over the map's width, so one lexel is 1/width of
  // it: with a coefficient of 0.03125 and a width of 256, c is 0.125.
  const F32 c = 1.0f / (axis(S, as) * F32(atLeastOne(base->getWidth())));
  Point3F origin(0, 0, 0);
  // Solves S = offset / width for the coordinate. With the same numbers, offset 16 and S.d 0.25
  // give 2 - 8 = -6, and S at -6 is 0.0625, which is 16/256.
  setAxis(origin, as, c * F32(surface.lightMapOffsetX) - S.d / axis(S, as));
  setAxis(origin, at, c * F32(surface.lightMapOffsetY) - T.d / axis(T, at));
  // The plane equation gives the third coordinate, which puts the origin on the surface itself.
  setAxis(origin, an, -(axis(plane, at) * axis(origin, at) + axis(plane, as) * axis(origin, as) + plane.d) / axis(plane, an));
  Point3F stepX(0, 0, 0), stepY(0, 0, 0);
  setAxis(stepX, as, c);
  // A step along the S axis leaves the plane unless the third coordinate makes up for it. For a
  // normal with 0.6 on S, 0.8 on the free axis and c = 0.125, that is -0.09375.
  setAxis(stepX, an, -c * axis(plane, as) / axis(plane, an));
  setAxis(stepY, at, c);
  setAxis(stepY, an, -c * axis(plane, at) / axis(plane, an));

  std::vector<U32> fan(surface.windingCount + 1u);
  const U32 corners = interior->getSurfaceFan(entry.surface, fan.data());
  std::vector<Point3F> winding;
  for (U32 i = 0; i < corners; ++i)
    winding.push_back(inst->toWorld(interior->points[fan[i]].point));
  lkPlanarLightMap map(atLeastOne(surface.lightMapSizeX), atLeastOne(surface.lightMapSizeY), winding,
                       Point3F(worldPlane.x, worldPlane.y, worldPlane.z));
  map.mOrigin = inst->toWorld(origin);
  inst->getTransform().mulV(stepX, map.mStepX);
  inst->getTransform().mulV(stepY, map.mStepY);
  map.mStepX.convolve(inst->getScale());
  map.mStepY.convolve(inst->getScale());
  for (const ZoneRef *ref = inst->getZoneRefHead(); ref; ref = ref->nextOfObject)
    if (ref->zone >= 1)
      map.mZones.push_back(S32(ref->zone));
  map.mZones.push_back(S32(inst->getZoneNumber(interior, entry.surface)));
  // Self shadow: the ray from just off the lexel to the light through the interior.
  MatrixF toObject = inst->getWorldTransform();
  const Point3F scale = inst->getScale();
  map.mOwner = inst;
  // The lambda holds locals of this call by reference, so it must not be called after lightSurface
  // returns. A true result means the light is blocked at the lexel.
  map.mShadowTest = [&](const lkPlanarLightMap::Lexel &lexel, bool inner, const Point3F &lightPoint) {
    Point3F from, to;
    // Starting 0.05 off the surface keeps the ray from hitting the surface it leaves from.
    toObject.mulP(lexel.point + map.mNormal * 0.05f, from);
    toObject.mulP(lightPoint, to);
    from.x /= scale.x, from.y /= scale.y, from.z /= scale.z;
    to.x /= scale.x, to.y /= scale.y, to.z /= scale.z;
    RayHit hit;
    if (!interior->castRay(from, to, &hit))
      return false;
    ++gLightingStats.interiorOccluderCount;
    if (hit.face == S32(entry.surface))
      return false;
    const S32 shared = sharedPoints(*interior, entry.surface, hit.face);
    if (shared <= 0)
      return true;
    if (shared >= 2)
      return false; // a neighbour along an edge
    // Meeting at one corner: an inner lexel is shadowed, and the outer
    // lexels only by a surface that shadowed an inner one.
    std::vector<S32> &hits = map.mOnePointHits;
    // Inner lexels fill the list that outer ones look up, so an outer lexel tested before them
    // would find no match. The list belongs to the map and so covers one surface.
    if (inner) {
      if (std::find(hits.begin(), hits.end(), hit.face) == hits.end())
        hits.push_back(hit.face);
      return true;
    }
    return std::find(hits.begin(), hits.end(), hit.face) != hits.end();
  };
  map.setupLexels();
  for (LightInfo *light : mAcceptedLights) {
    // Vector lights are not tested against the plane; the surface flag decides for them. Other
    // lights are skipped when they lie on or behind the plane, unless their local ambient amount
    // is above zero.
    if (light->mType == LightInfo::Vector) {
      if (!(surface.surfaceFlags & 0x10))
        continue;
    } else if (worldPlane.distToPlane(light->mPos) <= 0.0f && light->mLocalAmbientAmount <= 0.0f) {
      continue;
    }
    map.lightLexels(light);
  }
  if (!map.mLit)
    return;
  gInteriorLMManager.createLightMapTexture(interiorHandle, instanceHandle, mapIndex);
  if (GBitmap *own = gInteriorLMManager.getBitmap(interiorHandle, instanceHandle, mapIndex))
    map.mergeIntoBitmap(own, surface.lightMapOffsetX, surface.lightMapOffsetY);
}

U32 InteriorLightingProxy::computeValidationCRC()
{
  InteriorInstance *inst = instance();
  // Kept in mChunkCRC because storeToChunk writes that field, so this has to run before storing.
  // Without an instance the value is 0.
  mChunkCRC = inst ? inst->getFileCrc() : 0;
  return mChunkCRC;
}

// Expects own to match base in size, with three bytes per pixel, which storeToChunk checks. The U8
// cast wraps: base 200 and own 44 give 100, and restoring adds 200 + 100 = 300, which wraps back
// to 44.
void InteriorLightingProxy::storeDifference(const GBitmap &base, const GBitmap &own, GBitmap &out)
{
  const U32 w = atLeastOne(base.getWidth()), h = atLeastOne(base.getHeight());
  out.allocateBitmap(w, h);
  const U8 *a = base.getBits(), *b = own.getBits();
  U8 *o = out.getWritableBits();
  for (U32 i = 0; i < w * h * 3; ++i)
    o[i] = U8(b[i] - a[i]);
}

void InteriorLightingProxy::restoreDifference(const GBitmap &base, const GBitmap &stored, GBitmap &own)
{
  const U32 w = atLeastOne(base.getWidth()), h = atLeastOne(base.getHeight());
  const U8 *a = base.getBits(), *s = stored.getBits();
  U8 *o = own.getWritableBits();
  for (U32 i = 0; i < w * h * 3; ++i)
    o[i] = U8(a[i] + s[i]);
}

bool InteriorLightingProxy::storeToChunk(PersistInfo::PersistChunk *chunk)
{
  InteriorInstance *inst = instance();
  if (!inst || chunk->mChunkType != PersistInfo::PersistChunk::InteriorChunkType)
    return false;
  auto *out = static_cast<PersistInfo::InteriorChunk *>(chunk);
  out->mChunkCRC = mChunkCRC;
  for (U32 d = 0; d < inst->getDetailCount(); ++d) {
    Interior *interior = inst->getDetailInterior(d);
    U32 stored = 0;
    if (const InteriorLMManager::InteriorRecord *record = recordOf(interior, inst->getLightMapHandle())) {
      const auto &baseMaps = record->instances[0]->lightMaps;
      const auto &ownMaps = record->instances[size_t(inst->getLightMapHandle())]->lightMaps;
      for (U32 j = 0; j < ownMaps.size() && j < baseMaps.size(); ++j) {
        GBitmap *own = ownMaps[j].getBitmap(), *base = baseMaps[j].getBitmap();
        // own equal to base means the instance has no separate map, so there is no difference to
        // keep. The size and pixel checks are what storeDifference relies on.
        if (!own || !base || own == base || own->getWidth() != base->getWidth() ||
            own->getHeight() != base->getHeight() || own->getBytesPerPixel() != 3 || base->getBytesPerPixel() != 3)
          continue;
        auto diff = std::make_unique<GBitmap>();
        storeDifference(*base, *own, *diff);
        out->mDetailLightmapIndices.push_back(j);
        out->mLightmaps.push_back(std::move(diff));
        ++stored;
      }
    }
    // A count is written even when it is 0, since restoreFromChunk wants one per level to split
    // the flat lists of indices and maps.
    out->mDetailLightmapCount.push_back(stored);
  }
  out->mHasAlarmState = inst->getDetailCount() && inst->getDetailInterior(0)->hasAlarmState;
  for (U32 d = 0; d < inst->getDetailCount(); ++d) {
    const std::vector<ColorI> &normal = inst->getVertexColors(d, false);
    std::vector<ColorI> alarm = inst->getVertexColors(d, true);
    // A level without an alarm state keeps its normal colours for both.
    if (alarm.size() != normal.size())
      alarm = normal;
    out->mDetailVertexCount.push_back(U32(normal.size()));
    out->mVertexColorsNormal.insert(out->mVertexColorsNormal.end(), normal.begin(), normal.end());
    if (out->mHasAlarmState)
      out->mVertexColorsAlarm.insert(out->mVertexColorsAlarm.end(), alarm.begin(), alarm.end());
  }
  return true;
}

void InteriorLightingProxy::finishLighting(bool final)
{
  if (InteriorInstance *inst = instance(); final && inst)
    inst->freeAlarmLightStates();
}

bool InteriorLightingProxy::restoreFromChunk(PersistInfo::PersistChunk *chunk)
{
  // Taken before any check, so the field holds the chunk's value even when the restore is refused.
  mChunkCRC = chunk->mChunkCRC;
  InteriorInstance *inst = instance();
  if (!inst || chunk->mChunkType != PersistInfo::PersistChunk::InteriorChunkType || inst->getLightMapHandle() < 0)
    return false;
  auto *in = static_cast<PersistInfo::InteriorChunk *>(chunk);
  const U32 levels = inst->getDetailCount();
  // The chunk was read with the light maps kept or skipped as the pass began.
  const bool vertexLighting = SceneLighting::passVertexLighting();
  if (vertexLighting != Con::getBoolVariable("$pref::Interior::VertexLighting") ||
      in->mDetailVertexCount.size() != levels)
    return false;
  // Each level's colours: one per winding entry of that level.
  size_t first = 0;
  for (U32 d = 0; d < levels; ++d) {
    const size_t count = in->mDetailVertexCount[d];
    // The counts come from the chunk, so each is held against the interior's winding count and the
    // list's length before the copy reads that far.
    if (count != inst->getDetailInterior(d)->windings.size() || first + count > in->mVertexColorsNormal.size() ||
        (in->mHasAlarmState && first + count > in->mVertexColorsAlarm.size()))
      return false;
    const auto begin = in->mVertexColorsNormal.begin() + std::ptrdiff_t(first);
    inst->getVertexColors(d, false).assign(begin, begin + std::ptrdiff_t(count));
    if (in->mHasAlarmState) {
      const auto alarm = in->mVertexColorsAlarm.begin() + std::ptrdiff_t(first);
      inst->getVertexColors(d, true).assign(alarm, alarm + std::ptrdiff_t(count));
    }
    first += count;
  }
  if (vertexLighting)
    return true;
  if (in->mDetailLightmapCount.size() != levels)
    return false;
  // Runs on across the levels because maps and indices are stored in flat lists: with counts 2, 0
  // and 3, the third level starts at 2.
  size_t next = 0;
  for (U32 d = 0; d < levels; ++d) {
    Interior *interior = inst->getDetailInterior(d);
    const U32 count = in->mDetailLightmapCount[d];
    if (!count)
      continue;
    const InteriorLMManager::InteriorRecord *record = recordOf(interior, inst->getLightMapHandle());
    if (!record)
      return false;
    const auto &baseMaps = record->instances[0]->lightMaps;
    const auto &ownMaps = record->instances[size_t(inst->getLightMapHandle())]->lightMaps;
    if (baseMaps.size() < count)
      return false;
    for (U32 k = 0; k < count; ++k, ++next) {
      if (next >= in->mLightmaps.size() || next >= in->mDetailLightmapIndices.size())
        return false;
      const U32 index = in->mDetailLightmapIndices[next];
      const GBitmap *stored = in->mLightmaps[next].get();
      const GBitmap *base = index < baseMaps.size() && index < ownMaps.size() ? baseMaps[index].getBitmap() : nullptr;
      if (!base || !stored || atLeastOne(stored->getWidth()) != atLeastOne(base->getWidth()) ||
          atLeastOne(stored->getHeight()) != atLeastOne(base->getHeight()) || stored->getBytesPerPixel() != 3 ||
          base->getBytesPerPixel() != 3)
        return false;
      gInteriorLMManager.createLightMapTexture(interior->lightMapHandle, inst->getLightMapHandle(), index);
      GBitmap *own = gInteriorLMManager.getBitmap(interior->lightMapHandle, inst->getLightMapHandle(), index);
      // Writing into the base bitmap would change the map that the differences are measured from,
      // so the target must be a separate bitmap.
      if (!own || own == base)
        return false;
      restoreDifference(*base, *stored, *own);
    }
  }
  return true;
}
