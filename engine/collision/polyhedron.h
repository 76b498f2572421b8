// Polyhedron: a closed convex volume as corner points, outward face planes
// and edges that name the two faces they separate.
#pragma once

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"

class Polyhedron {
public:
  struct Edge {
    S32 face[2];   // first face, second face
    S32 vertex[2]; // first vertex, second vertex
  };

  // The box under the matrix: 8 points, 6 planes (-X, +Y, +X, -Y, -Z, +Z),
  // 12 edges.
  void buildBox(const MatrixF &transform, const Box3F &box);
  // Debug drawings: the edges and face normals; the volume swept along vec.
  void render();
  void render(const Point3F &vec, F32 time);

  Vector<Point3F> pointList;
  Vector<PlaneF> planeList;
  Vector<Edge> edgeList;
};
