// What game/Main fills in for the object system: the chains' path regions
// on the AI's grid "land", the upgrades' AI swap, building state, combat
// names and prepared components, and the game objects' AI, animal and
// combat questions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/core/console.h"
#include "console/sim/simDatablock.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Components/cCmpProp.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "../gameAI/xmlTestSupport.h"
#include "support/consoleRecorder.h"

using namespace KVG;

// Calls the hooks first without an AI manager, then with one whose XML defines a "land" grid, and
// reads the results back from the grid itself.
TEST(ObjectHooks, ChainRegionsReachTheLandGridOfTheAI)
{
  ASSERT_TRUE(gChainPathHooks.hasLandGrid && gChainPathHooks.setCell && gChainPathHooks.rebuildRegions &&
              gChainPathHooks.scatter);
  // Without the AI there is no grid, and the writes do nothing.
  EXPECT_FALSE(gChainPathHooks.hasLandGrid());
  gChainPathHooks.setCell(3, 4, 0.0f, true);
  gChainPathHooks.rebuildRegions(RectI(0, 0, 8, 8));
  gChainPathHooks.scatter(RectI(0, 0, 8, 8), Point2I(4, 4), true, false);

  AIMan ai;
  RecordingSink sink;
  // Only the grid list has content; the other sections are present but empty, and the load must
  // report no errors.
  auto document = ParseText("<ai_manager><states/><state_machines/><pathing_grids><g>land</g></pathing_grids>"
                            "<actions/><components/></ai_manager>",
                            sink);
  ai.LoadFromXML(document->GetTopElement());
  ASSERT_TRUE(sink.errors.empty());
  AIPathingGrid *land = ai.GetPathingGrid("land");
  ASSERT_NE(land, nullptr);
  ASSERT_TRUE(gChainPathHooks.hasLandGrid());

  gChainPathHooks.setCell(3, 4, 0.0f, true);
  EXPECT_TRUE(land->IsCellBlocked(3, 4));
  // The last argument decides whether the cell is blocked. The 50 is not stored as it stands: the
  // weight reads back as 0.
  gChainPathHooks.setCell(3, 4, 50.0f, false);
  EXPECT_FALSE(land->IsCellBlocked(3, 4));
  EXPECT_FLOAT_EQ(land->GetCellWeight(3, 4), 0.0f);
  // Regions are built while cell (3, 5) is still open, so that it has an id to compare with. After
  // it is blocked and the rectangle around it rebuilt, the id must differ.
  land->BuildRegions();
  const S32 open = land->GetRegionId(3, 5);
  gChainPathHooks.setCell(3, 5, 0.0f, true);
  gChainPathHooks.rebuildRegions(RectI(0, 0, 10, 10));
  EXPECT_NE(land->GetRegionId(3, 5), open);
  // An empty rectangle scatters nobody.
  gChainPathHooks.scatter(RectI(2, 2, 0, 0), Point2I(2, 2), true, true);
}

// The swap hook only queues a request with the AI manager, under the object's id and the new
// component's name. The object here has no components, which also covers the answers for missing
// ones.
TEST(ObjectHooks, UpgradesQueueAISwapsAndAskTheBuilding)
{
  ASSERT_TRUE(gUpgradeHooks.swapAI && gUpgradeHooks.buildingState && gUpgradeHooks.prepareComponent &&
              gUpgradeHooks.moveActiveProps);
  KVGameObj object;
  // No AI: nothing is queued, and nothing fails.
  gUpgradeHooks.swapAI(&object, "com_soldier");
  AIMan ai;
  gUpgradeHooks.swapAI(&object, "com_soldier");
  EXPECT_TRUE(ai.IsComponentSwapQueued(S32(object.getId()), "com_soldier"));
  // An object without a building component has no building state.
  EXPECT_EQ(gUpgradeHooks.buildingState(&object), -1);
  // A null object gives the same -1 as an object without a building, so callers cannot tell the
  // two apart.
  EXPECT_EQ(gUpgradeHooks.buildingState(nullptr), -1);
  gUpgradeHooks.moveActiveProps(&object, Point3F(1.0f, 0.0f, 0.0f));

  // A replacing building takes the object's building state as both states.
  object.mBuildingState = 2;
  // The building is never added to the object. The hook gets the owner as an argument and copies
  // its state from there.
  CCmpBuilding building;
  gUpgradeHooks.prepareComponent(&object, &building, true);
  EXPECT_EQ(building.GetState(), 2);
  EXPECT_EQ(building.GetCurrentState(), 2);
}

// ---- a game object's questions to its AI, character and combat components ----

