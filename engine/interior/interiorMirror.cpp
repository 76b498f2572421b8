// The mirrors of a placed interior as the scene's transform portals: the
// scene seen through a mirror is drawn reflected within a stencil mask of
// its surfaces, which are then drawn over it at their opacity.
#include <algorithm>

#include "dgl/dgl.h"
#include "dgl/materialList.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorSubObject.h"
#include "interior/interiorVisibility.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"

namespace {

// The frame whose first mirror has cleared the stencil buffer.
U32 gStencilClearedFrame = ~0u;

// A mirror's plane in object space (its first surface's, flip applied).
PlaneF mirrorPlane(const Interior &interior, const MirrorSubObject &mirror)
{
  return interior.getPlane(interior.surfaces[mirror.surfaceStart].planeIndex);
}

// Emits positions only, in unscaled object space, so the caller must have set the matrix, colour
// and render state.
void drawSurface(const Interior &interior, U32 surface)
{
  U32 fan[Interior::MaxWindingPoints];
  const U32 n = interior.getSurfaceFan(surface, fan);
  glBegin(GL_POLYGON);
  for (U32 k = 0; k < n; ++k) {
    const Point3F &p = interior.points[fan[k]].point;
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}

} // namespace

// Unpacks the index built in prepMirrors: detail in the upper 16 bits, list position in the lower,
// so 0x10002 is entry 2 of detail 1. A mirror is returned only if it has at least one surface and
// its range lies inside its interior, which the methods below rely on when they index surfaces.
// The reflection is computed here if it is not ready yet.
MirrorSubObject *InteriorInstance::portalMirror(U32 portalIndex) const
{
  const U32 detail = portalIndex >> 16, index = portalIndex & 0xFFFF;
  if (!mInteriorRes || detail >= mInteriorSubObjects.size() || index >= mInteriorSubObjects[detail].size())
    return nullptr;
  auto *mirror = dynamic_cast<MirrorSubObject *>(mInteriorSubObjects[detail][index].get());
  if (!mirror || mirror->detailLevel >= getDetailCount() ||
      mirror->surfaceStart + mirror->surfaceCount > getDetailInterior(mirror->detailLevel)->surfaces.size() ||
      !mirror->surfaceCount)
    return nullptr;
  if (!mirror->transformsReady)
    mirror->computeReflection();
  return mirror;
}

// Maps an interior zone to the scene's numbering: with a range start of 10, zone 3 becomes 12.
// Zone 0, or an interior without a range, uses the object's own current zone.
U32 InteriorInstance::mirrorZone(const MirrorSubObject &mirror) const
{
  if (mZoneRangeStart != -1 && mirror.zone != 0)
    return U32(mZoneRangeStart) + mirror.zone - 1;
  return getCurrZone(0);
}

// The range is half open: start 8 and count 2 match surfaces 8 and 9. With mirrors switched off,
// no surface counts as one.
bool InteriorInstance::isMirrorSurface(U32 detail, U32 surface) const
{
  if (!smRenderMirrors || detail >= mInteriorSubObjects.size())
    return false;
  for (const auto &sub : mInteriorSubObjects[detail])
    if (auto *mirror = dynamic_cast<const MirrorSubObject *>(sub.get()))
      if (surface >= mirror->surfaceStart && surface < mirror->surfaceStart + mirror->surfaceCount)
        return true;
  return false;
}

void InteriorInstance::prepMirrors(SceneState *state, U32 detail, const Point3F &localCamera, bool modifyBaseZoneState)
{
  if (!smRenderMirrors || detail >= mInteriorSubObjects.size())
    return;
  for (U32 i = 0; i < mInteriorSubObjects[detail].size(); ++i) {
    MirrorSubObject *mirror = portalMirror((detail << 16) | i);
    if (!mirror)
      continue;
    const Interior &interior = *getDetailInterior(mirror->detailLevel);
    const U32 zone = mirrorZone(*mirror);
    // Skips a mirror whose zone is not being rendered. The test is waived for zone 0 when the base
    // zone state is being modified.
    if ((!modifyBaseZoneState || mirror->zone != 0) &&
        (zone >= state->getZoneCount() || !state->getZoneState(zone).render))
      continue;
    const PlaneF plane = mirrorPlane(interior, *mirror);
    // A camera behind the mirror, or closer than 0.005 to its plane, gets no reflection. The plane
    // is in object space, so localCamera must be too.
    if (plane.distToPlane(localCamera) < 0.005f)
      continue;
    // The reflected view starts just in front of the mirror.
    Point3F start = mirror->centroid + Point3F(plane.x, plane.y, plane.z) * 0.01f;
    // The offset was added in object space, so it is scaled as well: a scale of 2 along the normal
    // puts the start 0.02 in front.
    start.convolve(mObjScale);
    mRenderObjToWorld.mulP(start);
    state->addPortalTransform(this, (detail << 16) | i, zone, start, true);
  }
}

// The reflection is multiplied onto a copy of the old view, so an index that yields no mirror
// leaves the view unchanged.
void InteriorInstance::transformPortalView(U32 portalIndex, const MatrixF &oldMV, MatrixF *newMV)
{
  *newMV = oldMV;
  if (MirrorSubObject *mirror = portalMirror(portalIndex))
    newMV->mul(mirror->reflectionMatrix);
}

void InteriorInstance::transformPortalPoint(U32 portalIndex, const Point3F &oldPoint, Point3F *newPoint)
{
  *newPoint = oldPoint;
  if (MirrorSubObject *mirror = portalMirror(portalIndex))
    mirror->reflectionMatrix.mulP(*newPoint);
}

// Limits the view to what the mirror's surfaces cover. Without a mirror it returns false and
// leaves the outputs unwritten.
bool InteriorInstance::computePortalFrustum(U32 portalIndex, const F64 *oldFrustum, F64 nearPlane, F64 farPlane,
                                            const RectI &oldViewport, F64 *newFrustum, RectI &newViewport,
                                            bool flippedMatrix)
{
  MirrorSubObject *mirror = portalMirror(portalIndex);
  if (!mirror)
    return false;
  return InteriorVisibility::computeSurfaceFrustum(*getDetailInterior(mirror->detailLevel), mirror->surfaceStart,
                                                   mirror->surfaceCount, nearPlane, farPlane, oldFrustum, oldViewport,
                                                   mRenderObjToWorld, mObjScale, flippedMatrix, newFrustum,
                                                   newViewport);
}

void InteriorInstance::getPortalPlane(U32 portalIndex, PlaneF *plane)
{
  if (MirrorSubObject *mirror = portalMirror(portalIndex))
    *plane = mirror->worldPlane;
}

// Builds the mask in two passes under the parent's projection, since the mirror itself is seen in
// the parent's view. The stencil test is not disabled here; closePortal does that.
void InteriorInstance::openPortal(U32 portalIndex, SceneState *, SceneState *parentState)
{
  MirrorSubObject *mirror = portalMirror(portalIndex);
  if (!mirror || !parentState)
    return;
  const Interior &interior = *getDetailInterior(mirror->detailLevel);
  const U32 zone = mirrorZone(*mirror);
  if (zone < parentState->getZoneCount())
    parentState->setupZoneProjection(zone);
  glPushMatrix();
  dglMultMatrix(&mRenderObjToWorld);
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);

