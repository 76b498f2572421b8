// ConcretePolyList: keeps every polygon it is given, in list space.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

// Polygon corners are the vertexCount entries of mIndexList from vertexStart on, and each entry
// indexes mVertexList. With vertexStart 4 and vertexCount 3, they are entries 4, 5 and 6.
class ConcretePolyList : public AbstractPolyList {
public:
  struct Poly {
    PlaneF plane;
    SceneObject *object = nullptr;
    U32 material = 0;
    U32 vertexStart = 0; // first entry in mIndexList
    // Stays 0 until end() runs.
    U32 vertexCount = 0;
    U32 surfaceKey = 0;
  };

  ConcretePolyList();
  ~ConcretePolyList() override;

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
  Vector<Point3F> mVertexList;
  Vector<U32> mIndexList;
  // Planes from addPlane; a polygon holds its own copy, not an index.
  Vector<PlaneF> mPolyPlaneList;
};
