/*
 * One shared tester carries all state between the calls. collide() resets its primitives around
 * the camera, sets a query box and sphere, and has the client container call testObject for the
 * objects, which adds their geometry to the selected tests. render() and getCounts() then read
 * what was gathered, so they show the latest collide(). The switches and the box size are plain
 * globals bound to script variables, so a change from script is seen at the next call.
 */
#include "game/collisionTest.h"

#include "collision/clippedPolyList.h"
#include "collision/depthSortList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "collision/polytope.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/dataChunker.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "sim/sceneObject.h"

namespace {

// This is a half size: 2.0 makes a cube 4 units wide.
F32 gBoxSize = 2.0f;
bool gTestPolytope = false;
bool gTestClippedPolyList = false;
bool gTestExtrudedPolyList = false;
bool gTestDepthSortList = false;
bool gDepthSort = false;
bool gDepthRender = false;
bool gRenderAlways = false;

// The one tester of the run.
struct Tester {
  // Supplies the memory for the collision trees that objects build; collide() frees its blocks
  // before each new round.
  DataChunker chunker{16376};
  Polytope polytope;
  ClippedPolyList clipped;
  DepthSortList depth;
  Polyhedron sweptBox;
  ExtrudedPolyList extruded;
  CollisionList extrudedCollisions;
  // The query box shared by the tests. It starts as the camera cube, and collide() may replace or
  // widen it.
  Box3F box{0, 0, 0, 0, 0, 0};
  Point3F centre{0, 0, 0};
  F32 radius = 0.0f;
  Point3F depthExtent{5, 20, 5};
};

// The twelve edges of a box around the centre with half size h.
void drawBoxOutline(const Point3F &centre, F32 h)
{
  glColor3f(1.0f, 1.0f, 0.0f);
  glBegin(GL_LINES);
  for (S32 axis = 0; axis < 3; axis++) {
    for (S32 corner = 0; corner < 4; corner++) {
      // The two bits of corner choose the signs on the other two axes, and b differs from a only
      // along the current axis. Three axes with four corners each give the twelve edges.
      Point3F a(-h, -h, -h);
      (&a.x)[(axis + 1) % 3] = (corner & 1) ? h : -h;
      (&a.x)[(axis + 2) % 3] = (corner & 2) ? h : -h;
      Point3F b = a;
      (&b.x)[axis] = h;
      glVertex3f(centre.x + a.x, centre.y + a.y, centre.z + a.z);
      glVertex3f(centre.x + b.x, centre.y + b.y, centre.z + b.z);
    }
  }
  glEnd();
}

// Built on first use and kept until the program ends, so results survive from collide() to
// render().
Tester &tester()
{
  static Tester t;
  return t;
}

// Container callback, run once for each object found. Its state comes from tester(), so the user
// pointer stays unused.
void testObject(SceneObject *object, void *)
{
  Tester &t = tester();
  const SphereF sphere(t.centre, t.radius);
  if (gTestPolytope) {
    // An object that returns no tree is left out of the polytope test.
    if (CollisionTreeNode *tree = object->buildCollisionTree(&t.chunker, t.box))
      t.polytope.intersect(object, tree);
  }
  if (gTestClippedPolyList)
    object->buildPolyList(&t.clipped, t.box, sphere);
  if (gTestExtrudedPolyList)
    object->buildPolyList(&t.extruded, t.box, sphere);
  if (gTestDepthSortList)
    object->buildPolyList(&t.depth, t.box, sphere);
}

} // namespace

void CollisionTest::consoleInit()
{
  Con::addVariable("Collision::boxSize", TypeF32, &gBoxSize);
  Con::addVariable("Collision::testPolytope", TypeBool, &gTestPolytope);
  Con::addVariable("Collision::testClippedPolyList", TypeBool, &gTestClippedPolyList);
  Con::addVariable("Collision::testExtrudedPolyList", TypeBool, &gTestExtrudedPolyList);
  Con::addVariable("Collision::testDepthSortList", TypeBool, &gTestDepthSortList);
  Con::addVariable("Collision::depthSort", TypeBool, &gDepthSort);
  Con::addVariable("Collision::depthRender", TypeBool, &gDepthRender);
  Con::addVariable("Collision::renderAlways", TypeBool, &gRenderAlways);
}

