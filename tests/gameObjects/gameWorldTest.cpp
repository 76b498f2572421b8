// Game objects in the world: a data block declared by script on a
// kvterrain-made terrain, health, teams, damage effects and detail levels;
// the placement table and the server's own verdict on a UDP client's
// orders; ghosting; straight moves and the stuck-character rescue.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/consoleRecorder.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "objTestEnv.h"
#include "terrain/clientGrid.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "core/resManager.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "gameObjects/testComponents.h"

using namespace KVG;

// A component data block scripts declare: `kind` names the registered type.
class WorldCmpData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;
  DECLARE_CONOBJECT(WorldCmpData);
  static void initPersistFields()
  {
    Parent::initPersistFields();
    addField("kind", TypeString, Offset(kind, WorldCmpData));
  }
  const char *GetComponentName() const override { return kind; }
  StringTableEntry kind = StringTable->insert("");
};

class WorldCmp : public IDataComponent {
public:
  typedef IDataComponent Parent;
  DECLARE_CONOBJECT(WorldCmp);
  S32 GetComponentId() const override { return mId; }
  S32 mId = CID_CHARACTER;
};

// Effectron data blocks while the effects framework is not built.
class WorldFxData : public SimDataBlock {
public:
  typedef SimDataBlock Parent;
  DECLARE_CONOBJECT(WorldFxData);
};

IMPLEMENT_CO_DATABLOCK_V1(WorldCmpData);
IMPLEMENT_CO_NETOBJECT_V1(WorldCmp);
IMPLEMENT_CO_DATABLOCK_V1(WorldFxData);

namespace {

// Effect instances are plain sim objects; any WorldFxData is an effectron.
class RecordingEffects : public KVEffectBackend {
public:
  SimObject *FindEffectronData(const char *name) override { return dynamic_cast<WorldFxData *>(Sim::findObject(name)); }
  SimObject *StartEffectron(SimObject *, KVGameObj *, const Point3F &) override
  {
    SimObject *instance = new SimObject;
    instance->registerObject();
    ++started;
    return instance;
  }
  S32 started = 0;
};

std::vector<Point2F> gRescueMoves;
std::vector<S32> gContinued;

// One file per process: ctest runs the cases of this binary side by side in one folder.
const std::string kTerrain = "world_" + std::to_string(getpid()) + ".ter";

} // namespace

class WorldTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    mDatabase = new KVObjectDatabase;
    mEffects = new KVEffectManager;
    mLights = new KVLightManager;
    KVEffectBackend::Set(&mBackend);
    for (S32 cid : {S32(CID_AI), S32(CID_CHARACTER), S32(CID_BUILDING), S32(CID_COMBAT)})
      mObjects->RegisterComponentType(cid, cid == CID_AI          ? CreateTestComponent<WorldCmp, CID_AI>
                                           : cid == CID_CHARACTER ? CreateTestComponent<WorldCmp, CID_CHARACTER>
                                           : cid == CID_BUILDING  ? CreateTestComponent<WorldCmp, CID_BUILDING>
                                                                  : CreateTestComponent<WorldCmp, CID_COMBAT>,
                                      DestroyTestComponent,
                                      _StringTable::hashString(cid == CID_AI          ? "AI"
                                                               : cid == CID_CHARACTER ? "Character"
                                                               : cid == CID_BUILDING  ? "Building"
                                                                                      : "Combat"));
    RegisterTeamConstants();
    KVGameObj::SetDetailLevel(2);
    evalScript("kvgBuildObjectDatabase();");
    gRescueMoves.clear();
    gContinued.clear();
    gGameObjHooks = GameObjHooks();
  }
  void TearDown() override
  {
    evalScript("kvgDestroyObjectDatabase();");
    std::remove(kTerrain.c_str());
    KVEffectBackend::Set(nullptr);
    gGameObjHooks = GameObjHooks();
    PairTest::TearDown();
    delete mLights;
    delete mEffects;
    delete mDatabase;
    destroyDetailGrid();
    destroyObjectGrid();
    destroyTerrainGrid();
    bf2terr::destroyClientGrid();
  }

  // A 64-square kvterrain map as the mission's "Terrain".
  TerrainBlock *makeTerrain(const char *roughness = "0.3", const char *scale = "6")
  {
    const std::string command = std::string(KV_KVTERRAIN_PATH) + " --seed 5 --size 64 --scale " + scale +
                                " --base 10 --roughness " + roughness + " --material grass " + kTerrain + " > /dev/null";
    if (std::system(command.c_str()) != 0)
      return nullptr;
    ResourceManager->registerExtension(".ter", loadTerrainFile);
    ConsoleRecorder lines;
    evalScript(std::string("new TerrainBlock(Terrain) { terrainFile = \"") + kTerrain + "\"; };");
    TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
    if (!terrain)
      for (const std::string &line : lines.lines())
        ADD_FAILURE() << line;
    return terrain;
  }

  KVGameObj *object(const char *name) { return dynamic_cast<KVGameObj *>(Sim::findObject(name)); }

  KVObjectDatabase *mDatabase = nullptr;
  KVEffectManager *mEffects = nullptr;
  KVLightManager *mLights = nullptr;
  RecordingEffects mBackend;
};

// ---- the script case --------------------------------------------------------------------

