// Scene objects: boxes, the box ray cast, collision counting, network mesh
// updates and the script methods.
#include "sceneTestUtil.h"

#include "core/bitStream.h"
#include "support/consoleRecorder.h"

#include <cmath>
#include <cstring>

TEST(SceneObjectBox, NewObjectIsAPointAtItsTranslation)
{
  // Never given a box or registered: setTransform alone has to bring the world box, the sphere and
  // the render box to the new place.
  SceneObject object;
  MatrixF mat(true);
  mat.setColumn(3, Point3F(3, 4, 5));
  object.setTransform(mat);
  EXPECT_EQ(object.getWorldBox().min, Point3F(3, 4, 5));
  EXPECT_EQ(object.getWorldBox().max, Point3F(3, 4, 5));
  EXPECT_EQ(object.getWorldSphere().radius, 0.0f);
  EXPECT_EQ(object.getRenderWorldBox().min, Point3F(3, 4, 5));
}

TEST(SceneObjectBox, WorldBoxAndSphereFollowScaleAndTransform)
{
  TestBox object(Box3F(0, 0, 0, 1, 2, 3), Point3F(10, 0, 0));
  object.setScale(Point3F(2, 1, 1));
  // Scale acts about the object's origin before the move: x runs 0 to 1, becomes 0 to 2, then 10
  // to 12. Scaling after the move would put it at 20.
  EXPECT_EQ(object.getWorldBox().min, Point3F(10, 0, 0));
  EXPECT_EQ(object.getWorldBox().max, Point3F(12, 2, 3));
  EXPECT_EQ(object.getWorldSphere().center, Point3F(11, 1, 1.5f));
  // The sphere reaches the corners of the scaled box, whose half sizes are 1, 1 and 1.5, so the
  // radius is the root of 4.25, about 2.06.
  EXPECT_NEAR(object.getWorldSphere().radius, std::sqrt(1.0f + 1.0f + 2.25f), 1e-6f);
}

// However the object got its turn, the world-to-object matrix after a move
// holds the bits a full inverse of the new transform gives.
TEST(SceneObjectBox, TheInverseAfterAMoveIsTheFullInverse)
{
  TestBox object(Box3F(-1, -1, 0, 1, 1, 2), Point3F(0, 0, 0));
  // No turn, a turn about z alone, and a turn about all three axes.
  const MatrixF turns[] = {MatrixF(true), MatrixF(EulerF(0, 0, 1.2345f)), MatrixF(EulerF(0.3f, -0.7f, 2.9f))};
  const Point3F moves[] = {{-256.37f, -255.11f, 12.5f}, {-256.36f, -255.13f, 12.47f}, {1e5f, -3.1e4f, 0.001f}};
  // One object goes through all nine transforms. Within a turn the second and third moves change
  // only the position, while the first move of the next turn changes the rotation too, so both
  // kinds of update are covered.
  for (const MatrixF &turn : turns)
    for (const Point3F &move : moves) {
      MatrixF mat = turn;
      mat.setPosition(move);
      object.setTransform(mat);
      MatrixF inverse = mat;
      inverse.inverse();
      // Bytes are compared, not values: an ordinary float comparison would let 0 and -0 pass as
      // equal.
      EXPECT_EQ(std::memcmp(object.getWorldTransform().m, inverse.m, sizeof(inverse.m)), 0)
          << move.x << " " << move.y << " " << move.z;
      // The expected corner comes from turning and moving the plain object box by the same matrix;
      // the scale is still 1.
      EXPECT_EQ(object.getWorldBox().min, [&] {
        Box3F box(-1, -1, 0, 1, 1, 2);
        mat.mul(box);
        return box.min;
      }());
    }
}

