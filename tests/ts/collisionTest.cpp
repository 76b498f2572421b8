// Shape collision: mesh ray casts and hulls, the per-detail hull
// accelerator, and the instance queries (ray casts, poly lists, bounds) in
// the animated pose of a made shape.
#include <cmath>
#include <set>
#include <tuple>

#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "tsTestUtil.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

using namespace tstest;

namespace {

class Collision : public ShapeTest {};

bool near(const Point3F &a, const Point3F &b, F32 eps = 1e-4f) { return (a - b).len() < eps; }

// A mesh built in memory over vectors the test keeps alive.
struct MemMesh {
  std::vector<Point3F> verts;
  std::vector<TSMesh::Primitive> prims;
  std::vector<U16> indices;
  TSMesh mesh;

  void finish(S32 frames)
  {
    mesh.verts.set(verts.data(), S32(verts.size()));
    mesh.primitives.set(prims.data(), S32(prims.size()));
    mesh.indices.set(indices.data(), S32(indices.size()));
    mesh.numFrames = frames;
    mesh.vertsPerFrame = S32(verts.size()) / frames;
  }
};

// The twelve triangles of an axis box over corners 0-7 (bit 0 +x, bit 1 +y,
// bit 2 +z), wound so that (c - a) x (b - a) points out.
void addBoxTriangles(MemMesh &m, const Point3F &lo, const Point3F &hi, U32 material)
{
  const S32 base = S32(m.verts.size());
  for (S32 c = 0; c < 8; c++)
    m.verts.push_back(Point3F(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z));
  const S32 quads[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  const Point3F centre = (lo + hi) * 0.5f;
  const S32 start = S32(m.indices.size());
  for (const auto &q : quads)
    for (S32 half = 0; half < 2; half++) {
      S32 a = base + q[0], b = base + q[half + 1], c = base + q[half + 2];
      const Point3F n = mCross(m.verts[c] - m.verts[a], m.verts[b] - m.verts[a]);
      if (mDot(n, m.verts[a] - centre) < 0)
        std::swap(b, c);
      m.indices.insert(m.indices.end(), {U16(a - base), U16(b - base), U16(c - base)});
    }
  m.prims.push_back(TSMesh::Primitive{S16(start), S16(36), TSMesh::Primitive::Triangles | material});
}

// A frame of the same eight corners flattened onto z = 0.
void addFlatFrame(MemMesh &m)
{
  for (S32 c = 0; c < 8; c++)
    m.verts.push_back(Point3F(c & 1 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, 0.0f));
}

TEST(MeshCollision, RaysAgainstTheHullOfABox)
{
  MemMesh m;
  addBoxTriangles(m, Point3F(-1, -1, 0), Point3F(1, 1, 2), 3);
  m.finish(1);
  struct Case {
    Point3F start, end;
    bool hit;
    F32 t;
    Point3F normal;
  } cases[] = {
      {{0, -5, 1}, {0, 5, 1}, true, 0.4f, {0, -1, 0}},
      {{0, 0, 10}, {0, 0, -10}, true, 0.4f, {0, 0, 1}},
      {{5, -5, 1}, {5, 5, 1}, false, 0, {}},   // passes beside
      {{0, 0, 1}, {0, 5, 1}, false, 0, {}},    // starts inside
      {{0, -5, 1}, {0, -2, 1}, false, 0, {}},  // ends short
      {{-5, -1, 1}, {5, -1, 1}, true, 0.4f, {-1, 0, 0}}, // lies in the y = -1 side: that side is ignored
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.x << " " << c.start.y << " " << c.start.z);
    RayHit hit;
    EXPECT_EQ(m.mesh.castRay(0, c.start, c.end, &hit), c.hit);
    if (c.hit) {
      EXPECT_NEAR(hit.t, c.t, 1e-5f);
      EXPECT_TRUE(near(hit.normal, c.normal));
    }
  }
  EXPECT_EQ(m.mesh.planesPerFrame, 6);
  ASSERT_EQ(m.mesh.planeMaterials.size(), 6u);
  EXPECT_EQ(m.mesh.planeMaterials[0], 3u);
}

TEST(MeshCollision, FramesOfDifferentPlaneCountsAreEqualised)
{
  // A box frame (6 planes) and a flat frame (2 planes), in both orders, and two equal frames.
  MemMesh boxThenFlat, flatThenBox, twice;
  addBoxTriangles(boxThenFlat, Point3F(-1, -1, -1), Point3F(1, 1, 1), 0);
  addFlatFrame(boxThenFlat);
  boxThenFlat.finish(2);
  addFlatFrame(flatThenBox);
  {
    MemMesh box;
    addBoxTriangles(box, Point3F(-1, -1, -1), Point3F(1, 1, 1), 0);
    flatThenBox.verts.insert(flatThenBox.verts.end(), box.verts.begin(), box.verts.end());
    flatThenBox.indices = box.indices;
    flatThenBox.prims = box.prims;
  }
  flatThenBox.finish(2);
  addBoxTriangles(twice, Point3F(-1, -1, -1), Point3F(1, 1, 1), 0);
  twice.verts.insert(twice.verts.end(), twice.verts.begin(), twice.verts.end());
  twice.finish(2);

  ASSERT_TRUE(boxThenFlat.mesh.buildConvexHull());
  EXPECT_EQ(boxThenFlat.mesh.planesPerFrame, 6);
  ASSERT_EQ(boxThenFlat.mesh.planeNormals.size(), 12u);
  for (S32 i = 8; i < 12; i++) // frame 1's last plane repeated
    EXPECT_TRUE(near(boxThenFlat.mesh.planeNormals[i], boxThenFlat.mesh.planeNormals[7]));

  ASSERT_TRUE(flatThenBox.mesh.buildConvexHull());
  EXPECT_EQ(flatThenBox.mesh.planesPerFrame, 6);
  ASSERT_EQ(flatThenBox.mesh.planeNormals.size(), 12u);
  EXPECT_EQ(flatThenBox.mesh.planeMaterials.size(), 6u);
  for (S32 i = 2; i < 6; i++) // frame 0 grown by copies of its last plane
    EXPECT_TRUE(near(flatThenBox.mesh.planeNormals[i], flatThenBox.mesh.planeNormals[1]));

  // A frame equal to an earlier one has a whole hull of its own.
  RayHit first, second;
  ASSERT_TRUE(twice.mesh.castRay(0, Point3F(-5, 0.2f, 0.3f), Point3F(5, 0.2f, 0.3f), &first));
  ASSERT_TRUE(twice.mesh.castRay(1, Point3F(-5, 0.2f, 0.3f), Point3F(5, 0.2f, 0.3f), &second));
  EXPECT_EQ(first.t, second.t);
  EXPECT_FALSE(twice.mesh.castRay(1, Point3F(0, 0, 5), Point3F(0, 3, 5), &second));
}

TEST(MeshCollision, PolyListFeaturesAndSupport)
{
  MemMesh m;
  addBoxTriangles(m, Point3F(-1, -1, 0), Point3F(1, 1, 2), 5);
  // A degenerate triangle and a strip of three stay out of the polygons.
  m.indices.insert(m.indices.end(), {0, 0, 1});
  m.prims.push_back(TSMesh::Primitive{S16(36), S16(3), TSMesh::Primitive::Triangles});
  m.finish(1);

  ConcretePolyList list;
  U32 key = 7;
  EXPECT_TRUE(m.mesh.buildPolyList(0, &list, key));
  EXPECT_EQ(list.mPolyList.size(), 12u);
  EXPECT_EQ(list.mVertexList.size(), 8u);
  EXPECT_EQ(key, 19u);
  for (const ConcretePolyList::Poly &p : list.mPolyList) {
    EXPECT_EQ(p.material, 5u);
    EXPECT_EQ(p.vertexCount, 3u);
    Point3F centre(0, 0, 0);
    for (U32 i = 0; i < 3; i++)
      centre += list.mVertexList[list.mIndexList[p.vertexStart + i]] / 3.0f;
    EXPECT_GT(mDot(p.plane, centre - Point3F(0, 0, 1)), 0.0f); // planes face out
  }

  ConvexFeature feature;
  MatrixF shift(true);
  shift.setPosition(Point3F(10, 0, 0));
  EXPECT_TRUE(m.mesh.getFeatures(0, shift, Point3F(0, 0, 1), &feature, key));
  EXPECT_EQ(feature.mVertexList.size(), 8u);
  EXPECT_EQ(feature.mFaceList.size(), 12u);
  EXPECT_EQ(feature.mEdgeList.size(), 18u); // 12 box edges and 6 diagonals
  for (const ConvexFeature::Edge &e : feature.mEdgeList)
    EXPECT_LT(e.vertex[0], e.vertex[1]);
  EXPECT_TRUE(near(feature.mVertexList[7], Point3F(11, 1, 2)));

  F32 best = -1e30f;
  Point3F point;
  m.mesh.support(0, Point3F(1, 0, 0), &best, &point);
  EXPECT_TRUE(near(point, Point3F(1, -1, 0))); // the first of the four at x = 1
  EXPECT_EQ(best, 1.0f);
  m.mesh.support(0, Point3F(1, 0, 0), &best, &point); // not strictly larger: kept
  EXPECT_TRUE(near(point, Point3F(1, -1, 0)));
}

TEST_F(Collision, TheBoxCollisionDetailHasAHullOfEightCorners)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  const S32 dl = shape->findDetail("Collision-1");
  ASSERT_GE(dl, 0);
  EXPECT_EQ(shape->getAccelerator(-1), nullptr);
  ConvexHullAccelerator *accel = shape->getAccelerator(dl);
  ASSERT_NE(accel, nullptr);
  EXPECT_EQ(shape->getAccelerator(dl), accel);
  ASSERT_EQ(accel->numVerts, 8);
  ASSERT_EQ(accel->numFaces, 12);
  for (S32 t = 0; t < accel->numVerts; t++) {
    SCOPED_TRACE(t);
    const U8 *s = accel->emitStrings[t];
    const S32 nv = s[0];
    EXPECT_EQ(nv, 7); // the three sides at a corner touch all corners but the opposite one
    const U8 *edges = s + 1 + nv;
    const S32 ne = edges[0];
    EXPECT_EQ(ne, 12);
    const U8 *faces = edges + 1 + 2 * ne;
    const S32 nf = faces[0];
    ASSERT_EQ(nf, 6); // both triangles of each of the three sides
    std::set<std::tuple<int, int, int>> sides;
    bool touches = false;
    for (S32 f = 0; f < nf; f++) {
      const U8 *face = faces + 1 + 4 * f;
      const Point3F &n = accel->normalList[face[0]];
      sides.insert({int(std::lround(n.x)), int(std::lround(n.y)), int(std::lround(n.z))});
      for (S32 c = 1; c < 4; c++) {
        ASSERT_LT(face[c], nv);
        touches = touches || s[1 + face[c]] == t;
      }
    }
    EXPECT_EQ(sides.size(), 3u);
    EXPECT_TRUE(touches);
  }

