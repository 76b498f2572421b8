// Object queries for scripts: death requirements and props, the drop test
// and the sight test.
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include <algorithm>

#include "game/Components/cCmpCharacter.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "terrain/terGrid.h"
#include "worldTestEnv.h"

using namespace KVG;

namespace {
// Checks answers that game objects give to script and to the combat rules: death props, dropping,
// sight and the sharing of kill experience. Each test declares its own data blocks in script and
// creates objects with make, which evaluates a new expression and finds the object by the id
// returned. The drop test also needs the global detail grid, whose tiles it fills by hand.
class QueryTest : public WorldObjTest {
protected:
  void TearDown() override
  {
    // The grid is global and not owned by the fixture, so it has to go here or the next test would
    // find it. This also runs after tests that created none.
    destroyDetailGrid();
    WorldObjTest::TearDown();
  }
  KVGameObj *make(const std::string &fields, const std::string &kind = "KVGameObj")
  {
    return dynamic_cast<KVGameObj *>(Sim::findObjectById(
      SimObjectId(dAtoi(evalScript("return new " + kind + "() { " + fields + " };").c_str()))));
  }
};
} // namespace

TEST_F(QueryTest, DeathProps)
{
  struct Row {
    const char *unit, *text, *expected;
  };
  // The answer is the number of unmet requirements, a marker for each, then the props. A marker is
  // the index of the last prop before its colon: in the last row Hero follows a (0) and Soldier
  // follows b (1), neither is Settler, hence 2 0 1. Case does not matter, an empty unit meets the
  // requirement, and text without a colon comes back unchanged.
  const Row rows[] = {
    {"Settler", "", "0 "},
    {"Settler", "bones skull", "0 bones skull"},
    // The first part has two words: a marker 1 for a requirement that is
    // not the unit's.
    {"Settler", "bones skull:Soldier sword shield", "1 1 bones skull sword shield "},
    {"soldier", "bones skull:Soldier sword shield", "0 bones skull sword shield "},
    {"", "bones skull:Soldier sword", "0 bones skull sword "},
    {"Settler", "a:Hero b:Soldier c d", "2 0 1 a b c d "},
  };
  for (const Row &row : rows)
    EXPECT_EQ(DeathPropsForUnit(row.unit, row.text), row.expected) << row.text;
  // The script function cuts at 511 characters.
  std::string lengthy(700, 'x');
  EXPECT_EQ(evalScript("return strlen(GetDeathPropsForUnit(\"a\", \"" + lengthy + "\"));"), "511");

  evalScript("datablock KVGameObjData(Mourned) { deathReqProp = \"bones : Hero sword\"; deathReqProp = \"ash\"; };");
  // Index 2 is past the end and gives an empty string; the closing bar makes that visible after
  // the space.
  EXPECT_EQ(evalScript("return Mourned.GetDeathReqPropCount() SPC Mourned.GetDeathReqProp(1) SPC "
                       "Mourned.GetDeathReqProp(2) @ \"|\";"),
            "2 ash |");
}

