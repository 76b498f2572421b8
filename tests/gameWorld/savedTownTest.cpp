// A small town saved and loaded as the game's scripts do it, on a server
// with a client: settlers with character and AI components, a house, a farm
// and a tree with its prop component. The loaded world is compared field by
// field with the saved one; a damaged or foreign save is refused and
// changes nothing.
#include <map>
#include <memory>

#include "console/sim/simDatablock.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiLinkFill.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/AI/combatMan.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Components/cCmpProp.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Economy/resourceTypes.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerManager.h"
#include "savedWorldEnv.h"
#include "support/consoleRecorder.h"
#include "../gameAI/xmlTestSupport.h"

using namespace KVG;

namespace {

const char *kAISettings =
  "<ai_manager><states><Rec/></states><state_machines>"
  "<m_walk><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_walk>"
  "<m_work><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_work>"
  "<wander><state node=\"Rec\" exit=\"STATE COMPLETE\"/></wander>"
  "<idle><state node=\"Rec\" exit=\"STATE COMPLETE\"/></idle>"
  "</state_machines><pathing_grids><g>land</g></pathing_grids><actions>"
  "<walk><priority>5</priority><retained>1</retained></walk><work><priority>5</priority></work>"
  "</actions><components>"
  "<com_townsettler><behavior><wander><weight>2</weight></wander><idle><weight>1</weight></idle></behavior>"
  "<actions><walk>m_walk</walk><work>m_work</work></actions></com_townsettler>"
  "<com_townbandit><behavior><idle><weight>1</weight></idle></behavior>"
  "<actions><walk>m_walk</walk></actions></com_townbandit>"
  "<com_townwalker><actions><walk>m_walk</walk></actions><pathing>land<speed>4</speed></pathing></com_townwalker>"
  "</components></ai_manager>";

// The town's data blocks and its save and load functions, as a mission's
// scripts would write them: each object's kind, save id, place and fields,
// then its record; then the saved game's sections.
const char *kTownScripts =
  "datablock CCmpCharacterData(TownSettlerChar) { canWork = true;"
  "  skillUpgradeConstraint = \"farming 1.0 3 3 4 4 1 1 TownFarm\";"
  "  maxExperienceLevel = 2; experienceLevel1MaxXp = 100; experienceLevel2MaxXp = 300; };"
  "datablock CCmpAIData(TownSettlerAI) { aicmp = \"com_townsettler\"; };"
  "datablock CCmpAIData(TownBanditAI) { aicmp = \"com_townbandit\"; };"
  "datablock CCmpAIData(TownWalkerAI) { aicmp = \"com_townwalker\"; speed = 4; };"
  "datablock KVGameObjData(TownWalker) { addCmpData = \"TownWalkerAI\"; };"
  "datablock KVGameObjData(TownSettler) { healthMax = 80;"
  "  addCmpData = \"TownSettlerAI\"; addCmpData = \"TownSettlerChar\"; };"
  "datablock KVGameObjData(TownHouse) { healthMax = 300; addHotSpot = \"1 0 0 door\"; addHotSpot = \"0 1 0 yard\"; };"
  "datablock KVGameObjData(TownFarm) { healthMax = 250; addHotSpot = \"2 0 0 field\"; };"
  "datablock CCmpPropData(TownTreeProp) { collectTime = 8; collectCount = 4; collectorMax = 2; };"
  "datablock KVGameObjData(TownTree) { healthMax = 10; addCmpData = \"TownTreeProp\"; };"
  "function AISMN_Rec::Update(%this, %ai) { $ticks++; ReturnValue(%ai, -1); }"
  "function SaveDisasterManager() { return true; }"
  "function LoadDisasterManager() { return true; }"
  "function InitializeMapSystems() { }"
  "function saveTown(%path) {"
  "  if (!kvgStartSaveGame(%path)) return false;"
  "  %groups = \"BuildingGroup PropGroup CharacterGroup\";"
  "  kvgSaveInt(BuildingGroup.getCount() + PropGroup.getCount() + CharacterGroup.getCount());"
  "  for (%pass = 0; %pass < 2; %pass++)"
  "    for (%g = 0; %g < 3; %g++) {"
  "      %group = getWord(%groups, %g);"
  "      for (%i = 0; %i < %group.getCount(); %i++) {"
  "        %o = %group.getObject(%i);"
  "        if (%pass == 0) {"
  "          kvgSaveString(%group); kvgSaveString(%o.getDataBlock().getName()); kvgSaveInt(%o.saveID);"
  "          kvgSaveString(%o.getTransform()); kvgSaveInt(%o.teamNumber); kvgSaveFloat(%o.health);"
  "          kvgSaveString(%o.name);"
  "        } else if (!%o.saveToFile()) { kvgStopSaveGame(); return false; }"
  "      }"
  "    }"
  "  %saved = kvgSaveGame();"
  "  return kvgStopSaveGame() && %saved;"
  "}"
  // Every object is made before any record is read, so that the records'
  // references find them.
  "function loadTown(%path) {"
  "  if (!kvgStartLoadGame(%path)) return false;"
  "  %n = kvgLoadInt();"
  "  for (%i = 0; %i < %n; %i++) {"
  "    %group = kvgLoadString(); %data = kvgLoadString(); %id = kvgLoadInt();"
  "    %o[%i] = new SavedObj() { dataBlock = %data; saveID = %id; };"
  "    %o[%i].setTransform(kvgLoadString()); %o[%i].teamNumber = kvgLoadInt(); %o[%i].health = kvgLoadFloat();"
  "    %o[%i].name = kvgLoadString();"
  "    %group.add(%o[%i]);"
  "  }"
  "  for (%i = 0; %i < %n; %i++)"
  "    if (!%o[%i].loadFromFile()) { kvgStopLoadGame(); return false; }"
  "  %loaded = kvgLoadGame(false);"
  "  kvgStopLoadGame();"
  "  return %loaded;"
  "}";

// What a person could see of one object and its components.
struct ObjectState {
  std::string data, name, position, home, work, mounts, actions, prototype;
  S32 team = 0;
  F32 health = 0, experience = 0, hunger = 0;
  bool healing = false, damageable = false, moving = false, active = false;
  Point2F destination, velocity;
  std::vector<std::pair<S32, S32>> hotSpots; // (spot, occupant's save id)
  U32 states = 0;
  S32 level = 0, skills = 0, behaviours = 0;
  std::string characterRecord, aiRecord, propRecord;
  S32 wood = 0;

