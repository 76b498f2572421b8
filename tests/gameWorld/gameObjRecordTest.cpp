// A game object's saved record: its layout and round trip, references by
// save id, moves, revival, effects, mounts and lights, the client form, and
// damaged records.
#include <cmath>
#include <map>

#include "console/sim/simDatablock.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "game/ObjectSystem/objectMan.h"
#include "savedWorldEnv.h"
#include "support/consoleRecorder.h"

using namespace KVG;

namespace {

// Effectron and light data are script objects of those names; an effect
// or light made of one is a new script object, a light's switch a field.
class ScriptEffects : public KVEffectBackend {
public:
  SimObject *FindEffectronData(const char *name) override { return Sim::findObject(name); }
  SimObject *StartEffectron(SimObject *data, KVGameObj *, const Point3F &) override
  {
    if (refuse)
      return nullptr;
    return Sim::findObject(evalScript("return new ScriptObject();").c_str());
  }
  SimObject *FindLightData(const char *name) override { return Sim::findObject(name); }
  SimObject *CreateLight(SimObject *) override { return Sim::findObject(evalScript("return new ScriptObject();").c_str()); }
  void SetLightEnabled(SimObject *light, bool enabled) override { lights[light->getId()] = enabled; }
  bool IsLightEnabled(SimObject *light) override { return lights[light->getId()]; }
  std::map<SimObjectId, bool> lights;
  bool refuse = false;
};

bool gRevives = false;
bool gCarrying = false;

class GameObjRecordTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    KVEffectBackend::Set(&mEffects);
    gRevives = gCarrying = false;
    gGameObjSaveHooks.revivesOnLoad = [](KVGameObj *) { return gRevives; };
    gGameObjSaveHooks.isCarrying = [](KVGameObj *) { return gCarrying; };
    evalScript("new ScriptObject(SmokeData); new ScriptObject(SparkData); new ScriptObject(LampData);"
               "datablock KVGameObjData(HouseData) { healthMax = 200;"
               "  addHotSpot = \"1 0 0 work\"; addHotSpot = \"-1 0 0 rest\";"
               "  addLight = \"0 0 2 LampData\"; addLight = \"0 1 2 LampData\"; addLight = \"1 1 2 LampData\";"
               "  addGameEffect = \"fire SparkData 0 0 1 0\"; addDamageEffect = \"fire 5\"; };"
               "$calls = \"\";"
               "function SavedObj::PlayThread(%this, %slot, %name) { $calls = $calls @ \"play \" @ %name @ \";\"; }"
               "function UpdateObjectMounts(%id) { $calls = $calls @ \"mounts;\"; }");
  }
  void TearDown() override
  {
    KVEffectBackend::Set(nullptr);
    KVSaveManager::ClearIdMaps();
    PairTest::TearDown();
  }

  SavedObj *makeHouse(const Point3F &at = Point3F(10, 20, 0))
  {
    SavedObj *object = new SavedObj;
    object->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject("HouseData")));
    object->setPosition(at);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
  static std::string record(KVGameObj *object, const char *name = "record.bin")
  {
    return savedBytes(name, [&](KVG::FileStream &f) {
      SavedGameStream s(f);
      return object->saveState(s);
    });
  }
  static bool load(KVGameObj *object, const std::string &bytes)
  {
    return loadBytes(bytes, [&](KVG::FileStream &f) {
      SavedGameStream s(f);
      return object->loadState(s);
    });
  }
  // A house with state in every part of the record.
  SavedObj *busyHouse(SavedObj *worker, CountingCmp *mover)
  {
    SavedObj *house = makeHouse();
    house->SetAppliedUpgrades({3, 7});
    house->SetHealth(120.0f);
    house->StartHealing();
    house->SetDamageable(false);
    house->OccupyHotSpot(S32(worker->getId()), 1);
    house->MoveToDestination(Point2F(30, 20), 4.0f, S32(mover->getId()));
    house->mRemoveHat = false;
    evalScript("new ScriptObject(SmokeData2);");
    house->AddEffectEntry(nullptr, Sim::findObject("SmokeData"), Point3F(1, 2, 3), 1, "smoke");
    house->SetMountName(2, "hat");
    house->PushTempMount(2, "helmet", true);
    house->PushTempMount(5, "basket", false);
    house->PushTempMount(5, "sack", false);
    mEffects.SetLightEnabled(house->GetLights()[1], true);
    return house;
  }

  ScriptEffects mEffects;
};

} // namespace

