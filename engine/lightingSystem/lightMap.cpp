/*
 * Gathers light on a grid of lexels and adds the result to a bitmap or a float buffer. For a
 * surface, setupLexels sorts the sampled lexels into inner and outer ones, lightLexels then runs
 * once per light and adds into mLexels, and mergeIntoBitmap ends the work. At lower profile
 * qualities just some of the lexels are sampled, and the merge fills the gaps before it blurs.
 * Occluder candidates and lighting models are shared by the whole program, so a model is set for a
 * light and reset again within one lightLexels call.
 */
#include "lightingSystem/lightMap.h"

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightingModels.h"
#include "platform/platform.h"
#include "sim/sceneObject.h"

#include <algorithm>

// A coordinate is sampled when it has no bit in common with the mask: at quality 2 the mask is 3,
// so a grid 8 wide samples columns 0 and 4.
U32 lightingProfileSkipMask()
{
  const S32 quality = gLightingPrefs.lightingProfileQuality;
  return quality == 1 ? 1 : quality == 2 ? 3 : 0;
}

void lkLexelBuffer::blur()
{
  if (mWidth < 3 || mHeight < 3)
    return;
  // The sums read from a copy, since a lexel already blurred would otherwise leak into its right
  // and lower neighbours.
  const std::vector<ColorF> source = mLexels;
  auto src = [&](U32 x, U32 y) -> const ColorF & { return source[x + size_t(mWidth) * y]; };
  for (U32 y = 1; y + 1 < mHeight; ++y)
    for (U32 x = 1; x + 1 < mWidth; ++x) {
      // Alpha is carried over unblurred.
      ColorF sum(0, 0, 0, at(x, y).alpha);
      for (S32 dy = -1; dy <= 1; ++dy)
        for (S32 dx = -1; dx <= 1; ++dx) {
          // The weights add up to 1 (4 x 0.125 + 5 x 0.1), so an evenly lit area keeps its
          // brightness.
          const F32 w = (dx == 0) != (dy == 0) ? 0.125f : 0.1f;
          const ColorF &c = src(U32(S32(x) + dx), U32(S32(y) + dy));
          sum.red += c.red * w;
          sum.green += c.green * w;
          sum.blue += c.blue * w;
        }
      at(x, y) = sum;
    }
}

void lkLightMap::addToBuffer(ColorF *buffer)
{
  // The blur works on the stored lexels, so a second call would add a map blurred twice.
  mLexels.blur();
  const size_t count = size_t(mWidth) * mHeight;
  for (size_t i = 0; i < count; ++i) {
    const ColorF &c = mLexels.mLexels[i];
    buffer[i].red += c.red;
    buffer[i].green += c.green;
    buffer[i].blue += c.blue;
    buffer[i].alpha += c.alpha;
  }
}

lkPlanarLightMap::lkPlanarLightMap(U32 width, U32 height, const std::vector<Point3F> &winding, const Point3F &normal)
    : lkLightMap(width, height), mWinding(winding), mNormal(normal)
{
  if (!mWinding.empty()) {
    // The box starts at a real point, so that the origin is not drawn into it.
    mBounds = Box3F(mWinding[0], mWinding[0]);
    for (const Point3F &p : mWinding) {
      mBounds.min.set(std::min(mBounds.min.x, p.x), std::min(mBounds.min.y, p.y), std::min(mBounds.min.z, p.z));
      mBounds.max.set(std::max(mBounds.max.x, p.x), std::max(mBounds.max.y, p.y), std::max(mBounds.max.z, p.z));
    }
  }
}

// Has to run before the first lightLexels, which walks the two lists filled here. An empty winding
// has no edge to fail, so its lexels all count as inner.
void lkPlanarLightMap::setupLexels()
{
  ++gLightingStats.interiorSurfaceIncludedCount;
  mInnerLexels.clear();
  mOuterLexels.clear();
  const U32 mask = lightingProfileSkipMask();
  const size_t n = mWinding.size();
  for (U32 y = 0; y < mHeight; ++y) {
    if (y & mask)
      continue;
    for (U32 x = 0; x < mWidth; ++x) {
      if (x & mask)
        continue;
      const Point3F point = lexelPoint(x, y);
      bool outer = false;
      for (size_t i = 0; i < n && !outer; ++i) {
        const Point3F edge = mWinding[(i + 1) % n] - mWinding[i];
        // The side test suits a convex winding. With normal (0,0,1) and edge (0,1,0), a point one
        // unit towards +x gives 1 and stays inner, one towards -x gives -1 and is outer; a point
        // on the edge gives 0 and is inner.
        outer = mDot(mNormal, mCross(point - mWinding[i], edge)) < 0.0f;
      }
      (outer ? mOuterLexels : mInnerLexels).push_back({F64(x), F64(y), point});
    }
  }
}

