// Convexes and their working lists, box features, polyhedra and polytopes.
#include <gtest/gtest.h>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "collision/polyhedron.h"
#include "collision/polytope.h"
#include "sim/sceneObject.h"

#include <set>

namespace {

// Checks how convexes are linked and freed, and the geometry that boxes, polyhedra and polytopes
// produce. A convex hangs in a ring around an owner's head, while queries refer to it through
// separate working lists; the counter raised by the destructor shows when one is really deleted.
// The box tests place a box with a known matrix and compare its support points, features and
// polygons. The polytope tests build a box, pass it through a small tree of planes and leaves, and
// walk the edge chain of each resulting volume.
class CountedConvex : public Convex {
public:
  // The counter is borrowed from the test and has to outlive the convex, because the destructor
  // writes to it.
  explicit CountedConvex(int *deaths) : mDeaths(deaths) {}
  ~CountedConvex() override { ++*mDeaths; }
  int *mDeaths;
};

// Walks the ring until it is back at the head, which is not counted. An empty ring has the head as
// its own neighbour and gives 0.
S32 listLength(const Convex &head)
{
  S32 n = 0;
  for (Convex *c = head.getNext(); c != &head; c = c->getNext())
    n++;
  return n;
}

// Edges of a volume are chained by index through next, and a negative index ends the chain, so a
// negative start gives 0.
S32 edgeCount(const Polytope &polytope, S32 list)
{
  S32 n = 0;
  for (S32 e = list; e >= 0; e = polytope.mEdgeList[e].next)
    n++;
  return n;
}

} // namespace

TEST(Convex, GarbageIsWhatNoWorkingListRefersTo)
{
  int deaths = 0;
  Convex ownerList;
  CountedConvex *a = new CountedConvex(&deaths), *b = new CountedConvex(&deaths);
  ownerList.linkConvex(a);
  ownerList.linkConvex(b);
  EXPECT_EQ(ownerList.getNext(), b); // inserted right after the head

  Convex *query = new Convex;
  // The reference from the query's working list is what keeps a convex alive; being linked to the
  // owner's ring does not protect it from collection.
  query->addToWorkingList(a);
  query->addToWorkingList(b);
  ownerList.collectGarbage();
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(listLength(ownerList), 2);

  delete query; // its entries go, so both become garbage
  ownerList.collectGarbage();
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(listLength(ownerList), 0);
}

TEST(Convex, DeletingAHullDropsItFromEveryWorkingList)
{
  int deaths = 0;
  Convex ownerList, query;
  CountedConvex *a = new CountedConvex(&deaths);
  ownerList.linkConvex(a);
  query.addToWorkingList(a);
  // Added twice on purpose: whatever the list does with the repeat, deleting the convex must leave
  // no entry for it.
  query.addToWorkingList(a);
  ownerList.deleteList();
  EXPECT_EQ(deaths, 1);
  // A head whose forward link points to itself is an empty list.
  EXPECT_EQ(query.getWorkingList().wLink[0], &query.getWorkingList());
  // Pool records come back and are reused.
  for (int i = 0; i < 1000; i++) {
    Convex *c = new Convex;
    query.addToWorkingList(c);
    // The convex goes while the query still lists it, so its destructor has to take the entry out.
    // A thousand rounds would show entries left behind.
    delete c;
  }
  EXPECT_EQ(query.getWorkingList().wLink[0], &query.getWorkingList());
}

