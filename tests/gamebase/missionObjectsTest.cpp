// Mission objects over the local connection: markers and spawn spheres,
// path cameras flying their knot windows, and triggers noticing objects
// that move through them; each reader refuses counts it cannot hold.
#include "collision/abstractPolyList.h"
#include "core/bitStream.h"
#include "gameBaseTestEnv.h"
#include "game/missionMarker.h"
#include "game/pathCamera.h"
#include "game/trigger.h"
#include "sim/netEvent.h"

namespace {

// A game object whose collision is its box, moved by the test.
class Walker : public GameBase {
  typedef GameBase Parent;

public:
  Walker()
  {
    // Half a unit each way from the centre, the same half size buildPolyList gives its convex.
    mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    mNetFlags &= ~U32(Ghostable); // a class of the test only: clients could not make it
  }
  // Calls SimObject::onAdd directly, past GameBase's own step, and the walker registers with no
  // data block. The world box must be worked out before the object enters the scene.
  bool onAdd() override
  {
    if (!SimObject::onAdd())
      return false;
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override
  {
    removeFromScene();
    SimObject::onRemove();
  }
  // Hands over the whole cube whatever box or sphere is asked about. The convex lives only for
  // this call and points back at the walker.
  bool buildPolyList(AbstractPolyList *list, const Box3F &, const SphereF &) override
  {
    BoxConvex box;
    box.mObject = this;
    box.mSize.set(0.5f, 0.5f, 0.5f);
    box.getPolyList(list);
    return true;
  }
  void moveTo(const Point3F &p)
  {
    MatrixF mat(true);
    mat.setPosition(p);
    setTransform(mat);
  }
};

// Fixture for objects that depend on whether the mission is being edited. That flag is a global,
// so it is cleared before and after each test, even one that stops at a failed assertion.
class MissionObjectTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    gEditingMission = false;
    clearNetLastError();
  }
  void TearDown() override
  {
    gEditingMission = false;
    GameSimTest::TearDown();
  }

  // Runs frames until the server object has a ghost on the client.
  template <class T> T *waitForGhost(T *object)
  {
    // The server end knows the ghost's index and the client end turns it into the object. After
    // 100 frames of 32 ms, 3.2 simulated seconds, the caller gets null.
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    for (U32 i = 0; i < 100; ++i) {
      frame(32);
      // A negative index means no ghost yet. Even with an index the client may not have the
      // object; the cast then gives null and the loop runs on.
      const S32 index = server->getGhostIndex(object);
      if (index >= 0)
        if (T *ghost = dynamic_cast<T *>(client->resolveGhost(index)))
          return ghost;
    }
    return nullptr;
  }
  void frames(U32 count)
  {
    for (U32 i = 0; i < count; ++i)
      frame(32);
  }
};

// A path camera whose window the test can overfill.
struct OverfullCamera : PathCamera {
  void claimCount(S32 count) { mNodeCount = count; }
};

template <class T> T *findAs(const char *name) { return dynamic_cast<T *>(Sim::findObject(name)); }

} // namespace