  bool operator==(const ObjectState &) const = default;
};

std::string componentRecord(IComponent *component)
{
  if (!component)
    return "none";
  return savedBytes("component.bin", [&](KVG::FileStream &s) { return component->SaveToFile(s); });
}

std::string saveIdOf(U32 id)
{
  KVGameObj *object = id ? ObjectMan::LookupKVGameObj(id) : nullptr;
  return object ? std::to_string(object->GetSaveID()) : "none";
}

class SavedTownTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    // The game's managers whose sections a saved game holds.
    mAI = std::make_unique<AIMan>();
    mTimers = std::make_unique<KVTimerManager>();
    mCombat = std::make_unique<CombatMan>();
    mRouter->Init();
    CCmpCharacter::RegisterComponent(mObjects);
    CCmpAI::RegisterComponent(mObjects);
    CCmpProp::RegisterComponent(mObjects);
    RecordingSink sink;
    auto document = ParseText(kAISettings, sink);
    AIMan::GetSingleton()->LoadFromXML(document->GetTopElement());
    ASSERT_TRUE(sink.errors.empty());
    evalScript(kTownScripts);
    for (const char *group : {"MissionGroup", "BuildingGroup", "CharacterGroup", "PropGroup"})
      savedGroup(group);
    mPath = scratchPath("town.sav");
  }
  void TearDown() override
  {
    KVSaveManager::StopSave();
    KVSaveManager::StopLoad();
    KVSaveManager::ClearIdMaps();
    mObjects->DestroyAllComponents();
    mAI->Destroy();
    mAI->Clear();
    PairTest::TearDown();
    mCombat.reset();
    mTimers.reset();
    mAI.reset();
  }

  SavedObj *place(const char *data, const char *group, const Point3F &at, S32 team = OST_PLAYER)
  {
    SavedObj *object = new SavedObj;
    object->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject(data)));
    object->setPosition(at);
    object->SetTeam(team);
    EXPECT_TRUE(object->registerObject());
    savedGroup(group)->addObject(object);
    return object;
  }
  ICmpCharacter *character(KVGameObj *o)
  {
    return dynamic_cast<ICmpCharacter *>(mObjects->QueryInterface(o->getId(), CID_CHARACTER));
  }
  CCmpAI *ai(KVGameObj *o) { return dynamic_cast<CCmpAI *>(mObjects->QueryInterface(o->getId(), CID_AI)); }

  // The town: a house, a farm, two settlers at work and a bandit.
  void buildTown()
  {
    SavedObj *house = place("TownHouse", "BuildingGroup", Point3F(10, 10, 0));
    SavedObj *farm = place("TownFarm", "BuildingGroup", Point3F(30, 10, 0));
    house->SetName("Brookfen Cottage");
    SavedObj *ann = place("TownSettler", "CharacterGroup", Point3F(12, 12, 0));
    SavedObj *bob = place("TownSettler", "CharacterGroup", Point3F(28, 12, 0));
    SavedObj *bandit = place("TownSettler", "CharacterGroup", Point3F(50, 50, 0), OST_BANDIT);
    ann->SetName("Ann");
    bob->SetName("Bob");
    // The bandit's kind of AI differs from its data block's.
    mObjects->DestroyComponent(ai(bandit));
    IComponent *banditAI =
      mObjects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("TownBanditAI")));
    ASSERT_TRUE(mObjects->AddComponentToObject(bandit->getId(), banditAI));
    for (SavedObj *settler : {ann, bob}) {
      character(settler)->SetHome(house->getId());
      character(settler)->SetWork(farm->getId());
      ai(settler)->PerformAction("walk", nullptr);
      ai(settler)->PerformAction("work", nullptr);
    }
    house->OccupyHotSpot(S32(ann->getId()), 1);
    farm->OccupyHotSpot(S32(bob->getId()), 0);
    character(ann)->SetState(CS_DRUNK);
    character(bob)->SetHunger(1.5f);
    character(bob)->SetExperience(140.0f);
    character(bob)->UpgradeSkillStr("farming");
    ann->SetHealth(40.0f);
    ann->StartHealing();
    bob->MoveToDestination(Point2F(40, 12), 3.0f, S32(ai(bob)->getId()));
    bob->PushTempMount(0, "scythe", true);
    farm->SetDamageable(false);
    SavedObj *tree = place("TownTree", "PropGroup", Point3F(20, 30, 0), OST_NEUTRAL);
    ICmpProp *wood = dynamic_cast<ICmpProp *>(mObjects->QueryInterface(tree->getId(), CID_PROP));
    ASSERT_NE(wood, nullptr);
    wood->SetResourcePool(RESOURCE_WOOD, 60);
  }

  // A few game frames: the components tick, the client follows.
  void run(int frames)
  {
    for (int i = 0; i < frames; i++) {
      mObjects->Update(0.1f);
      pump();
    }
  }

  std::map<S32, ObjectState> snapshot()
  {
    std::map<S32, ObjectState> world;
    for (const char *group : {"BuildingGroup", "PropGroup", "CharacterGroup"}) {
      SimGroup *g = savedGroup(group);
      for (SimObject *member : *g) {
        KVGameObj *o = dynamic_cast<KVGameObj *>(member);
        if (!o)
          continue;
        ObjectState s;
        s.data = o->GetDataBlockName();
        s.name = o->GetName();
        const Point3F p = o->getPosition();
        s.position = std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
        s.team = o->GetTeam();
        s.health = o->GetHealth();
        s.healing = o->IsHealing();
        s.damageable = o->CanBeDamaged();
        s.moving = o->IsMoving();
        s.destination = o->GetDestination();
        s.velocity = o->GetVelocity();
        for (S32 spot = 0; spot < o->NumHotSpots(); spot++)
          for (SimObject *other : *savedGroup("CharacterGroup"))
            if (o->GetObjectHotSpot(S32(other->getId())) == spot)
              s.hotSpots.emplace_back(spot, dynamic_cast<KVGameObj *>(other)->GetSaveID());
        for (S32 slot = 0; slot < 8; slot++)
          s.mounts += std::string(o->GetDefaultMount(slot)) + "/" + o->GetTempMount(slot) + ";";
        if (ICmpCharacter *c = character(o)) {
          s.home = saveIdOf(c->GetHomeId());
          s.work = saveIdOf(c->GetWorkId());
          s.states = c->GetStates();
          s.hunger = c->GetHunger();
          s.experience = c->GetExperience();
          s.level = c->GetLevel();
          s.skills = c->GetSkillCount();
          s.characterRecord = componentRecord(c);
        }
        if (CCmpAI *a = ai(o)) {
          s.prototype = a->GetPrototypeName().CStr();
          s.active = a->IsActive();
          for (const CCmpAI_Action &action : a->GetActionList())
            s.actions += std::string(action.action.CStr()) + ";";
          s.behaviours = a->GetBehaviourCount();
          s.aiRecord = componentRecord(a);
        }
        if (ICmpProp *p = dynamic_cast<ICmpProp *>(mObjects->QueryInterface(o->getId(), CID_PROP))) {
          s.wood = p->GetCurrent(RESOURCE_WOOD);
          s.propRecord = componentRecord(p);
        }
        world[o->GetSaveID()] = s;
      }
    }
    return world;
  }

  // Everything of the town goes, as when the player quits to the menu.
  void clearWorld()
  {
    if (mClient)
      mClient->deleteObject();
    mClient = mServer = nullptr;
    for (const char *group : {"BuildingGroup", "PropGroup", "CharacterGroup"}) {
      SimGroup *g = savedGroup(group);
      while (g->size())
        (*g->begin())->deleteObject();
    }
    mObjects->DestroyAllComponents();
    KVSaveManager::ClearIdMaps();
  }

  // Saved with the script's save function, loaded into a fresh world with
  // its load function and saved again: both files hold the same bytes.
  void expectTheSameBytesAfterALoad(const std::string &save, const std::string &load)
  {
    const std::string again = scratchPath("again-" + save + ".sav");
    EXPECT_EQ(evalScript("return " + save + "(\"" + mPath + "\");"), "1");
    clearWorld();
    EXPECT_EQ(evalScript("return " + load + "(\"" + mPath + "\");"), "1");
    EXPECT_EQ(evalScript("return " + save + "(\"" + again + "\");"), "1");
    EXPECT_EQ(readFile(again), readFile(mPath));
  }

  std::unique_ptr<AIMan> mAI;
  std::unique_ptr<KVTimerManager> mTimers;
  std::unique_ptr<CombatMan> mCombat;
  std::string mPath;
};