  glClearStencil(0);
  // Clearing obeys the stencil write mask, so all bits are opened first.
  glStencilMask(~0u);
  glEnable(GL_STENCIL_TEST);
  // The first mirror of a frame clears the mask.
  if (gStencilClearedFrame != SceneGraph::smFrameNumber) {
    gStencilClearedFrame = SceneGraph::smFrameNumber;
    glClear(GL_STENCIL_BUFFER_BIT);
  }

  // The mirror's area: stencil 1, filled with the fog colour ...
  const ColorF &fog = parentState->getFogColor();
  glColor4f(fog.red, fog.green, fog.blue, 1.0f);
  glStencilFunc(GL_ALWAYS, 1, ~0u);
  // The 1 is written only where the mirror passes the depth test, so parts hidden by nearer
  // geometry stay out of the mask.
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  for (U32 s = mirror->surfaceStart; s < mirror->surfaceStart + mirror->surfaceCount; ++s)
    drawSurface(interior, s);
  // ... and its depth pushed to the far plane.
  glDepthRange(1.0, 1.0);
  // With the depth range collapsed to 1 and the test always passing, masked pixels get the
  // farthest depth, and the reflected scene is not hidden by what was drawn there before. This
  // must follow the first pass, which needs the real depths.
  glDepthFunc(GL_ALWAYS);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glStencilFunc(GL_EQUAL, 1, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  for (U32 s = mirror->surfaceStart; s < mirror->surfaceStart + mirror->surfaceCount; ++s)
    drawSurface(interior, s);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthRange(0.0, 1.0);
  glPopMatrix();
  dglResetRenderState();
}

// Blends the mirror's own surface over the finished reflection and ends the masking. Unlike in
// openPortal, a null parentState only skips the projection setup.
void InteriorInstance::closePortal(U32 portalIndex, SceneState *, SceneState *parentState)
{
  MirrorSubObject *mirror = portalMirror(portalIndex);
  if (!mirror)
    return;
  const Interior &interior = *getDetailInterior(mirror->detailLevel);
  if (parentState) {
    const U32 zone = mirrorZone(*mirror);
    if (zone < parentState->getZoneCount())
      parentState->setupZoneProjection(zone);
  }
  glPushMatrix();
  dglMultMatrix(&mRenderObjToWorld);
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  // The mirror's own surface over the reflection; the mask is cleared where
  // it is drawn.
  glStencilFunc(GL_EQUAL, 1, ~0u);
  // Zeroing matters for the next mirror of the frame, because openPortal clears the buffer only
  // once per frame.
  glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const U32 first = mirror->surfaceStart;
  const MaterialList *materials =
      mirror->detailLevel < mMaterialMaps.size() ? mMaterialMaps[mirror->detailLevel].get() : nullptr;
  // Zero means no base texture, and the surface is then drawn without one. The first surface
  // supplies the texture and light map for the whole mirror.
  GLuint base = 0;
  if (materials && interior.surfaces[first].textureIndex < materials->size())
    base = materials->getMaterial(interior.surfaces[first].textureIndex).getGLTexture();
  const bool multi = dglGLPrefs().multitexture;
  GLuint light = 0;
  if (multi && interior.lightMapHandle != -1 && mLMHandle != -1 && first < interior.normalLightMapIndices.size())
    light = gInteriorLMManager.getHandle(interior.lightMapHandle, mLMHandle, interior.normalLightMapIndices[first])
                .getGLTexture();
  if (base) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, base);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  if (light) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, light);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Back to unit 0, so that later texture calls do not act on the light map's unit.
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  // The opacity weighs the surface against the reflection: with an opaque texture, 0.25 keeps
  // three quarters of the reflection.
  glColor4f(1.0f, 1.0f, 1.0f, mirror->opacity);
  for (U32 s = first; s < first + mirror->surfaceCount; ++s) {
    // Using the first surface's planes throughout lets the base texture run on across surface
    // borders, while the light map planes are taken per surface.
    const Interior::TexCoordPlanes &tg = interior.texGens[interior.surfaces[first].texGenIndex];
    const Interior::TexCoordPlanes &lg = interior.lightMapTexGens[s];
    U32 fan[Interior::MaxWindingPoints];
    const U32 n = interior.getSurfaceFan(s, fan);
    glBegin(GL_POLYGON);
    for (U32 k = 0; k < n; ++k) {
      const Point3F &p = interior.points[fan[k]].point;
      // Each coordinate is a plane evaluated at the vertex: an s plane of (0.5,0,0) with d 0.25
      // gives 1.25 at x = 2.
      glMultiTexCoord2fARB(GL_TEXTURE0_ARB, mDot(tg.sPlane, p) + tg.sPlane.d, mDot(tg.tPlane, p) + tg.tPlane.d);
      if (light)
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, mDot(lg.sPlane, p) + lg.sPlane.d, mDot(lg.tPlane, p) + lg.tPlane.d);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glDepthFunc(GL_LEQUAL);
  glPopMatrix();
  // Left on, the test would go on restricting whatever is drawn after the mirror.
  glDisable(GL_STENCIL_TEST);
  dglResetRenderState();
}