TEST_F(MissionObjectTest, MarkersNeedADataBlockAndAreInTheSceneOnlyWhileEditing)
{
  eval("datablock MissionMarkerData(MarkData) { category = \"Misc\"; };");
  Lines lines;
  EXPECT_EQ(eval("new MissionMarker(Bare);"), "") << "no data block, no marker";
  EXPECT_EQ(Sim::findObject("Bare"), nullptr);

  eval("new MissionMarker(Mark) { dataBlock = MarkData; };");
  MissionMarker *mark = findAs<MissionMarker>("Mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->getTypeMask() & MissionMarker::StaticObjectType, U32(MissionMarker::StaticObjectType));
  EXPECT_FALSE(mark->isAddedToScene());
  EXPECT_EQ(mark->getContainer(), nullptr);
  mark->onEditorEnable();
  EXPECT_TRUE(mark->isAddedToScene());
  EXPECT_NE(mark->getContainer(), nullptr);
  mark->onEditorDisable();
  EXPECT_FALSE(mark->isAddedToScene());
  EXPECT_EQ(mark->getContainer(), nullptr);

  // With the flag set before creation, the sphere enters the scene as it registers, with no
  // onEditorEnable call.
  gEditingMission = true;
  eval("new SpawnSphere(Edited) { dataBlock = MarkData; };");
  SpawnSphere *edited = findAs<SpawnSphere>("Edited");
  ASSERT_NE(edited, nullptr);
  EXPECT_TRUE(edited->isAddedToScene());
  edited->deleteObject();
}

TEST_F(MissionObjectTest, SpawnSpheresReachEveryClientWithRadiusAndWeights)
{
  eval("datablock MissionMarkerData(MarkData) { category = \"Misc\"; };");
  eval("new SpawnSphere(Far) { dataBlock = MarkData; position = \"3000 -2000 40\"; };");
  // The values differ from each other and from the default of 100, so a mixed-up order in the
  // update would show. The 0 shows that a zero weight is sent and not taken for unset.
  eval("new SpawnSphere(Tuned) { dataBlock = MarkData; radius = 12; sphereWeight = 3; indoorWeight = 0;"
       " outdoorWeight = 7; };");
  SpawnSphere *far = findAs<SpawnSphere>("Far");
  SpawnSphere *tuned = findAs<SpawnSphere>("Tuned");
  ASSERT_NE(far, nullptr);
  ASSERT_NE(tuned, nullptr);
  GameConnection *client = connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  SpawnSphere *farGhost = waitForGhost(far);
  SpawnSphere *tunedGhost = waitForGhost(tuned);
  ASSERT_NE(farGhost, nullptr) << "scope always, however far";
  ASSERT_NE(tunedGhost, nullptr);
  EXPECT_EQ(farGhost->getPosition(), Point3F(3000, -2000, 40));
  struct Case {
    SpawnSphere *ghost;
    F32 radius, sphere, indoor, outdoor;
  } cases[] = {{farGhost, 100, 100, 100, 100}, {tunedGhost, 12, 3, 0, 7}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.ghost->mRadius, c.radius);
    EXPECT_EQ(c.ghost->mSphereWeight, c.sphere);
    EXPECT_EQ(c.ghost->mIndoorWeight, c.indoor);
    EXPECT_EQ(c.ghost->mOutdoorWeight, c.outdoor);
  }

  // Moving the marker and changing a weight in the inspector travel too.
  MatrixF moved(true);
  moved.setPosition(Point3F(1, 2, 3));
  far->setTransform(moved);
  // A plain field write tells the network nothing; inspectPostApply has to follow it.
  far->mOutdoorWeight = 5;
  far->inspectPostApply();
  frames(3);
  EXPECT_EQ(farGhost->getPosition(), Point3F(1, 2, 3));
  EXPECT_EQ(farGhost->mOutdoorWeight, 5);
  client->deleteObject();
}

TEST_F(MissionObjectTest, PathCameraFliesThreeKnotsAndTheClientFollows)
{
  eval("datablock PathCameraData(CamData) { category = \"Misc\"; };"
       "function CamData::onNode(%this, %camera, %node) { $nodes = $nodes @ %node @ \" \"; }");
  Con::setVariable("$nodes", "");
  eval("new PathCamera(Cam) { dataBlock = CamData; position = \"0 0 10\"; };");
  PathCamera *cam = findAs<PathCamera>("Cam");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->getNodeCount(), 1) << "the first knot is where the camera stands";
  EXPECT_EQ(cam->getTypeMask() & PathCamera::CameraObjectType, U32(PathCamera::CameraObjectType));

  // reset leaves one knot, here with speed 10, and the two pushes place knots 10 m apart. Their
  // first string holds three position numbers and four for the rotation, followed by speed, knot
  // type and path type.
  callMethod(cam, {"reset", "10"});
  callMethod(cam, {"pushBack", "10 0 10 0 0 1 0", "10", "Normal", "Linear"});
  callMethod(cam, {"pushBack", "20 0 10 0 0 1 0", "10", "Normal", "Linear"});
  EXPECT_EQ(cam->getNodeCount(), 3);

  GameConnection *client = connectLocal();
  GameConnection::getLocalClientConnection()->setScopeObject(cam);
  GameConnection::getLocalClientConnection()->activateGhosting();
  PathCamera *ghost = waitForGhost(cam);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getNodeCount(), 3);
  EXPECT_EQ(ghost->getSpline().size(), 3);

  // 20 m at 10 m/s: two seconds, 63 ticks; the camera passes knots 1 and 2.
  F32 last = cam->getPathPosition();
  // 40 frames are 1.28 s, or 12.8 m at 10 m/s, which is a path position near 1.28. The bounds are
  // loose because the camera may already have moved during the frames spent waiting for the ghost.
  for (U32 i = 0; i < 40; ++i) {
    frame(32);
    EXPECT_GE(cam->getPathPosition(), last);
    last = cam->getPathPosition();
  }
  EXPECT_GT(last, 0.5f);
  EXPECT_LT(last, 2.0f);
  // Another 1.92 s brings the total to at least 3.2 s, well past the two seconds the path takes.
  frames(60);
  EXPECT_FLOAT_EQ(cam->getPathPosition(), 2.0f) << "stops at the window's last knot";
  // Running out of knots does not change the state, unlike reaching a target further down, which
  // sets Stop.
  EXPECT_EQ(cam->getState(), PathCamera::Forward);
  EXPECT_STREQ(Con::getVariable("$nodes"), "1 2 ");
  EXPECT_NEAR(cam->getPosition().x, 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(ghost->getPathPosition(), 2.0f);
  EXPECT_NEAR(ghost->getPosition().x, 20.0f, 1e-3f);

  // A target behind the camera turns it round; it stops there.
  callMethod(cam, {"setTarget", "0.5"});
  EXPECT_EQ(cam->getState(), PathCamera::Backward);
  // From 2.0 back to 0.5 is 15 m, so 1.5 s at 10 m/s; 80 frames give 2.56 s.
  frames(80);
  EXPECT_EQ(cam->getState(), PathCamera::Stop);
  EXPECT_FLOAT_EQ(cam->getPathPosition(), 0.5f);
  EXPECT_FALSE(cam->isTargetSet());
  EXPECT_EQ(ghost->getState(), PathCamera::Stop);
  EXPECT_FLOAT_EQ(ghost->getPathPosition(), 0.5f);
  client->deleteObject();
}

