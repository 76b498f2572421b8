// The render side of a placed interior: the detail level for a view, the
// zone traversal and render image of a frame, the animated-light steps, and
// the drawing of the level's surfaces in the zones the view renders, each
// with its material and, on the second texture unit, its light map.
#include <algorithm>
#include <cmath>
#include <map>

#include "console/core/console.h"
#include "core/crc.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "interior/interiorInstance.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorRenderPaths.h"
#include "interior/interiorRenderSetup.h"
#include "interior/interiorVisibility.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "lightingSystem/lightInfo.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"

// Takes a placed interior through a frame in two steps. prepRenderImage picks the detail level and
// start zone, steps the animated lights, promotes zones and stores its choices in a render image.
// renderObject later reads them back, gathers the visible surfaces in mRenderList, refreshes their
// dirty light maps and draws the passes in order: surfaces, haze, environment maps, zodiacs,
// dynamic lights. Camera and light positions are first brought into the body's unscaled object
// space by renderObjectSpace.
Point3F InteriorInstance::renderObjectSpace(const Point3F &p) const
{
  Point3F local;
  // Undoes the order used in drawing, which scales first and then transforms: with the instance at
  // (10, 0, 0), unrotated and scaled by 2, world (14, 0, 0) becomes (4, 0, 0) and then (2, 0, 0).
  mRenderWorldToObj.mulP(p, local);
  local.convolveInverse(mObjScale);
  return local;
}

// Chooses by the size in pixels the body would have on screen. A single level, a valid forced
// level or a camera inside the box settles it early; when no zone of the instance is rendered, the
// coarsest level is returned.
U32 InteriorInstance::calcDetailLevel(SceneState *state, const Point3F &cameraPoint)
{
  // Clamped in place, so the static setting itself is brought within 0.3 to 1.
  smDetailModification = std::clamp(smDetailModification, 0.3f, 1.0f);
  const U32 count = getDetailCount();
  if (count <= 1)
    return 0;
  if (mForcedDetailLevel >= 0 && U32(mForcedDetailLevel) < count)
    return U32(mForcedDetailLevel);

  const Point3F local = renderObjectSpace(cameraPoint);
  if (local.x >= mObjBox.min.x && local.y >= mObjBox.min.y && local.z >= mObjBox.min.z && local.x < mObjBox.max.x &&
      local.y < mObjBox.max.y && local.z < mObjBox.max.z)
    return 0;

  F64 left = 1e10, right = -1e10;
  RectI viewport;
  bool any = false;
  for (U32 i = 0; i < getNumCurrZones(); ++i) {
    const U32 zone = getCurrZone(i);
    if (zone >= state->getZoneCount() || !state->getZoneState(zone).render)
      continue;
    const SceneState::ZoneState &zs = state->getZoneState(zone);
    left = std::min(left, zs.frustum[0]);
    right = std::max(right, zs.frustum[1]);
    if (!any)
      viewport = zs.viewport;
    else {
      const S32 x0 = std::min(viewport.point.x, zs.viewport.point.x);
      const S32 y0 = std::min(viewport.point.y, zs.viewport.point.y);
      const S32 x1 = std::max(viewport.point.x + viewport.extent.x, zs.viewport.point.x + zs.viewport.extent.x);
      const S32 y1 = std::max(viewport.point.y + viewport.extent.y, zs.viewport.point.y + zs.viewport.extent.y);
      viewport.set(x0, y0, x1 - x0, y1 - y0);
    }
    any = true;
  }
  // Also keeps the division by right - left below from meeting zero.
  if (!any || right <= left)
    return count - 1;

  // The coarsest level's sphere stands for the body whichever level is chosen. The floor on the
  // distance avoids a division by zero at the sphere's centre.
  const Interior *lowest = getDetailInterior(count - 1);
  const F32 distance = std::max((local - lowest->boundingSphereCenter).len(), 0.001f);
  const F32 largest =
      std::max({std::fabs(mObjScale.x), std::fabs(mObjScale.y), std::fabs(mObjScale.z)});
  // With radius 10 at distance 40, a viewport 800 wide, near plane 0.1, a frustum from -0.1 to
  // 0.1, and scale and modifier 1: 0.25 * (800 * 0.1 / 0.2) = 100 pixels.
  const F32 projected = smDetailModification * (lowest->boundingSphereRadius / distance) *
                        F32(viewport.extent.x * state->getNearPlane() / (right - left)) * largest;
  // The first level whose minPixels lies strictly below the size wins, so levels must run from
  // fine to coarse. For 100 pixels and limits of 150 and 60 the result is level 1; the last
  // level's own limit is not consulted.
  for (U32 i = 0; i + 1 < count; ++i)
    if (F32(getDetailInterior(i)->minPixels) < projected)
      return i;
  return count - 1;
}