TEST_F(WorldTest, AScriptDeclaredDataBlockMakesMissionObjectsOnAKvterrainMap)
{
  ASSERT_NE(makeTerrain(), nullptr);
  ASSERT_NE(getDetailGrid(), nullptr);
  ConsoleRecorder declared;
  evalScript(R"(
    datablock WorldCmpData(HutCharacter) { kind = "Character"; };
    datablock WorldFxData(FireFx) { kind = 1; };
    datablock WorldFxData(SmokeFx) { kind = 2; };
    datablock KVGameObjData(Hut) {
      addCmpData = "HutCharacter";
      addCmpData = "";
      footprintXSize = 3;
      footprintYSize = 2;
      footprintSetRow = "1 2 3";
      footprintSetRow = "4 5 6";
      footprintSetRow = "7 8 9";
      addHotSpot = "1.5 1 90 hammering";
      addHotSpot = "0 0 0 resting";
      addMount = "hammer 2";
      addMount = "saw 2";
      addMount = "axe 9";
      addGameEffect = "fire FireFx 0 0 1 1";
      addGameEffect = "FIRE SmokeFx 0 0 2 2";
      addGameEffect = "smoke SmokeFx 0 0 0 0";
      addDamageEffect = "fire 3";
      addDamageEffect = "smoke";
      audioList = "talk 50 : hello  bye";
      audioList = "talk: other";
      audioList = "sure 100 : yes";
      audioList = "broken";
      healthMax = 200;
      healthDamage = 20;
      healingRate = 10;
      maxHealPercent = 1.5;
      detailLevel = 1;
      trackInfo = "2.6";
      sightRange = 12;
    };
    function WorldCmp::OnAddToTeam(%this) { $addedToTeam++; }
    function KVGameObj::StartDamageEffectTimer(%this, %index, %value) { $damageTimer = %index SPC %value; }
    function KVGameObj::OnTeamChange(%this, %old, %new) { $teamChange = %old SPC %new; }
    new KVGameObj(HutA) { dataBlock = Hut; position = "60 60 0"; health = 500; teamNumber = 0; name = "Ada Smith"; };
    new KVGameObj(HutB) { dataBlock = Hut; position = "80 80 0"; canHide = false; };
  )");
  KVGameObjData *data = dynamic_cast<KVGameObjData *>(Sim::findObject("Hut"));
  ASSERT_NE(data, nullptr) << ::testing::PrintToString(declared.lines());
  // Fields and lists as declared; bad entries left out.
  EXPECT_EQ(data->GetComponentList().size(), 1u);
  EXPECT_EQ(data->GetFootprint().width, 3);
  EXPECT_EQ(data->GetFootprint().getCell(2, 0)->value, 1); // rows fill from the last column
  EXPECT_EQ(data->GetFootprint().getCell(0, 1)->value, 6);
  EXPECT_EQ(evalScript("return Hut.getMountCount();"), "3");
  EXPECT_FLOAT_EQ(data->maxHealPercent, 1.0f);
  EXPECT_EQ(data->GetTrackType(), 3);
  ASSERT_EQ(data->trackInfo.size(), 1);
  EXPECT_FLOAT_EQ(data->trackInfo[0], std::sqrt(1.5f * 1.5f + 1.0f));
  ASSERT_NE(data->FindGameEffect("Fire"), nullptr);
  EXPECT_EQ(data->FindGameEffect("Fire")->parts.size(), 2u);
  ASSERT_NE(data->FindSoundList("talk"), nullptr);
  EXPECT_FLOAT_EQ(data->FindSoundList("talk")->probability, 50.0f);
  EXPECT_EQ(data->FindSoundList("talk")->clips.size(), 2u); // the first list stays
  EXPECT_EQ(data->FindSoundList("broken"), nullptr);

  KVGameObj *a = object("HutA");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(object("HutB"), nullptr);
  // The object: components, mounts, health clamped to the maximum, name.
  EXPECT_TRUE(mObjects->HasCharacterCmp(a->getId()));
  EXPECT_TRUE(mDatabase->GetList(KVObjectDatabase::ServerCharacters)->Contains(a->getId()));
  EXPECT_FALSE(mDatabase->GetList(KVObjectDatabase::ServerOthers)->Contains(a->getId()));
  EXPECT_EQ(evalScript("return HutA.GetDefaultMount(2);"), "saw");
  EXPECT_EQ(evalScript("return HutA.GetDefaultMount(8);"), "");
  EXPECT_EQ(evalScript("return HutA.SetDefaultMount(8, \"x\");"), "0");
  EXPECT_FLOAT_EQ(a->GetHealth(), 200.0f);
  EXPECT_EQ(evalScript("return HutA.GetFirstName() @ \"/\" @ HutA.GetLastName();"), "Ada/Smith");
  EXPECT_EQ(evalScript("return HutA.GetSound(\"sure\");"), "yes");
  EXPECT_TRUE(a->CanBeDamaged());
  EXPECT_FALSE(a->CanBuildOver());
  EXPECT_EQ(a->getSortType(), 3);

  // Team change: marked, the character component told, no ghost callback on the server.
  evalScript("$addedToTeam = 0; HutA.SetTeam($OST_PLAYER);");
  EXPECT_EQ(a->GetTeam(), OST_PLAYER);
  EXPECT_EQ(evalScript("return $addedToTeam;"), "1");
  evalScript("HutA.SetTeam($OST_PLAYER);");
  EXPECT_EQ(evalScript("return $addedToTeam;"), "1");
  EXPECT_TRUE(a->IsOnTeam(1));
  EXPECT_FALSE(a->IsOnAnEnemyTeam());

  // Damage of 5, 10 and 6 against 20 starts one damage effect, at the third hit.
  a->AddHealth(-5.0f);
  a->AddHealth(-10.0f);
  EXPECT_TRUE(a->GetRunningDamageEffects().empty());
  a->AddHealth(-6.0f);
  ASSERT_EQ(a->GetRunningDamageEffects().size(), 1u);
  EXPECT_FLOAT_EQ(a->GetDamageAccumulator(), 0.0f);
  EXPECT_FLOAT_EQ(a->GetHealth(), 179.0f);
  const S32 first = a->GetRunningDamageEffects()[0];
  EXPECT_EQ(evalScript("return $damageTimer;"), first == 0 ? "0 3" : "1 5");
  EXPECT_TRUE(a->IsEffectRunning(first == 0 ? "fire" : "smoke"));
  // The next one is the other; with both running none starts.
  EXPECT_TRUE(a->StartDamageEffect());
  EXPECT_FALSE(a->StartDamageEffect());
  EXPECT_EQ(evalScript("return StopDamageEffect(HutA, 0);"), "1");
  EXPECT_FALSE(a->IsEffectRunning("fire"));

  // Healing: 10 per second is 0.32 a tick, up to maxHealPercent of the maximum.
  evalScript("Hut.maxHealPercent = 0.9;");
  a->SetHealth(178.0f);
  a->StartHealing();
  a->processTick(nullptr);
  EXPECT_NEAR(a->GetHealth(), 178.32f, 1e-4f);
  for (S32 i = 0; i < 100; ++i)
    a->processTick(nullptr);
  EXPECT_FLOAT_EQ(a->GetHealth(), 180.0f);
  EXPECT_TRUE(a->IsDoneHealing());
  EXPECT_FALSE(a->IsFullyHealed());
  a->StopHealing();
  a->AddHealth(1000.0f);
  EXPECT_FLOAT_EQ(a->GetHealth(), 200.0f);
  a->SetHealth(-5.0f);
  EXPECT_FLOAT_EQ(a->GetHealth(), 0.0f);
  a->SetHealth(200.0f);

  // Detail level 0 hides what may hide and frees the level 1 and 2 instances.
  EXPECT_TRUE(evalScript("return startEffect(HutA, \"fire\");") == "1");
  const size_t entries = a->GetEffects().size();
  EXPECT_EQ(evalScript("KVGSetDetailLevel(-3); return KVGGetDetailLevel();"), "0");
  EXPECT_FALSE(a->isMeshShown());
  EXPECT_TRUE(object("HutB")->isMeshShown());
  for (const KVGameObj::EffectEntry &entry : a->GetEffects())
    EXPECT_EQ(entry.instance != nullptr, entry.detail <= 0);
  EXPECT_EQ(a->GetEffects().size(), entries);
  EXPECT_EQ(evalScript("KVGSetDetailLevel(7); return KVGGetDetailLevel();"), "2");
  EXPECT_TRUE(a->isMeshShown());
  for (const KVGameObj::EffectEntry &entry : a->GetEffects())
    EXPECT_NE(entry.instance, nullptr);

  // Removal takes the object out of every list and stops its effects.
  const U32 id = a->getId();
  a->deleteObject();
  EXPECT_FALSE(mDatabase->GetList(KVObjectDatabase::ServerCharacters)->Contains(id));
}