TEST_F(MissionObjectTest, PathCameraScriptMethodsAndTheWindow)
{
  eval("datablock PathCameraData(CamData) { category = \"Misc\"; };"
       "new PathCamera(Cam) { dataBlock = CamData; };");
  PathCamera *cam = findAs<PathCamera>("Cam");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->getSpline().front()->mPosition, Point3F(0, 0, 700));

  struct StateCase {
    const char *name;
    PathCamera::State state;
  } states[] = {{"FORWARD", PathCamera::Forward}, {"backward", PathCamera::Backward}, {"sideways", PathCamera::Stop}};
  // Names match in upper or lower case, and an unknown one means Stop. It comes after Backward, so
  // Stop has to be set afresh and cannot be left over.
  for (const StateCase &c : states) {
    callMethod(cam, {"setState", c.name});
    EXPECT_EQ(cam->getState(), c.state) << c.name;
  }

  // reset keeps speed 1 without an argument and the evaluated speed with 0.
  callMethod(cam, {"reset", "7"});
  EXPECT_EQ(cam->getSpline().front()->mSpeed, 7.0f);
  callMethod(cam, {"reset", "0"});
  EXPECT_EQ(cam->getSpline().front()->mSpeed, 7.0f);
  callMethod(cam, {"reset"});
  EXPECT_EQ(cam->getSpline().front()->mSpeed, 1.0f);

  // Knot types and paths from their names.
  callMethod(cam, {"pushBack", "1 2 3 0 0 1 1.5", "4", "position only", "LINEAR"});
  // Unknown names fall back: the path "curved" becomes SPLINE and the type "plain" becomes NORMAL.
  callMethod(cam, {"pushBack", "1 2 3 0 0 1 0", "4", "Kink", "curved"});
  callMethod(cam, {"pushBack", "1 2 3 0 0 1 0", "4", "plain", "Linear"});
  // Knot 0 is the one reset left, so the pushed knots are 1 to 3. The reference is to the camera's
  // own spline and shows later pushes too.
  CameraSpline &spline = cam->getSpline();
  EXPECT_EQ(spline.getKnot(1)->mType, CameraSpline::Knot::POSITION_ONLY);
  EXPECT_EQ(spline.getKnot(1)->mPath, CameraSpline::Knot::LINEAR);
  EXPECT_EQ(spline.getKnot(1)->mPosition, Point3F(1, 2, 3));
  EXPECT_EQ(spline.getKnot(2)->mType, CameraSpline::Knot::KINK);
  EXPECT_EQ(spline.getKnot(2)->mPath, CameraSpline::Knot::SPLINE);
  EXPECT_EQ(spline.getKnot(3)->mType, CameraSpline::Knot::NORMAL);

  // setTarget on the current position stops and clears the target.
  callMethod(cam, {"setPosition", "1"});
  callMethod(cam, {"setTarget", "1"});
  EXPECT_EQ(cam->getState(), PathCamera::Stop);
  EXPECT_FALSE(cam->isTargetSet());
  callMethod(cam, {"setPosition", "99"});
  EXPECT_EQ(cam->getPathPosition(), 3.0f) << "clamped to the window";

  // Twenty knots fill the window; the next drops the far end.
  while (cam->getNodeCount() < PathCamera::NodeWindow)
    callMethod(cam, {"pushBack", "5 5 5 0 0 1 0", "1", "", ""});
  // The window is full at 20, so this push drops knot 0 from the front, and the base, the number
  // of the window's first knot, goes from 0 to 1.
  callMethod(cam, {"pushBack", "9 9 9 0 0 1 0", "1", "", ""});
  EXPECT_EQ(cam->getNodeCount(), 20);
  EXPECT_EQ(cam->getNodeBase(), 1);
  EXPECT_EQ(spline.back()->mPosition, Point3F(9, 9, 9));
  // A push at the front drops the back, here the 9 9 9 knot, and takes the base from 1 back to 0.
  callMethod(cam, {"pushFront", "8 8 8 0 0 1 0", "1", "", ""});
  EXPECT_EQ(cam->getNodeCount(), 20);
  EXPECT_EQ(cam->getNodeBase(), 0);
  EXPECT_EQ(spline.front()->mPosition, Point3F(8, 8, 8));
  EXPECT_EQ(spline.back()->mPosition, Point3F(5, 5, 5));
  // popFront takes away a knot but leaves the base alone, unlike a push that drops the front.
  callMethod(cam, {"popFront"});
  EXPECT_EQ(cam->getNodeCount(), 19);
  EXPECT_EQ(cam->getNodeBase(), 0);
}