std::string describe(const std::map<S32, ObjectState> &world)
{
  std::string text;
  for (const auto &[id, s] : world)
    text += std::to_string(id) + ":" + s.data + " " + s.name + " at " + s.position + " team " +
            std::to_string(s.team) + " health " + std::to_string(s.health) + " home " + s.home + " work " + s.work +
            " actions " + s.actions + " ai " + s.prototype + "\n";
  return text;
}

} // namespace

TEST_F(SavedTownTest, TheTownLoadsIntoAFreshWorldAsItWasSaved)
{
  connectLocal();
  buildTown();
  run(10);
  ASSERT_GT(Con::getIntVariable("$ticks"), 0);
  const std::map<S32, ObjectState> before = snapshot();
  ASSERT_EQ(before.size(), 6u);
  // What the fresh world makes by itself differs from what was saved.
  S32 woodSaved = 0;
  for (const auto &[id, s] : before)
    woodSaved += s.wood;
  ASSERT_EQ(woodSaved, 60);
  ASSERT_EQ(evalScript("return saveTown(\"" + mPath + "\");"), "1");

  clearWorld();
  ASSERT_EQ(savedGroup("CharacterGroup")->size(), 0u);
  ConsoleRecorder lines;
  ASSERT_EQ(evalScript("return loadTown(\"" + mPath + "\");"), "1") << describe(before);
  EXPECT_FALSE(lines.hasError());
  const std::map<S32, ObjectState> after = snapshot();
  EXPECT_EQ(after.size(), before.size());
  for (auto [id, state] : before) {
    ASSERT_TRUE(after.count(id)) << id;
    // A settler who was healing comes back whole.
    if (state.healing && !state.prototype.empty()) {
      state.healing = false;
      state.health = 80.0f;
    }
    const ObjectState &loaded = after.at(id);
    EXPECT_EQ(loaded.data, state.data) << id;
    EXPECT_EQ(loaded.name, state.name) << id;
    EXPECT_EQ(loaded.position, state.position) << id;
    EXPECT_EQ(loaded.team, state.team) << id;
    EXPECT_FLOAT_EQ(loaded.health, state.health) << id;
    EXPECT_EQ(loaded.healing, state.healing) << id;
    EXPECT_EQ(loaded.damageable, state.damageable) << id;
    EXPECT_EQ(loaded.moving, state.moving) << id;
    EXPECT_EQ(loaded.destination, state.destination) << id;
    EXPECT_EQ(loaded.velocity, state.velocity) << id;
    EXPECT_EQ(loaded.hotSpots, state.hotSpots) << id;
    EXPECT_EQ(loaded.mounts, state.mounts) << id;
    EXPECT_EQ(loaded.home, state.home) << id;
    EXPECT_EQ(loaded.work, state.work) << id;
    EXPECT_EQ(loaded.states, state.states) << id;
    EXPECT_FLOAT_EQ(loaded.hunger, state.hunger) << id;
    EXPECT_FLOAT_EQ(loaded.experience, state.experience) << id;
    EXPECT_EQ(loaded.level, state.level) << id;
    EXPECT_EQ(loaded.skills, state.skills) << id;
    EXPECT_EQ(loaded.prototype, state.prototype) << id;
    EXPECT_EQ(loaded.active, state.active) << id;
    EXPECT_EQ(loaded.actions, state.actions) << id;
    EXPECT_EQ(loaded.behaviours, state.behaviours) << id;
    EXPECT_EQ(loaded.characterRecord, state.characterRecord) << id;
    EXPECT_EQ(loaded.aiRecord, state.aiRecord) << id;
    EXPECT_EQ(loaded.wood, state.wood) << id;
    EXPECT_EQ(loaded.propRecord, state.propRecord) << id;
  }

  // A client joining the loaded town sees it.
  connectLocal();
  for (SimObject *member : *savedGroup("CharacterGroup")) {
    KVGameObj *settler = dynamic_cast<KVGameObj *>(member);
    ICmpCharacter *server = character(settler);
    ICmpCharacter *client = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
      KVGameObj *ghost = ghostOf(settler);
      client = ghost ? character(ghost) : nullptr;
      return client && client->GetStates() == server->GetStates() &&
             client->IsSkillUpgraded(0) == server->IsSkillUpgraded(0) &&
             ghost->GetHealth() == settler->GetHealth() && ghost->GetTeam() == settler->GetTeam();
    })) << settler->GetName();
  }

  // Saved again and loaded into another fresh world, nothing changes any
  // more (the healing settler was already made whole).
  const std::map<S32, ObjectState> loaded = snapshot();
  const std::string again = scratchPath("again.sav");
  ASSERT_EQ(evalScript("return saveTown(\"" + again + "\");"), "1");
  clearWorld();
  ASSERT_EQ(evalScript("return loadTown(\"" + again + "\");"), "1");
  EXPECT_EQ(snapshot(), loaded);
}

