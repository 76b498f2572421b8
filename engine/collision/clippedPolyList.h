// ClippedPolyList: keeps the parts of the incoming polygons inside a convex
// volume of up to 32 clip planes (a point is outside plane k when its
// distance is above 0) and drops polygons facing along the cull normal.
// Users fill mPlaneList and mNormal directly.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class ClippedPolyList : public AbstractPolyList {
public:
  static constexpr U32 MaxClipPlanes = 32;

  struct Poly {
    PlaneF plane;
    SceneObject *object = nullptr;
    U32 material = 0;
    U32 vertexStart = 0;
    U32 vertexCount = 0;
    U32 surfaceKey = 0;
    U32 occluderFlags = 0; // bit 0: hides what lies behind it from a projected shadow
  };
  struct Vertex {
    Point3F point;
    U32 mask = 0; // bit k: outside clip plane k
  };

  // Copied into each new polygon's occluder flags; true at start.
  static bool polysOcclude;

  ClippedPolyList();
  ~ClippedPolyList() override;

  // Empties polygons, points, indices and stored planes; keeps the clip
  // planes and the cull normal.
  void clear();
  // Debug drawing: filled translucent red polygons and grey outlines.
  void render();

  bool isEmpty() const override;
  U32 addPoint(const Point3F &p) override;
  U32 addPlane(const PlaneF &plane) override;
  void begin(U32 material, U32 surfaceKey) override;
  void setPlane(U32 planeIndex) override;
  void setPlane(const PlaneF &plane) override;
  void setPlaneFromVertices(U32 v1, U32 v2, U32 v3) override;
  void vertex(U32 index) override;
  void end() override;
  const PlaneF &getIndexedPlane(U32 index) override;

  Vector<Poly> mPolyList;
  Vector<Vertex> mVertexList;
  Vector<U32> mIndexList;
  Vector<PlaneF> mPolyPlaneList;
  Vector<PlaneF> mPlaneList; // clip planes, list space
  Point3F mNormal{0.0f, 0.0f, 0.0f}; // cull normal; zero culls nothing

protected:
  void dropLastPoly();
};