// Hands promoteZones' result back to the caller; false is also the answer when no image was made
// or the instance holds no zone range. A startZone of -1 asks for the camera's own zone.
bool InteriorInstance::prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState)
{
  if (!takeRenderPass(state, stateKey) || !mInteriorRes)
    return false;

  const bool noStart = S32(startZone) == -1;
  // Local zones count from 1, with 0 for the outside: for a range starting at 5, scene zone 7
  // becomes 7 - 5 + 1 = 3. renderObject reverses this sum to find the scene zone again.
  S32 localStart = 0;
  if (noStart) {
    const U32 global = getPointZone(state->getCameraPosition());
    localStart = global ? S32(global) - mZoneRangeStart + 1 : 0;
  } else {
    localStart = S32(startZone) - mZoneRangeStart + 1;
  }

  bool anyRendered = false;
  S32 outsideZone = -1;
  U32 renderedCount = 0;
  for (U32 i = 0; i < getNumCurrZones(); ++i) {
    const U32 zone = getCurrZone(i);
    if (zone < state->getZoneCount() && state->getZoneState(zone).render) {
      anyRendered = true;
      if (outsideZone == -1)
        outsideZone = S32(zone);
      ++renderedCount;
    }
  }
  if (getNumCurrZones() == 1)
    outsideZone = S32(getCurrZone(0));
  if (!modifyBaseZoneState && !anyRendered)
    return false;

  // Only a traversal that starts from the camera's zone weighs the distance; one handed a start
  // zone draws level 0.
  mRenderDetail = noStart ? calcDetailLevel(state, state->getCameraPosition()) : 0;
  mRenderStartZone = localStart;

  if (!smUseVertexLighting) {
    const U32 now = Platform::getVirtualMilliseconds();
    // Unsigned subtraction stays right when the clock wraps: a last update at 0xFFFFFFF6 and a
    // time of 10 give 20.
    const U32 elapsed = now - mLastLightUpdate;
    if (S32(elapsed) > smLightUpdatePeriod) {
      mLastLightUpdate = now;
      updateAllLights(elapsed);
    }
  }

  bool stop = false;
  if (mZoneRangeStart != -1)
    stop = InteriorVisibility::promoteZones(*getDetailInterior(0), state, outsideZone, localStart,
                                            U32(mZoneRangeStart), mRenderObjToWorld, mObjScale, modifyBaseZoneState,
                                            renderedCount > 1, state->isFlipCull());

  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->textureSortKey = mInteriorFileHash;
  // This traversal's choices, for its own drawing (a mirror's traversal
  // prepares the instance again before either draws).
  image->ownerIndex = S32(mRenderDetail);
  image->ownerZone = mRenderStartZone;
  state->insertRenderImage(image);
  prepMirrors(state, mRenderDetail, renderObjectSpace(state->getCameraPosition()), modifyBaseZoneState);
  return stop;
}

