// Projected bitmap shadows and the global shadow detail level.
#include "game/shadow.h"

#include <cmath>

#include "collision/depthSortList.h"
#include "dgl/gTexManager.h"
#include "game/shadowBatch.h"
#include "game/shapeBase.h"
#include "lightingSystem/objectShadows.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "math/bitRender.h"
#include "math/mSphere.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sim/sceneObject.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Projects an object's silhouette along the light onto the geometry behind it and queues the
// result for batched drawing. For one frame, drawShadow sets the flags and radius, and prepare
// then decides whether the shadow shows, cuts the receiving polygons in light space and picks a
// bitmap size. Only when prepare sets mRegenerate are the bits cleared, drawn and turned into the
// bitmap, in that order, before render hands the pieces to ShadowBatch. The bit buffer, polygon
// list and search volume are shared by all shadows, so one shadow must be finished before the next
// begins.
const Shadow::DistanceRow Shadow::smDistanceTable[4] = {
    {0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {500.0f, 1.0f, 0.5f}, {1000.0f, 1.0f, 0.7f}};

#define KV_GENERIC {0.0f, 0, 0, 0, 1}
// One table per quality level, each with its rows in falling minimum pixel size. lookupDetail
// takes the first row that fits, so the order matters, and the last row, with minimum 0, catches
// whatever is left.
const Shadow::DetailRow Shadow::smDetailTables[NumQualityLevels][4] = {
    {{130, 5, 256, 1, 0}, {25, 10, 128, 1, 0}, {5, 20, 64, 1, 0}, KV_GENERIC},
    {{130, 10, 256, 1, 0}, {25, 20, 128, 1, 0}, {7, 50, 64, 0, 0}, KV_GENERIC},
    {{130, 10, 128, 1, 0}, {25, 20, 128, 1, 0}, {7, 50, 64, 0, 0}, KV_GENERIC},
    {{130, 20, 64, 1, 0}, {25, 40, 64, 1, 0}, {7, 100, 32, 1, 0}, KV_GENERIC},
    {{130, 25, 64, 1, 0}, {25, 50, 64, 1, 0}, {10, 100, 32, 1, 0}, KV_GENERIC},
    {{130, 25, 64, 1, 0}, {25, 75, 32, 1, 0}, {10, 0, 0, 0, 1}, KV_GENERIC},
    {{130, 0, 0, 0, 1}, {25, 0, 0, 0, 1}, {10, 0, 0, 0, 1}, KV_GENERIC},
};
#undef KV_GENERIC

F32 Shadow::smGlobalLevel = 1.0f;
// Derived from the same 1.0 as smGlobalLevel. The setter returns early for a level within 0.001 of
// the current one, so differing start values would not be corrected by setting 1.0.
Shadow::DetailValues Shadow::smValues = Shadow::deriveDetailValues(1.0f);
F32 Shadow::smLightStrength = 1.0f;

namespace {

// Live Shadow objects: the first one creates the shared bitmap and polygon list, the last one
// frees them.
S32 gShadowCount = 0;
// Shared by all shadows and raised before each use, so new bitmap contents get a new number even
// if the memory address is reused; render passes 0 when there is no bitmap.
U32 gBitmapVersions = 0;
GBitmap *gGenericBitmap = nullptr;
DepthSortList *gPolyList = nullptr;
// Scratch silhouette with one bit per pixel, reused by each shadow that regenerates.
Vector<U32> gBits;
// The box and sphere are set by buildPartition just before its container search, because
// addReceiver reads them from here.
Box3F gShadowBox;
SphereF gShadowSphere(Point3F(0, 0, 0), 0);
Point3F gCorners[4];

GBitmap *makeGenericBitmap()
{
  GBitmap *bitmap = new GBitmap(Shadow::GenericShadowSize, Shadow::GenericShadowSize, false, GBitmap::FormatIntensity8);
  U8 *bits = bitmap->getWritableBits();
  const S32 half = Shadow::GenericShadowSize / 2;
  for (S32 j = 0; j < Shadow::GenericShadowSize; j++)
    for (S32 i = 0; i < Shadow::GenericShadowSize; i++) {
      // Squared distance from the centre as a fraction of the squared half size: 0 gives 180, 0.5
      // gives 90. The cut at 0.99 also keeps the corners, where d reaches 2, from turning negative
      // and wrapping in the U8.
      const F32 d = F32((i - half) * (i - half) + (j - half) * (j - half)) / F32(half * half);
      bits[j * Shadow::GenericShadowSize + i] = d > 0.99f ? 0 : U8(S32(180.0f - 180.0f * d));
    }
  return bitmap;
}

struct ReceiverQuery {
  DepthSortList *list;
};

void addReceiver(SceneObject *object, void *key)
{
  DepthSortList *list = static_cast<ReceiverQuery *>(key)->list;
  const bool interior = (object->getTypeMask() & 0x80) != 0;
  // The occlusion flag is global to all clipped lists, so it is set for this one object and put
  // back afterwards.
  const bool saved = ClippedPolyList::polysOcclude;
  ClippedPolyList::polysOcclude = interior;
  object->buildPolyList(list, gShadowBox, gShadowSphere);
  ClippedPolyList::polysOcclude = saved;
}

} // namespace

// ---- the global level ----

Shadow::DetailValues Shadow::deriveDetailValues(F32 level)
{
  // Level 1 gives detail 2, scale 1, minimum size 6 and no bend or shrink; level 0 gives 3, 0.5,
  // 10, 0.85 and 0.5.
  DetailValues v;
  v.minShadowDetail = level <= 0.49f ? 3 : 2;
  v.detailScale = (level + 1.0f) * 0.5f;
  v.minPixelSize = level > 0.7f ? 6.0f : level > 0.4f ? 7.0f : level > 0.3f ? 8.0f : level > 0.2f ? 9.0f : 10.0f;
  v.lightBend = (1.0f - level) * 0.85f;
  v.lengthShrink = (1.0f - level) * 0.5f;
  return v;
}

void Shadow::setGlobalShadowDetailLevel(F32 level)
{
  // A NaN fails both clamp comparisons below and would be stored as the level.
  if (!std::isfinite(level)) {
    Con::errorf("setShadowDetailLevel: %g is not a level (0 to 1)", level);
    return;
  }
  level = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
  if (std::fabs(level - smGlobalLevel) < 0.001f)
    return;
  smGlobalLevel = level;
  smValues = deriveDetailValues(level);
  Con::setFloatVariable("$pref::Shadows", level);
}

ConsoleFunction(setShadowDetailLevel, void, 2, 2, "(level)")
{
  Shadow::setGlobalShadowDetailLevel(F32(dAtof(argv[1])));
}

// Interpolates linearly between rows and holds the end rows outside them. Distance 300 lies
// halfway between 100 and 500, so the bend is 0.5 and the length factor 0.25.
void Shadow::lookupDistance(F32 distance, F32 &lightBend, F32 &length)
{
  const DistanceRow *t = smDistanceTable;
  if (distance <= t[0].distance) {
    lightBend = t[0].lightBend, length = t[0].length;
    return;
  }
  for (S32 i = 1; i < 4; i++) {
    if (distance <= t[i].distance) {
      const F32 k = (distance - t[i - 1].distance) / (t[i].distance - t[i - 1].distance);
      lightBend = t[i - 1].lightBend + k * (t[i].lightBend - t[i - 1].lightBend);
      length = t[i - 1].length + k * (t[i].length - t[i - 1].length);
      return;
    }
  }
  lightBend = t[3].lightBend, length = t[3].length;
}

const Shadow::DetailRow &Shadow::lookupDetail(const DetailRow *table, F32 pixelSize)
{
  for (S32 i = 0; i < 3; i++)
    if (table[i].minPixelSize <= pixelSize)
      return table[i];
  return table[3];
}

const Vector<U32> &Shadow::bits() { return gBits; }
GBitmap *Shadow::genericBitmap() { return gGenericBitmap; }

// ---- lifecycle ----

Shadow::Shadow()
{
  if (gShadowCount++ == 0) {
    gGenericBitmap = makeGenericBitmap();
    gPolyList = new DepthSortList;
  }
}

Shadow::~Shadow()
{
  delete mBitmap;
  // The count falls to 0 only with the last shadow, so the shared objects outlive each shadow that
  // uses them.
  if (--gShadowCount == 0) {
    ShadowBatch::release();
    delete gGenericBitmap;
    gGenericBitmap = nullptr;
    delete gPolyList;
    gPolyList = nullptr;
    gBits.clear();
  }
}

void Shadow::setRadius(TSShapeInstance *instance, const Point3F &scale)
{
  // Half the diagonal of the scaled bounds: a 2 x 4 x 4 box at scale 1 has half extents 1, 2, 2
  // and radius 3.
  const Box3F &b = instance->getShape()->bounds;
  const Point3F e((b.max.x - b.min.x) * 0.5f * scale.x, (b.max.y - b.min.y) * 0.5f * scale.y,
                  (b.max.z - b.min.z) * 0.5f * scale.z);
  mRadius = e.len();
}

// ---- per frame ----

bool Shadow::prepare(const Point3F &pos, Point3F lightDir, F32 shadowLen, const Point3F &scale, F32 dist, F32 fog,
                     TSShapeInstance *instance)
{
  const S32 wanted = gLightingPrefs.dynamicShadowQuality;
  if (wanted != mQualityIndex) {
    S32 q = wanted < 0 ? 0 : wanted > NumQualityLevels - 1 ? NumQualityLevels - 1 : wanted;
    // The clamped value is written back so that the next frame's comparison matches; otherwise an
    // out-of-range preference would reselect the tables every frame.
    if (q != wanted)
      gLightingPrefs.dynamicShadowQuality = q;
    mQualityIndex = q;
    mDetailTable = smDetailTables[q];
    mDistanceTable = smDistanceTable;
  }

  const TSShape *shape = instance->getShape();
  F32 m = scale.x > scale.y ? scale.x : scale.y;
  m = m > scale.z ? m : scale.z;
  if (m <= 0.0f)
    m = 1.0f;
  // Dividing the distance by the largest scale has the effect of enlarging the shape; a scale of 0
  // or less counts as 1 to keep the division valid.
  F32 d = dist / m;
  if (d < 0.001f)
    d = 0.001f;
  const F32 pixelSize = dglProjectRadius(d, shape->radius) * dglGetPixelScale() * TSShapeInstance::smDetailAdjust;
  const F32 minSize = shape->smallestVisibleSize > smValues.minPixelSize ? shape->smallestVisibleSize
                                                                         : smValues.minPixelSize;
  const F32 scaled = pixelSize * smValues.detailScale;
  if (minSize > scaled)
    return false;
  // Fades the shadow out as it nears the minimum size: minimum 6 against a scaled 8 gives k 0.75
  // and fade 0.5. The stronger of fade and fog wins. The test above has already returned for a
  // scaled size of 0, since the minimum is at least 6.
  const F32 k = minSize / scaled;
  const F32 fade = k > 0.5f ? (k - 0.5f) * 2.0f : 0.0f;
  if (fade > fog) {
    if (fade >= 0.99f)
      return false;
    fog = fade;
  }

  F32 bend, lengthFactor;
  // A shadow that may not move keeps its partition, so it is built as if at distance 0 rather than
  // at whatever distance it was first seen from.
  lookupDistance(mNoMove ? 0.0f : dist, bend, lengthFactor);
  const DetailRow &row = lookupDetail(mDetailTable, pixelSize);
  const bool generic = row.generic || mSimple;

  // A fixed shadow reuses its polygons, but one that found no receiver tries again each frame.
  if (!mNoMove || mPolys.empty()) {
    const F32 f = (1.0f - smValues.lightBend) * (1.0f - bend);
    if (f < 0.99f) {
      // Pulls the light toward straight down: z of -0.5 with f 0.5 becomes -0.75 before
      // normalizing, and f 0 gives z of -1.
      lightDir.z = lightDir.z * f - (1.0f - f);
      lightDir.normalizeSafe();
    }
    const F32 length = (1.0f - smValues.lengthShrink) * (1.0f - lengthFactor) * shadowLen;
    const F32 r = generic ? mRadius * GenericRadiusFactor : mRadius;
    buildPartition(pos, lightDir, r, length);
  }
  computeColors(fog);

  if (mPolys.empty())
    return false;
  mRegenerate = false;
  // Generic shadows own no bitmap; render passes null for them and nothing is regenerated.
  if (generic) {
    delete mBitmap;
    mBitmap = nullptr;
    mBitmapSize = 0;
    return true;
  }
  const U32 now = Platform::getVirtualMilliseconds();
  // Unsigned subtraction stays right when the millisecond clock wraps. With mNoAnimate, only a
  // missing bitmap or a changed size or blur causes a redraw.
  const bool due = now - mLastUpdate >= U32(row.updateInterval) && !mNoAnimate;
  if (!mBitmap || row.bitmapSize != mBitmapSize || row.blur != mBlur || due) {
    mBlur = row.blur;
    mLastUpdate = now;
    mRegenerate = true;
    if (!mBitmap || row.bitmapSize != mBitmapSize) {
      delete mBitmap;
      mBitmapSize = row.bitmapSize;
      mBitmap = new GBitmap(U32(mBitmapSize), U32(mBitmapSize), false, GBitmap::FormatIntensity8);
      dMemset(mBitmap->getWritableBits(), 0, size_t(mBitmapSize) * size_t(mBitmapSize));
      mBitmapVersion = ++gBitmapVersions;
    }
  }
  return true;
}

void Shadow::buildPartition(const Point3F &pos, const Point3F &lightDir, F32 r, F32 length)
{
  // The reference must not be parallel to the light or the cross product is zero. A light along x
  // has z 0 and so takes the z axis.
  const Point3F ref = std::fabs(lightDir.z) > 0.001f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
  Point3F x = mCross(lightDir, ref);
  x.normalizeSafe();
  Point3F z = mCross(x, lightDir);
  z.normalizeSafe();
  // In light space y runs along the light from pos, while x and z span the shadow's square.
  mLightMatrix.identity();
  mLightMatrix.setColumn(0, x);
  mLightMatrix.setColumn(1, lightDir);
  mLightMatrix.setColumn(2, z);
  mLightMatrix.setPosition(pos);
  mInverseLightMatrix = mLightMatrix;
  mInverseLightMatrix.inverse();

  // Exists whenever a Shadow does, since the first constructor makes it.
  DepthSortList &list = *gPolyList;
  list.clear();
  list.setExtent(mInverseLightMatrix, Point3F(2.0f * r, length, 2.0f * r));
  list.setInterestNormal(lightDir);
  mInverseLength = 1.0f / (length > 1.0f ? length : 1.0f);

  // the shadow volume in the world
  gShadowBox.min.set(1e30f, 1e30f, 1e30f);
  gShadowBox.max.set(-1e30f, -1e30f, -1e30f);
  for (S32 i = 0; i < 8; i++) {
    // The bits of i choose the corner: i = 5 gives (r, 0, r), and 2 gives (-r, length, -r).
    Point3F p((i & 1) ? r : -r, (i & 2) ? length : 0.0f, (i & 4) ? r : -r);
    mLightMatrix.mulP(p);
    gShadowBox.min.setMin(p);
    gShadowBox.max.setMax(p);
  }
  Point3F centre(0, length * 0.5f, 0);
  mLightMatrix.mulP(centre);
  // Reaches from the middle of the volume to a corner: r 2 and length 2 give sqrt(8 + 1) = 3.
  gShadowSphere.set(centre, std::sqrt(2.0f * r * r + length * length * 0.25f));

  ReceiverQuery query{&list};
  gClientContainer.findObjects(gShadowBox, ReceiverTypeMask, addReceiver, &query);

  gCorners[0].set(-r, 0, -r);
  gCorners[1].set(-r, 0, r);
  gCorners[2].set(r, 0, r);
  gCorners[3].set(r, 0, -r);
  mPolys.clear();
  mVertices.clear();
  list.depthPartition(gCorners, 4, mPolys, mVertices);

  mTexCoords.setSize(mVertices.size());
  mWorldVertices.setSize(mVertices.size());
  const F32 inv = r > 0 ? 1.0f / r : 0.0f;
  for (S32 i = 0; i < mVertices.size(); i++) {
    // Maps -r to 0 and r to 1, the same square that renderToBits maps to the bitmap's pixels; a
    // radius of 0 puts every coordinate at 0.5.
    mTexCoords[i].set((mVertices[i].x * inv + 1.0f) * 0.5f, (mVertices[i].z * inv + 1.0f) * 0.5f);
    mLightMatrix.mulP(mVertices[i], mWorldVertices[i]);
  }
  // The colours are stored per vertex, so a new vertex list makes the old ones unusable even with
  // the same fog and light.
  mColorsValid = false;
}

void Shadow::computeColors(F32 fog)
{
  // A shadow that stays keeps its colours while its fog and light do.
  if (mColorsValid && fog == mColorFog && smLightStrength == mColorStrength)
    return;
  mColorsValid = true;
  mColorFog = fog;
  mColorStrength = smLightStrength;
  mColors.setSize(mVertices.size() * 4);
  for (S32 i = 0; i < mVertices.size(); i++) {
    // Darkness falls by a tenth per unit along the light: without fog and at strength 1 it is 0.5
    // at y 0 and 0.25 at y 5.
    const F32 c = (1.0f - fog) * 0.5f * smLightStrength * (1.0f - 0.1f * mVertices[i].y);
    for (S32 k = 0; k < 4; k++)
      mColors[i * 4 + k] = c;
  }
}

void Shadow::clearBits()
{
  // Needs the size prepare has chosen. A 128-pixel bitmap takes 128 * 128 / 32 = 512 words.
  const S32 dim = mBitmapSize > 0 ? mBitmapSize : GenericShadowSize;
  gBits.setSize(U32(dim * dim / 32));
  for (U32 &w : gBits)
    w = 0;
}

S32 Shadow::selectShadowDetail(TSShapeInstance *instance, F32 dist, F32 scale, S32 cap)
{
  if (cap == -1)
    cap = smValues.minShadowDetail;
  const TSShape *shape = instance->getShape();
  if (dist < 0.001f)
    dist = 0.001f;
  const F32 size = dglProjectRadius(dist, shape->radius) * dglGetPixelScale() * smValues.detailScale *
                   TSShapeInstance::smDetailAdjust * scale;
  const S32 dl = instance->selectDetailForPixelSize(size);
  // Keeps the shadow from using a finer detail than the cap, without going past the smallest
  // visible one: with cap 2 and detail 0 selected, a smallest visible detail of 4 gives 2, and one
  // of 1 gives 1.
  if (dl >= 0 && dl < cap)
    instance->setCurrentDetail(cap < shape->smallestVisibleDL ? cap : shape->smallestVisibleDL);
  return instance->getCurrentDetail();
}

void Shadow::renderToBits(TSShapeInstance *instance, const MatrixF &transform, const Point3F &scale)
{
  const S32 dim = mBitmapSize;
  if (dim <= 0 || mRadius <= 0 || gBits.size() < dim * dim / 32)
    return;
  MatrixF m;
  m.mul(mInverseLightMatrix, transform);
  m.scale(scale);
  // Pixels per unit, so that the shadow's diameter fills the bitmap. With dim 64 and radius 2, k
  // is 16, and x from -2 to 2 lands on 0 to 64 after the half-size shift below. Only x and z are
  // shifted, as y is depth along the light.
  const F32 k = F32(dim) / (2.0f * mRadius);
  for (S32 row = 0; row < 3; row++)
    for (S32 col = 0; col < 4; col++)
      m(row, col) *= k;
  m(0, 3) += F32(dim) * 0.5f;
  m(2, 3) += F32(dim) * 0.5f;
  instance->animate();
  instance->renderShadow(instance->getCurrentDetail(), m, dim, gBits.address());
}

void Shadow::finishBitmap()
{
  if (!mBitmap || mBitmapSize <= 0 || gBits.size() < mBitmapSize * mBitmapSize / 32)
    return;
  mBitmapVersion = ++gBitmapVersions;
  if (mBlur == 1)
    BitRender::bitTo8BitBlurred(reinterpret_cast<const U8 *>(gBits.address()), mBitmap->getWritableBits(),
                                mBitmapSize);
  else
    BitRender::bitTo8Bit(gBits.address(), mBitmap->getWritableBits(), mBitmapSize);
}

void Shadow::render()
{
  if (mPolys.empty() || mVertices.empty())
    return;
  // The item points at this shadow's own arrays and matrix instead of holding copies. A null
  // bitmap marks a generic shadow.
  ShadowBatch::Item item;
  item.bitmap = mBitmap;
  item.bitmapVersion = mBitmap ? mBitmapVersion : 0;
  item.lightMatrix = &mLightMatrix;
  item.polys = &mPolys;
  item.vertices = &mVertices;
  item.worldVertices = &mWorldVertices;
  item.texCoords = &mTexCoords;
  item.colors = &mColors;
  ShadowBatch::add(item);
}

// ---- the drawer of the lighting kit's shadow sets ----

namespace {

void *createShadow() { return new Shadow; }
void destroyShadow(void *shadow) { delete static_cast<Shadow *>(shadow); }
F32 shadowDetailLevel() { return Shadow::getGlobalShadowDetailLevel(); }
Point3F shadowCentre(SceneObject *object) { return object->getRenderWorldBox().getCenter(); }

// One frame of one object's shadow from one light. The shadow starts at the
// centre of the object's box and reaches past the ground below it.
void drawShadow(void *p, const lkShadowRequest &r)
{
  Shadow *shadow = static_cast<Shadow *>(p);
  SceneObject *object = r.object;
  TSShapeInstance *instance = r.instance;
  // These flags and the light strength must be set before prepare, which reads them to choose the
  // partition, bitmap and colours.
  shadow->mSimple = r.simple;
  shadow->mNoMove = !r.canMove;
  shadow->mNoAnimate = !r.canAnimate;
  Shadow::smLightStrength = r.lightStrength;
  const Point3F &scale = object->getScale();
  shadow->setRadius(instance, scale);
  const Point3F position = shadowCentre(object);
  // A slanting light needs a longer volume to reach the ground, with the slope limited to 0.25.
  // Radius 2 gives length 6 straight down and at most 18.
  const F32 down = std::fabs(r.lightDirection.z) > 0.25f ? std::fabs(r.lightDirection.z) : 0.25f;
  const F32 length = 2.0f * shadow->mRadius / down + 2.0f;
  if (!shadow->prepare(position, r.lightDirection, length, scale, r.distance, r.fog, instance))
    return;
  if (shadow->mRegenerate) {
    shadow->clearBits();
    F32 largest = scale.x > scale.y ? scale.x : scale.y;
    largest = largest > scale.z ? largest : scale.z;
    shadow->selectShadowDetail(instance, r.distance, largest);
    shadow->renderToBits(instance, object->getRenderTransform(), scale);
    if (ShapeBase *shape = dynamic_cast<ShapeBase *>(object)) {
      // Mounted images are added to the same bits as the object, without clearing in between, so
      // they share one bitmap. Their scale is 1 because only the image transform places them.
      for (U32 slot = 0; slot < ShapeBase::MaxMountedImages; slot++) {
        TSShapeInstance *image = shape->getImageSlot(slot).shapeInstance;
        if (!shape->getImageSlot(slot).dataBlock || !image)
          continue;
        MatrixF transform;
        shape->getImageTransform(slot, &transform);
        shadow->selectShadowDetail(image, r.distance, 1.0f);
        shadow->renderToBits(image, transform, Point3F(1, 1, 1));
      }
    }
    shadow->finishBitmap();
  }
  shadow->render();
}

} // namespace

// Fills the hook table of the lighting kit, which passes shadows as void pointers; create and
// destroy must therefore be set as a pair so that each pointer is deleted as a Shadow.
void Shadow::installShadowDrawer()
{
  lkShadowHooks &h = lkObjectShadows::hooks();
  h.create = createShadow;
  h.destroy = destroyShadow;
  h.draw = drawShadow;
  h.detailLevel = shadowDetailLevel;
  h.centre = shadowCentre;
  ShadowBatch::install();
}
