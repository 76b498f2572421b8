// The constraint manager: lists built from source texts, handles, named
// targets bound at run time, lagging histories, and the scope names' wire
// form with its bound.
#include "vfxChoreoEnv.h"

#include "core/bitStream.h"
#include "vfx/choreo/vfxConstraint.h"
#include "vfx/choreo/vfxZodiacData.h"

namespace {

// Drives a constraint manager on its own, with no effectron around it. Text is parsed into
// definitions, names are declared, lists are built from both, and handles are then looked up by an
// equal definition. Positions come last, after targets are set and sampled, so the tests keep to
// that order. The helpers supply parsed definitions and a registered zodiac for the "#scene."
// names. The final test sends scope names from one manager to another through a bit buffer.
class VfxConstraintMgr : public VfxSimTest {
protected:
  vfxConstraintDef spec(const char *text, bool onServer = false)
  {
    vfxConstraintDef s;
    // The two flags are opposites: the default false passes false, true.
    s.parse(text, onServer, !onServer);
    return s;
  }
  vfxZodiac *object(const char *name, const Point3F &at)
  {
    eval("datablock vfxZodiacData(CMData) { radius = 1; };");
    auto *obj = new vfxZodiac;
    obj->assignName(name);
    obj->setDataBlock(dynamic_cast<vfxZodiacData *>(Sim::findObject("CMData")));
    EXPECT_TRUE(obj->registerObject());
    MatrixF m(true);
    m.setPosition(at);
    obj->setTransform(m);
    // The render transform is set too, so both transforms give the same position.
    obj->setRenderTransform(m);
    return obj;
  }
};

TEST_F(VfxConstraintMgr, NodeConstraintsJoinANodelessHead)
{
  vfxConstraintManager mgr;
  const StringTableEntry t = StringTable->insert("T");
  mgr.defineConstraint(vfxConstraintManager::PredefObject, t);
  mgr.buildConstraints({spec("T.gun"), spec("T.tip")}, false);
  ASSERT_EQ(mgr.getListCount(), 1u);
  // Two definitions give three members: a nodeless entry for T is put at index 0, and the node
  // entries follow it. That is why the handle for T.tip must have a member of at least 1.
  ASSERT_EQ(mgr.getListSize(0), 3u);
  EXPECT_FALSE(mgr.getMember(0, 0)->hasNode());
  vfxConstraintHandle h = mgr.getHandle(spec("T.tip"));
  EXPECT_EQ(h.list, 0);
  EXPECT_GE(h.member, 1);
  EXPECT_TRUE(mgr.getHandle(spec("Other")).isNone());
}

TEST_F(VfxConstraintMgr, EqualSpecificationsMergeTheirHistories)
{
  vfxConstraintManager mgr;
  mgr.defineConstraint(vfxConstraintManager::PredefPoint, StringTable->insert("p"));
  mgr.buildConstraints({spec("p.#history(1)"), spec("p.#history(3)")}, false);
  ASSERT_EQ(mgr.getListCount(), 1u);
  ASSERT_EQ(mgr.getListSize(0), 1u);
  // The definitions differ only in history, so they share one member, which keeps the longer time:
  // 3, not 1 and not the sum 4.
  EXPECT_FLOAT_EQ(mgr.getMember(0, 0)->getSpec().historyTime, 3.0f);
}

TEST_F(VfxConstraintMgr, UnknownNamesAreReported)
{
  Lines lines;
  vfxConstraintManager mgr;
  // No defineConstraint call came first, so the name is reported and yields no list.
  mgr.buildConstraints({spec("nobody")}, false);
  EXPECT_TRUE(lines.contains("predef not found nobody"));
  EXPECT_EQ(mgr.getListCount(), 0u);
}

TEST_F(VfxConstraintMgr, PointsBindAndLagBehind)
{
  vfxConstraintManager mgr;
  const StringTableEntry p = StringTable->insert("spot");
  mgr.defineConstraint(vfxConstraintManager::PredefPoint, p);
  mgr.buildConstraints({spec("spot.#history(1/10)")}, false);
  vfxConstraintHandle h = mgr.getHandle(spec("spot.#history(1/10)"));
  EXPECT_EQ(mgr.getConstraint(h), nullptr) << "undefined until bound";
  mgr.setStartTimeMs(1000);
  // Eleven samples run from 1000 to 2000 ms with x equal to the index. The newest is x = 10; half
  // a second back is 1500 ms, where i was 5, so x = 5.
  for (U32 i = 0; i <= 10; ++i) {
    mgr.setPointConstraint(p, Point3F(F32(i), 0, 0));
    mgr.sample(0.1f, 1000 + i * 100);
  }
  vfxConstraint *c = mgr.getConstraint(h);
  ASSERT_NE(c, nullptr);
  Point3F at;
  EXPECT_TRUE(c->getPosition(at, 0));
  EXPECT_FLOAT_EQ(at.x, 10.0f);
  EXPECT_TRUE(c->getPosition(at, 0.5f));
  EXPECT_FLOAT_EQ(at.x, 5.0f);
}

TEST_F(VfxConstraintMgr, ADeletedTargetLeavesTheLastAnswer)
{
  vfxConstraintManager mgr;
  SimObjectPtr<vfxZodiac> tower = object("Tower", Point3F(4, 5, 6));
  mgr.buildConstraints({spec("#scene.Tower")}, false);
  ASSERT_EQ(mgr.getListCount(), 1u);
  vfxConstraintHandle h = mgr.getHandle(spec("#scene.Tower"));
  mgr.sample(0, 0);
  Point3F at;
  ASSERT_NE(mgr.getConstraint(h), nullptr);
  EXPECT_TRUE(mgr.getConstraint(h)->getPosition(at));
  EXPECT_FLOAT_EQ(at.y, 5.0f);
  tower->deleteObject();
  mgr.sample(0, 32);
  ASSERT_NE(mgr.getConstraint(h), nullptr);
  // The handle still resolves once the target is gone. The return value turns false while the
  // output still reads 5.
  EXPECT_FALSE(mgr.getConstraint(h)->getPosition(at));
  EXPECT_FLOAT_EQ(at.y, 5.0f);
}

TEST_F(VfxConstraintMgr, ScopeNamesTravelWithBoundedCounts)
{
  object("Gate", Point3F(0, 0, 0));
  vfxConstraintManager server;
  // Built with true, where the other tests pass false; the manager then holds one scope name to
  // pack.
  server.buildConstraints({spec("#scene.Gate", false)}, true);
  ASSERT_EQ(server.getScopeNames().size(), 1u);
  U8 buffer[256];
  BitStream out(buffer, sizeof(buffer));
  server.packScopeNames(nullptr, &out);
  vfxConstraintManager client;
  BitStream in(buffer, sizeof(buffer));
  EXPECT_TRUE(client.unpackScopeNames(&in));
  ASSERT_EQ(client.getScopeNames().size(), 1u);
  EXPECT_STRCASEEQ(client.getScopeNames()[0], "Gate");
  EXPECT_EQ(client.getScopeGhosts()[0], -1);

  // A damaged count: refused, no allocation, no loop.
  U8 bad[16] = {};
  BitStream badOut(bad, sizeof(bad));
  badOut.writeFlag(true);
  badOut.write(U32(0xFFFFFFFF));
  BitStream badIn(bad, sizeof(bad));
  EXPECT_FALSE(client.unpackScopeNames(&badIn));
  // The client held "Gate" from the good read, so a refused read also empties the list.
  EXPECT_TRUE(client.getScopeNames().empty());
}

} // namespace
