// Experience items and the experience manager: the reveal rule, the tab
// lists, the saved state and the flags on a client.
#include "componentTestEnv.h"
#include "console/core/console.h"
#include "core/iTickable.h"
#include "game/Components/kvExperience.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "objTestEnv.h"

using namespace KVG;

// Gives each test a town with known stocks, and builds the town, the manager and the items through
// script, as the game's scripts would name their fields.
class ExperienceTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    KVResourceStack::ResetAll();
    // The stocks sit around the costs used in RevealRule: 99 experience is one short of a cost of
    // 100, and 50 gold covers a cost of 10 but not 60.
    evalScript("datablock KVResourceData(XpTown) { experienceMax = 1000; experienceCount = 99;"
               "  goldMax = 500; goldCount = 50; woodMax = 100; woodCount = 10; };");
  }
  void TearDown() override
  {
    KVResourceStack::ResetAll();
    PairTest::TearDown();
    // Repeated after the base has cleaned up, so that nothing it leaves in the static resource
    // state reaches the next test.
    KVResourceStack::ResetAll();
  }
  KVResource *makeTown()
  {
    evalScript("new KVResourceStack(Town) { dataBlock = XpTown; }; Town.initialize();");
    KVResource *resource = KVResourceStack::GetServerResource();
    EXPECT_NE(resource, nullptr);
    return resource;
  }
  // Items enter the tab lists as they are created, so a test that looks at those lists makes the
  // manager before its items.
  static KVExperienceManager *makeManager()
  {
    evalScript("new KVExperienceManager(ExperienceManager);");
    return KVExperienceManager::Find();
  }
  // The fields are script assignments, each ending in a semicolon. The script returns the new
  // object's id as text, and the result is null if that id names no KVExperience.
  static KVExperience *makeItem(const std::string &fields)
  {
    const std::string id = evalScript("return new KVExperience() { " + fields + " };");
    return dynamic_cast<KVExperience *>(Sim::findObject(id.c_str()));
  }
};

TEST_F(ExperienceTest, RevealRule)
{
  KVResource *town = makeTown();
  ASSERT_NE(town, nullptr);
  const std::string hidden = "hideExp = 1; hideName = 1; hideImage = 1; hideDesc = 1; expCost = 100; ";
  KVExperience *item = makeItem(hidden + "goldCost = 10; woodCost = 5;");
  KVExperience *poor = makeItem(hidden + "goldCost = 60;");
  KVExperience *needy = makeItem(hidden + "reqDesc1 = \"Build a farm\"; hideReq1 = 1; name = \"Plough\";");
  ASSERT_TRUE(item && poor && needy);
  // The script field "name" fills mItemName.
  EXPECT_STREQ(needy->mItemName, "Plough");
  const std::string townId = std::to_string(town->getId());
  auto update = [&](KVExperience *x) { evalScript(std::to_string(x->getId()) + ".update(" + townId + ");"); };

  // With 99 experience against a cost of 100, an update must reveal nothing, even for the item
  // whose gold and wood are covered.
  for (KVExperience *x : {item, poor, needy})
    update(x);
  EXPECT_TRUE(item->mHideExp && item->mHideName);

  // Exactly the cost is enough: 100 against 100 reveals the item.
  town->GetCap(RESOURCE_EXPERIENCE)->SetCount(100);
  update(item);
  EXPECT_FALSE(item->mHideExp);
  EXPECT_FALSE(item->mHideName || item->mHideImage || item->mHideDesc);
  // Gold shown but short: the cost is revealed, the rest stays hidden.
  update(poor);
  EXPECT_FALSE(poor->mHideExp);
  EXPECT_TRUE(poor->mHideName && poor->mHideImage && poor->mHideDesc);
  // An open requirement keeps the name hidden until it is checked.
  update(needy);
  EXPECT_TRUE(needy->mHideName);
  const std::string needyId = std::to_string(needy->getId());
  // The check acts on the requirement's own hide flag at once, without an update, while the name
  // waits for the next update. Taking the check back hides the requirement again.
  evalScript(needyId + ".setReqCheck(1, true);");
  EXPECT_TRUE(needy->mReqCheck[1]);
  EXPECT_FALSE(needy->mHideReq[1]);
  update(needy);
  EXPECT_FALSE(needy->mHideName);
  evalScript(needyId + ".setReqCheck(1, false);");
  EXPECT_TRUE(needy->mHideReq[1]);

  struct Query {
    const char *call;
    const char *result;
  };
  // Indexes outside the requirements give a fixed answer: unchecked, an empty description, and
  // hidden. Requirement 1 is hidden because its check was just taken back, and requirement 0 was
  // never hidden.
  for (const Query &q : {Query{"getReqCheck(7)", "0"}, Query{"getReqDescription(1)", "Build a farm"},
                         Query{"getReqDescription(-1)", ""}, Query{"getHiddenDescription(7)", "1"},
                         Query{"getHiddenDescription(1)", "1"}, Query{"getHiddenDescription(0)", "0"}})
    EXPECT_EQ(evalScript("return " + needyId + "." + q.call + ";"), q.result) << q.call;
}

