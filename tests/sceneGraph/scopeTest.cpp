// Scoping: which objects a connection must know about from a point. The
// traversal-root chain is in scope whatever the distance; zone members by
// the distance to their bounding sphere.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "sceneTestUtil.h"
#include "sim/netConnection.h"

namespace {
std::set<SimObjectId> gInScope;
std::vector<SimObjectId> gScopeOrder;
} // namespace

// A ghostable object that notes being put in scope.
class ScopeProbe : public TestSceneObject {
  typedef TestSceneObject Parent;

public:
  DECLARE_CONOBJECT(ScopeProbe);
  ScopeProbe() { mNetFlags |= Ghostable; }
  void onInScope(NetConnection *) override
  {
    gInScope.insert(getId());
    gScopeOrder.push_back(getId());
  }
  void setFlags(U32 flags) { mNetFlags = flags; }
};

// A ghostable room: a zone manager that marks its own zone and passes the
// chain on to the zone it lies in.
class ScopeRoom : public TestZoneManager {
  typedef TestZoneManager Parent;

public:
  DECLARE_CONOBJECT(ScopeRoom);
  ScopeRoom() { mNetFlags |= Ghostable; }
  void onInScope(NetConnection *) override { gInScope.insert(getId()); }
  bool scopeObject(const Point3F &, F32, bool *zoneScopeState) override
  {
    zoneScopeState[mZoneRangeStart] = true;
    return true;
  }
};

IMPLEMENT_CO_NETOBJECT_V1(ScopeProbe);
IMPLEMENT_CO_NETOBJECT_V1(ScopeRoom);

namespace {

class SceneScope : public SceneGraphTest {
protected:
  void SetUp() override
  {
    SceneGraphTest::SetUp();
    gInScope.clear();
    gScopeOrder.clear();
    mConnection = new NetConnection;
    ASSERT_TRUE(mConnection->registerObject());
    mConnection->enableGhostSend(true);
    mConnection->activateGhosting();
  }
  void TearDown() override
  {
    mConnection->deleteObject();
    SceneGraphTest::TearDown();
  }
  ScopeProbe *probe(const Point3F &p, F32 h = 1)
  {
    ScopeProbe *o = add<ScopeProbe>();
    o->place(p, h);
    addToScene(o);
    return o;
  }
  bool inScope(SimObject *o) const { return gInScope.count(o->getId()) != 0; }
  // The ids put in scope from the origin, in their order.
  std::vector<SimObjectId> scopeOrder()
  {
    gInScope.clear();
    gScopeOrder.clear();
    gServerSceneGraph->scopeScene(Point3F(0, 0, 0), 100.0f, mConnection);
    return gScopeOrder;
  }
  NetConnection *mConnection = nullptr;
};

TEST_F(SceneScope, ZoneMembersByDistanceTheChainAlways)
{
  ScopeRoom *room = add<ScopeRoom>();
  room->place(Point3F(-10, -10, -10), Point3F(10, 10, 10));
  room->reachesOutside = false;
  addToScene(room);
  ScopeProbe *inRoom = probe(Point3F(5, 5, 0));
  ScopeProbe *near = probe(Point3F(40, 0, 0));
  ScopeProbe *touching = probe(Point3F(0, 54, 0), 5); // centre 54 away, reaches to 49.x
  ScopeProbe *far = probe(Point3F(0, 200, 0));
  TestSceneObject *plain = add<TestSceneObject>(); // not ghostable
  plain->place(Point3F(1, 1, 1), 1);
  addToScene(plain);

  gServerSceneGraph->scopeScene(Point3F(0, 0, 0), 50.0f, mConnection);
  EXPECT_TRUE(inScope(room)) << "the room starts the chain";
  EXPECT_TRUE(inScope(inRoom));
  EXPECT_TRUE(inScope(near));
  EXPECT_TRUE(inScope(touching)) << "its sphere reaches within the distance";
  EXPECT_FALSE(inScope(far));
  EXPECT_FALSE(inScope(plain));

  // From far outside the room the chain is the root alone: the room is a
  // member of zone 0 like any other object, scoped by distance.
  gInScope.clear();
  gServerSceneGraph->scopeScene(Point3F(0, 200, 0), 20.0f, mConnection);
  EXPECT_TRUE(inScope(far));
  EXPECT_FALSE(inScope(room));
  EXPECT_FALSE(inScope(inRoom)) << "its zone is not marked from outside";
}

// Members are visited in their zone's order (the last linked first) however
// the scene changed since the last walk: objects added, moved, deleted, made
// scopeable or scope always where they stand.
TEST_F(SceneScope, EachWalkSeesTheZoneAsItIsNow)
{
  ScopeProbe *a = probe(Point3F(1, 0, 0));
  ScopeProbe *b = probe(Point3F(2, 0, 0));
  ScopeProbe *c = probe(Point3F(3, 0, 0));
  ScopeProbe *hidden = probe(Point3F(4, 0, 0));
  hidden->setFlags(NetObject::Ghostable | NetObject::ScopeAlways);
  typedef std::vector<SimObjectId> Ids;
  EXPECT_EQ(scopeOrder(), (Ids{c->getId(), b->getId(), a->getId()}));

  a->place(Point3F(1, 1, 0), 1);
  EXPECT_EQ(scopeOrder(), (Ids{a->getId(), c->getId(), b->getId()})) << "a moved: linked again, first";

  hidden->setFlags(NetObject::Ghostable);
  c->setFlags(NetObject::Ghostable | NetObject::ScopeAlways);
  EXPECT_EQ(scopeOrder(), (Ids{a->getId(), hidden->getId(), b->getId()})) << "the flags changed in place";

  mObjects.erase(std::find(mObjects.begin(), mObjects.end(), b));
  // Leaving the scene first, as every scene object's onRemove does.
  b->removeFromScene();
  b->deleteObject();
  ScopeProbe *d = probe(Point3F(5, 0, 0));
  EXPECT_EQ(scopeOrder(), (Ids{d->getId(), a->getId(), hidden->getId()}));
}

// More objects in range than a connection has ghost records: the nearest get
// them, whatever their order in the zone (the newest object comes first).
TEST_F(SceneScope, AFullGhostTableHoldsTheNearestObjects)
{
  const int count = NetConnection::MaxGhostCount + 100;
  std::vector<ScopeProbe *> probes;
  for (int i = 0; i < count; i++)
    probes.push_back(probe(Point3F(F32(i) * 0.1f, 0, 0), 0.01f)); // nearest first
  gServerSceneGraph->scopeScene(Point3F(0, 0, 0), 1000.0f, mConnection);
  EXPECT_EQ(mConnection->getGhostUsedCount(), U32(NetConnection::MaxGhostCount));
  std::set<NetObject *> held;
  for (S32 i = 0; i < NetConnection::MaxGhostCount; i++)
    held.insert(mConnection->resolveObjectFromGhostIndex(i));
  EXPECT_TRUE(held.count(probes.front())) << "the nearest";
  EXPECT_TRUE(held.count(probes[NetConnection::MaxGhostCount - 1]));
  EXPECT_FALSE(held.count(probes.back())) << "the farthest";

  // With room for all (the first 2,501 are within 250.05), every object in
  // range finds a record.
  NetConnection *fresh = new NetConnection;
  ASSERT_TRUE(fresh->registerObject());
  fresh->enableGhostSend(true);
  fresh->activateGhosting();
  gServerSceneGraph->scopeScene(Point3F(0, 0, 0), 250.05f, fresh);
  EXPECT_EQ(fresh->getGhostUsedCount(), 2501u);
  fresh->deleteObject();
}

} // namespace