// Rebuilds one surface's rectangle of the light map: copies the stored texels to a scratch buffer,
// adds each animated light that has an intensity map for the current alarm state, and uploads the
// result. It needs both light-map handles, a bitmap, a GL texture and a rectangle that fits the
// bitmap; otherwise the texture stays as it was.
void InteriorInstance::refreshSurfaceLightMap(const Interior *interior, InstanceLightSet &set, U32 surface)
{
  const Interior::Surface &s = interior->surfaces[surface];
  if (!s.lightSlotCount || interior->lightMapHandle == -1 || mLMHandle == -1)
    return;
  const std::vector<U8> &indices = mAlarmState ? interior->alarmLightMapIndices : interior->normalLightMapIndices;
  if (surface >= indices.size())
    return;
  TextureHandle texture = gInteriorLMManager.getHandle(interior->lightMapHandle, mLMHandle, indices[surface]);
  GBitmap *bitmap = texture.getBitmap();
  if (!bitmap || !texture.getGLTexture())
    return;
  const U32 w = s.lightMapSizeX, h = s.lightMapSizeY;
  if (s.lightMapOffsetX + w > bitmap->getWidth() || s.lightMapOffsetY + h > bitmap->getHeight())
    return;
  // Three bytes per texel with no row padding, which is why the unpack alignment is set to 1
  // before the upload: a row 5 texels wide takes 15 bytes, and at GL's default of 4 would be read
  // as 16.
  std::vector<U8> scratch(w * h * 3);
  for (U32 y = 0; y < h; ++y)
    std::copy_n(bitmap->getAddress(s.lightMapOffsetX, s.lightMapOffsetY + y), w * 3, &scratch[y * w * 3]);
  for (U32 k = 0; k < s.lightSlotCount; ++k) {
    const U32 slot = s.lightSlotStart + k;
    if (slot >= set.surfaceSlots.size())
      break;
    const InstanceLightSurface &ls = set.surfaceSlots[slot];
    if (!ls.intensity || (ls.alarm != 0) != mAlarmState)
      continue;
    // The colour is packed with red in the low byte: 0x204080 gives red 128, green 64, blue 32.
    addLightIntensity(scratch.data(), w, h, ls.intensity,
                      ColorI(U8(ls.color), U8(ls.color >> 8), U8(ls.color >> 16)));
  }
  glBindTexture(GL_TEXTURE_2D, texture.getGLTexture());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!Con::getBoolVariable("$pref::OpenGL::disableSubImage")) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, s.lightMapOffsetX, s.lightMapOffsetY, GLsizei(w), GLsizei(h), GL_RGB,
                    GL_UNSIGNED_BYTE, scratch.data());
    return;
  }
  // Without sub-image uploads the rectangle goes back into the bitmap and
  // the whole bitmap up.
  for (U32 y = 0; y < h; ++y)
    std::copy_n(&scratch[y * w * 3], w * 3, bitmap->getAddress(s.lightMapOffsetX, s.lightMapOffsetY + y));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(std::max(1u, bitmap->getWidth())),
               GLsizei(std::max(1u, bitmap->getHeight())), 0, GL_RGB, GL_UNSIGNED_BYTE, bitmap->getBits());
}

// Shrinks the list in place for a light confined to certain zones. A rejected entry is overwritten
// by the last one and the same position is tested again, so order is lost: 4, 7, 9 without 4
// becomes 9, 7.
U32 InteriorInstance::filterSurfacesByLight(U32 *surfaces, U32 count, const Interior *interior,
                                            const LightInfo &light) const
{
  if (!light.mDiffuseRestrictZone)
    return count;
  for (U32 k = 0; k < count;) {
    if (light.inZones(S32(getZoneNumber(interior, surfaces[k]))))
      ++k;
    else
      surfaces[k] = surfaces[--count];
  }
  return count;
}

