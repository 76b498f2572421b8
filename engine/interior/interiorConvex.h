// InteriorConvex: one convex hull of an interior body, handed to the
// engine's convex collision by the placed interior (its owner).
#pragma once

#include "collision/convex.h"

class Interior;

class InteriorConvex : public Convex {
public:
  InteriorConvex() { mType = InteriorConvexType; }

  Box3F getTransformedBox(const MatrixF &mat, const Point3F &scale) const override;
  Point3F support(const Point3F &direction) const override;
  void getFeatures(const MatrixF &mat, const Point3F &direction, ConvexFeature *feature) override;
  void getPolyList(AbstractPolyList *list) override;

  Interior *interior = nullptr;
  S32 hullIndex = 0;
  Box3F box{0, 0, 0, 0, 0, 0}; // the hull's box in object space

  // Local number of the support point among the hull's points.
  U32 supportIndex(const Point3F &direction) const;
};