TEST_F(WorldTest, BadListEntriesAreConsoleLinesNamingTheBlock)
{
  ConsoleRecorder lines;
  evalScript(R"(
    datablock KVGameObjData(Short) {
      footprintXSize = 3; footprintYSize = 1;
      footprintSetRow = "1 2";
      footprintSetRow = "1 2 3";
      footprintSetRow = "1 2 3";
      bindFootprintTexture = "1 2 3";
      changeFootprintTexture = "4";
      addMount = "lonely";
      audioList = "talk 1.5x : a";
      footprintGrid = 7;
    };
    datablock KVGameObjData(Huge) { footprintXSize = 2000000; footprintYSize = -4; snapGrid = -1; };
  )");
  KVGameObjData *data = dynamic_cast<KVGameObjData *>(Sim::findObject("Short"));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(lines.mentions("Short: footprintSetRow row 0 has 2 of 3 values"));
  EXPECT_TRUE(lines.mentions("Invalid row supplied to footprint_setrow"));
  EXPECT_TRUE(lines.mentions("mFPDummy must be of size 2 to bind a texture"));
  EXPECT_TRUE(lines.mentions("mFPDummy must be of size 3"));
  EXPECT_TRUE(lines.mentions("Short: addMount"));
  EXPECT_TRUE(lines.mentions("bad probability"));
  // The one full row was written; nothing past the footprint.
  EXPECT_EQ(data->GetFootprint().getCell(0, 0)->value, 3);
  EXPECT_EQ(data->GetMountCount(), 0);
  EXPECT_TRUE(lines.mentions("Short: footprintGrid 7 is none of 0, 1, 2"));
  EXPECT_EQ(data->footprintGrid, 0);
  // Sizes past any map are refused before anything is allocated.
  KVGameObjData *huge = dynamic_cast<KVGameObjData *>(Sim::findObject("Huge"));
  ASSERT_NE(huge, nullptr);
  EXPECT_TRUE(lines.mentions("Huge: footprintXSize 2000000 is outside 0 to 1024"));
  EXPECT_TRUE(lines.mentions("Huge: snapGrid -1"));
  EXPECT_LE(huge->GetFootprint().width, 1024);
  EXPECT_EQ(huge->GetFootprint().height, 0);
}

// ---- placement ----------------------------------------------------------------------------

namespace {
struct PlacementRow {
  const char *name;
  S32 value;        // the probe's one footprint value
  S32 state;        // the detail tile's occupancy bits
  U8 water;         // the tile's water flag
  bool steep;       // on a slope, tested for slope
  bool character;   // a team-2 client character on the cell
  bool outside;     // past the grid's edge
  S32 mark;         // the cell's expected mark
  bool placeable;   // the verdict
};
const PlacementRow kRows[] = {
    {"road", 5, 3, 0, false, false, false, 1, true},
    {"clear", 0, 3, 0, false, false, false, 2, true},
    {"blocked", 0, 0, 0, false, false, false, 3, false},
    {"water", 0, 3, 1, false, false, false, 3, false},
    {"slope", 0, 3, 0, true, false, false, 3, false},
    {"character", 0, 3, 0, false, true, false, 3, false},
    {"outside", 0, 3, 0, false, false, true, 3, false},
};
} // namespace

