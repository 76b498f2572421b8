// Sphere: a unit sphere as a base solid (tetrahedron, octahedron or
// icosahedron) and its subdivisions, one mesh per level, built on demand.
#pragma once

#include "math/mPoint.h"

#include <vector>

class Sphere {
public:
  struct Triangle {
    Point3F pnt[3];
    Point3F normal;
  };
  struct TriangleMesh {
    S32 numPoly = 0;
    Triangle *poly = nullptr;
  };

  static constexpr S32 MaxLevel = 5;

  // base: 4, 8 or 20 faces (anything else takes the icosahedron).
  explicit Sphere(S32 base = 20);
  ~Sphere();
  Sphere(const Sphere &) = delete;
  Sphere &operator=(const Sphere &) = delete;

  // The level is clamped to 0..5.
  const TriangleMesh *getMesh(S32 level);

  static void calcNormals(TriangleMesh *mesh);
  // Four times the triangles, the midpoints pushed onto the unit sphere.
  static TriangleMesh *subdivideMesh(const TriangleMesh *mesh);

private:
  std::vector<TriangleMesh *> mMeshes; // entry 0 is static storage
};
