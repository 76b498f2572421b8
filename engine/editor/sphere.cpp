/*
 * Builds triangle meshes of the unit sphere by splitting a base solid again and again. The base
 * solids sit in static arrays that the first constructor fills and all spheres share; the chosen
 * one becomes level 0. getMesh adds each further level by subdividing the last one in the list, so
 * the levels have no gaps. The added levels belong to the Sphere and are freed with it, so a
 * pointer from getMesh must not outlive its Sphere.
 */
#include "editor/sphere.h"

namespace {
Sphere::Triangle tetra[4], octa[8], icosa[20];
Sphere::TriangleMesh tetraMesh{4, tetra}, octaMesh{8, octa}, icosaMesh{20, icosa};

void buildBaseMeshes()
{
  // Later constructors return here, so the shared arrays are not rewritten while other spheres
  // point at them.
  static bool built = false;
  if (built)
    return;
  built = true;
  auto set = [](Sphere::Triangle &t, const Point3F &a, const Point3F &b, const Point3F &c) {
    t.pnt[0] = a;
    t.pnt[1] = b;
    t.pnt[2] = c;
  };
  // 1 / sqrt(3), which gives each corner (±a, ±a, ±a) length 1.
  const F32 a = 0.57735f;
  const Point3F tv[4] = {{a, a, a}, {-a, -a, a}, {-a, a, -a}, {a, -a, -a}};
  set(tetra[0], tv[0], tv[1], tv[2]);
  set(tetra[1], tv[0], tv[3], tv[1]);
  set(tetra[2], tv[0], tv[2], tv[3]);
  set(tetra[3], tv[1], tv[3], tv[2]);

  const Point3F px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
  set(octa[0], pz, px, py);
  set(octa[1], pz, py, nx);
  set(octa[2], pz, nx, ny);
  set(octa[3], pz, ny, px);
  set(octa[4], nz, py, px);
  set(octa[5], nz, nx, py);
  set(octa[6], nz, ny, nx);
  set(octa[7], nz, px, ny);

  // x * x + z * z is 0.2764 + 0.7236 = 1, so these corners lie on the unit sphere too.
  const F32 x = 0.525731f, z = 0.850651f;
  const Point3F iv[12] = {{-x, 0, z}, {x, 0, z},   {-x, 0, -z}, {x, 0, -z}, {0, z, x},  {0, z, -x},
                          {0, -z, x}, {0, -z, -x}, {z, x, 0},   {-z, x, 0}, {z, -x, 0}, {-z, -x, 0}};
  static const S32 faces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},
                                   {8, 10, 1}, {8, 3, 10}, {5, 3, 8},  {5, 2, 3},  {2, 7, 3},
                                   {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6}, {0, 1, 6},
                                   {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};
  for (S32 i = 0; i < 20; i++)
    set(icosa[i], iv[faces[i][0]], iv[faces[i][1]], iv[faces[i][2]]);
}

// The midpoint of an edge lies inside the sphere; scaling it to length 1 lifts it to the surface.
// Opposite points would give a zero vector, but no edge of the base solids joins such a pair.
Point3F unitMid(const Point3F &a, const Point3F &b)
{
  Point3F m = (a + b) * 0.5f;
  m.normalize();
  return m;
}
} // namespace

Sphere::Sphere(S32 base)
{
  buildBaseMeshes();
  TriangleMesh *mesh = base == 4 ? &tetraMesh : base == 8 ? &octaMesh : &icosaMesh;
  calcNormals(mesh);
  mMeshes.push_back(mesh);
}

Sphere::~Sphere()
{
  // Starts at 1 because entry 0 points into static storage, which must not be deleted.
  for (size_t i = 1; i < mMeshes.size(); i++) {
    delete[] mMeshes[i]->poly;
    delete mMeshes[i];
  }
}

void Sphere::calcNormals(TriangleMesh *mesh)
{
  for (S32 i = 0; i < mesh->numPoly; i++) {
    Triangle &t = mesh->poly[i];
    const Point3F e1 = t.pnt[1] - t.pnt[0], e2 = t.pnt[2] - t.pnt[0];
    // The cross product e1 x e2, not scaled to length 1: its length is twice the triangle's area,
    // and its side follows the order of the corners.
    t.normal.set(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
  }
}

Sphere::TriangleMesh *Sphere::subdivideMesh(const TriangleMesh *mesh)
{
  auto *out = new TriangleMesh;
  out->numPoly = mesh->numPoly * 4;
  out->poly = new Triangle[out->numPoly];
  for (S32 i = 0; i < mesh->numPoly; i++) {
    const Triangle &t = mesh->poly[i];
    const Point3F m01 = unitMid(t.pnt[0], t.pnt[1]), m02 = unitMid(t.pnt[0], t.pnt[2]),
                  m12 = unitMid(t.pnt[1], t.pnt[2]);
    // Triangle i fills slots 4i to 4i + 3, for example triangle 2 fills 8 to 11. The four children
    // keep the winding of their parent, so their normals stay on its side; the empty normals are
    // filled by calcNormals below.
    Triangle *o = out->poly + i * 4;
    o[0] = {{t.pnt[0], m01, m02}, {}};
    o[1] = {{m01, t.pnt[1], m12}, {}};
    o[2] = {{m02, m01, m12}, {}};
    o[3] = {{m02, m12, t.pnt[2]}, {}};
  }
  calcNormals(out);
  return out;
}

const Sphere::TriangleMesh *Sphere::getMesh(S32 level)
{
  level = level < 0 ? 0 : level > MaxLevel ? MaxLevel : level;
  // Asking a new sphere for level 3 builds 1, 2 and 3. The vector holds pointers, so its growth
  // leaves meshes already handed out in place.
  while (S32(mMeshes.size()) <= level)
    mMeshes.push_back(subdivideMesh(mMeshes.back()));
  return mMeshes[level];
}