class PlacementTable : public WorldTest {
protected:
  // A 1 x 1 probe on the cell, its tile set up as the row says.
  KVGameObj *probe(const PlacementRow &row, Point2I &cell)
  {
    detGrid *grid = getDetailGrid();
    cell = row.outside ? Point2I(grid->width + 3, 4) : Point2I(40 + 4 * S32(&row - kRows), 40);
    if (row.steep) {
      // The steepest cell of the map's middle.
      F32 best = -1.0f;
      for (S32 x = 20; x < grid->width - 20; ++x) {
        const Point3F w = detailCellToWorld(x, 80);
        const F32 d = std::fabs(getTerrainHeightAt(w.x + 0.25f, w.y + 0.25f) - getTerrainHeightAt(w.x + 0.75f, w.y + 0.75f));
        if (d > best)
          best = d, cell.set(x, 80);
      }
      EXPECT_GE(best, KVGameObjData::GetHeightTolerance());
    }
    if (!row.outside) {
      bf2terr::detailTile *tile = grid->getTile(cell.x, cell.y);
      tile->state = row.state;
      tile->water = row.water;
    }
    const F32 half = (detailCellToWorld(1, 0).x - detailCellToWorld(0, 0).x) * 0.5f;
    const Point3F world = detailCellToWorld(cell.x, cell.y) + Point3F(half, half, 0.0f);
    char script[512];
    dSprintf(script, sizeof(script),
             "return new KVGameObj() { dataBlock = %s; position = \"%g %g %g\"; teamNumber = 1; };",
             row.steep ? "ProbeSlope" : "Probe", world.x, world.y, world.z);
    KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObject(evalScript(script).c_str()));
    if (row.character) {
      KVGameObj *walker = dynamic_cast<KVGameObj *>(Sim::findObject(
          evalScript("return new KVGameObj() { dataBlock = Probe; teamNumber = 2; position = \"" +
                     std::to_string(world.x) + " " + std::to_string(world.y) + " 0\"; };")
              .c_str()));
      mDatabase->GetList(KVObjectDatabase::ClientCharacters)->AddObject(walker->getId());
      mDatabase->RebuildObjectCells();
    }
    return object;
  }
  void declare()
  {
    ASSERT_NE(makeTerrain("0.6", "60"), nullptr);
    evalScript(R"(
      datablock KVGameObjData(Probe) { footprintSize = "1 1"; footprintSetRow = "0"; bindFootprintTexture = "5 2";
                                       slopePlacement = true; };
      datablock KVGameObjData(ProbeSlope) { footprintSize = "1 1"; footprintSetRow = "0"; };
    )");
  }
};

TEST_F(PlacementTable, EachRowHasItsMarkAndVerdict)
{
  declare();
  for (const PlacementRow &row : kRows) {
    SCOPED_TRACE(row.name);
    Point2I cell;
    KVGameObj *object = probe(row, cell);
    ASSERT_NE(object, nullptr);
    // The footprint value of the row.
    object->GetFootprint().getCell(0, 0)->value = row.value;
    EXPECT_EQ(object->CheckPlacement(nullptr, false), row.placeable);
    EXPECT_EQ(object->GetFootprint().getCell(0, 0)->displayState, row.mark);
    // The server's own test gives the same verdict whatever the preview said.
    bf2terr::setLastPlacementResult(!row.placeable);
    EXPECT_EQ(bf2terr::canPlaceObject(object), row.placeable);
    EXPECT_EQ(object->IsOnRamp(), row.steep);
  }
}

TEST_F(PlacementTable, WaterPlaceLetsAWaterCellThrough)
{
  declare();
  evalScript("Probe.waterPlace = true;");
  Point2I cell;
  KVGameObj *object = probe(kRows[3], cell);
  EXPECT_TRUE(object->CheckPlacement(nullptr, false));
  EXPECT_EQ(object->GetFootprint().getCell(0, 0)->displayState, 2);
}

// A footprint that changes textures is a ramp when no path joins it to the
// attached object; with nothing attached no path is asked for.
TEST_F(PlacementTable, TheRampAsksForAPathOnlyFromAnAttachedObject)
{
  declare();
  evalScript("Probe.changeFootprintTexture = \"7 1 2\";");
  static std::vector<Point2F> asked;
  asked.clear();
  gGameObjHooks.pathConnected = [](const Point2F &from, const Point2F &) {
    asked.push_back(from);
    return false;
  };
  Point2I cell;
  KVGameObj *object = probe(kRows[1], cell);
  ASSERT_NE(object, nullptr);
  object->CheckPlacement(nullptr, false);
  EXPECT_FALSE(object->IsOnRamp());
  EXPECT_TRUE(asked.empty());

  KVGameObj *anchor = dynamic_cast<KVGameObj *>(
      Sim::findObject(evalScript("return new KVGameObj() { dataBlock = Probe; position = \"3 4 0\"; };").c_str()));
  ASSERT_NE(anchor, nullptr);
  object->CheckPlacement(anchor, false);
  EXPECT_TRUE(object->IsOnRamp());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], Point2F(3.0f, 4.0f));
}