namespace {

// Sets up a small world in which script calls on an object can reach real components. The
// simulation, router and object manager come first, then the AI definitions, then the data blocks
// that the tests name when they ask for an owner.
class ObjectComponentHooks : public ::testing::Test {
protected:
  void SetUp() override
  {
    Sim::init();
    mRouter = std::make_unique<KVMsgRouter>();
    mObjects = std::make_unique<ObjectMan>();
    mObjects->Init();
    RecordingSink sink;
    // The component com_hook knows one action, walk, and paths on "land". That is why the tests
    // can expect yes for walk and no for fly.
    auto document = ParseText("<ai_manager><states><Idle/></states><state_machines><m_walk><state node=\"Idle\" exit=\"STATE COMPLETE\"/>"
                              "</m_walk></state_machines><pathing_grids><g>land</g></pathing_grids><actions><walk>"
                              "<priority>5</priority></walk></actions><components><com_hook><actions>"
                              "<walk>m_walk</walk></actions><pathing>land</pathing></com_hook></components>"
                              "</ai_manager>",
                              sink);
    // The loader throws heap pointers. Catching them here turns a bad document into a test failure
    // with its call stack, and the exception is deleted after its text has been read.
    try {
      mAI.LoadFromXML(document->GetTopElement());
    } catch (Exception *e) {
      ADD_FAILURE() << e->GetCallStack().CStr() << ": " << e->GetInnermostMessage().CStr();
      delete e;
    }
    // A fatal failure in SetUp skips the test body, but TearDown still runs. The object manager
    // has been made by this point, so TearDown can use it.
    ASSERT_TRUE(sink.errors.empty());
    // Script errors go to the console and not to the test, so the recorder is what makes a
    // misspelt data block fail here.
    ConsoleRecorder console;
    Con::evaluate("datablock KVGameObjData(HookOwner) { healthMax = 10; };"
                  "datablock CCmpAIData(HookAI) { aicmp = \"com_hook\"; };"
                  "datablock CCmpCharacterData(HookDeer) { isAnimal = 1; };"
                  "datablock CCmpCharacterData(HookSettler) { isAnimal = 0; };"
                  "datablock CCmpCombatData(HookSword) { weaponR = \"sword\"; weaponL = \"shield\"; };");
    ASSERT_FALSE(console.hasError()) << ::testing::PrintToString(console.lines());
  }
  void TearDown() override
  {
    // Components are destroyed first, while the object manager, the AI and the router still exist.
    // The simulation is shut down after the managers, and the data blocks are deleted last so that
    // the next test can declare the same names again.
    mObjects->DestroyAllComponents();
    mObjects.reset();
    mAI.Destroy();
    mAI.Clear();
    mRouter.reset();
    Sim::shutdown();
    SimDataBlock::deleteAll();
  }
  // Makes a registered object with one component for each named data block; an empty list gives an
  // object with none. The root group owns the object, so tests do not delete it. A component that
  // cannot be made or added is reported, but the object is still returned.
  KVGameObj *owner(std::initializer_list<const char *> components)
  {
    KVGameObj *object = new KVGameObj;
    object->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject("HookOwner")));
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    for (const char *name : components) {
      IComponent *component = mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject(name)));
      EXPECT_TRUE(component && mObjects->AddComponentToObject(object->getId(), component)) << name;
    }
    return object;
  }
  static std::string eval(const std::string &script) { return Con::evaluate(script.c_str()); }

  // Held by pointer so that SetUp can create them after Sim::init and TearDown can end them before
  // Sim::shutdown.
  std::unique_ptr<KVMsgRouter> mRouter;
  std::unique_ptr<ObjectMan> mObjects;
  // Held by value, so it is constructed before SetUp and destroyed after TearDown. TearDown
  // therefore has to empty it while the simulation is still running.
  AIMan mAI;
};

} // namespace