TEST_F(MissionObjectTest, ReceivedKnotWindowsAboveTwentyAreRefused)
{
  eval("datablock PathCameraData(CamData) { category = \"Misc\"; };");
  OverfullCamera *cam = new OverfullCamera;
  cam->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("CamData")));
  ASSERT_TRUE(cam->registerObject());
  // Nineteen pushes and the knot the camera starts with make 20 real knots, so the first case
  // claims the true count.
  for (S32 i = 0; i < 19; i++)
    cam->pushBack(new CameraSpline::Knot(Point3F(F32(i), 0, 0), QuatF(0, 0, 0, 1), 1));
  // 20 is the largest count a reader accepts and 21 the first it refuses; -1 and the largest S32
  // cover the sign and the far end.
  struct Case {
    S32 claimed;
    bool valid;
  } cases[] = {{20, true}, {21, false}, {-1, false}, {0x7FFFFFFF, false}};
  for (const Case &c : cases) {
    cam->claimCount(c.claimed);
    U8 buffer[4096];
    BitStream out(buffer, sizeof(buffer));
    cam->packUpdate(nullptr, PathCamera::WindowMask, &out);
    BitStream in(buffer, sizeof(buffer));
    // A new reader each round keeps the knots of one case out of the next, and the cleared error
    // does the same for the message checked below.
    PathCamera reader;
    clearNetLastError();
    reader.unpackUpdate(nullptr, &in);
    if (c.valid) {
      EXPECT_STREQ(getNetLastError(), "") << c.claimed;
      EXPECT_EQ(reader.getNodeCount(), c.claimed);
    } else {
      EXPECT_STREQ(getNetLastError(), "Invalid packet.") << c.claimed;
      EXPECT_LE(reader.getSpline().size(), 20);
    }
  }
  cam->claimCount(20);
  cam->deleteObject();
}