// A preview asks the game's ground rule ("CanPlaceHere" with its position)
// besides its cells: a refusal makes every cell red and the verdict false,
// for the render pass and for the play view's question alike; an object
// that is no preview is not asked.
TEST_F(PlacementTable, APreviewTakesTheGroundRulesVerdict)
{
  declare();
  evalScript("package T_ground { function KVGameObj::CanPlaceHere(%this, %pos) { $T::asked = $T::asked + 1; "
             "$T::at = %pos; return $T::allow; } }; activatePackage(T_ground);");
  Point2I cell;
  KVGameObj *object = probe(kRows[1], cell);
  ASSERT_NE(object, nullptr);
  const struct {
    const char *allow;
    bool attached;
    bool placeable;
    const char *asked;
  } rows[] = {{"1", false, true, ""}, {"0", false, true, ""}, {"1", true, true, "1"}, {"0", true, false, "1"}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.allow) + (row.attached ? " attached" : " alone"));
    // Moved a little each time, so that the rule is asked afresh.
    object->setPosition(object->getPosition() + Point3F(0.001f, 0.0f, 0.0f));
    object->SetAttachedObject(row.attached ? S32(object->getId()) : 0);
    evalScript(std::string("$T::asked = \"\"; $T::allow = ") + row.allow + ";");
    EXPECT_EQ(object->PreviewPlacement(false) && object->CheckPlacement(nullptr, false), row.placeable);
    EXPECT_EQ(evalScript("return $T::asked;"), row.asked);
    EXPECT_EQ(object->IsGroundRefused(), !row.placeable);
  }
  // Asked with the preview's position; standing still it is not asked again.
  const Point3F p = object->getPosition();
  EXPECT_EQ(evalScript("return VectorDist($T::at, \"" + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                       std::to_string(p.z) + "\") < 0.01;"),
            "1");
  evalScript("$T::asked = \"\"; $T::allow = 1;");
  object->CheckPlacement(nullptr, false);
  EXPECT_EQ(evalScript("return $T::asked;"), "");
  object->SetAttachedObject(0);
  evalScript("deactivatePackage(T_ground);");
}

// The same orders from a UDP client: the server decides on its own check.
TEST_F(PlacementTable, TheServerRefusesAUdpClientsOrdersWhereTheTableSays)
{
  declare();
  // With texture changes the grids once took the preview's verdict.
  evalScript("Probe.changeFootprintTexture = \"7 1 2\"; ProbeSlope.changeFootprintTexture = \"7 1 2\";");
  ASSERT_TRUE(dynamic_cast<KVGameObjData *>(Sim::findObject("Probe"))->HasFootprintTextureChanges());
  evalScript(R"(
    $built = 0; $refused = 0;
    function serverCmdBuild(%client, %x, %y, %slope)
    {
      %o = new KVGameObj() { dataBlock = %slope ? ProbeSlope : Probe; position = %x SPC %y SPC 0; teamNumber = 0; };
      if (CanPlaceObject(%o)) { $built = $built + 1; PlaceObject(%o); }
      else { $refused = $refused + 1; %o.delete(); }
    }
  )");
  connectUdp();
  S32 expectBuilt = 0, expectRefused = 0;
  for (const PlacementRow &row : kRows) {
    if (row.value != 0)
      continue; // the probe's data block holds value 0
    Point2I cell;
    KVGameObj *object = probe(row, cell);
    const Point3F at = object->getPosition();
    object->deleteObject();
    // A preview verdict the other way round changes nothing.
    bf2terr::setLastPlacementResult(!row.placeable);
    evalScript("commandToClient(" + std::to_string(mClient->getId()) + ", 'Build', " + std::to_string(at.x) + ", " +
               std::to_string(at.y) + ", " + (row.steep ? "1" : "0") + ");");
    (row.placeable ? expectBuilt : expectRefused)++;
    ASSERT_TRUE(pumpUntil([&] {
      return dAtoi(evalScript("return $built;").c_str()) + dAtoi(evalScript("return $refused;").c_str()) ==
             expectBuilt + expectRefused;
    })) << row.name;
  }
  EXPECT_EQ(dAtoi(evalScript("return $built;").c_str()), expectBuilt);
  EXPECT_EQ(dAtoi(evalScript("return $refused;").c_str()), expectRefused);
}

// A game joined over UDP has none of the server's grids: its preview reads
// the grid its ghosts fill (a footprint the server says is placed, water)
// and its own terrain's slope. Red over the held footprint, on water and on
// a slope, green on clear ground; once the server takes the footprint off,
// its cells are green on the client too.
TEST_F(PlacementTable, AJoinedClientsPreviewReadsItsOwnGrid)
{
  declare();
  evalScript(R"(datablock KVGameObjData(Shed) { footprintXSize = 2; footprintYSize = 2; footprintSetRow = "0 0";
                                                 footprintSetRow = "0 0"; };)");
  const F32 half = (detailCellToWorld(1, 0).x - detailCellToWorld(0, 0).x) * 0.5f;
  auto centreOf = [&](S32 x, S32 y) { return detailCellToWorld(x, y) + Point3F(half, half, 0.0f); };
  const Point3F shedAt = centreOf(40, 40);
  KVGameObj *shed = dynamic_cast<KVGameObj *>(Sim::findObject(
      evalScript("return new KVGameObj() { dataBlock = Shed; placeFootprint = true; position = \"" +
                 std::to_string(shedAt.x) + " " + std::to_string(shedAt.y) + " 0\"; };")
          .c_str()));
  ASSERT_NE(shed, nullptr);
  const Point2I held = bf2terr::footprintOrigin(shed->getPosition(), shed->GetFootprint());
  // The client's grid over its terrain copy: here the server's block, which
  // is not ghosted (a drawn copy is no part of this case).
  TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  terrain->clearScopeAlways();
  bf2terr::createClientGrid(terrain);
  connectUdp();
  KVGameObj *ghost = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (ghost = ghostOf(shed)) != nullptr; }));
  EXPECT_TRUE(bf2terr::isOnClientGrid(S32(ghost->getId())));
  bf2terr::markClientCells(900010, bf2terr::ClientCells::Water, RectI(60, 40, 4, 4));
  // The steepest cell of the map's middle, for a probe that tests the slope.
  Point2I steep(0, 80);
  F32 best = -1.0f;
  for (S32 x = 20; x < getDetailGrid()->width - 20; ++x) {
    const Point3F w = detailCellToWorld(x, 80);
    const F32 d = std::fabs(getTerrainHeightAt(w.x + 0.25f, w.y + 0.25f) - getTerrainHeightAt(w.x + 0.75f, w.y + 0.75f));
    if (d > best)
      best = d, steep.set(x, 80);
  }
  EXPECT_GE(best, KVGameObjData::GetHeightTolerance());
  // As in a joined game: no grids of the server's in this process.
  destroyDetailGrid();
  destroyObjectGrid();
  destroyTerrainGrid();

  auto preview = [&](const char *data, const Point2I &cell) {
    KVGameObj *object = dynamic_cast<KVGameObj *>(
        Sim::findObject(evalScript(std::string("return kvgNewClientObject(\"\", ") + data + ", 1);").c_str()));
    EXPECT_NE(object, nullptr);
    if (!object)
      return false;
    object->setPosition(centreOf(cell.x, cell.y));
    const bool placeable = object->CheckPlacement(nullptr, false);
    EXPECT_EQ(object->GetFootprint().getCell(0, 0)->displayState, placeable ? 2 : 3);
    object->deleteObject();
    return placeable;
  };
  EXPECT_FALSE(preview("Probe", held + Point2I(1, 1)));
  EXPECT_FALSE(preview("Probe", Point2I(61, 41)));
  EXPECT_FALSE(preview("ProbeSlope", steep));
  EXPECT_TRUE(preview("Probe", Point2I(50, 40)));

  evalScript("RemoveObject(" + std::to_string(shed->getId()) + ");");
  EXPECT_TRUE(pumpUntil([&] { return !bf2terr::isOnClientGrid(S32(ghost->getId())); }));
  EXPECT_TRUE(preview("Probe", held + Point2I(1, 1)));
  bf2terr::clearClientCells(900010);
}