TEST(BoxConvex, SupportAndFeatures)
{
  BoxConvex box;
  box.mCenter.set(0, 0, 0);
  box.mSize.set(1, 1, 1);
  // A zero component counts as positive, so a zero direction still gives a definite corner,
  // (1,1,1).
  EXPECT_EQ(box.support(Point3F(0, 0, 0)), Point3F(1, 1, 1));
  // Only the sign on each axis matters, not the length: -1, 2 and -0.5 choose -1, +1 and -1.
  EXPECT_EQ(box.support(Point3F(-1, 2, -0.5f)), Point3F(-1, 1, -1));

  // The counts show which feature was chosen: a face gives 4 vertices, 4 edges and 2 face entries,
  // an edge 2 vertices and 1 edge, a corner a lone vertex. A box thin on all three axes gives
  // nothing.
  struct Case {
    Point3F size, direction;
    S32 vertices, edges, faces;
  } cases[] = {
    {Point3F(1, 1, 1), Point3F(0, 0, 1), 4, 4, 2},         // face 5, across z
    {Point3F(1, 1, 1), Point3F(1, 1, 1), 1, 0, 0},         // a corner
    {Point3F(1, 1, 1), Point3F(1, 1, 0), 2, 1, 0},         // an edge along z
    {Point3F(0.01f, 0.01f, 1), Point3F(1, 1, 1), 4, 4, 2}, // thin on two axes: the face across the third
    {Point3F(0.01f, 0.01f, 0.01f), Point3F(1, 1, 1), 0, 0, 0},
  };
  MatrixF mat(true);
  mat.setColumn(3, Point3F(0, 0, 10));
  for (const Case &c : cases) {
    box.mSize = c.size;
    // A new feature for each row, so the counts belong to that row alone.
    ConvexFeature feature;
    box.getFeatures(mat, c.direction, &feature);
    EXPECT_EQ(feature.mVertexList.size(), c.vertices) << c.direction.x << c.direction.y << c.direction.z;
    EXPECT_EQ(feature.mEdgeList.size(), c.edges);
    EXPECT_EQ(feature.mFaceList.size(), c.faces);
  }
  box.mSize.set(1, 1, 1);
  ConvexFeature feature;
  box.getFeatures(mat, Point3F(0, 0, 1), &feature);
  // The features come out in the matrix's space: the upper face at z = 1 is moved by 10 to z = 11.
  for (const Point3F &v : feature.mVertexList)
    EXPECT_EQ(v.z, 11.0f);
  EXPECT_EQ(feature.mFaceList[0].normal, Point3F(0, 0, 1));
}

TEST(BoxConvex, FeedsItsSixFacesOutward)
{
  SceneObject owner;
  MatrixF mat(true);
  mat.setColumn(3, Point3F(5, 0, 0));
  owner.setTransform(mat);
  BoxConvex box;
  box.mObject = &owner;
  // These are half sizes, so the box spans 2, 4 and 6 units around its centre.
  box.mSize.set(1, 2, 3);
  ConcretePolyList list;
  box.getPolyList(&list);
  ASSERT_EQ(list.mPolyList.size(), 6);
  // The six faces use 24 corner indices but share eight points, so the box adds each corner once.
  EXPECT_EQ(list.mVertexList.size(), 8);
  for (const ConcretePolyList::Poly &poly : list.mPolyList) {
    EXPECT_EQ(poly.vertexCount, 4u);
    EXPECT_EQ(poly.object, &owner);
    // Outward: the box centre lies behind every face.
    EXPECT_LT(poly.plane.distToPlane(Point3F(5, 0, 0)), 0.0f);
  }
}

TEST(Polyhedron, BuildBoxGivesTheTablesCorners)
{
  Polyhedron polyhedron;
  // Both lists start longer than a box needs; buildBox must cut them to 8 points and 12 edges, not
  // append or leave old entries at the end.
  polyhedron.pointList.setSize(20);
  polyhedron.edgeList.setSize(30);
  polyhedron.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 2, 3));
  ASSERT_EQ(polyhedron.pointList.size(), 8);
  ASSERT_EQ(polyhedron.planeList.size(), 6);
  ASSERT_EQ(polyhedron.edgeList.size(), 12);
  // The lower ring comes first and the upper ring repeats its order, so corner i + 4 lies directly
  // above corner i. The edge and face tables depend on this numbering.
  const Point3F corners[8] = {Point3F(0, 0, 0), Point3F(0, 2, 0), Point3F(1, 2, 0), Point3F(1, 0, 0),
                              Point3F(0, 0, 3), Point3F(0, 2, 3), Point3F(1, 2, 3), Point3F(1, 0, 3)};
  for (S32 i = 0; i < 8; i++)
    EXPECT_EQ(polyhedron.pointList[i], corners[i]) << i;
  // A plane holds the points where normal · p + d = 0, so the outward face at y = 2 has d = -2,
  // and faces through the origin have d = 0.
  const PlaneF planes[6] = {PlaneF(-1, 0, 0, 0), PlaneF(0, 1, 0, -2), PlaneF(1, 0, 0, -1),
                            PlaneF(0, -1, 0, 0), PlaneF(0, 0, -1, 0), PlaneF(0, 0, 1, -3)};
  for (S32 i = 0; i < 6; i++) {
    EXPECT_EQ(Point3F(polyhedron.planeList[i]), Point3F(planes[i])) << i;
    // Adding 0.0f turns a negative zero, which negating a zero coordinate can give, into plain
    // zero.
    EXPECT_FLOAT_EQ(polyhedron.planeList[i].d + 0.0f, planes[i].d) << i;
  }
  // Every edge lies on both of its faces.
  for (const Polyhedron::Edge &edge : polyhedron.edgeList) {
    for (S32 f : edge.face)
      for (S32 v : edge.vertex)
        EXPECT_NEAR(polyhedron.planeList[f].distToPlane(polyhedron.pointList[v]), 0.0f, 1e-6f);
  }
}