// Finds the cached surface list for this instance and light. The key is a checksum of the two
// addresses, so different pairs may share it; the comparison below catches that, as it does a
// changed light, box or detail level, and hands the entry back emptied, with valid false, for the
// caller to refill.
InteriorInstance::DynamicLightEntry &InteriorInstance::getDynamicLightEntry(const Interior *interior,
                                                                           const LightInfo &light, const Box3F &box)
{
  static std::map<U32, DynamicLightEntry> cache;
  const InteriorInstance *self = this;
  const LightInfo *record = &light;
  const U32 key = calculateCrc(&record, S32(sizeof(record)), calculateCrc(&self, S32(sizeof(self))));
  DynamicLightEntry &entry = cache[key];
  const U32 hash = light.hash();
  if (entry.instance != this || entry.light != &light || entry.interior != interior || entry.lightHash != hash ||
      entry.box.min != box.min || entry.box.max != box.max) {
    entry.valid = false;
    entry.instance = this;
    entry.light = &light;
    entry.interior = interior;
    entry.lightHash = hash;
    entry.box = box;
    entry.surfaces.clear();
  }
  return entry;
}

void InteriorInstance::renderDynamicLights(SceneState *state, Interior *interior)
{
  if (!mSceneManager)
    return;
  LightManager &lights = mSceneManager->getLightManager();
  lights.getBestLights(getRenderWorldBox(), 32, false);
  static std::vector<LightInfo *> best;
  best.assign(lights.getBestLightList().begin(), lights.getBestLightList().end());
  (void)state;
  // Frame memory for the query results, released when the marker goes out of scope, which is why
  // entry.surfaces takes its own copy. There is room for every surface of the body.
  FrameAllocatorMarker mark;
  U32 *surfaces = static_cast<U32 *>(FrameAllocator::alloc(U32(sizeof(U32) * (interior->surfaces.size() + 1))));
  for (const LightInfo *light : best) {
    if (light->mType != LightInfo::Point || light->mRadius <= 0.0f)
      continue;
    const Point3F centre = renderObjectSpace(light->mPos);
    Point3F reach(light->mRadius, light->mRadius, light->mRadius);
    // A sphere in the world becomes a box of unequal sides under uneven scale: radius 6 with scale
    // (2, 1, 3) reaches 3, 6 and 2.
    reach.convolveInverse(mObjScale);
    const Box3F box(centre - reach, centre + reach);
    if (!box.isOverlapped(mObjBox))
      continue;
    DynamicLightEntry &entry = getDynamicLightEntry(interior, *light, box);
    if (!entry.valid) {
      entry.valid = true;
      U32 found = 0;
      // A failed query leaves the entry valid and empty.
      if (interior->getSurfacesForBox(box, surfaces, found)) {
        found = filterSurfacesByLight(surfaces, found, interior, *light);
        entry.surfaces.assign(surfaces, surfaces + found);
      }
    }
    const U32 count = U32(entry.surfaces.size());
    if (!count)
      continue;
    InteriorRenderPaths::drawDynamicLight(*interior, *light, centre, entry.surfaces.data(), count,
                                          dglGLPrefs().multitexture);
  }
  lights.clearObjectLights();
}

namespace {

bool surfacesInBox(const void *body, const Box3F &box, U32 *out, U32 &count)
{
  return static_cast<const Interior *>(body)->getSurfacesForBox(box, out, count);
}

// The effect kit's ground decals over the body's surfaces.
void renderZodiacs(Interior &interior, const MatrixF &worldToObj, const Point3F &scale, const Box3F &objBox)
{
  // Built on first use and kept with the body; only a change in the number of surfaces rebuilds
  // it.
  if (interior.zodiacSurfaces.size() != interior.surfaces.size()) {
    interior.zodiacSurfaces.resize(interior.surfaces.size());
    for (size_t i = 0; i < interior.surfaces.size(); i++) {
      const Interior::Surface &s = interior.surfaces[i];
      interior.zodiacSurfaces[i] = {s.windingStart, s.windingCount, s.planeIndex};
    }
  }
  static_assert(sizeof(Interior::InteriorPoint) == 16, "zodiacs read 16-byte points");
  vfxZodiacRenderer::InteriorTables tables;
  // Planes and points are passed by address and read under the zodiac renderer's own types, so a
  // change to either layout must be made on both sides.
  tables.planes = reinterpret_cast<const vfxZodiacRenderer::InteriorPlane *>(interior.planes.data());
  tables.surfaces = interior.zodiacSurfaces.data();
  tables.surfaceCount = U32(interior.zodiacSurfaces.size());
  tables.points = reinterpret_cast<const U8 *>(interior.points.data());
  tables.windings = interior.windings.data();
  tables.collectSurfacesInBox = surfacesInBox;
  tables.interior = &interior;
  vfxZodiacRenderer::renderInteriorZodiacs(tables, worldToObj, scale, objBox);
}

} // namespace

