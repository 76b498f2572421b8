// EarlyOutPolyList: answers only whether any added geometry reaches into a
// convex volume of clip planes: a ClippedPolyList that ignores every call
// after the first point or polygon found inside.
#pragma once

#include "collision/clippedPolyList.h"

class EarlyOutPolyList : public ClippedPolyList {
  typedef ClippedPolyList Parent;

public:
  // Empties the geometry and the early-out flag; keeps the clip planes and
  // the cull normal.
  void clear();

  bool isEmpty() const override;
  U32 addPoint(const Point3F &p) override;
  void begin(U32 material, U32 surfaceKey) override;
  void setPlane(U32 planeIndex) override;
  void setPlane(const PlaneF &plane) override;
  void setPlaneFromVertices(U32 v1, U32 v2, U32 v3) override;
  void vertex(U32 index) override;
  void end() override;

  bool mEarlyOut = false;
};