TEST_F(GameObjRecordTest, AServerRecordWritesEveryPartAndLoadsIntoAFreshObject)
{
  SavedObj *worker = makeHouse(Point3F(1, 1, 0));
  SavedObj *mover = makeHouse(Point3F(2, 2, 0));
  CountingCmp *ai = makeComponent(CID_AI);
  ASSERT_TRUE(mObjects->AddComponentToObject(mover->getId(), ai));
  SavedObj *house = busyHouse(worker, ai);
  // A running damage effect's parts are not written.
  if (house->GetRunningDamageEffects().empty()) {
    ASSERT_TRUE(house->StartDamageEffect());
  }
  ASSERT_EQ(house->GetEffects().size(), 2u);
  ASSERT_EQ(house->GetLights().size(), 3u);

  const std::string bytes = record(house);
  // The tail after the base part, field by field.
  std::string tail;
  auto f = [&](F32 v) {
    U32 bits;
    dMemcpy(&bits, &v, 4);
    putInt(tail, S32(bits));
  };
  putInt(tail, 2);
  putInt(tail, 3);
  putInt(tail, 7);
  tail += '\1';
  putInt(tail, -1);
  putInt(tail, -1);
  putInt(tail, 1);
  putInt(tail, 1);
  putInt(tail, worker->GetSaveID());
  f(30);
  f(20);
  f(4);
  f(0);
  f(4);
  putInt(tail, mover->GetSaveID());
  tail += '\0';
  putInt(tail, 1);
  tail += std::string("SmokeData") + '\0';
  f(1);
  f(2);
  f(3);
  tail += std::string("smoke") + '\0';
  putInt(tail, 1);
  for (int slot = 0; slot < 8; slot++) {
    tail += std::string(slot == 2 ? "hat" : "") + '\0';
    if (slot == 2) {
      putInt(tail, 1);
      tail += std::string("helmet") + '\0';
    } else {
      putInt(tail, 0);
    }
    if (slot == 5) {
      putInt(tail, 2);
      tail += std::string("basket") + '\0' + "sack" + '\0';
    } else {
      putInt(tail, 0);
    }
  }
  tail += std::string("\0\1\0", 3);
  // start marker, the tail, end marker: both hold their own position.
  ASSERT_GT(bytes.size(), tail.size() + 8);
  const size_t base = bytes.size() - tail.size() - 8;
  std::string expected = bytes.substr(0, base);
  putInt(expected, S32(base));
  expected += tail;
  putInt(expected, S32(expected.size()));
  EXPECT_EQ(bytes, expected);

  // Loaded into a fresh object while the saved ids resolve.
  SavedObj *copy = makeHouse(Point3F(10, 20, 0));
  Con::setVariable("$calls", "");
  ASSERT_TRUE(load(copy, bytes));
  EXPECT_EQ(copy->GetAppliedUpgrades(), (std::vector<S32>{3, 7}));
  EXPECT_TRUE(copy->IsHealing()); // without a character nothing revives and the flag stays
  EXPECT_FALSE(copy->CanBeDamaged());
  EXPECT_EQ(copy->GetObjectHotSpot(S32(worker->getId())), 1);
  EXPECT_EQ(copy->GetDestination(), Point2F(30, 20));
  EXPECT_EQ(copy->GetVelocity(), Point2F(4, 0));
  EXPECT_FALSE(copy->mRemoveHat);
  ASSERT_EQ(copy->GetEffects().size(), 1u);
  EXPECT_STREQ(copy->GetEffects()[0].name, "smoke");
  EXPECT_NE(copy->GetEffects()[0].instance, nullptr);
  EXPECT_STREQ(copy->GetDefaultMount(2), "hat");
  EXPECT_STREQ(copy->GetTempMount(2), "helmet");
  EXPECT_TRUE(copy->HasTempMount(5, "sack", false));
  EXPECT_TRUE(mEffects.IsLightEnabled(copy->GetLights()[1]));
  EXPECT_FALSE(mEffects.IsLightEnabled(copy->GetLights()[2]));
  EXPECT_EQ(Con::getVariable("$calls"), std::string("mounts;"));
  // Saved again it writes the same record but for its own upgrade list.
  EXPECT_EQ(record(copy, "again.bin"), bytes);
}