constexpr GLenum kFogCoordinateSource = 0x8450;

// Linear GL fog by each vertex's fog coordinate: 0 clear, 1 the fog colour.
static void startCoordinateFog(const ColorF &c)
{
  constexpr GLenum FogCoordinate = 0x8451;
  glFogi(kFogCoordinateSource, GLint(FogCoordinate));
  const GLfloat colour[4] = {c.red, c.green, c.blue, 1.0f};
  glEnable(GL_FOG);
  // Linear fog keeps (end - c) / (end - start) of the surface colour, which for 0 and 1 is 1 - c:
  // a fog amount of 0.25 keeps 0.75.
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0.0f);
  glFogf(GL_FOG_END, 1.0f);
  glFogfv(GL_FOG_COLOR, colour);
}

// Turns mRenderList into draw records, in the same order, and returns how many were written. out
// must have room for the whole list. A light of 0 means the surface is drawn without a light map;
// with lightMapped false every record gets that.
U32 InteriorInstance::collectDrawSurfaces(const Interior &interior, MaterialList *materials, bool lightMapped,
                                          InteriorRenderPaths::DrawSurface *out) const
{
  U32 count = 0;
  for (U32 i : mRenderList) {
    const Interior::Surface &s = interior.surfaces[i];
    if (!s.windingCount)
      continue;
    GLuint base = 0;
    if (materials && s.textureIndex < materials->size())
      base = materials->getMaterial(s.textureIndex).getGLTexture();
    if (!base)
      continue; // special materials draw nothing
    if (isMirrorSurface(mRenderDetail, i))
      continue;
    GLuint light = 0;
    if (lightMapped && interior.lightMapHandle != -1 && mLMHandle != -1 && i < interior.normalLightMapIndices.size()) {
      const std::vector<U8> &indices = mAlarmState ? interior.alarmLightMapIndices : interior.normalLightMapIndices;
      light = gInteriorLMManager.getHandle(interior.lightMapHandle, mLMHandle, indices[i]).getGLTexture();
    }
    out[count++] = {i, base, light};
  }
  return count;
}