  // The support corner along (1, 1, 1) and its features, moved by a matrix.
  const S32 corner = accel->findSupport(Point3F(1, 1, 1));
  ASSERT_GE(corner, 0);
  EXPECT_TRUE(near(accel->vertexList[corner], Point3F(1, 1, 2)));
  ConvexFeature feature;
  MatrixF up(true);
  up.setPosition(Point3F(0, 0, 5));
  accel->emitFeatures(corner, up, &feature);
  EXPECT_EQ(feature.mVertexList.size(), 7u);
  EXPECT_EQ(feature.mEdgeList.size(), 12u);
  EXPECT_EQ(feature.mFaceList.size(), 6u);
  for (const Point3F &p : feature.mVertexList)
    EXPECT_TRUE(p.z == 5.0f || p.z == 7.0f);

  // A fresh init drops the accelerators; the next request builds again.
  shape->init();
  EXPECT_EQ(shape->detailCollisionAccelerators[dl], nullptr);
  EXPECT_NE(shape->getAccelerator(dl), nullptr);
}

TEST_F(Collision, ADetailTooLargeForTheByteStringsGetsNoHull)
{
  std::vector<U8> bytes = readBytes(shapeFile("box/box.dts"));
  TSShape *shape = readShape(bytes);
  ASSERT_NE(shape, nullptr);
  const S32 dl = shape->findDetail("Collision-1");
  const TSShape::Object &col = shape->objects[1];
  const S32 slot = col.startMeshIndex + shape->details[dl].objectDetailNum;
  // 300 triangles of a fan over distinct points.
  MemMesh fan;
  fan.verts.push_back(Point3F(0, 0, 0));
  for (S32 i = 0; i <= 300; i++)
    fan.verts.push_back(Point3F(std::cos(i * 0.02f), std::sin(i * 0.02f), i * 0.001f));
  for (S32 i = 0; i < 300; i++)
    fan.indices.insert(fan.indices.end(), {U16(0), U16(i + 2), U16(i + 1)});
  fan.prims.push_back(TSMesh::Primitive{0, S16(fan.indices.size()), TSMesh::Primitive::Triangles});
  fan.finish(1);
  TSMesh *original = shape->meshes[slot];
  shape->meshes[slot] = &fan.mesh;
  ConsoleRecorder capture;
  EXPECT_EQ(shape->getAccelerator(dl), nullptr);
  EXPECT_TRUE(complained(capture, "more than 256"));
  shape->meshes[slot] = original;
  delete shape;
}

