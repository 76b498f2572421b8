// OptimizedPolyList: welds points and planes within 0.01 (per component) of
// a stored one and keeps polygons by plane index. The geometry store of a
// ConvexBrush, which also keeps its edges here.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class OptimizedPolyList : public AbstractPolyList {
public:
  struct TriangleLighting {
    U32 texture = 0; // OpenGL texture name
    F32 sPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    F32 tPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };
  struct Poly {
    S32 plane = -1;
    SceneObject *object = nullptr;
    U32 material = 0;
    U32 vertexStart = 0;
    U32 vertexCount = 0;
    U32 surfaceKey = 0;
    U32 triangleLightingStart = 0;
  };
  enum EdgeState { EdgeNew = 0, EdgeConcave = 1, EdgeConvex = 2 };
  struct Edge {
    S32 state = EdgeNew;
    S32 vertex[2] = {-1, -1};
    S32 face[2] = {-1, -1};
  };

  OptimizedPolyList();
  ~OptimizedPolyList() override;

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

  Vector<TriangleLighting> mTriangleLightingList;
  Vector<Poly> mPolyList;
  Vector<Point3F> mVertexList;
  Vector<U32> mIndexList;
  Vector<PlaneF> mPlaneList;
  Vector<Edge> mEdgeList;
  Vector<U32> mPolyNormalList; // kept for the brush-map interior code
};