TEST_F(GameObjRecordTest, ReferencesToObjectsThatAreGoneAreMinusOne)
{
  SavedObj *worker = makeHouse(Point3F(1, 1, 0));
  SavedObj *house = makeHouse();
  house->OccupyHotSpot(S32(worker->getId()), 0);
  // A mover that is not an AI component is none.
  CountingCmp *notAI = makeComponent(CID_COMMAND);
  house->MoveToDestination(Point2F(12, 20), 1.0f, S32(notAI->getId()));
  worker->deleteObject();
  const std::string bytes = record(house);
  // From the end: marker, 3 lights, 8 empty mount slots, no effects,
  // removeHat, mover, the move, the pair, the count.
  const size_t mover = bytes.size() - (4 + 3 + 72 + 4 + 1 + 4);
  const size_t spots = mover - 20 - 8 - 4;
  EXPECT_EQ(bytes.substr(spots, 8), std::string("\1\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(bytes.substr(spots + 8, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(bytes.substr(mover, 4), std::string("\xFF\xFF\xFF\xFF", 4));

  // Loaded: an occupant the save manager does not know is 0.
  SavedObj *copy = makeHouse();
  ASSERT_TRUE(load(copy, bytes));
  EXPECT_EQ(copy->GetOccupiedHotSpotCount(), 1);
  EXPECT_EQ(copy->GetObjectHotSpot(0), 0);
}

// A record with a speed was saved under way: its move goes on, even where the
// loaded position (saved to fewer places) stands on the destination, and
// arrives at the next step. One without a speed, or bound nowhere, stops.
TEST_F(GameObjRecordTest, ASavedMoveGoesOnWhereItWasUnderWay)
{
  struct Row {
    Point2F at, destination;
    F32 speed;
    bool moving;
  } rows[] = {{{10, 20}, {30, 20}, 4, true},  {{10, 20}, {10, 25}, 2, true},   {{10, 20}, {10, 20}, 3, true},
              {{10, 20}, {10, 20}, 0, false}, {{10, 20}, {0, 0}, 3, false},    {{10, 20}, {10, 0}, 3, true},
              {{10, 20}, {30, 20}, -2, false}, {{10, 20}, {30, 20}, NAN, false}, {{10, 20}, {30, 20}, INFINITY, false}};
  for (const Row &row : rows) {
    SavedObj *house = makeHouse(Point3F(row.at.x, row.at.y, 0));
    // Written directly: the record's move fields, whatever made them.
    house->MoveToDestination(Point2F(40, 40), 1.0f, 0);
    std::string bytes = record(house);
    const size_t move = bytes.size() - (4 + 3 + 72 + 4 + 1 + 4 + 20);
    std::string fields;
    for (F32 v : {row.destination.x, row.destination.y, 9.0f, 9.0f, row.speed}) {
      U32 bits;
      dMemcpy(&bits, &v, 4);
      putInt(fields, S32(bits));
    }
    bytes.replace(move, 20, fields);
    SavedObj *copy = makeHouse(Point3F(row.at.x, row.at.y, 0));
    ASSERT_TRUE(load(copy, bytes)) << row.destination.x << " " << row.destination.y;
    EXPECT_EQ(copy->IsMoving(), row.moving) << row.destination.x << " " << row.destination.y << " " << row.speed;
    if (!row.moving) {
      EXPECT_EQ(copy->GetVelocity(), Point2F(0, 0));
      continue;
    }
    EXPECT_EQ(record(copy, "again.bin"), bytes);
    if (row.at == row.destination) {
      copy->StepFrame(0.032f);
      EXPECT_FALSE(copy->IsMoving());
      EXPECT_EQ(copy->getPosition().x, row.destination.x);
      EXPECT_EQ(copy->getPosition().y, row.destination.y);
    }
  }
}

TEST_F(GameObjRecordTest, ADeadCharacterWhoseKindRevivesComesBackAtFullHealth)
{
  struct Row {
    bool character, revives, healing, carrying;
    F32 health, loaded;
    const char *calls;
  } rows[] = {{true, true, false, false, 0, 200, "play root;mounts;"},
              {true, true, false, true, 0, 200, "play carryroot;mounts;"},
              {true, false, true, false, 50, 200, "play root;mounts;"},
              {true, false, false, false, 0, 0, "mounts;"},
              {false, true, false, false, 0, 0, "mounts;"}};
  for (const Row &row : rows) {
    SavedObj *settler = makeHouse();
    if (row.character) {
      ASSERT_TRUE(mObjects->AddComponentToObject(settler->getId(), makeComponent(CID_CHARACTER)));
    }
    settler->SetHealth(row.health);
    if (row.healing)
      settler->StartHealing();
    gRevives = row.revives;
    gCarrying = row.carrying;
    const std::string bytes = record(settler);
    settler->StopHealing();
    Con::setVariable("$calls", "");
    ASSERT_TRUE(load(settler, bytes));
    EXPECT_FLOAT_EQ(settler->GetHealth(), row.loaded) << row.calls;
    EXPECT_FALSE(settler->IsHealing() && row.character);
    EXPECT_EQ(Con::getVariable("$calls"), std::string(row.calls));
  }
}

TEST_F(GameObjRecordTest, TwoRecordsBackToBackEachCheckTheirOwnMarkers)
{
  SavedObj *a = makeHouse();
  SavedObj *b = makeHouse(Point3F(5, 5, 0));
  b->SetAppliedUpgrades({9});
  b->SetMountName(0, "flag");
  const std::string path = scratchPath("two.bin");
  {
    KVG::FileStream file(path.c_str(), KVG::FileStream::Write);
    SavedGameStream s(file);
    ASSERT_TRUE(a->saveState(s));
    ASSERT_TRUE(b->saveState(s));
  }
  const std::string bytes = readFile(path);
  SavedObj *c = makeHouse(), *d = makeHouse();
  auto both = [&](const std::string &data) {
    return loadBytes(data, [&](KVG::FileStream &f) {
      SavedGameStream s(f);
      return c->loadState(s) && d->loadState(s);
    });
  };
  ASSERT_TRUE(both(bytes));
  EXPECT_STREQ(d->GetDefaultMount(0), "flag");
  EXPECT_EQ(d->GetAppliedUpgrades(), std::vector<S32>{9});

  // The second record loaded first: its markers hold other positions.
  const std::string first = record(a, "a.bin");
  EXPECT_FALSE(load(c, bytes.substr(first.size())));
  // Every cut and a changed marker fail; nothing crashes.
  for (size_t length = 0; length < first.size(); length++)
    EXPECT_FALSE(load(c, first.substr(0, length))) << length;
  std::string badEnd = first;
  badEnd[badEnd.size() - 4] ^= 1;
  EXPECT_FALSE(load(c, badEnd));
}

TEST_F(GameObjRecordTest, EffectsOverTheDetailLevelAreKeptWithoutAnInstance)
{
  SavedObj *house = makeHouse();
  house->AddEffectEntry(nullptr, Sim::findObject("SmokeData"), Point3F(0, 0, 1), 2, "smoke");
  house->AddEffectEntry(nullptr, Sim::findObject("SparkData"), Point3F(0, 0, 2), 0, "sparks");
  const std::string bytes = record(house);
  const S32 level = KVGameObj::GetDetailLevel();
  KVGameObj::SetDetailLevel(1);
  SavedObj *copy = makeHouse();
  ASSERT_TRUE(load(copy, bytes));
  ASSERT_EQ(copy->GetEffects().size(), 2u);
  EXPECT_EQ(copy->GetEffects()[0].instance, nullptr);
  EXPECT_NE(copy->GetEffects()[1].instance, nullptr);

  // Missing data or an effect that cannot start: read and dropped.
  Sim::findObject("SmokeData")->deleteObject();
  mEffects.refuse = true;
  SavedObj *other = makeHouse();
  ASSERT_TRUE(load(other, bytes));
  EXPECT_TRUE(other->GetEffects().empty());
  KVGameObj::SetDetailLevel(level);
}

TEST_F(GameObjRecordTest, AnEffectDeletedBeforeItsObjectIsForgotten)
{
  // A mission's groups can delete an effect before the object it runs on
  // (quitting a town): the object's list must not reach it afterwards.
  SavedObj *house = makeHouse();
  SimObject *effect = new SimObject;
  ASSERT_TRUE(effect->registerObject());
  house->AddEffectEntry(effect, Sim::findObject("SmokeData"), Point3F(0, 0, 1), 0, "smoke");
  effect->deleteObject();
  ASSERT_EQ(house->GetEffects().size(), 1u);
  EXPECT_EQ(house->GetEffects()[0].instance, nullptr);
  EXPECT_EQ(house->RemoveEffectEntryByData(nullptr), nullptr);
  EXPECT_TRUE(house->GetEffects().empty());
  house->deleteObject();
}

// A task dialog's record as the task area writes it: four keys, no image,
// no dialog keys, no costs, onClickDlg, acceptDlg, dlgDataId, alertType.
std::string dialogRecord(S32 dataId, S32 alertType)
{
  std::string out;
  for (int i = 0; i < 4; ++i)
    putInt(out, 0);
  out += std::string(4, '\0');
  putInt(out, 0);
  putInt(out, dataId);
  putInt(out, alertType);
  return out;
}

TEST_F(GameObjRecordTest, AClientRecordHoldsTheTaskDialogsAndTheFootprintTurn)
{
  SavedObj *house = makeHouse();
  connectLocal();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(house) != nullptr; }));
  KVGameObj *ghost = ghostOf(house);
  const std::string id = std::to_string(ghost->getId());
  ghost->SetAppliedUpgrades({4});
  evalScript("$d1 = new KVTaskDlgData() { dlgDataId = 7; alertType = 2; };"
             "$d2 = new KVTaskDlgData() { dlgDataId = 8; alertType = 5; };" +
             id + ".PushTaskDialog($d1); " + id + ".PushTaskDialog($d2);");
  const std::string bytes = record(ghost);
  // The base part is empty on a client; marker, upgrades, dialogs, turn, marker.
  std::string expected;
  putInt(expected, 0);
  putInt(expected, 1);
  putInt(expected, 4);
  putInt(expected, 2);
  expected += dialogRecord(7, 2) + dialogRecord(8, 5);
  putInt(expected, 0);
  putInt(expected, S32(expected.size()));
  EXPECT_EQ(bytes, expected);

  // The reader takes off the dialogs shown and shows new ones, through the
  // scripts' functions when they have them and by itself when not.
  struct Case {
    const char *what;
    const char *scripts;
    const char *calls;
  } cases[] = {
      {"the scripts pop and push",
       "function popTaskDlg(%d, %o) { $calls = $calls @ \"pop \" @ %d.dlgDataId @ \";\"; %o.PopTaskDialogObject(%d); }"
       "function pushTaskDlg(%d, %o) { $calls = $calls @ \"push \" @ %d.dlgDataId @ \";\"; %o.PushTaskDialog(%d); }",
       "pop 7;pop 8;push 7;push 8;"},
      {"a pop that leaves the dialog, and no push",
       "function popTaskDlg(%d, %o) { $calls = $calls @ \"pop \" @ %d.dlgDataId @ \";\"; }", "pop 7;pop 8;"},
      {"no functions", "function unrelatedTaskCase() {}", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string package = "DialogCase" + std::to_string(&c - cases);
    evalScript("$calls = \"\"; package " + package + " {" + c.scripts + "}; activatePackage(" + package + ");");
    const SimObjectId shown[2] = {ghost->GetTaskDialog(0)->getId(), ghost->GetTaskDialog(1)->getId()};
    ASSERT_TRUE(load(ghost, bytes));
    EXPECT_EQ(evalScript("return $calls;"), c.calls);
    ASSERT_EQ(ghost->NumTaskDialog(), 2);
    // New dialogs, in the saved order.
    EXPECT_NE(ghost->GetTaskDialog(0)->getId(), shown[0]);
    EXPECT_NE(ghost->GetTaskDialog(1)->getId(), shown[1]);
    EXPECT_EQ(evalScript("return " + id + ".GetTaskDialog(0).dlgDataId SPC " + id + ".GetTaskDialog(1).alertType;"),
              "7 5");
    evalScript("deactivatePackage(" + package + ");");
  }
  // A record cut inside a dialog is refused.
  EXPECT_FALSE(load(ghost, bytes.substr(0, 16 + 20)));

  // An object that was never added has no task-dialog list: its client
  // record is neither written nor read.
  SavedObj unadded;
  unadded.setNetFlags(NetObject::IsGhost);
  savedBytes("no-dialogs.bin", [&](KVG::FileStream &f) {
    SavedGameStream s(f);
    EXPECT_FALSE(unadded.saveState(s));
    return true;
  });
  EXPECT_FALSE(load(&unadded, bytes));
}

TEST_F(GameObjRecordTest, TheScriptMethodsUseTheSaveManagersStreams)
{
  SavedObj *house = makeHouse();
  house->SetMountName(1, "roof");
  const std::string id = std::to_string(house->getId());
  EXPECT_EQ(evalScript("return " + id + ".saveToFile();"), "0");
  EXPECT_EQ(evalScript("return " + id + ".loadFromFile();"), "0");
  const std::string path = scratchPath("script.sav");
  ASSERT_TRUE(KVSaveManager::StartSave(path.c_str(), false, 0));
  EXPECT_EQ(evalScript("return " + id + ".saveToFile();"), "1");
  ASSERT_TRUE(KVSaveManager::StopSave());
  SavedObj *copy = makeHouse();
  ASSERT_TRUE(KVSaveManager::StartLoad(path.c_str(), false, 0));
  EXPECT_EQ(evalScript("return " + std::to_string(copy->getId()) + ".loadFromFile();"), "1");
  // The trailer is not part of the record.
  EXPECT_EQ(evalScript("return " + std::to_string(copy->getId()) + ".loadFromFile();"), "0");
  KVSaveManager::StopLoad();
  EXPECT_STREQ(copy->GetDefaultMount(1), "roof");
}