// A joined client's copy of a data block gets the footprint its preview
// and its ghosts' cells read: sizes, centre, each cell's value (any sign) and
// active flag, the grid, water placing, visible values, bound and changed
// textures. One too big for a packet goes empty, and the copy still reads.
TEST_F(WorldTest, TheFootprintTravelsWithThePackedDataBlock)
{
  evalScript(R"(
    datablock KVGameObjData(Barn) { footprintSize = "3 2"; footprintCenter = "1.5 1"; footprintGrid = 1;
      footprintSetRow = "0 -7 3"; footprintSetRow = "1 5 300"; setFootprintVisible = "5";
      bindFootprintTexture = "5 2"; changeFootprintTexture = "7 1 2"; waterPlace = true; };
    datablock KVGameObjData(Field) { footprintSize = "40 40"; };
  )");
  auto roundTrip = [](const char *name, KVGameObjData &copy) {
    KVGameObjData *data = dynamic_cast<KVGameObjData *>(Sim::findObject(name));
    EXPECT_NE(data, nullptr);
    U8 buffer[4096] = {};
    BitStream out(buffer, sizeof(buffer));
    data->packData(&out);
    EXPECT_FALSE(out.getErrorFlag());
    BitStream in(buffer, sizeof(buffer));
    copy.unpackData(&in);
    EXPECT_FALSE(in.getErrorFlag());
    EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
    return data;
  };
  KVGameObjData copy;
  KVGameObjData *barn = roundTrip("Barn", copy);
  const bf2terr::footPrint &sent = barn->GetFootprint(), &got = copy.GetFootprint();
  ASSERT_EQ(got.width, 3);
  ASSERT_EQ(got.height, 2);
  EXPECT_EQ(got.center, sent.center);
  for (size_t i = 0; i < sent.cells.size(); ++i) {
    EXPECT_EQ(got.cells[i].value, sent.cells[i].value) << i;
    EXPECT_EQ(got.cells[i].active, sent.cells[i].active) << i;
  }
  EXPECT_EQ(copy.footprintGrid, 1);
  EXPECT_TRUE(copy.waterPlace);
  EXPECT_TRUE(copy.IsVisibleFootprintValue(5));
  EXPECT_EQ(copy.GetFootprintTexture(5), 2);
  EXPECT_TRUE(copy.HasFootprintTextureChanges());
  EXPECT_EQ(copy.GetFootprintTextureChange(7), barn->GetFootprintTextureChange(7));

  ConsoleRecorder lines;
  KVGameObjData field;
  roundTrip("Field", field);
  EXPECT_FALSE(field.GetFootprint().hasCells());
  EXPECT_TRUE(lines.mentions("Field: a footprint of 40 x 40 goes to clients empty"));
}

// ---- ghosting -----------------------------------------------------------------------------

TEST_F(WorldTest, AGameObjectGhostsToAUdpClientAndFollowsItsChanges)
{
  evalScript("datablock KVGameObjData(Crate) { footprintSize = \"2 3\"; sortType = 5; };");
  evalScript("new KVGameObj(CrateA) { dataBlock = Crate; position = \"10 20 3\"; health = 40; teamNumber = 2;"
             " name = \"Big Crate\"; };");
  KVGameObj *server = object("CrateA");
  ASSERT_NE(server, nullptr);
  server->SetRotationZ(F32(M_PI / 2.0), true);
  connectUdp();
  KVGameObj *ghost = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (ghost = ghostOf(server)) != nullptr; }));
  auto same = [&] {
    return ghost->GetHealth() == server->GetHealth() && ghost->GetTeam() == server->GetTeam() &&
           !dStrcmp(ghost->GetName(), server->GetName()) && ghost->getSortType() == server->getSortType() &&
           ghost->GetDestination() == server->GetDestination() && ghost->GetVelocity() == server->GetVelocity() &&
           ghost->GetFootprint().width == server->GetFootprint().width &&
           ghost->GetFootprintRotation() == server->GetFootprintRotation() &&
           (ghost->getPosition() - server->getPosition()).len() < 1e-3f;
  };
  ASSERT_TRUE(pumpUntil(same));
  EXPECT_EQ(ghost->getSortType(), 5);
  EXPECT_EQ(ghost->GetFootprint().width, 3); // turned a quarter
  EXPECT_EQ(dStrcmp(ghost->GetLastName(), "Crate"), 0);

  // Changes on the server reach the ghost, the team change with its callback.
  evalScript("function KVGameObj::OnTeamChange(%this, %old, %new) { $ghostTeam = %old SPC %new; }");
  server->ChangeTeam(OST_BANDIT + 1, false);
  server->SetHealth(25.0f);
  server->MoveToDestination(Point2F(30.0f, 20.0f), 4.0f, 0);
  server->SetName("Small Crate");
  ASSERT_TRUE(pumpUntil(same));
  EXPECT_EQ(evalScript("return $ghostTeam;"), "2 3");
  EXPECT_EQ(ghost->GetVelocity(), Point2F(4.0f, 0.0f));
}

