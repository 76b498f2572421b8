// The framework core: choreographer ids and registries, the selectron data
// lookup, the zone-in, the script functions and the console type.
#include "vfxChoreoEnv.h"

#include "console/core/console.h"
#include "vfx/choreo/vfxEffectron.h"
#include "vfx/choreo/vfxSelectron.h"
#include "vfx/vfx.h"

namespace {

// Checks the global services that choreographers rest on, using the shared fixture unchanged. The
// registries, script variables and data block group are global, so the tests compare with values
// read beforehand or take out what they put in. Script access is tried through evaluated text,
// with the captured console lines showing the reports for bad names. The last test uses a local
// connection, where the zoned-in flag is raised on the client first and reaches the server after
// some frames.
class VfxCore : public VfxSimTest {};

TEST_F(VfxCore, ServerChoreographersGetGrowingIds)
{
  eval("datablock vfxEffectronData(CoreFx) { duration = 1; };");
  auto *data = dynamic_cast<vfxEffectronData *>(Sim::findObject("CoreFx"));
  ASSERT_NE(data, nullptr);
  vfxEffectron *a = vfxEffectron::start(data);
  vfxEffectron *b = vfxEffectron::start(data);
  ASSERT_TRUE(a && b);
  // Ids are compared with each other, not with fixed numbers, so choreographers started earlier do
  // not matter.
  EXPECT_EQ(b->getChoreographerId(), a->getChoreographerId() + 1);
  const U32 count = vfx::getServerChoreographerCount();
  const U32 bId = b->getChoreographerId();
  a->deleteObject();
  EXPECT_EQ(vfx::getServerChoreographerCount(), count - 1);
  // With a = n and b = n + 1, deleting a frees n, yet the next start gets n + 2.
  vfxEffectron *c = vfxEffectron::start(data);
  EXPECT_EQ(c->getChoreographerId(), bId + 1) << "ids are never reused";
}

TEST_F(VfxCore, UnregisteringAStrangerIsReported)
{
  Lines lines;
  // Built on the stack and never started, so the server list does not hold it.
  vfxEffectron stranger;
  vfx::unregisterChoreographer(&stranger);
  EXPECT_TRUE(lines.contains("vfx::unregisterChoreographer() -- failed to find choreographer in list."));
  // A ghost with id 0 is in no list and leaves none silently.
  vfx::registerClientChoreographer(&stranger);
  EXPECT_EQ(vfx::findClientChoreographer(0), nullptr);
  Lines quiet;
  vfx::unregisterClientChoreographer(&stranger);
  EXPECT_FALSE(quiet.contains("vfx::unregisterClientChoreographer() -- failed to find choreographer in list."));
}

TEST_F(VfxCore, SelectronDataIsFoundByStyleAndTypeMask)
{
  vfxSelectronData first, second, other;
  first.selectionTypeStyle = 1, first.selectionTypeMask = 0x10;
  second.selectionTypeStyle = 1, second.selectionTypeMask = 0;
  other.selectionTypeStyle = 2, other.selectionTypeMask = 0;
  vfx::registerSelectronData(&first);
  vfx::registerSelectronData(&second);
  vfx::registerSelectronData(&other);
  EXPECT_EQ(vfx::findSelectronData(0x10, 1), &first);
  // One shared bit is enough: 0x30 & 0x10 is 0x10, so the first block still matches.
  EXPECT_EQ(vfx::findSelectronData(0x30, 1), &first);
  // 0x20 & 0x10 is 0, so the first block is passed over. The second has mask 0, which accepts any
  // type of its style.
  EXPECT_EQ(vfx::findSelectronData(0x20, 1), &second);
  EXPECT_EQ(vfx::findSelectronData(0x20, 2), &other);
  EXPECT_EQ(vfx::findSelectronData(0x20, 3), nullptr);
  vfx::unregisterSelectronData(&first);
  EXPECT_EQ(vfx::findSelectronData(0x10, 1), &second);
  vfx::unregisterSelectronData(&first); // absent: nothing
  // The lookup hands back the registered pointers themselves, and these blocks are locals, so they
  // must leave the registry before the test returns.
  vfx::unregisterSelectronData(&second);
  vfx::unregisterSelectronData(&other);
}

TEST_F(VfxCore, ScriptFunctionsAnswer)
{
  EXPECT_EQ(eval("return vfxLightKitSupportEnabled();"), "1");
  EXPECT_EQ(eval("return vfxLegacyLighting();"), "0");
  EXPECT_EQ(Con::getIntVariable("$VFX::CLIENT_ONLY"), 8);
  // The top bit makes this value negative when read as a signed integer, hence the cast on the
  // expected side.
  EXPECT_EQ(Con::getIntVariable("$VFX::IMPACTED_SOMETHING"), S32(0x80000000u));
  EXPECT_FLOAT_EQ(Con::getFloatVariable("$VFX::INFINITE_TIME"), -1.0f);
  Lines lines;
  eval("vfxNewClientNotify(NoSuchClient);");
  EXPECT_TRUE(lines.contains("vfxNewClientNotify() -- failed to find client object [NoSuchClient]."));
  // A failed start answers 0 to the script as well as printing the report checked below.
  EXPECT_EQ(eval("return startEffectron(NoSuchData);"), "0");
  EXPECT_TRUE(lines.contains("startEffectron() -- failed to find datablock [NoSuchData]."));
}

TEST_F(VfxCore, ChoreographerMethodsKeepTheirLowBits)
{
  eval("datablock vfxEffectronData(CoreMethods) { duration = 1; };");
  vfxEffectron *e = vfxEffectron::start(dynamic_cast<vfxEffectronData *>(Sim::findObject("CoreMethods")));
  ASSERT_NE(e, nullptr);
  const std::string id = std::to_string(e->getId());
  eval(id + ".setRanking(300); " + id + ".setExecConditions(2147483647); " + id + ".setLevelOfDetail(7);");
  // 300 keeps its low eight bits: 300 - 256 = 44. The conditions keep 24 bits, so 2147483647
  // becomes 16777215, and the level 7 fits unchanged.
  EXPECT_EQ(e->getRanking(), 44);
  EXPECT_EQ(e->getExecConditions(), 16777215u);
  EXPECT_EQ(e->getLevelOfDetail(), 7);
  eval(id + ".addConstraint(\"1 2 3\", spot);");
  // Three numbers are taken as a target without any object of that name. The two numbers tried
  // below are looked up as an object, fail, and leave this list at one entry.
  ASSERT_EQ(e->getNamedTargets().size(), 1u);
  EXPECT_EQ(e->getNamedTargets()[0].kind, 0);
  Lines lines;
  eval(id + ".addConstraint(\"1 2\", spot);");
  EXPECT_TRUE(lines.contains("vfxChoreographer::addConstraint() -- failed to find constraint object [1 2]."));
  EXPECT_EQ(e->getNamedTargets().size(), 1u);
}

TEST_F(VfxCore, TimeFactorsBelowOrAtZeroAreOne)
{
  vfxEffectron e;
  struct {
    const char *text;
    F32 stored;
  } cases[] = {{"0", 1.0f}, {"-2", 1.0f}, {"0.5", 0.5f}};
  for (const auto &c : cases) {
    // Zero and negative factors are replaced by 1 rather than clamped to a small value; 0.5 passes
    // through.
    e.setTimeFactor(F32(dAtof(c.text)));
    EXPECT_FLOAT_EQ(e.getTimeFactor(), c.stored) << c.text;
  }
}

TEST_F(VfxCore, TouchingDataBlocksNeedsAMark)
{
  eval("datablock vfxZodiacData(CoreTouchA) { radius = 1; }; datablock vfxZodiacData(CoreTouchB) { radius = 1; };");
  SimGroup *group = Sim::getDataBlockGroup();
  SimObject *a = Sim::findObject("CoreTouchA");
  ASSERT_NE(a, nullptr);
  // Looks up the end of the group afresh on each call, because touching moves blocks there. B is
  // declared after A, so A is not last at the start and a move can be seen.
  auto last = [&] { return group->at(group->size() - 1); };
  ASSERT_NE(last(), a);
  eval("CoreTouchA.radius = 2; touchDataBlocks();");
  EXPECT_NE(last(), a) << "no mark: nothing is touched";
  // The first write after the mark takes the mark's own key (the modified
  // key counter counts on after it), so B's write is not "after" the mark.
  eval("markDataBlocks(); CoreTouchB.radius = 3; CoreTouchA.radius = 3; touchDataBlocks();");
  EXPECT_EQ(last(), a) << "re-registered blocks move to the end";
  // B is written after the earlier mark but without a new one. Had the mark stayed in force, B
  // would now be last instead of A.
  eval("CoreTouchB.radius = 3; touchDataBlocks();");
  EXPECT_EQ(last(), a) << "the mark is cleared after one touch";
}

} // namespace

#include "game/shapeBase.h"

namespace {

TEST_F(VfxCore, AClientWithACameraZonesInOnce)
{
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(server, nullptr);
  vfx::advanceClient();
  EXPECT_FALSE(client->zonedIn) << "no camera yet";

  ShapeBaseData *data = new ShapeBaseData;
  ASSERT_TRUE(data->assignId());
  ASSERT_TRUE(data->registerObject());
  ShapeBase *camera = new ShapeBase;
  camera->setDataBlock(data);
  ASSERT_TRUE(camera->registerObject());
  client->setCameraObject(camera);
  vfx::advanceClient();
  EXPECT_TRUE(client->zonedIn);
  // The client sets its own flag within advanceClient, but the server learns of it over the
  // connection, so frames have to run before its flag is checked.
  ASSERT_TRUE(frameUntil([&] { return server->zonedIn; }));
  camera->deleteObject();
  client->deleteObject();
}

} // namespace