TEST_F(Collision, InstanceRaysFollowTheNodesAndKeepTheNearestHit)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance instance(shape, false);
  instance.animate(0);
  const S32 collision = shape->findDetail("Collision-1");

  // Detail 0 holds the box (node 0) and the lid on node 1, two units up.
  RayHit hit;
  ASSERT_TRUE(instance.castRay(Point3F(0, 0, 10), Point3F(0, 0, -10), &hit, 0));
  EXPECT_NEAR(hit.t, 0.375f, 1e-5f); // the lid top at 2.5 before the box top at 2
  EXPECT_TRUE(near(hit.point, Point3F(0, 0, 2.5f)));
  EXPECT_TRUE(near(hit.normal, Point3F(0, 0, 1)));
  EXPECT_TRUE(instance.castRay(Point3F(0, 0, 10), Point3F(0, 0, -10), nullptr, 0));
  EXPECT_FALSE(instance.castRay(Point3F(0, 0, 10), Point3F(0, 0, -10), &hit, -1));
  ASSERT_TRUE(instance.castRay(Point3F(0, 0, 10), Point3F(0, 0, -10), &hit, collision));
  EXPECT_NEAR(hit.t, 0.4f, 1e-5f);

  // The lid turned 45 degrees: its side's normal turns with it.
  TSThread *spin = instance.addThread();
  instance.setSequence(spin, shape->findSequence("spin"), 0.125f);
  instance.animate(0);
  ASSERT_TRUE(instance.castRay(Point3F(0.2f, -5, 2.25f), Point3F(0.2f, 5, 2.25f), &hit, 0));
  EXPECT_NEAR(hit.t, (5.0f - (std::sqrt(0.5f) - 0.2f)) / 10.0f, 2e-3f);
  EXPECT_TRUE(near(hit.normal, Point3F(std::sqrt(0.5f), -std::sqrt(0.5f), 0), 2e-3f));

  // A lid faded to 0.005 is not hit.
  for (TSShapeInstance::MeshObjectInstance &mo : instance.mMeshObjects)
    if (mo.nodeIndex == 1)
      mo.visible = 0.005f;
  ASSERT_TRUE(instance.castRay(Point3F(0, 0, 10), Point3F(0, 0, -10), &hit, 0));
  EXPECT_NEAR(hit.t, 0.4f, 1e-5f);
}