TEST_F(QueryTest, DropTestAndSight)
{
  evalScript("datablock KVGameObjData(Looker) { sightRange = -5; boundingBox = \"2 2 2\"; };"
             "datablock KVGameObjData(Seer) { sightRange = 10; boundingBox = \"2 2 2\"; };"
             "datablock KVGameObjData(Plank) { boundingBox = \"1 1 1\"; };"
             "datablock KVChainObjData(Raft) { minChainCount = 1; maxChainCount = 1; };");
  createDetailGrid(16, 16);
  getDetailGrid()->getTile(5, 5)->water = 1;
  getDetailGrid()->getTile(6, 6)->blocked = 1;
  getDetailGrid()->getTile(6, 5)->water = 1;
  KVGameObj *raft = make("dataBlock = Raft; position = \"6.5 5.5 0\";", "KVChainObj");
  ASSERT_NE(raft, nullptr);
  // The tile's occupant list is filled by hand, so that tile (6, 5) differs from the water at (5,
  // 5) by having a raft on it.
  getDetailGrid()->getTile(6, 5)->occupants.push_back({S32(raft->getId()), 0});
  struct Row {
    const char *position;
    bool canDrop;
  };
  // Neither open water nor a blocked tile forbids a drop. The tile with the raft does, and so does
  // a position off the 16 by 16 grid on either side, 30.5 or -3.
  const Row rows[] = {{"1.5 1.5 0", true},  {"5.5 5.5 0", true},   {"6.5 6.5 0", true},
                      {"6.5 5.5 0", false}, {"30.5 1.5 0", false}, {"-3 1 0", false}};
  for (const Row &row : rows) {
    KVGameObj *plank = make(std::string("dataBlock = Plank; position = \"") + row.position + "\";");
    ASSERT_NE(plank, nullptr);
    EXPECT_EQ(plank->CanDropObject(), row.canDrop) << row.position;
    plank->deleteObject();
  }

  // A negative range still sees a sphere that touches the position.
  KVGameObj *looker = make("dataBlock = Looker; position = \"0 0 0\";");
  KVGameObj *near = make("dataBlock = Looker; position = \"1 0 0\";");
  KVGameObj *far = make("dataBlock = Looker; position = \"9 0 0\";");
  KVGameObj *seer = make("dataBlock = Seer; position = \"0 0 0\";");
  // At distance 1 the neighbour's box of size 2 reaches the looker's position, at 9 it does not.
  // The seer's range of 10 covers the 9. Id 0 names no object and is not seen.
  EXPECT_TRUE(looker->IsWithinSight(S32(near->getId())));
  EXPECT_FALSE(looker->IsWithinSight(S32(far->getId())));
  EXPECT_TRUE(seer->IsWithinSight(S32(far->getId())));
  EXPECT_FALSE(seer->IsWithinSight(0));
  EXPECT_EQ(evalScript("return " + std::to_string(raft->getId()) + ".IsChainObj() SPC " +
                       std::to_string(seer->getId()) + ".IsChainObj();"),
            "1 0");
}

TEST_F(QueryTest, KillExperienceIsSharedAmongTheCharacters)
{
  // SendProductionToClient is defined here as a recorder: it collects the texts in $sent, so that
  // the messages and their order can be compared.
  evalScript(R"(
    datablock CCmpCharacterData(FighterChar) {
      maxExperienceLevel = 2; experienceLevel1MaxXp = 100; experienceLevel2MaxXp = 300;
    };
    datablock KVGameObjData(Fighter) { addCmpData = "FighterChar"; };
    datablock KVGameObjData(Wolf) { oneTimeXpReward = 10; };
    datablock KVGameObjData(Rock) { healthMax = 5; };
    function SendProductionToClient(%id, %text) { $sent = $sent @ %text @ ";"; }
  )");
  Con::setVariable("$sent", "");
  std::vector<S32> attackers;
  std::vector<KVGameObj *> fighters;
  for (S32 i = 0; i < 3; ++i) {
    fighters.push_back(make("dataBlock = Fighter;"));
    attackers.push_back(S32(fighters.back()->getId()));
  }
  attackers.push_back(S32(make("dataBlock = Rock;")->getId())); // no character: no share
  KVGameObj *wolf = make("dataBlock = Wolf;");
  ASSERT_NE(wolf, nullptr);
  EXPECT_EQ(wolf->GetDestroyerID(), -1);
  wolf->AwardKillExperience(attackers);
  // Which attacker is named is left open; the test only asks that it be one of the list.
  EXPECT_NE(std::find(attackers.begin(), attackers.end(), wolf->GetDestroyerID()), attackers.end());
  // The reward of 10 is split among the three fighters only: 10 / 3 gives 3 each, and the
  // remaining 1 goes to the last, making 4. That 1 is sent as a message of its own, hence four
  // texts. Counting the rock would have given shares of 2.
  const F32 expected[] = {3.0f, 3.0f, 4.0f};
  for (size_t i = 0; i < fighters.size(); ++i) {
    auto *character = dynamic_cast<ICmpCharacter *>(component(fighters[i], CID_CHARACTER));
    ASSERT_NE(character, nullptr);
    EXPECT_FLOAT_EQ(character->GetExperience(), expected[i]) << i;
  }
  EXPECT_EQ(Con::getVariable("$sent"), std::string("3 skillpoint;3 skillpoint;3 skillpoint;1 skillpoint;"));
  // No attackers: nothing changes.
  KVGameObj *other = make("dataBlock = Wolf;");
  other->AwardKillExperience({});
  EXPECT_EQ(other->GetDestroyerID(), -1);
}