void CollisionTest::collide(const MatrixF &cameraTransform)
{
  Tester &t = tester();
  const MatrixF identity(true);
  t.centre = cameraTransform.getPosition();
  t.box.min = t.centre - Point3F(gBoxSize, gBoxSize, gBoxSize);
  t.box.max = t.centre + Point3F(gBoxSize, gBoxSize, gBoxSize);
  t.radius = 1.5f * gBoxSize;

  // The polytope and the clip planes are built from the camera cube, so this must come before the
  // steps below that change t.box.
  t.polytope.buildBox(identity, t.box);
  t.chunker.freeBlocks();

  t.clipped.clear();
  t.clipped.mPlaneList.clear();
  // The plane normals point out of the cube: three planes pass through its minimum corner and
  // three through its maximum. The list is emptied first because it would otherwise grow by six
  // planes per call.
  t.clipped.mPlaneList.push_back(PlaneF(t.box.min, Point3F(-1, 0, 0)));
  t.clipped.mPlaneList.push_back(PlaneF(t.box.min, Point3F(0, -1, 0)));
  t.clipped.mPlaneList.push_back(PlaneF(t.box.min, Point3F(0, 0, -1)));
  t.clipped.mPlaneList.push_back(PlaneF(t.box.max, Point3F(1, 0, 0)));
  t.clipped.mPlaneList.push_back(PlaneF(t.box.max, Point3F(0, 1, 0)));
  t.clipped.mPlaneList.push_back(PlaneF(t.box.max, Point3F(0, 0, 1)));

  if (gTestDepthSortList) {
    t.depth.clear();
    t.depth.setExtent(cameraTransform, t.depthExtent);
    // The corners of the view volume in front of the camera.
    Box3F view(1e10f, 1e10f, 1e10f, -1e10f, -1e10f, -1e10f);
    // Bits 0, 1 and 2 of i choose x, y and z; i = 6 gives (-5, 20, 5) in camera space. The view
    // box starts inverted, so the first transformed corner sets both its limits.
    for (S32 i = 0; i < 8; i++) {
      Point3F corner((i & 1) ? t.depthExtent.x : -t.depthExtent.x, (i & 2) ? t.depthExtent.y : 0.0f,
                     (i & 4) ? t.depthExtent.z : -t.depthExtent.z);
      cameraTransform.mulP(corner);
      view.min.setMin(corner);
      view.max.setMax(corner);
    }
    // From here the view bounds replace the cube as query box for every selected test, and the
    // swept test below starts from them too.
    t.box = view;
  }

  if (gTestExtrudedPolyList) {
    Point3F forward;
    // Column 1 of the transform is the camera's forward axis.
    cameraTransform.getColumn(1, forward);
    const Point3F sweep = forward * 3.0f;
    t.sweptBox.buildBox(identity, t.box);
    t.extrudedCollisions = CollisionList();
    t.extruded.extrude(t.sweptBox, sweep);
    t.extruded.setVelocity(sweep);
    t.extruded.setCollisionList(&t.extrudedCollisions);
    // The query must cover the box at both ends of the sweep: an x range of -2 to 2 swept by 3
    // becomes -2 to 5. The radius grows by the sweep length for the same reason.
    Box3F swept = t.box;
    swept.min.setMin(t.box.min + sweep);
    swept.max.setMax(t.box.max + sweep);
    t.box = swept;
    t.radius += sweep.len();
  }

  // With no test selected, the pass over the whole container is saved.
  if (!gTestPolytope && !gTestClippedPolyList && !gTestExtrudedPolyList && !gTestDepthSortList)
    return;
  gClientContainer.findAllObjects(0xFFFFFFFF, testObject, nullptr);
  // Runs once, after all objects have added their polygons.
  if (gTestExtrudedPolyList)
    t.extruded.adjustCollisionTime();
}

void CollisionTest::render()
{
  Tester &t = tester();
  if ((gTestPolytope || gRenderAlways) && t.polytope.mVolumeList.size() > 1)
    t.polytope.render();
  const bool clippedHit = !t.clipped.isEmpty();
  if (gTestClippedPolyList || gRenderAlways)
    t.clipped.render();
  const bool sweptHit = t.extrudedCollisions.count != 0;
  if (gTestExtrudedPolyList || gRenderAlways) {
    // Without the depth test the swept shapes show through world geometry. It is switched on again
    // for whatever is drawn next.
    glDisable(GL_DEPTH_TEST);
    t.extruded.render();
    t.sweptBox.render();
    glEnable(GL_DEPTH_TEST);
  }
  if (gTestDepthSortList || gRenderAlways) {
    // Sorting is done here and not in collide(), so it costs nothing unless depthSort is on.
    if (gDepthSort && gTestDepthSortList)
      t.depth.sort();
    if (gDepthRender)
      t.depth.debugRender();
    else
      t.depth.render();
  }
  if (clippedHit || sweptHit || gRenderAlways)
    drawBoxOutline(t.centre, gBoxSize);
}

CollisionTest::Counts CollisionTest::getCounts()
{
  Tester &t = tester();
  return {unsigned(t.polytope.mVolumeList.size()), unsigned(t.clipped.mPolyList.size()),
          unsigned(t.depth.mPolyList.size()), t.extrudedCollisions.count};
}