TEST(Polytope, BoxAndCutsByACollisionTree)
{
  Polytope polytope;
  polytope.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
  ASSERT_EQ(polytope.mVertexList.size(), 8);
  ASSERT_EQ(polytope.mFaceList.size(), 6);
  ASSERT_EQ(polytope.mVolumeList.size(), 1);
  EXPECT_EQ(edgeCount(polytope, 0), 12);
  for (const Polytope::Edge &edge : polytope.mEdgeList)
    for (S32 f : edge.face)
      for (S32 v : edge.vertex)
        EXPECT_NEAR(polytope.mFaceList[f].plane.distToPlane(polytope.mVertexList[v].point), 0.0f, 1e-6f);

  // A single solid leaf: one more volume, the whole box.
  CollisionTreeNode leaf;
  leaf.material = 3;
  // Not a real object: the pointer is only carried along and compared, so it must not be
  // dereferenced on this path.
  SceneObject *owner = reinterpret_cast<SceneObject *>(0x20);
  polytope.intersect(owner, &leaf);
  ASSERT_EQ(polytope.mVolumeList.size(), 2);
  // Nothing was cut, so the leaf's volume starts at the same edge 0 as the original box instead of
  // getting a chain of its own.
  EXPECT_EQ(polytope.mVolumeList[1].edgeList, 0);
  EXPECT_EQ(polytope.mVolumeList[1].material, 3);
  EXPECT_EQ(polytope.mVolumeList[1].object, owner);

  // A plane through the centre parallel to the z faces, solid on both sides.
  Polytope cut;
  cut.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
  CollisionTreeNode root, front, back;
  root.plane.set(0, 0, 1, 0);
  root.front = &front;
  root.back = &back;
  front.material = 1;
  back.material = 2;
  cut.intersect(owner, &root);
  // The eight corners stay, and the plane z = 0 adds one point on each of the four upright edges:
  // 8 + 4 = 12.
  EXPECT_EQ(cut.mVertexList.size(), 12);
  ASSERT_EQ(cut.mVolumeList.size(), 3);
  // A set, because the order in which the two leaves add their volumes is not part of the check.
  std::set<S32> materials;
  // Volume 0 is the box as built; the leaves' volumes follow it.
  for (S32 v = 1; v < 3; v++) {
    materials.insert(cut.mVolumeList[v].material);
    // Each half is again a box, so its own chain has 12 edges, including the four around the cut.
    EXPECT_EQ(edgeCount(cut, cut.mVolumeList[v].edgeList), 12);
    // Each half stays on its side of the cut.
    const F32 sign = cut.mVolumeList[v].material == 1 ? 1.0f : -1.0f;
    for (S32 e = cut.mVolumeList[v].edgeList; e >= 0; e = cut.mEdgeList[e].next)
      for (S32 k : cut.mEdgeList[e].vertex)
        EXPECT_GE(cut.mVertexList[k].point.z * sign, -1e-6f);
  }
  EXPECT_EQ(materials, (std::set<S32>{1, 2}));

  // A plane that misses the box leaves the other side unvisited.
  Polytope missed;
  missed.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
  root.plane.set(0, 0, 1, -5); // z = 5, the box lies behind it
  missed.intersect(owner, &root);
  // Box corners lie at distances from -6 to -4, all behind the plane, so only the back leaf adds a
  // volume.
  ASSERT_EQ(missed.mVolumeList.size(), 2);
  EXPECT_EQ(missed.mVolumeList[1].material, 2);
  EXPECT_EQ(edgeCount(missed, missed.mVolumeList[1].edgeList), 12);
}