TEST_F(MissionObjectTest, PolyhedronFieldReadsBackAndRejectsBadText)
{
  // The text is a corner followed by three edge vectors, twelve numbers in all; this one is the
  // unit cube.
  eval("datablock TriggerData(TrigData) { tickPeriodMS = 100; };"
       "new Trigger(Box) { dataBlock = TrigData; polyhedron = \"0 0 0 1 0 0 0 1 0 0 0 1\"; };");
  Trigger *box = findAs<Trigger>("Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(callMethod(box, {"getFieldValue", "polyhedron"}),
            "0.0000000 0.0000000 0.0000000 1.0000000 0.0000000 0.0000000 0.0000000 1.0000000 0.0000000 "
            "0.0000000 0.0000000 1.0000000");
  EXPECT_EQ(box->getObjBox().max, Point3F(1, 1, 1));
  EXPECT_EQ(box->getTriggerPolyhedron().edgeList.size(), 12);

  Lines lines;
  // Eleven numbers, one short of the twelve needed. The corner 2 2 2 would show in point 0 if the
  // text had been taken over.
  eval("Box.polyhedron = \"2 2 2 1 0 0 0 1 0 0 0\";");
  EXPECT_TRUE(lines.contains("Bad polyhedron!"));
  EXPECT_EQ(box->getTriggerPolyhedron().pointList[0], Point3F(0, 0, 0)) << "the old volume stays";

  // A slanted box keeps its vectors in order.
  eval("Box.polyhedron = \"1 2 3 2 0 0 0 3 1 0 0 4\";");
  // The second vector, 0 3 1, leans upward. The box around this volume is 2 by 3 by 5, so text
  // made from the extents alone would not match.
  EXPECT_EQ(callMethod(box, {"getFieldValue", "polyhedron"}),
            "1.0000000 2.0000000 3.0000000 2.0000000 0.0000000 0.0000000 0.0000000 3.0000000 1.0000000 "
            "0.0000000 0.0000000 4.0000000");
  EXPECT_EQ(callMethod(box, {"getNumObjects"}), "0");
  EXPECT_EQ(callMethod(box, {"getObject", "0"}), "-1");
}

TEST_F(MissionObjectTest, TriggerRaysHitItsBox)
{
  eval("datablock TriggerData(TrigData) { tickPeriodMS = 100; };"
       "new Trigger(Box) { dataBlock = TrigData; polyhedron = \"0 0 0 1 0 0 0 1 0 0 0 1\"; };");
  Trigger *box = findAs<Trigger>("Box");
  ASSERT_NE(box, nullptr);
  // t is the fraction of the way from start to end: from x = -1 to 3 the face x = 0 lies at 1/4,
  // and coming back from 3 the face x = 1 lies at 2/4. The last ray reaches x = 0 at t = 0.83 with
  // y still at -0.25 and ends at y = -0.1, so it misses.
  struct Case {
    Point3F start, end;
    bool hit;
    F32 t;
  } cases[] = {
      {{-1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, true, 0.25f},
      {{3, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, true, 0.5f},
      {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 5}, true, 0.0f}, // starts inside
      {{-1, 2, 0.5f}, {3, 2, 0.5f}, false, 0},           // parallel to a face, outside
      {{-1, -1, 0.5f}, {0.2f, -0.1f, 0.5f}, false, 0},
  };
  for (const Case &c : cases) {
    RayHit hit;
    EXPECT_EQ(box->castRay(c.start, c.end, &hit), c.hit) << c.start.x << " " << c.start.y;
    if (c.hit) {
      EXPECT_FLOAT_EQ(hit.t, c.t);
      EXPECT_EQ(hit.object, box);
    }
  }
}

TEST_F(MissionObjectTest, ObjectsWalkingThroughATriggerEnterTickAndLeave)
{
  // The listener shares the trigger's group and notes each state, 1 for entering and 0 for
  // leaving. The gate spans x from 8 to 12 in the world.
  eval("datablock TriggerData(TrigData) { tickPeriodMS = 64; };"
       "function Listener::onTrigger(%this, %trigger, %state) { $log = $log @ \"trigger\" @ %state @ \" \"; }"
       "function Listener::onTriggerTick(%this, %trigger) { $ticks++; }"
       "new SimGroup(Area) { new ScriptObject(Listener); new Trigger(Gate) { dataBlock = TrigData;"
       " position = \"10 0 0\"; polyhedron = \"-2 -2 -2 4 0 0 0 4 0 0 0 4\"; }; };");
  Con::setVariable("$log", "");
  Con::setIntVariable("$ticks", 0);
  Trigger *gate = findAs<Trigger>("Gate");
  ASSERT_NE(gate, nullptr);
  Walker *walker = new Walker;
  ASSERT_TRUE(walker->registerObject());
  Sim::getRootGroup()->addObject(walker);
  GameConnection *client = connectLocal();
  GameConnection::getLocalClientConnection()->setScopeObject(gate);
  GameConnection::getLocalClientConnection()->activateGhosting();

  // Walk along x from 0 to 20, half a unit per tick.
  bool wasInside = false;
  // The walker reaches half a unit each way, so it overlaps the gate from x = 7.5 to 12.5; step 20
  // puts it in the middle, at x = 10. It moves before the frame so that the frame sees the new
  // place.
  for (S32 step = 0; step <= 40; step++) {
    walker->moveTo(Point3F(step * 0.5f, 0, 0));
    frame(32);
    if (step == 20) {
      wasInside = gate->getNumTriggeringObjects() == 1;
      EXPECT_EQ(callMethod(gate, {"getObject", "0"}), std::to_string(walker->getId()));
    }
  }
  frames(4);
  EXPECT_TRUE(wasInside);
  EXPECT_EQ(gate->getNumTriggeringObjects(), 0);
  EXPECT_STREQ(Con::getVariable("$log"), "trigger1 trigger0 ");
  EXPECT_GT(Con::getIntVariable("$ticks"), 0);

  // An occupant that is deleted leaves too.
  walker->moveTo(Point3F(10, 0, 0));
  frame(32);
  EXPECT_EQ(gate->getNumTriggeringObjects(), 1);
  // No frame runs between the deletion and the checks, so the trigger must let go of the object
  // and report it during deleteObject itself.
  walker->deleteObject();
  EXPECT_EQ(gate->getNumTriggeringObjects(), 0);
  EXPECT_STREQ(Con::getVariable("$log"), "trigger1 trigger0 trigger1 trigger0 ");

  // Clients see a trigger only while the mission is edited.
  GameConnection *server = GameConnection::getLocalClientConnection();
  frames(3);
  // The gate is the connection's scope object, yet it has no ghost while editing is off.
  EXPECT_LT(server->getGhostIndex(gate), 0);
  gate->onEditorEnable();
  Trigger *ghost = waitForGhost(gate);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getPosition(), Point3F(10, 0, 0));
  EXPECT_EQ(ghost->getTriggerPolyhedron().pointList.size(), 8);
  EXPECT_EQ(ghost->getObjBox().min, Point3F(-2, -2, -2));
  gate->onEditorDisable();
  frames(3);
  EXPECT_LT(server->getGhostIndex(gate), 0);
  client->deleteObject();
}