// The manager named "ExperienceManager" outside "ScriptClassGroup": removal
// finds it as adding does, and a save never fails on a gone item.
TEST_F(ExperienceTest, TabListsFollowAddAndRemove)
{
  KVExperienceManager *manager = makeManager();
  ASSERT_NE(manager, nullptr);
  KVExperience *a = makeItem("tab = 1;");
  KVExperience *b = makeItem("tab = 1;");
  KVExperience *c = makeItem("tab = 1;");
  // The tabs run from 0 to 3, so an item on tab 4 is created but enters no list.
  KVExperience *outside = makeItem("tab = 4;");
  ASSERT_TRUE(a && b && c && outside);
  const std::string m = std::to_string(manager->getId());
  EXPECT_EQ(evalScript("return " + m + ".getCount(1);"), "3");
  EXPECT_EQ(evalScript("return " + m + ".getCount(4);"), "0");
  EXPECT_EQ(evalScript("return " + m + ".getExperience(1, 2);"), std::to_string(c->getId()));
  // Three items fill indexes 0 to 2, so index 3 is one past the end. That and an unknown tab both
  // give 0 instead of an id.
  EXPECT_EQ(evalScript("return " + m + ".getExperience(1, 3);"), "0");
  EXPECT_EQ(evalScript("return " + m + ".getExperience(5, 0);"), "0");

  b->deleteObject();
  EXPECT_EQ(manager->GetCount(1), 2);
  // The list closes up after a removal: the third item moves from index 2 to index 1.
  EXPECT_EQ(manager->GetExperience(1, 1), c->getId());

  // An id that names no item is left out of the save.
  const std::string stray = evalScript("return new ScriptObject();");
  // The id belongs to a live object of another class, so the save has to check the type as well as
  // whether the object exists.
  manager->AddItem(2, U32(dAtoi(stray.c_str())));
  const std::vector<U8> bytes = savedBytes("manager", [&](KVG::FileStream &s) { return manager->SaveToFile(s); });
  // Four counts and two items of 17 flag bytes and an empty xpCheck.
  EXPECT_EQ(bytes.size(), size_t(4 * 4 + 2 * 18));
  // The low byte of tab 1's count, which follows the four bytes of tab 0's count.
  EXPECT_EQ(bytes[4], 2);
  // Tab 2's count, at offset 44: two counts of 4 bytes and two items of 18 bytes come before it.
  // It is 0 because the stray id is left out of the count too, not just out of the items.
  EXPECT_EQ(bytes[4 + 4 + 36], 0);
}

