/*
 * Tests how tech tree states are worked out from standing buildings, who owns the graphs behind
 * the trees, and how a connection's tech is built, saved and loaded through script. The world is
 * replaced by two hooks that read gStanding and gUpgrades, so a test sets those containers and
 * then updates or builds a tree. The trees come from one XML text with the chain hut, house,
 * manor.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "console/sim/simBase.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"
#include "game/Utilities/graphManager.h"
#include "game/TechTree/techTree.h"
#include "game/Utilities/kvStringTable.h"
#include "taskTestSupport.h"

namespace {

// Shared by the hook functions and the tests; SetUp empties both before each test.
std::set<std::string> gStanding;
std::map<std::string, std::string> gUpgrades;

bool Standing(const char *name) { return gStanding.count(name) != 0; }
// Gives the next building in the upgrade chain, or null where the chain ends. The pointer refers
// to text inside gUpgrades and is valid only until that entry changes.
const char *Upgrade(const char *name, S32)
{
  auto found = gUpgrades.find(name);
  return found == gUpgrades.end() ? nullptr : found->second.c_str();
}

const char *const kTree = "<trees><graph><name>Homes</name><vertex_list>"
                          "<vertex><name>hut</name></vertex><vertex><name>house</name></vertex>"
                          "<vertex><name>manor</name></vertex></vertex_list><edge_list>"
                          "<edge><src_vertex>hut</src_vertex><dst_vertex>house</dst_vertex></edge>"
                          "<edge><src_vertex>house</src_vertex><dst_vertex>manor</dst_vertex></edge>"
                          "</edge_list></graph></trees>";

class TechTreeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    KVG::TechWorldHooks hooks;
    hooks.isBuildingStanding = Standing;
    hooks.upgradeTarget = Upgrade;
    KVG::SetTechWorldHooks(hooks);
    gStanding.clear();
    gUpgrades.clear();
  }
  // Default hooks are put back so that later tests do not call into this file's functions.
  void TearDown() override { KVG::SetTechWorldHooks(KVG::TechWorldHooks()); }
  ConsoleLines lines;
};

} // namespace

// A vertex gets 2 when its building, or one reached along its upgrade chain, stands. Otherwise it
// gets 1 if it has no predecessor or its predecessor is at 2, and 0 if not. With only house
// standing and hut upgrading to house, hut and house are 2 and manor is 1. In the fourth case the
// chain passes through shack, which is not a vertex of the tree.
TEST_F(TechTreeTest, StatesFollowTheStandingBuildingsAndTheirUpgradeChains)
{
  TextSettings settings({kTree});
  KVG::KVTechBuilder builder;
  KVG::KVTechTree *tree = builder.BuildTree(settings.settings.FindElement("trees")->GetChildAt(0), nullptr);
  ASSERT_NE(tree, nullptr);
  struct Case {
    std::set<std::string> standing;
    std::map<std::string, std::string> upgrades;
    S32 hut, house, manor;
  } cases[] = {
      {{}, {}, 1, 0, 0},
      {{"hut"}, {}, 2, 1, 0},
      {{"house"}, {{"hut", "house"}}, 2, 2, 1},
      {{"manor"}, {{"hut", "shack"}, {"shack", "house"}, {"house", "manor"}}, 2, 2, 2},
      // A chain that comes back to itself ends.
      {{}, {{"hut", "house"}, {"house", "hut"}}, 1, 0, 0},
      {{}, {{"hut", "hut"}}, 1, 0, 0},
  };
  for (const Case &c : cases) {
    gStanding = c.standing;
    gUpgrades = c.upgrades;
    tree->UpdateTree(nullptr);
    // The capitals are deliberate: vertex lookup ignores case.
    EXPECT_EQ(tree->FindVertex("HUT")->state, c.hut);
    EXPECT_EQ(tree->FindVertex("house")->state, c.house);
    EXPECT_EQ(tree->FindVertex("manor")->state, c.manor);
  }
  // A name that is not in the tree counts as unblocked.
  EXPECT_TRUE(tree->IsUnblocked("nothing"));
  tree->deleteObject();
}

// The first block registers a graph under the name the XML uses, so the builder picks it up
// instead of making one. The second runs with the name free, so the builder makes its own graph
// and removes it when destroyed.
TEST_F(TechTreeTest, TheBuilderDeletesOnlyTheGraphsItMade)
{
  TextSettings settings({kTree});
  const KVG::XMLElement *element = settings.settings.FindElement("trees")->GetChildAt(0);
  KVG::TechGraph shared;
  shared.SetName("Homes");
  // A single vertex makes this graph differ from the three-vertex one the XML describes.
  shared.AddVertex();
  KVG::GraphManager *manager = KVG::GraphManager::GetSingleton();
  ASSERT_TRUE(manager->AddGraph("Homes", &shared));
  {
    KVG::KVTechBuilder builder;
    KVG::KVTechTree *tree = builder.BuildTree(element, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetGraph(), &shared) << "a graph already held is shared";
    tree->deleteObject();
  }
  EXPECT_EQ(manager->GetGraph(KVG::HashString("Homes")), &shared) << "the shared graph outlives the builder";
  // The manager holds a pointer to a local object, so it has to be removed before the test ends.
  // This also frees the name for the block below.
  EXPECT_TRUE(manager->RemoveGraph(KVG::HashString("Homes"), &shared));
  {
    KVG::KVTechBuilder builder;
    KVG::KVTechTree *tree = builder.BuildTree(element, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetGraph()->NumVertices(), 3u);
    tree->deleteObject();
  }
  EXPECT_EQ(manager->GetGraph(KVG::HashString("Homes")), nullptr) << "its own graph goes with the builder";
}

TEST_F(TechTreeTest, AConnectionsTechIsBuiltSavedAndLoaded)
{
  TextSettings settings({kTree});
  TempFolder folder;
  Con::evaluate("function KVTechTree::OnVertexChange(%this, %c, %v, %o, %n) { $TT = $TT @ %v @ %o @ %n @ \" \"; }"
                "function OnTechChange(%v, %on) { $TT = $TT @ %v @ \":\" @ %on @ \" \"; }");
  Con::setVariable("$TT", "");
  NetConnection *connection = new NetConnection;
  ASSERT_TRUE(connection->registerObject());
  KVG::KVTechManager *manager = new KVG::KVTechManager;
  ASSERT_TRUE(manager->registerObject());
  std::string id = std::to_string(manager->getId());
  std::string conn = std::to_string(connection->getId());
  // Set before buildTech, because the first states are worked out during that call.
  gStanding = {"hut"};
  Con::evaluate((id + ".addTreeList(\"trees\");").c_str());
  std::string tech = Con::evaluate(("return " + id + ".buildTech(" + conn + ");").c_str());
  EXPECT_NE(tech, "0");
  EXPECT_EQ(Con::evaluate(("return " + id + ".buildTech(" + conn + ");").c_str()), tech) << "one tech per connection";
  // Each entry is name, old state, new state: hut goes from 4 to 2, house from 4 to 1 and manor
  // from 4 to 0. So 4 is what a vertex reports before its first update.
  EXPECT_EQ(std::string(Con::getVariable("$TT")), "hut42 house41 manor40 ");
  // The manager's own id names a registered object that is not a connection, and the result is 0.
  EXPECT_EQ(Con::evaluate(("return " + id + ".buildTech(" + id + ");").c_str()), std::string("0")) << "no connection";
  std::string tree = Con::evaluate(("return " + tech + ".getTree(Homes);").c_str());
  // Tree names are matched with case, unlike the vertex names, where HOUSE finds house.
  EXPECT_EQ(Con::evaluate(("return " + tech + ".getTree(\"homes\");").c_str()), std::string("0"));
  EXPECT_EQ(Con::evaluate(("return " + tree + ".isVertexInState(HOUSE, $TECHV_AVAIL);").c_str()), std::string("1"));
  EXPECT_EQ(Con::evaluate(("return " + tree + ".IsUnblocked(manor);").c_str()), std::string("0"));
  {
    KVG::FileStream out("tech.sav", KVG::FileStream::Write);
    ASSERT_TRUE(manager->Save(out));
    out.Close();
  }
  // With nothing standing, a reset moves the live states away from the saved ones, so the check
  // after loading can tell the two apart. Clearing $TT then drops whatever the reset logged.
  gStanding.clear();
  Con::evaluate((tech + ".resetTrees(" + conn + ");").c_str());
  Con::setVariable("$TT", "");
  {
    KVG::FileStream in("tech.sav", KVG::FileStream::Read);
    ASSERT_TRUE(manager->Load(in));
  }
  // The saved states 2, 1 and 0 arrive as the flags 1, 1 and 0. The entry house:1 shows they came
  // from the file, since with no building standing house would be at 0.
  EXPECT_EQ(std::string(Con::getVariable("$TT")), "hut:1 house:1 manor:0 ") << "no OnVertexChange on a load";
  // Deleting the manager also takes its graph out of the GraphManager, which the next line checks.
  // The connection is deleted after it.
  manager->deleteObject();
  EXPECT_EQ(KVG::GraphManager::GetSingleton()->GetGraph(KVG::HashString("Homes")), nullptr);
  connection->deleteObject();
}
