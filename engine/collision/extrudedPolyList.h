// ExtrudedPolyList: a Polyhedron swept along a velocity for one step; every
// polygon added is tested against the swept faces and the earliest contacts
// go to a CollisionList.
//
// A sweep: extrude, setVelocity (same vector), setCollisionList, the
// objects' buildPolyList calls, adjustCollisionTime.
#pragma once

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "core/tVector.h"

class Polyhedron;

class ExtrudedPolyList : public AbstractPolyList {
public:
  static constexpr U32 MaxClipPlanes = 32;

  struct Vertex {
    Point3F point;
    U32 mask = 0; // per clip-plane pair (2m, 2m + 1): bit 2m when 0.01 or more in front of plane 2m, else bit 2m + 1
  };
  struct ExtrudedFace {
    bool active = false;
    PlaneF plane;
    F32 maxDistance = 0.0f; // face normal . velocity
    U32 planeMask = 0;      // clip planes bounding the face's swept volume
    F32 faceDot = 0.0f;
    F32 faceShift = 0.0f; // 0.01 / maxDistance
    F32 time = 0.0f;
    Point3F point;
    F32 height = 0.0f;
  };

  ExtrudedPolyList();
  ~ExtrudedPolyList() override;

  void extrude(const Polyhedron &polyhedron, const Point3F &vector);
  void setVelocity(const Point3F &velocity);
  void setCollisionList(CollisionList *list);
  // Moves the earliest time back by the contacts' face shift, into [0, 1].
  void adjustCollisionTime();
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

  Vector<Vertex> mVertexList;
  Vector<U32> mIndexList;
  Vector<ExtrudedFace> mExtrudedList;
  Vector<PlaneF> mPlaneList;
  Point3F mVelocity{0.0f, 0.0f, 0.0f};
  Point3F mNormal{0.0f, 0.0f, 0.0f};
  F32 mFaceShift = 0.0f;
  struct {
    PlaneF plane;
    SceneObject *object = nullptr;
    U32 material = 0;
  } mPoly;
  CollisionList *mCollisionList = nullptr;
  Vector<PlaneF> mPolyPlaneList;

private:
  bool testFace(ExtrudedFace &face);
};