// Packing for one connection leaves the pending turn for the others.
TEST_F(WorldTest, EveryConnectionIsSentTheFootprintTurn)
{
  evalScript("datablock KVGameObjData(Plank) { footprintSize = \"1 2\"; };");
  evalScript("new KVGameObj(PlankA) { dataBlock = Plank; position = \"5 5 0\"; };");
  KVGameObj *plank = object("PlankA");
  plank->SetRotationZ(0.5f, true);
  MsgConnection *first = new MsgConnection, *second = new MsgConnection;
  ASSERT_TRUE(first->registerObject());
  ASSERT_TRUE(second->registerObject());
  U8 a[256] = {}, b[256] = {};
  BitStream sa(a, sizeof(a)), sb(b, sizeof(b));
  plank->packUpdate(first, KVGameObj::FootprintTurnMask, &sa);
  plank->packUpdate(second, KVGameObj::FootprintTurnMask, &sb);
  ASSERT_EQ(sa.getBitPosition(), sb.getBitPosition());
  EXPECT_EQ(memcmp(a, b, size_t((sa.getBitPosition() + 7) / 8)), 0);
  // A later pack for the first sends only what is new: nothing.
  U8 c[256] = {};
  BitStream sc(c, sizeof(c));
  plank->packUpdate(first, KVGameObj::FootprintTurnMask, &sc);
  EXPECT_NE(memcmp(a, c, size_t((sa.getBitPosition() + 7) / 8)), 0);
  first->deleteObject();
  second->deleteObject();
}

// ---- moves and the rescue -----------------------------------------------------------------

TEST_F(WorldTest, AStraightMoveLandsOnItsPointAndTellsItsMover)
{
  ASSERT_NE(makeTerrain(), nullptr);
  evalScript("datablock WorldCmpData(WalkerAI) { kind = \"AI\"; };"
             "datablock KVGameObjData(Walker) { addCmpData = \"WalkerAI\"; };"
             "new KVGameObj(WalkerA) { dataBlock = Walker; position = \"40 40 0\"; };");
  KVGameObj *walker = object("WalkerA");
  IComponent *ai = mObjects->QueryInterface(walker->getId(), CID_AI);
  ASSERT_NE(ai, nullptr);
  gGameObjHooks.aiContinuePath = [](S32 mover) { gContinued.push_back(mover); };
  walker->MoveToDestination(Point2F(46.0f, 48.0f), 5.0f, S32(ai->GetSimObject()->getId()));
  EXPECT_TRUE(walker->IsMoving());
  // Faces the destination.
  EXPECT_NEAR(walker->ComputeZRotation(), F32(2.0 * M_PI) - std::acos(0.8f), 1e-4f);
  evalScript("kvgBuildObjectDatabase();");
  mDatabase->RegisterObject(walker->getId());
  mDatabase->Update(1.0f);
  EXPECT_NEAR(walker->getPosition().x, 43.0f, 1e-4f);
  EXPECT_NEAR(walker->getPosition().y, 44.0f, 1e-4f);
  EXPECT_NEAR(walker->getPosition().z, getTerrainHeightAt(43.0f, 44.0f), 1e-3f);
  EXPECT_TRUE(gContinued.empty());
  // A step far past the point lands on it and arrives.
  mDatabase->Update(10.0f);
  EXPECT_FALSE(walker->IsMoving());
  EXPECT_FLOAT_EQ(walker->getPosition().x, 46.0f);
  EXPECT_FLOAT_EQ(walker->getPosition().y, 48.0f);
  EXPECT_EQ(gContinued, std::vector<S32>{S32(ai->GetSimObject()->getId())});
  // A step of 0 runs nothing.
  walker->MoveToDestination(Point2F(40.0f, 48.0f), 5.0f, 0);
  mDatabase->Update(0.0f);
  EXPECT_FLOAT_EQ(walker->getPosition().x, 46.0f);
}

// A placed footprint leaves the tile grids with its object, whichever road
// deletes it; the cells it held are free to build on again.
TEST_F(WorldTest, ADeletedObjectsFootprintLeavesTheGrids)
{
  ASSERT_NE(makeTerrain("0.0"), nullptr);
  evalScript(R"(
    datablock KVGameObjData(Shed) { footprintXSize = 2; footprintYSize = 2; footprintSetRow = "0 0";
                                    footprintSetRow = "0 0"; healthMax = 10; };
    function KVGameObj::onDestroy(%this) { %this.delete(); }
  )");
  const struct {
    const char *road;
    const char *script; // deletes %o
  } roads[] = {
      {"a script's delete", "%o.delete();"},
      {"burning down", "%o.health = 0;"}, // its onDestroy deletes it on the next tick
      {"the mission's end", "MissionGroup.delete();"},
  };
  for (const auto &road : roads) {
    SCOPED_TRACE(road.road);
    const std::string made = evalScript(
        "new SimGroup(MissionGroup); %o = new KVGameObj() { dataBlock = Shed; position = getWorldCenter() SPC 0; "
        "placeFootprint = true; }; MissionGroup.add(%o); return %o;");
    KVGameObj *shed = dynamic_cast<KVGameObj *>(Sim::findObject(made.c_str()));
    ASSERT_NE(shed, nullptr);
    const S32 id = S32(shed->getId());
    const bf2terr::footPrint footprint = shed->GetFootprint();
    const Point2I origin = bf2terr::footprintOrigin(shed->getPosition(), footprint);
    const bf2terr::detailTile *tile = getDetailGrid()->getTile(origin.x + 1, origin.y + 1);
    ASSERT_TRUE(tile->hasOccupant(id));
    EXPECT_EQ(tile->state, 0);
    EXPECT_FALSE(bf2terr::testFootprintOnDetailGrid(origin.x, origin.y, footprint, 2));
    evalScript(std::string("%o = ") + made + "; " + road.script);
    if (Sim::findObject(made.c_str()))
      shed->processTick(nullptr);
    EXPECT_EQ(Sim::findObject(made.c_str()), nullptr);
    EXPECT_FALSE(tile->hasOccupant(id));
    EXPECT_EQ(tile->state, 3);
    EXPECT_TRUE(bf2terr::testFootprintOnDetailGrid(origin.x, origin.y, footprint, 2));
    evalScript("if (isObject(MissionGroup)) MissionGroup.delete();");
  }
}

