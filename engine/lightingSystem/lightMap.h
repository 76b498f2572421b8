// Light maps of the mission lighting pass: a grid of lexels laid over a
// surface (lkPlanarLightMap, one interior surface) or a whole terrain block;
// each light adds what reaches each lexel, then the grid is blurred and added
// into a bitmap or a float buffer.
#pragma once

#include "console/sim/simObject.h"
#include "math/mBox.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <functional>
#include <vector>

class GBitmap;
class LightInfo;
class SceneObject;

class lkLexelBuffer {
public:
  lkLexelBuffer(U32 width, U32 height) : mWidth(width), mHeight(height), mLexels(size_t(width) * height) {}
  ColorF &at(U32 x, U32 y) { return mLexels[x + size_t(mWidth) * y]; }
  const ColorF &at(U32 x, U32 y) const { return mLexels[x + size_t(mWidth) * y]; }
  ColorF *data() { return mLexels.data(); }
  // The inner lexels take the 3 x 3 weighted sum of r, g, b (0.1 at the
  // corners and the centre, 0.125 at the edges); the border keeps its colours.
  void blur();

  U32 mWidth, mHeight;
  std::vector<ColorF> mLexels;
};

class lkLightMap {
public:
  lkLightMap(U32 width, U32 height) : mWidth(width), mHeight(height), mLexels(width, height) {}
  virtual ~lkLightMap() = default;
  virtual void setupLexels() {}
  virtual void lightLexels(LightInfo *light) = 0;
  // Blurs the lexels, then adds all four channels into a buffer of the same size.
  void addToBuffer(ColorF *buffer);
  // Spreads each block's first lexel over its block (2 x 2 at profile quality
  // 1, 4 x 4 at 2); other qualities leave the lexels. Lexels are four floats.
  static void applyProfileQuality(U32 width, U32 height, F32 *lexels);
  Point3F lexelPoint(F64 x, F64 y) const
  {
    return mOrigin + mStepX * F32(x) + mStepY * F32(y);
  }

  // The scene objects that may shadow light maps (shadow casters), one list
  // for the program: the interior lighting refills it as it takes its first
  // light. Each light map keeps, per light, those whose world boxes overlap
  // the box spanning its bounds and the light (mOccluders).
  static std::vector<SimObjectPtr<SceneObject>> &occluderCandidates();

  U32 mWidth, mHeight;
  lkLexelBuffer mLexels;
  bool mSelfShadow = true;
  Point3F mOrigin{0, 0, 0}, mStepX{1, 0, 0}, mStepY{0, 1, 0};
  std::vector<SceneObject *> mOccluders;
};

// One surface: the caller gives the surface's world winding points; the
// lexels inside the polygon are inner, the rest of the grid outer.
class lkPlanarLightMap : public lkLightMap {
public:
  struct Lexel {
    F64 x, y;
    Point3F point;
  };
  // True when the segment from the lexel to the light point is blocked
  // within the surface's own interior; the interior lighting fills it. The
  // occluders are tested first.
  using ShadowTest = std::function<bool(const Lexel &lexel, bool inner, const Point3F &lightPoint)>;

  lkPlanarLightMap(U32 width, U32 height, const std::vector<Point3F> &winding, const Point3F &normal);
  void setupLexels() override;
  void lightLexels(LightInfo *light) override;
  // Profile quality, blur, then adds 255 x each lexel's r, g, b into the RGB
  // bitmap at (x0, y0), clamped to 0..255.
  void mergeIntoBitmap(GBitmap *bitmap, U32 x0, U32 y0);

  std::vector<Point3F> mWinding;
  Point3F mNormal;
  Box3F mBounds;
  std::vector<Lexel> mInnerLexels, mOuterLexels;
  bool mLit = false;
  // The zones the surface lies in (its instance's zones from 1 up and the
  // zone the instance gives the surface): a light that restricts its
  // diffuse or ambient light to its zones lights the surface only when one
  // of them is among its own. Set again for every light.
  std::vector<S32> mZones;
  bool mDiffuseAllowed = true, mAmbientAllowed = true;
  ShadowTest mShadowTest;
  // The object the surface belongs to, never its own occluder.
  SceneObject *mOwner = nullptr;
  // Surfaces that met this one at one point and shadowed an inner lexel of
  // the current light (the self-shadow test keeps it; cleared per light).
  std::vector<S32> mOnePointHits;
};

// The skip mask of $pref::LightManager::lkLightingProfileQuality: 0, 1 or 3.
U32 lightingProfileSkipMask();