TEST_F(SavedTownTest, ADamagedSaveIsRefusedAtTheMarkerItBreaks)
{
  connectLocal();
  buildTown();
  run(5);
  ASSERT_EQ(evalScript("return saveTown(\"" + mPath + "\");"), "1");
  const std::string saved = readFile(mPath);
  // The file ends with the marker that holds its own position.
  ASSERT_GE(saved.size(), 4u);
  S32 last = 0;
  dMemcpy(&last, saved.data() + saved.size() - 4, 4);
  EXPECT_EQ(size_t(last), saved.size() - 4);

  std::string moved = saved;
  moved[moved.size() - 4] ^= 0x01;
  const struct {
    const char *what;
    std::string bytes;
    const char *error;
  } cases[] = {// Cut inside the objects' records, which this script's loader refuses quietly.
               {"cut off", saved.substr(0, saved.size() / 3), nullptr},
               {"one byte short", saved.substr(0, saved.size() - 1), "ends before the marker after the water section"},
               {"last marker moved", moved, "the marker after the water section reads"}};
  const std::string path = scratchPath("bad.sav");
  for (const auto &c : cases) {
    writeFile(path, c.bytes);
    clearWorld();
    ConsoleRecorder lines;
    EXPECT_EQ(evalScript("return loadTown(\"" + path + "\");"), "0") << c.what;
    if (c.error) {
      EXPECT_FALSE(lines.containing(c.error).empty()) << c.what;
    }
    EXPECT_EQ(readFile(path), c.bytes) << c.what;
  }

  // A save that fails on the way keeps the older save as it was.
  evalScript("function SaveDisasterManager() { return false; }");
  ConsoleRecorder lines;
  EXPECT_EQ(evalScript("return saveTown(\"" + mPath + "\");"), "0");
  EXPECT_EQ(lines.containing("was not written").size(), 1u);
  EXPECT_EQ(readFile(mPath), saved);
  evalScript("function SaveDisasterManager() { return true; }");

  // The older save still loads.
  clearWorld();
  EXPECT_EQ(evalScript("return loadTown(\"" + mPath + "\");"), "1");
  EXPECT_EQ(savedGroup("CharacterGroup")->size(), 3u);
}

