// EarlyOutPolyList: answers only whether any added geometry reaches into a
// convex volume of clip planes; after the first hit every call is ignored.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class EarlyOutPolyList : public AbstractPolyList {
public:
  static constexpr U32 MaxClipPlanes = 32;

  struct Poly {
    PlaneF plane;
    SceneObject *object = nullptr;
    U32 material = 0;
    U32 vertexStart = 0;
    U32 vertexCount = 0;
    U32 surfaceKey = 0;
  };
  struct Vertex {
    Point3F point;
    U32 mask = 0;
  };

  EarlyOutPolyList();
  ~EarlyOutPolyList() override;

  // Empties the geometry and the early-out flag; keeps the clip planes and
  // the cull normal.
  void clear();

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
  bool mEarlyOut = false;
  Vector<PlaneF> mPolyPlaneList;
  Vector<PlaneF> mPlaneList;
  Point3F mNormal{0.0f, 0.0f, 0.0f};

private:
  void dropLastPoly();
};
