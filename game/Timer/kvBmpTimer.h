// KVG::KVBmpTimer: a timer drawn as a clock wipe of a bitmap by a HUD image
// (Render with the image's top-left screen corner): the part from the hand
// at the current time clockwise to the top, the time that remains. The
// wipe runs along tick points on the rectangle's border, built once when
// the timer is added from "renderExt" and "tickDistance".
#pragma once

#include <set>
#include <vector>

#include "dgl/gTexManager.h"
#include "game/Timer/kvTimer.h"
#include "math/mPoint.h"

namespace KVG {

class KVBmpTimer : public KVTimer {
  typedef KVTimer Parent;

public:
  struct Vertex {
    Point2F point;
    Point2F uv;
  };

  KVBmpTimer();
  ~KVBmpTimer() override;
  DECLARE_CONOBJECT(KVBmpTimer);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;

  bool BuildTicks();
  Point2F PointAt(F32 time) const;
  Point2F StepTick(const Point2F &point) const;
  Point2F ToTexCoord(const Point2F &point) const;
  // The triangles Render draws now (three vertices each); updates the
  // remembered start point as a drawing does.
  void BuildWipe(std::vector<Vertex> &triangles);
  void Render(const Point2I &offset);

  const Point2F &GetCentre() const { return mCentre; }
  F32 GetRadius() const { return mRadius; }
  const std::set<F32> &GetXTicks() const { return mXTicks; }
  const std::set<F32> &GetYTicks() const { return mYTicks; }
  void SetRenderExtent(F32 w, F32 h) { mExtent.set(w, h); }
  void SetTickDistance(F32 d) { mTickDistance = d; }
  void SetTexture(const TextureHandle &texture) { mTexture = texture; }

private:
  static bool SetTexture(void *object, const char *data);
  static bool SetTickDistanceField(void *object, const char *data);
  static bool SetExtentField(void *object, const char *data);
  // The ray from the centre to the circle point at the angle on one edge.
  bool HitEdge(F32 angle, S32 edge, Point2F &hit) const;

  StringTableEntry mTextureName;
  TextureHandle mTexture;
  F32 mTickDistance = 0.0f;
  Point2F mExtent{0.0f, 0.0f};
  Point2F mCentre{0.0f, 0.0f};
  F32 mRadius = 0.0f;
  Point2F mLastPoint{0.0f, 0.0f};
  std::set<F32> mXTicks;
  std::set<F32> mYTicks;
};

} // namespace KVG
