// DepthSortList: projects a flat shadow polygon onto the world. The base
// matrix takes the world into a light space where +y points away from the
// light; polygons facing the light inside the box x in [-e.x, e.x],
// y in [0, 2 e.y], z in [-e.z, e.z] are kept, sorted from the light outwards
// (split where they overlap) and the shadow polygon is cut into pieces, one
// per polygon it falls on. Occluder polygons stop the shadow; others let it
// pass on.
//
// A shadow: clear, setExtent, setInterestNormal (light direction), the
// objects' buildPolyList, depthPartition. Not re-entrant: all lists share
// one set of scratch storage.
#pragma once

#include "collision/clippedPolyList.h"

class DepthSortList : public ClippedPolyList {
  typedef ClippedPolyList Parent;

public:
  struct PolyExtents {
    F32 xMin, xMax, yMin, yMax, zMin, zMax;
  };

  // Set from the console variable "Collision::depthRender" by the collision
  // debug test; the depth-write mask of debugRender.
  static bool renderDepthWrite;

  DepthSortList();
  ~DepthSortList() override;

  void setExtent(const MatrixF &mat, const Point3F &extent);
  void clear();
  void sort();
  // Cuts the shadow polygon (light space xz, y = 0) into pieces; each
  // partition record's vertexStart and vertexCount address partitionVerts.
  void depthPartition(const Point3F *sourceVerts, U32 numVerts, Vector<Poly> &partition,
                      Vector<Point3F> &partitionVerts);
  void debugRender();

  bool getMapping(MatrixF *mat, Box3F *box) override;
  void begin(U32 material, U32 surfaceKey) override;
  void setPlane(U32 planeIndex) override;
  void setPlane(const PlaneF &plane) override;
  // The plane is made at end, and only for a polygon that is not wholly
  // outside one side of the box (such a polygon is dropped whatever its
  // plane).
  void setPlaneFromVertices(U32 v1, U32 v2, U32 v3) override;
  void end() override;

  Vector<PolyExtents> mPolyExtentsList;
  Vector<U32> mPolyIndexList; // sorted order
  Point3F mExtent{0.0f, 0.0f, 0.0f};
  S32 mBase = -1;
  Poly *mBasePoly = nullptr;
  Point3F *mBaseNormal = nullptr;
  F32 mBaseDot = 0.0f;
  F32 mBaseYMax = 0.0f;
  S32 mMaxTouched = 0;
  PolyExtents *mBaseExtents = nullptr;

private:
  U32 mPlaneFrom[3] = {0, 0, 0};
  bool mPlaneDue = false; // the last polygon's plane waits for its end

  bool sortNext();
  void setBase(S32 base);
  void handleOverlap(Poly &poly, PolyExtents &extents, S32 &j, bool &restart);
  bool splitPoly(const Poly &src, const Point3F &normal, F32 k, Poly &front, Poly &back);
  bool polysOverlap(const Poly &a, const Poly &b) const;
  void clipSourceToPoly(Poly &source, const Poly &poly, Vector<Poly> &outside, Vector<Poly> &partition,
                        Vector<Point3F> &partitionVerts);
  void computeExtents(const Poly &poly, PolyExtents &extents) const;
  void sortByMinY();
};
