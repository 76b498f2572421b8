// The framework's curve mathematics: cubic Hermite segments, a scalar key
// curve over time, a 3-D curve over the parameter 0..1, a timed path that
// travels its curve at constant speed (with looping), and the smooth
// ease-in/ease-out curve.
#pragma once

#include <vector>

#include "math/mPoint.h"
#include "platform/types.h"

class vfxCurveEval {
public:
  virtual ~vfxCurveEval() = default;
  virtual Point3F &evalCurve(Point3F &out, const Point3F &p0, const Point3F &p1, const Point3F &t0,
                             const Point3F &t1, F32 u) = 0;
  virtual Point3F &evalCurveUnit(Point3F &out, const Point3F &p0, const Point3F &p1, F32 u) = 0;
  virtual Point2F &evalCurve(Point2F &out, const Point2F &p0, const Point2F &p1, const Point2F &t0,
                             const Point2F &t1, F32 u) = 0;
  virtual Point2F &evalCurveUnit(Point2F &out, const Point2F &p0, const Point2F &p1, F32 u) = 0;
  virtual Point3F &evalDerivative(Point3F &out, const Point3F &p0, const Point3F &p1, const Point3F &t0,
                                  const Point3F &t1, F32 u) = 0;
  virtual Point3F &evalDerivativeUnit(Point3F &out, const Point3F &p0, const Point3F &p1, F32 u) = 0;
  virtual Point2F &evalDerivative(Point2F &out, const Point2F &p0, const Point2F &p1, const Point2F &t0,
                                  const Point2F &t1, F32 u) = 0;
  virtual Point2F &evalDerivativeUnit(Point2F &out, const Point2F &p0, const Point2F &p1, F32 u) = 0;
};

// The "unit" forms use the tangents (1, 0, 0) and (1, 0).
class vfxHermiteEval : public vfxCurveEval {
public:
  Point3F &evalCurve(Point3F &out, const Point3F &p0, const Point3F &p1, const Point3F &t0, const Point3F &t1,
                     F32 u) override;
  Point3F &evalCurveUnit(Point3F &out, const Point3F &p0, const Point3F &p1, F32 u) override;
  Point2F &evalCurve(Point2F &out, const Point2F &p0, const Point2F &p1, const Point2F &t0, const Point2F &t1,
                     F32 u) override;
  Point2F &evalCurveUnit(Point2F &out, const Point2F &p0, const Point2F &p1, F32 u) override;
  Point3F &evalDerivative(Point3F &out, const Point3F &p0, const Point3F &p1, const Point3F &t0,
                          const Point3F &t1, F32 u) override;
  Point3F &evalDerivativeUnit(Point3F &out, const Point3F &p0, const Point3F &p1, F32 u) override;
  Point2F &evalDerivative(Point2F &out, const Point2F &p0, const Point2F &p1, const Point2F &t0,
                          const Point2F &t1, F32 u) override;
  Point2F &evalDerivativeUnit(Point2F &out, const Point2F &p0, const Point2F &p1, F32 u) override;
};

// A scalar curve through (time, value) keys; answers 0 until sorted.
class vfxAnimCurve {
public:
  struct Key {
    F32 time, value;
  };
  void addKey(F32 time, F32 value);
  void sort();
  F32 evaluate(F32 time) const;
  F32 getKeyTime(S32 index) const;
  U32 getKeyCount() const { return U32(mKeys.size()); }
  F32 getStartTime() const { return mStartTime; }
  F32 getEndTime() const { return mEndTime; }
  void clear() { mKeys.clear(), mSorted = false; }

private:
  vfxHermiteEval mEval;
  std::vector<Key> mKeys;
  bool mSorted = false;
  F32 mStartTime = 0, mEndTime = 0, mStartValue = 0, mEndValue = 0;
};

// A 3-D curve through points at parameters 0..1; answers its default point
// (the origin) until sorted.
class vfxCurve3D {
public:
  struct Key {
    F32 param;
    Point3F point, tangent;
  };
  virtual ~vfxCurve3D() = default;
  void addPoint(F32 param, const Point3F &point);
  void setPoint(S32 index, const Point3F &point);
  void computeTangents();
  void sort();
  Point3F evaluate(F32 param) const;
  Point3F velocity(F32 param) const;
  U32 getKeyCount() const { return U32(mKeys.size()); }

protected:
  // The segment whose span holds s; never past the last key.
  U32 findSegment(F32 s) const;
  mutable vfxHermiteEval mEval;
  std::vector<Key> mKeys;
  bool mReady = false;
  Point3F mStartPoint{0, 0, 0}, mEndPoint{0, 0, 0};
  Point3F mStartVelocity{0, 0, 0}, mEndVelocity{0, 0, 0};
  Point3F mDefaultPoint{0, 0, 0};
};

// A curve travelled at constant speed between a start and an end time.
class vfxPath3D : public vfxCurve3D {
public:
  enum LoopType { LoopConstant = 0, LoopCycle = 1, LoopOscillate = 2 };
  void init(U32 count, const Point3F *points, F32 startTime, F32 endTime);
  void setLoopType(S32 type) { mLoopType = type; }
  S32 getLoopType() const { return mLoopType; }
  S32 getNumPoints() const { return mNumPoints; }
  F32 getPointTime(S32 index) const { return mTiming.getKeyTime(index); }
  void setPointPosition(S32 index, const Point3F &point);
  void reSort();
  // The user's time mapped into the path's span by the loop type.
  F32 mapTime(F32 t) const;
  Point3F evaluate(F32 t) const;
  Point3F velocity(F32 t) const;

private:
  vfxAnimCurve mTiming;
  S32 mNumPoints = 0;
  F32 mStartTime = 0, mEndTime = 0;
  S32 mLoopType = LoopConstant;
};

// From a at t = 0 to b at t = 1, easing in up to c and out from d.
F32 easeInOut(F32 t, F32 a, F32 b, F32 c, F32 d);