TEST_F(Collision, PolyListsOfAScaledInstanceComeBackScaledAndTheListKeepsItsTransform)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance instance(shape, false);
  instance.animate(0);
  MatrixF world(true);
  world.setPosition(Point3F(10, 0, 0));
  const Point3F scale(2, 2, 2);

  struct Case {
    S32 detail;
    U32 polys;
    F32 top;
  } cases[] = {{shape->findDetail("Collision-1"), 12, 4.0f}, {0, 24, 5.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.detail);
    ConcretePolyList list;
    list.setTransform(&world, scale);
    ASSERT_TRUE(instance.buildPolyList(&list, c.detail));
    EXPECT_EQ(list.mPolyList.size(), c.polys);
    Box3F box(1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f);
    for (const Point3F &p : list.mVertexList)
      box.min.setMin(p), box.max.setMax(p);
    EXPECT_TRUE(near(box.min, Point3F(8, -2, 0)));
    EXPECT_TRUE(near(box.max, Point3F(12, 2, c.top)));
    std::set<U32> keys;
    for (const ConcretePolyList::Poly &p : list.mPolyList)
      keys.insert(p.surfaceKey);
    EXPECT_EQ(keys.size(), c.polys);
    EXPECT_EQ(*keys.rbegin(), c.polys - 1);
    MatrixF back;
    Point3F backScale;
    list.getTransform(&back, &backScale);
    EXPECT_TRUE(near(back.getPosition(), Point3F(10, 0, 0)));
    EXPECT_TRUE(near(backScale, scale));
  }
  ConcretePolyList none;
  EXPECT_FALSE(instance.buildPolyList(&none, -1));

  Box3F bounds;
  instance.computeBounds(0, bounds);
  EXPECT_TRUE(near(bounds.min, Point3F(-1, -1, 0)));
  EXPECT_TRUE(near(bounds.max, Point3F(1, 1, 2.5f)));
}

TEST_F(Collision, ASkinnedCharacterGivesPolygonsInItsPose)
{
  Resource<TSShape> shape = load("shapes/character/character.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance instance(shape, false);
  instance.animate(0);
  ConcretePolyList list;
  MatrixF identity(true);
  list.setTransform(&identity, Point3F(1, 1, 1));
  ASSERT_TRUE(instance.buildPolyList(&list, 0));
  EXPECT_EQ(list.mPolyList.size(), 24u); // body and leg
  Box3F box(1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f);
  for (const Point3F &p : list.mVertexList)
    box.min.setMin(p), box.max.setMax(p);
  EXPECT_NEAR(box.min.z, 0.0f, 1e-4f);
  EXPECT_NEAR(box.max.z, 2.0f, 1e-4f);
  RayHit hit;
  EXPECT_FALSE(instance.castRay(Point3F(0, -5, 1), Point3F(0, 5, 1), &hit, 0)); // skins cast no rays
}

} // namespace