TEST(SceneObjectBox, CastRayOnBoxSlabRules)
{
  TestBox object(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0));
  // The t values are the distance to the entered face over the segment's length: from x = -3 to 3
  // the face at -1 is 2 / 6 along, and from y = 3 to -1 the face at 1 is 2 / 4 along. In rows that
  // miss, t and normal are fillers and go unchecked.
  struct Case {
    Point3F start, end;
    bool hit;
    F32 t;
    Point3F normal;
  } cases[] = {
    {Point3F(-3, 0, 0), Point3F(3, 0, 0), true, 1.0f / 3.0f, Point3F(-1, 0, 0)},
    {Point3F(0, 3, 0), Point3F(0, -1, 0), true, 0.5f, Point3F(0, 1, 0)},
    {Point3F(0, 0, -5), Point3F(0, 0, 5), true, 0.4f, Point3F(0, 0, -1)},
    {Point3F(0, 0, 0), Point3F(3, 0, 0), false, 0, Point3F()},   // starts inside
    {Point3F(-1, 0, 0), Point3F(3, 0, 0), false, 0, Point3F()},  // starts on the surface
    {Point3F(-3, 1, 0), Point3F(3, 1, 0), true, 1.0f / 3.0f, Point3F(-1, 0, 0)}, // no y motion, on the y face
    {Point3F(-3, 1.5f, 0), Point3F(3, 1.5f, 0), false, 0, Point3F()},
    {Point3F(-3, 0, 0), Point3F(-2, 0, 0), false, 0, Point3F()}, // stops short
    {Point3F(3, 3, 0), Point3F(-3, -3, 0), true, 1.0f / 3.0f, Point3F(1, 0, 0)}, // an edge: x enters first
  };
  for (const Case &c : cases) {
    RayHit hit;
    EXPECT_EQ(object.castRayOnBox(c.start, c.end, &hit), c.hit) << c.start.x << " " << c.start.y;
    if (c.hit) {
      EXPECT_NEAR(hit.t, c.t, 1e-6f);
      // A ray that starts in or on the box is a miss, so a reported hit never has t = 0.
      EXPECT_GT(hit.t, 0.0f);
      EXPECT_EQ(hit.normal, c.normal);
      EXPECT_EQ(hit.object, &object);
    }
  }
}

TEST(SceneObjectCollision, CountsDisablesAndLocks)
{
  SceneObject object;
  object.disableCollision();
  object.disableCollision();
  object.enableCollision();
  // Two disables against one enable leave the count at 1: collision returns only when each disable
  // has been matched.
  EXPECT_FALSE(object.isCollisionEnabled());
  object.enableCollision();
  // The count is unsigned, so going below 0 would wrap to a huge number and leave collision off.
  object.enableCollision(); // stays at 0
  EXPECT_TRUE(object.isCollisionEnabled());
  EXPECT_EQ(object.getCollisionCount(), 0u);
  // Locking takes one place in the same count that disableCollision uses, and unlocking gives it
  // back.
  object.setLocked(true);
  EXPECT_EQ(object.getCollisionCount(), 1u);
  object.setLocked(false);
  EXPECT_TRUE(object.isCollisionEnabled());
}

TEST(SceneObjectNetwork, MeshUpdatesSetTheGhostsCollisionOutright)
{
  // A hidden mesh leaves the ghost's count at 1 or more, so 0 becomes 1 but 3 stays 3. A shown
  // mesh clears it whatever it was, so 4 becomes 0.
  struct Case {
    bool shown;
    U32 disablesBefore;
    U32 countAfter;
  } cases[] = {{false, 0, 1}, {false, 3, 3}, {true, 4, 0}, {true, 0, 0}};
  for (const Case &c : cases) {
    // A fresh pair for each case, so that the ghost's count starts at 0 before its disables.
    SceneObject server, ghost;
    server.setMeshShown(c.shown);
    for (U32 i = 0; i < c.disablesBefore; i++)
      ghost.disableCollision();
    U8 buffer[64] = {};
    BitStream out(buffer, sizeof(buffer));
    server.packUpdate(nullptr, SceneObject::MeshShownMask, &out);
    // Reads the same buffer from its start, so unpackUpdate must take the fields in the order
    // packUpdate wrote them.
    BitStream in(buffer, sizeof(buffer));
    ghost.unpackUpdate(nullptr, &in);
    EXPECT_EQ(ghost.isMeshShown(), c.shown);
    EXPECT_EQ(ghost.getCollisionCount(), c.countAfter);
  }
}