TEST_F(ExperienceTest, SavedStateRoundTrips)
{
  KVExperienceManager *manager = makeManager();
  KVExperience *a = makeItem("tab = 0; hideGold = 1; reqCheck2 = 1; xpCheck = \"abc\";");
  KVExperience *b = makeItem("tab = 3; sold = 1; hideReq4 = 1;");
  ASSERT_TRUE(manager && a && b);
  // Records the tab and the index within the tab for every call the load makes.
  evalScript("function KVExperience::LoadXPCheck(%this, %tab, %j) { $loaded = $loaded @ %tab @ \":\" @ %j @ \" \"; }");
  Con::setVariable("$loaded", "");
  const std::vector<U8> first = savedBytes("xp", [&](KVG::FileStream &s) { return manager->SaveToFile(s); });

  // Loaded without apply, the values stay; with apply they come back.
  a->mHideGold = false;
  // The live values are changed after the save, so that a load which applies the file can be told
  // from one that only reads it.
  a->mXpCheck = StringTable->insert("");
  b->mSold = false;
  ASSERT_TRUE(loadBytes("xp", first, [&](KVG::FileStream &s) { return manager->LoadXPCheck(s, false); }));
  EXPECT_FALSE(a->mHideGold);
  ASSERT_TRUE(loadBytes("xp", first, [&](KVG::FileStream &s) { return manager->LoadXPCheck(s, true); }));
  EXPECT_TRUE(a->mHideGold && a->mReqCheck[2] && b->mSold && b->mHideReq[4]);
  EXPECT_STREQ(a->mXpCheck, "abc");
  // Two loads of two items give four calls, so the script is called even when the values are not
  // applied.
  EXPECT_EQ(std::string(Con::getVariable("$loaded")), "0:0 3:0 0:0 3:0 ");
  // Saving again must give the same bytes, which covers the fields not checked one by one above.
  EXPECT_EQ(savedBytes("again", [&](KVG::FileStream &s) { return manager->SaveToFile(s); }), first);

  // Another item on tab 3 than was saved: the load fails at that tab.
  KVExperience *extra = makeItem("tab = 3;");
  ASSERT_NE(extra, nullptr);
  // Tab 3 now holds two items where the file has one.
  EXPECT_FALSE(loadBytes("xp", first, [&](KVG::FileStream &s) { return manager->LoadXPCheck(s, true); }));
  // A short save fails too.
  extra->deleteObject();
  // The extra item is gone by now, so the counts match again and a failure can come only from the
  // missing bytes. Every length is tried, from an empty file to one byte short.
  for (size_t length = 0; length < first.size(); ++length) {
    const std::vector<U8> cut(first.begin(), first.begin() + std::ptrdiff_t(length));
    EXPECT_FALSE(loadBytes("short", cut, [&](KVG::FileStream &s) { return manager->LoadXPCheck(s, true); }))
      << length;
  }
}

TEST_F(ExperienceTest, FlagsReachTheClient)
{
  KVExperienceManager *manager = makeManager();
  ASSERT_NE(manager, nullptr);
  // Server and client run in one process and share the script variables, so this counter takes the
  // calls of both managers.
  evalScript("$messages = 0; function KVExperienceManager::UpdateMessages(%this) { $messages++; }");
  KVExperience *item = makeItem("tab = 0; hideExp = 1; hideReq3 = 1; expCost = 5;");
  ASSERT_NE(item, nullptr);
  connectLocal();
  KVExperience *ghost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    const S32 index = mServer->getGhostIndex(item);
    // The index is negative until the server has ghosted the item to the client. The wait also
    // covers the manager, which the last step needs on the client.
    ghost = index < 0 ? nullptr : dynamic_cast<KVExperience *>(mClient->resolveGhost(index));
    return ghost && ghost->mHideExp && ghost->mHideReq[3] && mServer->getGhostIndex(manager) >= 0;
  }));
  // The server's item costs 5, but the cost is not sent, so the ghost keeps 0.
  EXPECT_EQ(ghost->mExpCost, 0);
  // Only setSold and setReqCheck are called on the server; the ghost must also show requirement 3,
  // since the check clears its hide flag.
  evalScript(std::to_string(item->getId()) + ".setSold(true);" + std::to_string(item->getId()) +
             ".setReqCheck(3, true);");
  ASSERT_TRUE(pumpUntil([&] { return ghost->mSold && ghost->mReqCheck[3] && !ghost->mHideReq[3]; }));

  // The client's manager refreshes the dialog on every advance; the server's never.
  const S32 before = Con::getIntVariable("$messages");
  ITickable::advanceTickClock(32);
  // Compared with the count just before the advance, because earlier pumping may have raised it. A
  // rise of exactly one means that one of the two managers made the call.
  EXPECT_EQ(Con::getIntVariable("$messages"), before + 1);
}