void InteriorInstance::renderObject(SceneState *state, SceneRenderImage *image)
{
  if (image && image->obj == this && image->ownerIndex >= 0) {
    mRenderDetail = U32(image->ownerIndex);
    mRenderStartZone = image->ownerZone;
  }
  if (!mInteriorRes || mRenderDetail >= getDetailCount())
    return;
  // The editor leaves out what it has hidden.
  if (smEditorActive) {
    const char *hidden = getDataField(StringTable->insert("hidden"), nullptr);
    if (hidden && dAtob(hidden))
      return;
  }
  Interior *interior = getDetailInterior(mRenderDetail);
  InstanceLightSet &set = mLightInfo[mRenderDetail];
  MaterialList *materials = mRenderDetail < mMaterialMaps.size() ? mMaterialMaps[mRenderDetail].get() : nullptr;

  // The surfaces of the zones this view renders that face the camera.
  FrameAllocatorMarker frameMark;
  InteriorRenderContext context;
  context.sceneState = state;
  context.baseZone = mZoneRangeStart == -1 ? 0 : U32(mZoneRangeStart);
  context.outsideZone = getNumCurrZones() ? getCurrZone(0) : 0;
  for (U32 i = 0; i < getNumCurrZones(); ++i)
    if (getCurrZone(i) < state->getZoneCount() && state->getZoneState(getCurrZone(i)).render) {
      context.outsideZone = getCurrZone(i);
      break;
    }
  const Point3F localCamera = renderObjectSpace(state->getCameraPosition());
  Point3F forward, up(0, 0, 1);
  MatrixF cameraMatrix = state->getModelview();
  cameraMatrix.inverse();
  cameraMatrix.getColumn(1, forward);
  mRenderWorldToObj.mulV(forward, forward);
  forward.convolve(mObjScale);
  forward.normalizeSafe();
  mRenderWorldToObj.mulV(up, up);
  up.convolve(mObjScale);
  // The scene's zone records are level 0's; another level sees its own
  // zones through its own portals.
  if (mRenderDetail != 0) {
    InteriorVisibility::setupZoneFrustums(*interior, state, getNumCurrZones() ? S32(getCurrZone(0)) : -1,
                                          interior->getZoneForPoint(localCamera), mRenderObjToWorld, mObjScale,
                                          state->isFlipCull());
    const std::vector<InteriorVisibility::ZoneVisibility> &zones = InteriorVisibility::state().zones;
    // Frame memory under frameMark: these flags and the draw list below are gone when this
    // function returns, so nothing may keep a pointer to them.
    U8 *flags = static_cast<U8 *>(FrameAllocator::alloc(U32(zones.size() + 1)));
    for (size_t z = 0; z < zones.size(); ++z)
      flags[z] = zones[z].render;
    context.useZoneVisibility = true;
    context.zoneVisibility = flags;
  }
  const bool useFogCoordinates = !smUseTexturedFog && dglGLPrefs().fogCoord;
  InteriorRenderSetup::setupRender(*interior, context, localCamera, forward, up, mRenderObjToWorld.getPosition().z,
                                   mObjScale, smRenderEnvironmentMaps && dglGLPrefs().multitexture,
                                   useFogCoordinates);
  const InteriorRenderSetup::Lists &lists = InteriorRenderSetup::lists();
  // mRenderList must be filled before collectDrawSurfaces, which reads the member and is handed no
  // list.
  std::vector<U32> &visible = mRenderList;
  visible.assign(lists.renderList, lists.renderList + lists.renderCount);

  // Only visible surfaces are refreshed; the others stay dirty until a view shows them.
  if (!smUseVertexLighting && gInteriorLMManager.getInteriorCount())
    for (U32 i : visible)
      if (i < set.dirtySurfaces.size() && set.dirtySurfaces[i]) {
        refreshSurfaceLightMap(interior, set, i);
        set.dirtySurfaces[i] = false;
      }

  // GL lights are placed under the camera's transform, before the instance's.
  LightManager *glLights = mDoGLLighting && mSceneManager ? &mSceneManager->getLightManager() : nullptr;
  if (glLights)
    glLights->setupObjectLights(this);
  // From inside, the projection of the zone the traversal started in (the
  // instance's own zone, the outside, may be seen only through a doorway);
  // else the union of the instance's rendered zones.
  const RectI viewport = mRenderStartZone > 0 && mZoneRangeStart != -1
                             ? state->beginZoneProjection(U32(mZoneRangeStart + mRenderStartZone - 1))
                             : state->beginObjectProjection(this);
  // Far enough that a texel is a sliver of a pixel: the small textures.
  const F32 distance = (getRenderWorldBox().getClosestPoint(state->getCameraPosition()) - state->getCameraPosition()).len();
  // One over averageTexelScale is the length of a texel: at 32 texels per unit, 1/32. The flag is
  // static and outlives this call, so it is cleared at the end; a return added in between would
  // leave it on for other drawing.
  if (distance != 0.0f && interior->averageTexelScale > 0.0f &&
      dglProjectRadius(distance, 1.0f / interior->averageTexelScale) < 0.0625f)
    TextureManager::useSmallTextures = true;
  glPushMatrix();
  dglMultMatrix(&mRenderObjToWorld);
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  const bool multi = dglGLPrefs().multitexture;
  // With fog coordinates GL fogs each vertex by its point's fog amount (0
  // clear, 1 the fog colour); without them a second pass lays the haze
  // texture over the surfaces.
  const bool fog = lists.fogActive && useFogCoordinates;
  const bool texturedFog = lists.fogActive && !useFogCoordinates;
  if (fog)
    startCoordinateFog(state->getFogColor());

  // Under vertex lighting the light maps give way to the instance's colours
  // per winding entry, modulating the base texture; without multitexture
  // the colours are all there is.
  const std::vector<ColorI> *colours = nullptr;
  if ((smUseVertexLighting || !multi) && mRenderDetail < mVertexColorsNormal.size()) {
    const std::vector<ColorI> &normal = mVertexColorsNormal[mRenderDetail];
    const std::vector<ColorI> &alarm = mVertexColorsAlarm[mRenderDetail];
    // The colours are indexed by winding entry, so an array of any other size is refused: a wrong
    // alarm set falls back to the normal colours, and a wrong normal set to no colours at all.
    colours = mAlarmState && alarm.size() == interior->windings.size() ? &alarm : &normal;
    if (colours->size() != interior->windings.size())
      colours = nullptr;
  }
  InteriorRenderPaths::Options paths;
  // GL lighting takes precedence over the colours. With neither, the light-mapped path runs, and
  // goes without light maps when multitexture is off, since collectDrawSurfaces is then asked for
  // none.
  paths.path = mDoGLLighting ? InteriorRenderPaths::Path::GLLit
               : colours     ? InteriorRenderPaths::Path::VertexLit
                             : InteriorRenderPaths::Path::LightMapped;
  paths.colours = colours ? colours->data() : nullptr;
  paths.fog = fog;
  paths.lockArrays = smLockArrays && dglGLPrefs().compiledVertexArray;
  // Read by the GLLit path, which walks the whole body itself; the other paths get the list that
  // setupRender has already narrowed.
  paths.faceCamera = true;
  paths.localCamera = localCamera;
  // Detail layers on units 2 and 3 at the base texture's coordinates.
  paths.detail = multi && LightManager::useDetailMaps();

  auto *draw = static_cast<InteriorRenderPaths::DrawSurface *>(
      FrameAllocator::alloc(U32(sizeof(InteriorRenderPaths::DrawSurface) * (visible.size() + 1))));
  const U32 drawCount =
      collectDrawSurfaces(*interior, materials, paths.path == InteriorRenderPaths::Path::LightMapped && multi, draw);
  InteriorRenderPaths::drawSurfaces(*interior, draw, drawCount, paths);
  if (texturedFog && paths.path != InteriorRenderPaths::Path::GLLit)
    InteriorRenderPaths::drawTexturedFog(*interior, draw, drawCount, lists.fogCoords,
                                         SceneGraph::getFogTexture(state).getGLTexture(),
                                         paths.path == InteriorRenderPaths::Path::VertexLit, paths.lockArrays);
  if (glLights)
    glLights->resetLights();
  // GL fog would mix the fog colour into the reflections, so it is off for this pass and the
  // vertex alpha falls with the fog instead.
  if (paths.path == InteriorRenderPaths::Path::LightMapped && multi && smRenderEnvironmentMaps) {
    if (fog)
      glDisable(GL_FOG);
    InteriorRenderPaths::drawEnvironmentMaps(*interior, lists.environmentList, lists.environmentCount,
                                             localCamera, fog);
    if (fog)
      glEnable(GL_FOG);
  }

  renderZodiacs(*interior, mRenderWorldToObj, mObjScale, mObjBox);

  if (smDynamicLights)
    renderDynamicLights(state, interior);

  // The coordinate source is global GL state; left as it was, later fogged drawing would expect
  // fog coordinates with its vertices.
  if (fog) {
    glFogi(kFogCoordinateSource, GLint(0x8452)); // the fragment depth again
    glDisable(GL_FOG);
  }
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPopMatrix();
  SceneState::endObjectProjection(viewport);
  TextureManager::useSmallTextures = false;
}
