// Polytope: a convex volume as vertices, faces and edge lists, cut by the
// plane-split collision tree of a scene object into one sub-volume per
// solid leaf it reaches.
#pragma once

#include "collision/collision.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"

class SceneObject;

class Polytope {
public:
  struct Edge {
    S32 vertex[2];
    S32 face[2];
    S32 next = -1; // next edge of the same list
  };
  struct Face {
    PlaneF plane; // outward normal
    S32 original = 0; // 1 for the faces of the built box
    S32 vertex = 0;   // last vertex a split created on this face
  };
  struct Vertex {
    Point3F point;
    S32 side = 0;
  };
  struct Volume {
    S32 edgeList = -1;
    S32 material = -1;
    SceneObject *object = nullptr;
  };

  Polytope();

  void buildBox(const MatrixF &transform, const Box3F &box);
  // Cuts the first volume by the tree; each solid leaf reached adds a volume.
  void intersect(SceneObject *object, const CollisionTreeNode *root);
  void render();

  S32 sideCount = 0;
  Vector<Edge> mEdgeList;
  Vector<Face> mFaceList;
  Vector<Vertex> mVertexList;
  Vector<Volume> mVolumeList;

private:
  bool splitEdge(const PlaneF &plane, const Point3F &a, const Point3F &b);
};