// A settler half way along a found path when the town is saved walks on,
// waypoint after waypoint, to its goal after the load (its restored move
// names its own AI component as the mover again), and a loaded town saved
// at once gives the same bytes, walking or arrived.
TEST_F(SavedTownTest, ASettlerWalkingAtTheSaveWalksOnToItsGoal)
{
  FillAILinks();
  AIPathingGrid *land = mAI->GetPathingGrid("land");
  ASSERT_NE(land, nullptr);
  // A wall across the straight way, open past its far end.
  for (S32 y = 0; y < 30; y++)
    land->SetCellBlocked(20, y, true);
  land->BuildRegions();
  SavedObj *walker = place("TownWalker", "CharacterGroup", Point3F(12.5f, 12.5f, 0));
  CCmpAI *brain = ai(walker);
  ASSERT_TRUE(brain && brain->GetPathing());
  brain->ResetPathingPosition();
  const Point2F goal(30.5f, 12.5f);
  ASSERT_TRUE(brain->GetPathing()->FindPathNow(goal));
  const size_t waypoints = brain->GetPathing()->GetWaypoints().size();
  ASSERT_GE(waypoints, 2u);
  // On until the first waypoint is behind it.
  for (int i = 0; i < 1000 && brain->GetPathing()->GetWaypoints().size() == waypoints; i++)
    walker->StepFrame(0.1f);
  ASSERT_LT(brain->GetPathing()->GetWaypoints().size(), waypoints);
  ASSERT_TRUE(walker->IsMoving());

  auto roundTrip = [&] {
    expectTheSameBytesAfterALoad("saveTown", "loadTown");
    EXPECT_EQ(savedGroup("CharacterGroup")->size(), 1u);
    return savedGroup("CharacterGroup")->size() ? dynamic_cast<KVGameObj *>(*savedGroup("CharacterGroup")->begin())
                                                 : nullptr;
  };
  KVGameObj *loaded = roundTrip();
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsMoving());
  AIPathing *path = ai(loaded)->GetPathing();
  ASSERT_NE(path, nullptr);
  for (int i = 0; i < 1000 && (loaded->IsMoving() || !path->GetWaypoints().empty()); i++)
    loaded->StepFrame(0.1f);
  EXPECT_TRUE(path->GetWaypoints().empty());
  EXPECT_FALSE(loaded->IsMoving());
  EXPECT_NEAR(loaded->getPosition().x, goal.x, 0.5f);
  EXPECT_NEAR(loaded->getPosition().y, goal.y, 0.5f);

  // Arrived, it keeps its mover, and the speed of a move no longer under way
  // is not saved.
  roundTrip();
}