TEST_F(ObjectComponentHooks, TheScriptMethodsReachTheObjectsAIComponent)
{
  KVGameObj *walker = owner({"HookAI"});
  KVGameObj *rock = owner({});
  // Scripts address objects by number, so an id can be pasted in front of a method call, as in
  // "return 12.CanPerformAction(walk);" for an object with id 12.
  const std::string w = std::to_string(walker->getId()), r = std::to_string(rock->getId());
  CCmpAI *ai = dynamic_cast<CCmpAI *>(mObjects->QueryInterface(walker->getId(), CID_AI));
  ASSERT_NE(ai, nullptr);
  AIPathingGrid *land = mAI.GetPathingGrid("land");
  ASSERT_NE(land, nullptr);
  land->SetCellBlocked(6, 6, true);
  // The two conversions run in opposite directions: the open point starts as world coordinates and
  // is checked to be in a free cell, while the blocked point starts as cell (6, 6) and is turned
  // into the world position the script needs.
  const Point2I open = land->WorldToCell(Point2F(1.5f, 1.5f)), shut(6, 6);
  ASSERT_FALSE(land->IsCellBlocked(open.x, open.y));
  const Point2F blocked = land->CellToWorld(shut.x, shut.y);
  struct Row {
    std::string script;
    std::string answer;
  } rows[] = {
      {"return " + w + ".CanPerformAction(walk) SPC " + w + ".CanPerformAction(fly);", "1 0"},
      {"return " + w + ".CanPathTo(1.5, 1.5) SPC " + w + ".CanPathTo(" + std::to_string(blocked.x) + ", " +
           std::to_string(blocked.y) + ");",
       "1 0"},
      // Without an AI component every answer is false and nothing runs.
      {r + ".PerformAction(walk); return " + r + ".CanPerformAction(walk) SPC " + r + ".CanPathTo(1.5, 1.5);",
       "0 0"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(eval(row.script), row.answer) << row.script;
  eval(w + ".PerformAction(walk);");
  // Exactly one entry also shows that the earlier questions queued nothing and that the rock's
  // PerformAction did not land on the walker.
  ASSERT_EQ(ai->GetActionList().size(), 1u);
  EXPECT_STREQ(ai->GetActionList().front().action.CStr(), "walk");
  // SetAI queues the swap with the AI manager.
  eval(w + ".SetAI(com_other);");
  EXPECT_TRUE(mAI.IsComponentSwapQueued(S32(walker->getId()), "com_other"));
}

TEST_F(ObjectComponentHooks, AnimalsAreCharactersWithTheAnimalAbility)
{
  // Three cases: a character flagged as an animal, a character that is not, and an object with no
  // character component, which also answers 0.
  const std::string deer = std::to_string(owner({"HookDeer"})->getId());
  const std::string settler = std::to_string(owner({"HookSettler"})->getId());
  const std::string rock = std::to_string(owner({})->getId());
  EXPECT_EQ(eval("return " + deer + ".IsAnimal() SPC " + settler + ".IsAnimal() SPC " + rock + ".IsAnimal();"),
            "1 0 0");
}

TEST_F(ObjectComponentHooks, ComponentsTakeTheOwnersStatesAndCombatBlocksNameTheirWeapons)
{
  ASSERT_TRUE(gUpgradeHooks.combatMountNames && gGameObjHooks.inCombat && gGameObjHooks.underAttack);
  // The first name comes from weaponR and the second from weaponL. A data block of another kind
  // makes the hook return false.
  StringTableEntry names[2] = {nullptr, nullptr};
  EXPECT_FALSE(gUpgradeHooks.combatMountNames(Sim::findObject("HookAI"), names));
  ASSERT_TRUE(gUpgradeHooks.combatMountNames(Sim::findObject("HookSword"), names));
  EXPECT_STREQ(names[0], "sword");
  EXPECT_STREQ(names[1], "shield");

  // A character and a prop take the initialise flag either way.
  KVGameObj object;
  // Both values are tried on new components, since a hook that ignored the flag could still pass
  // for one of them.
  for (bool flag : {false, true}) {
    CCmpCharacter character;
    CCmpProp prop;
    gUpgradeHooks.prepareComponent(&object, &character, flag);
    gUpgradeHooks.prepareComponent(&object, &prop, flag);
    EXPECT_EQ(character.IsInitializePending(), flag);
    EXPECT_EQ(prop.IsInitializePending(), flag);
  }
  // A character made from the data block's list takes compInit (true for
  // the first data block), which is cleared once the components are made.
  Con::evaluate("datablock KVGameObjData(HookVillager) { addCmpData = \"HookSettler\"; };");
  KVGameObj *villager = new KVGameObj;
  // The data block is set before registration because registering is what makes the components in
  // its addCmpData list. The new character must have the initialise flag, while the object's own
  // mCompInit is already false again.
  villager->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject("HookVillager")));
  ASSERT_TRUE(villager->registerObject());
  auto characterOf = [&](KVGameObj *o) {
    return dynamic_cast<ICmpCharacter *>(mObjects->QueryInterface(o->getId(), CID_CHARACTER));
  };
  ASSERT_NE(characterOf(villager), nullptr);
  EXPECT_TRUE(characterOf(villager)->IsInitializePending());
  EXPECT_FALSE(villager->mCompInit);
  // Unlike the objects from owner(), this one was never put in a group, so the test deletes it
  // itself while the object manager still exists.
  villager->deleteObject();

  // Nobody is in combat without a combat manager.
  EXPECT_FALSE(gGameObjHooks.inCombat(&object));
  EXPECT_FALSE(gGameObjHooks.underAttack(&object));
}