TEST_F(MissionObjectTest, ReceivedPolyhedraWithBadCountsOrIndicesAreRefused)
{
  eval("datablock TriggerData(TrigData) { tickPeriodMS = 100; };"
       "new Trigger(Box) { dataBlock = TrigData; polyhedron = \"0 0 0 1 0 0 0 1 0 0 0 1\"; };");
  Trigger *box = findAs<Trigger>("Box");
  ASSERT_NE(box, nullptr);
  const Polyhedron good = box->getTriggerPolyhedron();
  // A box has 8 points and 6 planes, so vertex 8 and face 6 are the first indices past the end.
  // The last two cases go one over the limits for the lists.
  struct Case {
    const char *what;
    void (*spoil)(Polyhedron &);
  } cases[] = {
      {"sound", [](Polyhedron &) {}},
      {"vertex past the points", [](Polyhedron &p) { p.edgeList[3].vertex[1] = 8; }},
      {"negative vertex", [](Polyhedron &p) { p.edgeList[0].vertex[0] = -1; }},
      {"face past the planes", [](Polyhedron &p) { p.edgeList[5].face[0] = 6; }},
      {"too many points", [](Polyhedron &p) { p.pointList.setSize(Trigger::MaxWirePoints + 1); }},
      {"too many edges", [](Polyhedron &p) { p.edgeList.setSize(Trigger::MaxWireEdges + 1); }},
  };
  for (const Case &c : cases) {
    Polyhedron spoiled = good;
    c.spoil(spoiled);
    box->setTriggerPolyhedron(spoiled);
    static U8 buffer[64 * 1024];
    BitStream out(buffer, sizeof(buffer));
    // No mask bit is set and the sound case still arrives whole, so sending the polyhedron does
    // not depend on one.
    box->packUpdate(nullptr, 0, &out);
    BitStream in(buffer, sizeof(buffer));
    Trigger reader;
    clearNetLastError();
    reader.unpackUpdate(nullptr, &in);
    const bool sound = !dStrcmp(c.what, "sound");
    EXPECT_STREQ(getNetLastError(), sound ? "" : "Invalid packet.") << c.what;
    // A refused update leaves the reader with no edges at all, not with part of a volume.
    EXPECT_EQ(reader.getTriggerPolyhedron().edgeList.size(), sound ? 12 : 0) << c.what;
  }
  box->setTriggerPolyhedron(good);
}