// A loader that reads each object's record as soon as it makes the object
// (as the town's does) reaches the record of an object whose mover, the AI
// of an object still to come, is not there yet: the mover is found once the
// component section has loaded, and the town saves the same bytes again.
TEST_F(SavedTownTest, AMoverLoadedAfterTheObjectItMovesIsFoundAfterTheComponents)
{
  evalScript("function saveInOrder(%path) {"
             "  if (!kvgStartSaveGame(%path)) return false;"
             "  %n = BuildingGroup.getCount() + CharacterGroup.getCount(); kvgSaveInt(%n);"
             "  for (%i = 0; %i < %n; %i++) {"
             "    %b = %i < BuildingGroup.getCount(); %o = %b ? BuildingGroup.getObject(%i) :"
             "      CharacterGroup.getObject(%i - BuildingGroup.getCount());"
             "    kvgSaveString(%b ? BuildingGroup : CharacterGroup); kvgSaveString(%o.getDataBlock().getName());"
             "    kvgSaveInt(%o.saveID); kvgSaveString(%o.getTransform());"
             "    if (!%o.saveToFile()) { kvgStopSaveGame(); return false; }"
             "  }"
             "  %saved = kvgSaveGame(); return kvgStopSaveGame() && %saved; }"
             "function loadInOrder(%path) {"
             "  if (!kvgStartLoadGame(%path)) return false;"
             "  %n = kvgLoadInt();"
             "  for (%i = 0; %i < %n; %i++) {"
             "    %group = kvgLoadString(); %data = kvgLoadString(); %id = kvgLoadInt();"
             "    %o = new SavedObj() { dataBlock = %data; saveID = %id; }; %o.setTransform(kvgLoadString());"
             "    %group.add(%o);"
             "    if (!%o.loadFromFile()) { kvgStopLoadGame(); return false; }"
             "  }"
             "  %loaded = kvgLoadGame(false); kvgStopLoadGame(); return %loaded; }");
  // A cart the settler's AI pushes along, saved before the settler.
  SavedObj *cart = place("TownHouse", "BuildingGroup", Point3F(10.5f, 10.5f, 0));
  SavedObj *settler = place("TownWalker", "CharacterGroup", Point3F(12.5f, 12.5f, 0));
  cart->MoveToDestination(Point2F(30.5f, 10.5f), 2.0f, S32(ai(settler)->getId()));
  cart->StepFrame(0.1f);
  ASSERT_TRUE(cart->IsMoving());
  expectTheSameBytesAfterALoad("saveInOrder", "loadInOrder");
}