// Adds one light to the grid. The model calls keep a fixed order: setState supplies what
// canLightBox reads, prepareLightCalculation what calculateLighting reads, and resetState ends
// each path that has set the model.
void lkPlanarLightMap::lightLexels(LightInfo *light)
{
  ++gLightingStats.interiorSurfaceIlluminationCount;
  bool inZones = false;
  for (S32 zone : mZones)
    inZones = inZones || light->inZones(zone);
  mDiffuseAllowed = !light->mDiffuseRestrictZone || inZones;
  mAmbientAllowed = !light->mAmbientRestrictZone || inZones;
  if (!mDiffuseAllowed && !mAmbientAllowed)
    return;
  const U32 start = Platform::getRealMilliseconds();
  lkLightingModel &model = *lkLightingModels::find(light->mLightingModelName);
  model.setState(light);
  if (!model.canLightBox(mBounds)) {
    model.resetState();
    gLightingStats.interiorLexelTime += F32(Platform::getRealMilliseconds() - start);
    return;
  }
  model.prepareLightCalculation();
  const bool shadows = light->mCastsShadows && gLightingPrefs.lightingProfileAllowShadows;
  mOnePointHits.clear();
  mOccluders.clear();
  if (shadows) {
    // The bounds are stretched to the light's position, so objects clear of that box are dropped
    // once here and not ray-tested for every lexel.
    Box3F span = mBounds;
    span.min.setMin(light->mPos);
    span.max.setMax(light->mPos);
    for (const SimObjectPtr<SceneObject> &object : occluderCandidates())
      if (object && object.getObject() != mOwner && object->getWorldBox().isOverlapped(span))
        mOccluders.push_back(object);
  }
  // Another object between the lexel and the light, then the surface's own
  // interior.
  auto shadowed = [&](const Lexel &lexel, bool inner, const Point3F &lightPoint) {
    for (SceneObject *object : mOccluders) {
      Point3F from, to;
      // Both ends go through the object's transform and are divided by its scale, because castRay
      // takes them in the object's own unscaled space.
      object->getWorldTransform().mulP(lexel.point, from);
      object->getWorldTransform().mulP(lightPoint, to);
      from.convolveInverse(object->getScale());
      to.convolveInverse(object->getScale());
      RayHit hit;
      if (object->castRay(from, to, &hit))
        return true;
      ++gLightingStats.interiorOccluderCount;
    }
    return mShadowTest && mShadowTest(lexel, inner, lightPoint);
  };
  ++gLightingStats.interiorSurfaceIlluminatedCount;
  gLightingStats.interiorLexelCount += S32(mInnerLexels.size() + mOuterLexels.size());
  auto add = [this](const Lexel &lexel, const ColorF &c) {
    ColorF &target = mLexels.at(U32(lexel.x), U32(lexel.y));
    target.red += c.red;
    target.green += c.green;
    target.blue += c.blue;
    target.alpha += c.alpha;
    mLit = true;
  };
  // Inner lexels go first, so that whatever the shadow test noted in mOnePointHits for them is
  // there when the outer ones are tested.
  for (int pass = 0; pass < 2; ++pass) {
    const bool inner = pass == 0;
    for (const Lexel &lexel : inner ? mInnerLexels : mOuterLexels) {
      // Reset for each lexel, because a model may return early and leave its outputs untouched.
      ColorF diffuse(0, 0, 0, 1), ambient(0, 0, 0, 1);
      Point3F lightVector;
      model.calculateLighting(lexel.point, mNormal, diffuse, ambient, lightVector);
      // A dimmer diffuse comes to 0 of 255 in the bitmap, so it is not worth the shadow rays.
      if (mDiffuseAllowed && (diffuse.red > 0.0039215f || diffuse.green > 0.0039215f || diffuse.blue > 0.0039215f)) {
        const Point3F lightPoint =
            light->mType == LightInfo::Vector ? lexel.point - light->mDirection * 100.0f : light->mPos;
        if (!shadows || !shadowed(lexel, inner, lightPoint))
          add(lexel, diffuse);
      }
      // Ambient light takes no shadow test.
      if (mAmbientAllowed && (ambient.red > 0.0f || ambient.green > 0.0f || ambient.blue > 0.0f))
        add(lexel, ambient);
    }
  }
  model.resetState();
  gLightingStats.interiorLexelTime += F32(Platform::getRealMilliseconds() - start);
}

std::vector<SimObjectPtr<SceneObject>> &lkLightMap::occluderCandidates()
{
  static std::vector<SimObjectPtr<SceneObject>> candidates;
  return candidates;
}

void lkPlanarLightMap::mergeIntoBitmap(GBitmap *bitmap, U32 x0, U32 y0)
{
  // The spread must precede the blur, or the unsampled lexels would be averaged in as they are and
  // darken the sampled ones.
  lkLightMap::applyProfileQuality(mWidth, mHeight, &mLexels.data()->red);
  mLexels.blur();
  if (!bitmap || bitmap->getFormat() != GBitmap::FormatRGB24)
    return;
  const U32 stride = std::max(bitmap->getWidth(), 1u) * 3;
  U8 *bits = bitmap->getWritableBits();
  for (U32 y = 0; y < mHeight; ++y) {
    if (y0 + y >= bitmap->getHeight())
      break;
    for (U32 x = 0; x < mWidth && x0 + x < bitmap->getWidth(); ++x) {
      const ColorF &c = mLexels.at(x, y);
      U8 *pixel = bits + size_t(y0 + y) * stride + size_t(x0 + x) * 3;
      const F32 channels[3] = {c.red, c.green, c.blue};
      // The product is truncated before the sum: a pixel of 200 and a channel of 0.5 give 200 +
      // 127 = 327, stored as 255.
      for (int i = 0; i < 3; ++i)
        pixel[i] = U8(std::clamp(S32(pixel[i]) + S32(255.0f * channels[i]), 0, 255));
    }
  }
}