TEST_F(WorldTest, TwoDeadOccupantsAreDroppedInOneStep)
{
  evalScript("datablock KVGameObjData(Mill) { addHotSpot = \"0 0 0 a\"; addHotSpot = \"1 0 0 b\"; };"
             "new KVGameObj(MillA) { dataBlock = Mill; position = \"10 10 0\"; };"
             "new KVGameObj(Miller) { dataBlock = Mill; position = \"12 10 0\"; };");
  KVGameObj *mill = object("MillA");
  mill->OccupyHotSpot(999991, 0);
  mill->OccupyHotSpot(S32(object("Miller")->getId()), 1);
  mill->OccupyHotSpot(999992, 1);
  EXPECT_EQ(mill->NumAvailableHotSpots(), 0);
  mill->MoveToDestination(Point2F(11.0f, 10.0f), 1.0f, 0);
  mill->StepFrame(0.1f);
  EXPECT_EQ(mill->GetOccupiedHotSpotCount(), 1);
  EXPECT_EQ(mill->GetObjectHotSpot(S32(object("Miller")->getId())), 1);
}

TEST_F(WorldTest, AStuckCharacterIsSentToTheFirstFreeCellOrTheDoor)
{
  ASSERT_NE(makeTerrain(), nullptr);
  evalScript("datablock WorldCmpData(StuckAI) { kind = \"AI\"; };"
             "datablock WorldCmpData(StuckBody) { kind = \"Character\"; };"
             "datablock KVGameObjData(Settler) { addCmpData = \"StuckAI\"; addCmpData = \"StuckBody\"; };"
             "function KVGameObj::PlayThread(%this, %slot, %name) { $thread = %slot SPC %name; }");
  gGameObjHooks.aiMoveTo = [](KVGameObj *, const Point2F &target) { gRescueMoves.push_back(target); };
  detGrid *grid = getDetailGrid();
  // Every cell round (10, 10) blocked but (11, 9).
  for (S32 x = 9; x <= 11; ++x)
    for (S32 y = 9; y <= 11; ++y)
      grid->getTile(x, y)->weight = (x == 11 && y == 9) ? 1.0f : 0.0f;
  const Point3F centre = detailCellToWorld(10, 10) + Point3F(0.5f, 0.5f, 0.0f);
  KVGameObj *settler = dynamic_cast<KVGameObj *>(Sim::findObject(
      evalScript("return new KVGameObj() { dataBlock = Settler; position = \"" + std::to_string(centre.x) + " " +
                 std::to_string(centre.y) + " 0\"; };")
          .c_str()));
  ASSERT_NE(settler, nullptr);
  settler->StepFrame(0.032f);
  ASSERT_EQ(gRescueMoves.size(), 1u);
  const Point3F free = detailCellToWorld(11, 9);
  EXPECT_EQ(gRescueMoves[0], Point2F(free.x, free.y));
  EXPECT_EQ(evalScript("return $thread;"), "0 run");

  // All blocked: the door of the building on the tile.
  grid->getTile(11, 9)->weight = 0.0f;
  evalScript("datablock WorldCmpData(HouseBody) { kind = \"Building\"; };"
             "datablock KVGameObjData(House) { addCmpData = \"HouseBody\"; };");
  KVGameObj *house = dynamic_cast<KVGameObj *>(
      Sim::findObject(evalScript("return new KVGameObj() { dataBlock = House; position = \"3 3 0\"; };").c_str()));
  grid->getTile(10, 10)->occupants.push_back({S32(settler->getId()), 0});
  grid->getTile(10, 10)->occupants.push_back({S32(house->getId()), 0});
  gGameObjHooks.doorPosition = [](KVGameObj *, Point3F &door) {
    door.set(7.0f, 8.0f, 0.0f);
    return true;
  };
  settler->StepFrame(0.032f);
  ASSERT_EQ(gRescueMoves.size(), 2u);
  EXPECT_EQ(gRescueMoves[1], Point2F(7.0f, 8.0f));

  // A character at the grid's corner scans only cells inside the grid.
  for (S32 x = 0; x <= 1; ++x)
    for (S32 y = 0; y <= 1; ++y)
      grid->getTile(x, y)->weight = (x == 1 && y == 1) ? 1.0f : 0.0f;
  const Point3F corner = detailCellToWorld(0, 0) + Point3F(0.5f, 0.5f, 0.0f);
  MatrixF mat = settler->getTransform();
  mat.setPosition(corner);
  settler->setTransform(mat);
  settler->StepFrame(0.032f);
  ASSERT_EQ(gRescueMoves.size(), 3u);
  const Point3F inside = detailCellToWorld(1, 1);
  EXPECT_EQ(gRescueMoves[2], Point2F(inside.x, inside.y));
}