// Script cannot delete a client ghost or a ghost's component: the connection
// holds them and keeps reading their updates. Destroying every component
// and deleting a server object take their ghosts along through the
// connection, which stays readable; a ghost deleted from native code leaves
// nothing of itself in the connection's table.
TEST_F(SavedTownTest, GhostsAndTheirComponentsGoOnlyThroughTheirConnection)
{
  connectLocal();
  buildTown();
  run(5);
  SimGroup *people = savedGroup("CharacterGroup");
  KVGameObj *ann = dynamic_cast<KVGameObj *>(people->at(0));
  KVGameObj *bob = dynamic_cast<KVGameObj *>(people->at(1));
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(ann) && ai(ghostOf(ann)) && ghostOf(bob); }));
  KVGameObj *annGhost = ghostOf(ann);
  CCmpAI *annGhostAI = ai(annGhost);
  const std::string annGhostId = std::to_string(annGhost->getId());
  const std::string aiGhostId = std::to_string(annGhostAI->getId());

  ConsoleRecorder lines;
  for (const std::string &id : {annGhostId, aiGhostId}) {
    evalScript(id + ".delete();");
    EXPECT_EQ(evalScript("return isObject(" + id + ");"), "1") << id;
  }
  EXPECT_EQ(lines.containing("is a client ghost").size(), 2u);
  // Nor does the object manager destroy a ghost's component by itself.
  EXPECT_EQ(mObjects->DestroyComponent(annGhostAI), 0);
  EXPECT_EQ(ai(annGhost), annGhostAI);
  run(3);
  EXPECT_EQ(ghostOf(ann), annGhost);

  // Every component goes; the client's copies follow through the connection.
  evalScript("remAllCmps();");
  EXPECT_EQ(ai(ann), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !Sim::findObject(aiGhostId.c_str()); }));
  EXPECT_EQ(ai(annGhost), nullptr);
  evalScript(std::to_string(ann->getId()) + ".delete();");
  ASSERT_TRUE(pumpUntil([&] { return !Sim::findObject(annGhostId.c_str()); }));

  // The connection still reads updates of the others.
  bob->SetHealth(33.0f);
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(bob) && ghostOf(bob)->GetHealth() == 33.0f; }));
  EXPECT_TRUE(MsgConnection::errors.empty());
  EXPECT_FALSE(mClient->isDeletePending());

  // A ghost that native code deletes is no longer handed out.
  KVGameObj *bobGhost = ghostOf(bob);
  const S32 index = bobGhost->getNetIndex();
  bobGhost->deleteObject();
  EXPECT_EQ(mClient->resolveGhost(index), nullptr);
}