TEST_F(ContainerTest, ScriptMethodsReadAndMoveTheObject)
{
  TestBox *object = add(Box3F(-1, -2, -3, 1, 2, 3), Point3F(1, 2, 3));
  // The scripts evaluated below reach the object by this name.
  object->assignName("TestSceneBox");
  EXPECT_EQ(callMethod(object, {"getPosition"}), "1 2 3");
  EXPECT_EQ(callMethod(object, {"getObjectBox"}), "-1 -2 -3 1 2 3");
  EXPECT_EQ(callMethod(object, {"getWorldBox"}), "0 0 0 2 4 6");
  EXPECT_EQ(callMethod(object, {"getWorldBoxCenter"}), "1 2 3");
  EXPECT_EQ(callMethod(object, {"getForwardVector"}), "0 1 0");

  callMethod(object, {"setScale", "2"}); // missing numbers stay 0
  EXPECT_EQ(callMethod(object, {"getScale"}), "2 0 0");
  // Puts the flattened axes back, since the ray cast further down needs a box with some size.
  callMethod(object, {"setScale", "1 1 1"});

  // Seven numbers: the position, the axis and the angle in radians, here a quarter turn about z.
  // getTransform gives them back in the same order.
  callMethod(object, {"setTransform", "0 0 0 0 0 1 1.5707963"});
  callMethod(object, {"setTransform", "5 6 7"}); // moves, keeps the rotation
  const std::string transform = callMethod(object, {"getTransform"});
  float v[7];
  // An assertion, because v has no initial values and must not be read if fewer than seven numbers
  // were parsed.
  ASSERT_EQ(sscanf(transform.c_str(), "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 7);
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_FLOAT_EQ(v[2], 7.0f);
  EXPECT_NEAR(v[5], 1.0f, 1e-5f);
  EXPECT_NEAR(v[6], 1.5707963f, 1e-5f);

  callMethod(object, {"setPosition", "100", "200", "300"});
  EXPECT_EQ(callMethod(object, {"getPosition"}), "100 200 300");
  // Writing the "position" field moves the object in the bins as well.
  Con::evaluate("TestSceneBox.position = \"700 10 0\";");
  EXPECT_EQ(callMethod(object, {"getPosition"}), "700 10 0");
  // The result starts with the hit object's id, so only that many characters are compared. The
  // vertical ray looks only at x = 700, y = 10, so it finds the box only if the field write filed
  // it there.
  EXPECT_EQ(callFunction({"containerRayCast", "700 10 50", "700 10 -50", "1"}).substr(0, std::to_string(object->getId()).size()),
            std::to_string(object->getId()));

  callMethod(object, {"disableCollision"});
  EXPECT_EQ(callMethod(object, {"isCollisionEnabled"}), "0");
  callMethod(object, {"enableCollision"});
  EXPECT_EQ(callMethod(object, {"isCollisionEnabled"}), "1");
  EXPECT_EQ(callMethod(object, {"showMesh"}), "1");
  // The answer is 1 although this call hides the mesh, so it is not the new state; the next call,
  // without an argument, reads that.
  EXPECT_EQ(callMethod(object, {"showMesh", "0"}), "1");
  EXPECT_EQ(callMethod(object, {"showMesh"}), "0");
  Con::evaluate("TestSceneBox.showMesh = 1;");
  EXPECT_TRUE(object->isMeshShown());
}

TEST_F(ContainerTest, FieldTextsThatAreNoFiniteTransformAreRefusedWithAMessage)
{
  // As a ".mis" file's object block sets them.
  TestBox *object = add(Box3F(-1, -1, -1, 1, 1, 1), Point3F(1, 2, 3));
  object->assignName("OddBox");
  // In a position, a number that is not finite becomes 0; 1e39 counts as one, being past the
  // largest F32. In a scale, NaN becomes 1 and sizes too large are cut to a million with their
  // sign kept. The good numbers beside them are kept.
  struct Case {
    const char *script;
    const char *field;
    const char *getter;
    const char *after; // what the object then holds
  } cases[] = {
      {"OddBox.position = \"nan 5 6\";", "position", "getPosition", "0 5 6"},
      {"OddBox.position = \"1e39 5 inf\";", "position", "getPosition", "0 5 0"},
      {"OddBox.scale = \"1e30 1 1\";", "scale", "getScale", "1e+06 1 1"},
      {"OddBox.scale = \"nan 2 -1e30\";", "scale", "getScale", "1 2 -1e+06"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    // Made anew for each case, so the counts below cover this one statement.
    ConsoleRecorder lines;
    Con::evaluate(c.script);
    EXPECT_EQ(callMethod(object, {c.getter}), c.after);
    // One message per field, even where two of its numbers are bad.
    EXPECT_EQ(lines.containing(std::string("OddBox: the ") + c.field + " field").size(), 1u);
    EXPECT_TRUE(lines.hasError());
  }
  ConsoleRecorder lines;
  Con::evaluate("OddBox.rotation = \"nan 0 1 90\";");
  EXPECT_EQ(lines.containing("OddBox: the rotation field").size(), 1u);
  // One NaN in the rotation could reach any element of the matrix, so all sixteen are checked.
  const MatrixF &m = object->getTransform();
  for (S32 i = 0; i < 16; i++)
    EXPECT_TRUE(std::isfinite(m.m[i])) << i;
  // Finite values within range pass without a word.
  ConsoleRecorder quiet;
  Con::evaluate("OddBox.position = \"1 2 3\"; OddBox.scale = \"2 2 2\"; OddBox.rotation = \"0 0 1 90\";");
  // Any console line at all fails this, not just errors.
  EXPECT_TRUE(quiet.lines().empty());
  EXPECT_EQ(callMethod(object, {"getPosition"}), "1 2 3");
}

TEST_F(ContainerTest, RegistrationForcesTheLightingOptions)
{
  TestBox *object = add(TestBox::around(1, 1, 1), Point3F(0, 0, 0));
  // Nothing in the test sets this flag; add registers the object, and the flag must be on
  // afterwards.
  EXPECT_TRUE(object->receiveSunLight);
  EXPECT_EQ(object->getRenderTransform().getPosition(), Point3F(0, 0, 0));
}
