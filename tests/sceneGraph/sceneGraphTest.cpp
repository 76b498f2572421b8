// Zones: registration, insertion and rezoning, unregistration, finding the
// zone of a point; the environment objects; the traversal of a frame.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "sceneGraph/decalManager.h"
#include "sceneTestUtil.h"

namespace {

// TEST_F takes the suite's name from the fixture, so the alias gives the zone tests a name of
// their own.
typedef SceneGraphTest SceneGraphZones;

TEST_F(SceneGraphZones, WithOnlyTheRootEveryObjectLiesInZoneZero)
{
  TestSceneObject *a = add<TestSceneObject>();
  a->place(Point3F(5, 5, 5), 1);
  addToScene(a);
  EXPECT_EQ(zonesOf(a), std::vector<U32>{0});
  EXPECT_EQ(a->getNumCurrZones(), 1u);
  SceneObject *manager = nullptr;
  // Neither starting value is a possible answer here, so both results must have been written by
  // findZone.
  U32 zone = 99;
  gServerSceneGraph->findZone(Point3F(123, -40, 7), manager, zone);
  EXPECT_EQ(manager, gServerSceneRoot);
  EXPECT_EQ(zone, 0u);
  // The zone end is one past the highest zone number, not the number of zones in use.
  EXPECT_EQ(gServerSceneGraph->getZoneEnd(), 1u);
}

// The object is added before the managers, so its zones can change only because registering a
// manager rezones what overlaps it. Zone 0 is the root's, the older manager gets 1 and 2, and the
// newer one gets 3.
TEST_F(SceneGraphZones, ManagersClaimOverlappingObjectsNewestFirst)
{
  TestSceneObject *object = add<TestSceneObject>();
  object->place(Point3F(10, 0, 0), 2); // 8..12 on x
  addToScene(object);

  TestZoneManager *older = add<TestZoneManager>();
  older->zoneCount = 2;
  older->place(Point3F(0, -5, -5), Point3F(11, 5, 5));
  addToScene(older);
  EXPECT_EQ(older->getZoneRangeStart(), 1);
  EXPECT_EQ(zonesOf(object), (std::vector<U32>{0, 2, 1})) << "registration rezones the overlapping objects";

  TestZoneManager *newer = add<TestZoneManager>();
  newer->place(Point3F(9, -5, -5), Point3F(20, 5, 5));
  // This is the manager's answer to whether an object goes on beyond its zones. False ends the
  // search, so the object is offered neither to the older manager nor to the root and loses zones
  // 0, 1 and 2.
  newer->reachesOutside = false;
  addToScene(newer);
  EXPECT_EQ(newer->getZoneRangeStart(), 3);
  EXPECT_EQ(zonesOf(object), std::vector<U32>{3}) << "the newest manager says the object goes no further";

  // Moving away from both leaves the outdoor zone only.
  object->place(Point3F(100, 0, 0), 2);
  EXPECT_EQ(zonesOf(object), std::vector<U32>{0});

  // A manager wholly inside the object's box is not asked.
  TestSceneObject *big = add<TestSceneObject>();
  // The box runs from -40 to 60 on x and holds both managers whole. If they were asked, big would
  // lie in their zones too.
  big->place(Point3F(10, 0, 0), 50);
  addToScene(big);
  EXPECT_EQ(zonesOf(big), std::vector<U32>{0});

  Vector<SceneObject *> members;
  gServerSceneGraph->getZoneMembers(0, members);
  EXPECT_EQ(members.size(), 3u) << "the object, big and the newer manager, which reaches outside the older one";
}

// The first manager holds zones 1 to 3 and the second zone 4. Taking the first away leaves a gap,
// because renumbering would break every zone number already held for the second.
TEST_F(SceneGraphZones, UnregisteringKeepsLaterNumbersAndNeverReusesThem)
{
  TestZoneManager *first = add<TestZoneManager>();
  first->zoneCount = 3;
  first->place(Point3F(0, 0, 0), Point3F(10, 10, 10));
  addToScene(first);
  TestZoneManager *second = add<TestZoneManager>();
  second->place(Point3F(20, 0, 0), Point3F(30, 10, 10));
  addToScene(second);
  TestSceneObject *inFirst = add<TestSceneObject>();
  inFirst->place(Point3F(5, 5, 5), 1);
  addToScene(inFirst);
  EXPECT_EQ(zonesOf(inFirst), (std::vector<U32>{0, 3, 2, 1}));
  EXPECT_EQ(second->getZoneRangeStart(), 4);

  first->removeFromScene();
  EXPECT_EQ(zonesOf(inFirst), std::vector<U32>{0}) << "its objects are rezoned";
  EXPECT_EQ(second->getZoneRangeStart(), 4);
  // Zones 0 and 4 are left, so two are active while the end stays at 5. Anything indexed by zone
  // number must be sized by the end, not by the active count.
  EXPECT_EQ(gServerSceneGraph->getActiveZoneCount(), 2u);
  EXPECT_EQ(gServerSceneGraph->getZoneEnd(), 5u);

  addToScene(first);
  // Numbers 1 to 3 are free again but stay unused; the returning manager gets 5 to 7.
  EXPECT_EQ(first->getZoneRangeStart(), 5) << "new zones get numbers above all ever handed out";
  EXPECT_EQ(zonesOf(inFirst), (std::vector<U32>{0, 7, 6, 5}));
}

TEST_F(SceneGraphZones, FindZoneDescendsIntoManagers)
{
  TestZoneManager *outer = add<TestZoneManager>();
  outer->place(Point3F(0, 0, 0), Point3F(100, 100, 100));
  outer->reachesOutside = true;
  addToScene(outer);
  // Both are left unset because findZone fills them on every call, also when the answer is the
  // root.
  SceneObject *manager;
  U32 zone;
  gServerSceneGraph->findZone(Point3F(50, 50, 50), manager, zone);
  EXPECT_EQ(manager, outer);
  EXPECT_EQ(zone, 1u);
  gServerSceneGraph->findZone(Point3F(150, 50, 50), manager, zone);
  EXPECT_EQ(manager, gServerSceneRoot);
  EXPECT_EQ(zone, 0u);
}

// An object holds one reference for each zone it lies in. These ten lie only in zone 0, so they
// take exactly ten references.
TEST_F(SceneGraphZones, ReferencesComeFromBlocksAndGoBackToTheFreeList)
{
  // The test compares with this count rather than a fixed number, so it doesn't depend on what the
  // fixture has already taken.
  const U32 freeAtStart = gServerSceneGraph->getFreeRefCount();
  std::vector<TestSceneObject *> objects;
  for (S32 i = 0; i < 10; i++) {
    objects.push_back(add<TestSceneObject>());
    objects.back()->place(Point3F(F32(i), 0, 0), 0.25f);
    addToScene(objects.back());
  }
  EXPECT_EQ(gServerSceneGraph->getFreeRefCount(), freeAtStart - 10);
  for (TestSceneObject *object : objects)
    object->removeFromScene();
  EXPECT_EQ(gServerSceneGraph->getFreeRefCount(), freeAtStart);
  // Still one block: the ten references came out of the free list without a new allocation.
  EXPECT_EQ(gServerSceneGraph->getRefBlockCount(), 1u);
}

TEST_F(SceneGraphZones, EnvironmentObjectsAreRemembered)
{
  DecalManager *decals = add<DecalManager>(true);
  gClientSceneGraph->addObjectToScene(decals);
  EXPECT_EQ(gClientSceneGraph->getCurrentDecalManager(), decals);
  TestSceneObject *water = add<TestSceneObject>(true);
  // The type bits, not the class, make the graph list this plain test object as water. They are
  // set before the object enters the scene.
  water->setTypeBits(0x2000 | 0x40);
  water->place(Point3F(0, 0, 0), 1);
  addToScene(water);
  Vector<SceneObject *> waters;
  gClientSceneGraph->getWaterObjectList(waters);
  ASSERT_EQ(waters.size(), 1u);
  EXPECT_EQ(waters[0], water);
  water->removeFromScene();
  // The vector still holds the water from the first call, so it can only come back empty if the
  // call clears it before filling it.
  gClientSceneGraph->getWaterObjectList(waters);
  EXPECT_TRUE(waters.empty());
  gClientSceneGraph->removeObjectFromScene(decals);
  // The graph must forget a decal manager that leaves, or it would keep a pointer to an object no
  // longer in the scene.
  EXPECT_EQ(gClientSceneGraph->getCurrentDecalManager(), nullptr);
  EXPECT_FLOAT_EQ(gClientSceneGraph->getFogColor().red, 0.5f);
  EXPECT_FLOAT_EQ(gClientSceneGraph->getFogColor().blue, 0.5f);
}

// ---- the traversal ------------------------------------------------------------------------

class SceneTraversal : public SceneGraphTest {
protected:
  // Camera at the origin looking along +y, 90 degrees wide, as the frame does.
  SceneState *frame()
  {
    MatrixF modelview(true);
    // The caller deletes the state. It is sized by the zone end at this moment, so call frame()
    // only after the last zone manager has been added. With a window of -1 to 1 at near distance
    // 1, the view is as wide to each side as it is deep: 50 units ahead it reaches x from -50 to
    // 50. The far plane is at 500.
    return new SceneState(nullptr, gClientSceneGraph->getZoneEnd(), -1, 1, -1, 1, 1, 500, RectI(0, 0, 800, 600),
                          Point3F(0, 0, 0), modelview, 250, 500, ColorF(0.5f, 0.5f, 0.5f, 1), 0, nullptr,
                          TextureHandle(), 1.0f);
  }
  // The object carries one image, whose name turns up in gDrawLog when the image is drawn.
  TestSceneObject *object(const char *name, const Point3F &p)
  {
    TestSceneObject *o = add<TestSceneObject>(true);
    o->place(p, 1);
    o->images.push_back(ImageDesc());
    o->images.back().name = name;
    addToScene(o);
    return o;
  }
};

TEST_F(SceneTraversal, PreparesWhatTheFrustumHolds)
{
  TestSceneObject *ahead = object("ahead", Point3F(0, 50, 0));
  TestSceneObject *behind = object("behind", Point3F(0, -50, 0));
  // Its box ends at x -79, well outside the -50 that the view reaches at this depth.
  TestSceneObject *left = object("left", Point3F(-80, 50, 0));
  TestSceneObject *tooFar = object("too far", Point3F(0, 900, 0));
  TestSceneObject *zoneless = object("zoneless", Point3F(0, 60, 0));
  // It stands in plain view at 60 units, so only the missing zone can keep it from being prepared.
  gClientSceneGraph->removeFromZones(zoneless);

  SceneState *state = frame();
  gClientSceneGraph->buildStateTree(state, gClientSceneRoot, 0, 1, 0xFFFFFFFF);
  EXPECT_TRUE(state->getZoneState(0).render) << "the root marks zone 0 with the whole frustum";
  EXPECT_EQ(state->getZoneState(0).viewport, RectI(0, 0, 800, 600));
  EXPECT_EQ(ahead->prepared, 1u);
  EXPECT_EQ(behind->prepared, 0u);
  EXPECT_EQ(left->prepared, 0u);
  EXPECT_EQ(tooFar->prepared, 0u);
  EXPECT_EQ(zoneless->prepared, 0u) << "an object in no zone is never prepared";
  // Building the tree only collects images; they are drawn, and logged, here.
  state->renderImages();
  EXPECT_EQ(gDrawLog, std::vector<std::string>{"ahead"});
  delete state;
}

TEST_F(SceneTraversal, ObjectsOfUnrenderedZonesFileNothing)
{
  TestZoneManager *room = add<TestZoneManager>(true);
  room->place(Point3F(-10, 40, -10), Point3F(10, 60, 10));
  // With this answer the object inside lies in zone 1 alone. If it were in zone 0 as well, which
  // is rendered, it would be drawn.
  room->reachesOutside = false;
  addToScene(room);
  TestSceneObject *inside = object("inside", Point3F(0, 50, 0));
  EXPECT_EQ(zonesOf(inside), std::vector<U32>{1});

  SceneState *state = frame();
  gClientSceneGraph->buildStateTree(state, gClientSceneRoot, 0, 1, 0xFFFFFFFF);
  // Being prepared and filing an image are separate steps: the traversal asks the object because
  // it is in view, and the zone's render flag decides afterwards.
  EXPECT_EQ(inside->prepared, 1u) << "found and asked";
  state->renderImages();
  EXPECT_TRUE(gDrawLog.empty()) << "its zone is not rendered, so it files nothing";
  delete state;
}

// renderScene reads the preference, limits it to 0.5 to 1 and writes it back, so 2.0 is saved as 1
// and 0.1 as 0.5. Both nan and inf end up as 1.
TEST_F(SceneTraversal, RenderSceneClampsTheVisibleDistanceModifier)
{
  struct Case {
    const char *set;
    F32 after;
  };
  // A value that is no number would pass a plain clamp and be saved.
  const Case cases[] = {{"2.0", 1.0f}, {"0.1", 0.5f}, {"0.75", 0.75f}, {"nan", 1.0f}, {"inf", 1.0f}};
  for (const Case &c : cases) {
    Con::setVariable("$pref::visibleDistanceMod", c.set);
    gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
    EXPECT_FLOAT_EQ(Con::getFloatVariable("$pref::visibleDistanceMod"), c.after) << c.set;
  }
  // Console variables outlive the test, so the preference is put back for those that follow.
  Con::setVariable("$pref::visibleDistanceMod", "1");
}

TEST_F(SceneTraversal, RenderSwitchStopsTheWholeFrame)
{
  object("ahead", Point3F(0, 50, 0));
  Con::evaluate("KVGRenderScene(false);");
  // 5 is out of range on purpose: a frame that ran would save it as 1, so finding it unchanged
  // shows that renderScene returned before the clamp.
  Con::setVariable("$pref::visibleDistanceMod", "5");
  gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
  EXPECT_STREQ(Con::getVariable("$pref::visibleDistanceMod"), "5") << "nothing of the frame ran";
  // The switch is global; left off, it would stop the frames of later tests too.
  Con::evaluate("KVGRenderScene(true);");
  Con::setVariable("$pref::visibleDistanceMod", "1");
}

} // namespace
