// What a game object shows and where it stands: its sight grid from the
// settings tree (and the fog it lifts), the "root" animation it starts
// with, its shadow, the terrain zones it stands in and the zone queries
// over the server characters, and the game camera's view; the order of an
// add (filed by its components, then its own onAdd) and an onAdd that
// deletes its object.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core/consoleTypes.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/randomTextGenerator.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "objTestEnv.h"
#include "support/consoleRecorder.h"
#include "terrain/fogScene.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"
#include "ts/tsShape.h"
#include "gameObjects/testComponents.h"

using namespace KVG;

// A component kind scripts declare; `kind` names the registered type.
class LookCmpData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;
  DECLARE_CONOBJECT(LookCmpData);
  static void initPersistFields()
  {
    Parent::initPersistFields();
    addField("kind", TypeString, Offset(kind, LookCmpData));
  }
  const char *GetComponentName() const override { return kind; }
  StringTableEntry kind = StringTable->insert("");
};

class LookCmp : public IDataComponent {
public:
  typedef IDataComponent Parent;
  DECLARE_CONOBJECT(LookCmp);
  S32 GetComponentId() const override { return mId; }
  S32 mId = CID_CHARACTER;
};

IMPLEMENT_CO_DATABLOCK_V1(LookCmpData);
IMPLEMENT_CO_NETOBJECT_V1(LookCmp);

namespace {

// Selectrons as plain sim objects: only "LampShadow" names one.
class ShadowBackend : public KVEffectBackend {
public:
  SimObject *StartSelectron(const char *dataName, KVGameObj *object) override
  {
    if (dStricmp(dataName, "LampShadow"))
      return nullptr;
    SimObject *selectron = new SimObject;
    selectron->registerObject();
    started.push_back(std::string(dataName) + " " + std::to_string(object->getId()));
    return selectron;
  }
  void AddNamedConstraint(SimObject *, const char *idText, const char *name) override
  {
    constraints.push_back(std::string(idText) + " " + name);
  }
  void EndChoreographer(SimObject *choreographer) override
  {
    ++ended;
    choreographer->deleteObject();
  }
  std::vector<std::string> started, constraints;
  S32 ended = 0;
};

class Reports : public ErrorHandler {
public:
  void Error(const KVString &text) override { ADD_FAILURE() << text.CStr(); }
  void Alert(const KVString &text) override { ADD_FAILURE() << text.CStr(); }
};

std::string field(SimObject *object, const char *name)
{
  const char *value = object->getDataField(StringTable->insert(name), nullptr);
  return value ? value : "";
}

const std::string kTerrain = "look_" + std::to_string(getpid()) + ".ter";

// Terrain squares are 4 units from -512: the centre of square (x, y).
std::string squareCentre(S32 x, S32 y)
{
  return std::to_string(-512 + 4 * x + 2) + " " + std::to_string(-512 + 4 * y + 2) + " 0";
}

} // namespace

class LookTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    mDatabase = new KVObjectDatabase;
    mObjects->RegisterComponentType(CID_CHARACTER, CreateTestComponent<LookCmp, CID_CHARACTER>, DestroyTestComponent,
                                    _StringTable::hashString("Character"));
    RegisterTeamConstants();
    gGameObjHooks = GameObjHooks();
    KVEffectBackend::Set(&mBackend);
    mBuildingState = KVObjectDatabase::sBuildingState;
    mCameraView = KVGameObj::sInGameCameraView;
    ResourceManager->registerExtension(".ter", loadTerrainFile);
    evalScript("kvgBuildObjectDatabase();");
    evalScript(R"(
      datablock LookCmpData(SettlerCharacter) { kind = "Character"; };
      datablock KVGameObjData(Settler) { addCmpData = "SettlerCharacter"; };
      datablock KVGameObjData(Ranger) { addCmpData = "SettlerCharacter"; };
      datablock KVGameObjData(Rock) { healthMax = 100; };
    )");
  }
  void TearDown() override
  {
    evalScript("kvgDestroyObjectDatabase();");
    Con::setBoolVariable("$pref::Shadows::Available", false);
    Con::setBoolVariable("$lookWatchAdd", false);
    KVEffectBackend::Set(nullptr);
    gGameObjHooks = GameObjHooks();
    KVObjectDatabase::sBuildingState = mBuildingState;
    KVGameObj::sInGameCameraView = mCameraView;
    PairTest::TearDown();
    delete mDatabase;
    destroyDetailGrid();
    destroyObjectGrid();
    destroyTerrainGrid();
    std::remove(kTerrain.c_str());
  }

  // The terrain "Terrain": zones "Pond" (squares (3, 4) and (5, 6)) and
  // "Reeds" (square (3, 4)); square (8, 8) lies in twenty zones of
  // 29-character names.
  TerrainBlock *addZonedTerrain()
  {
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 255;
    file.materialNames[0] = StringTable->insert("grass");
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    Zone *pond = file.zones->addNamedZone("Pond");
    pond->addTile(3, 4);
    pond->addTile(5, 6);
    file.zones->addNamedZone("Reeds")->addTile(3, 4);
    for (S32 i = 0; i < 20; ++i) {
      char name[32];
      dSprintf(name, sizeof(name), "Marsh%02d%s", i, std::string(22, 'x').c_str());
      file.zones->addNamedZone(name)->addTile(8, 8);
    }
    file.buildSquareTree();
    EXPECT_TRUE(file.save(kTerrain.c_str()));
    evalScript("new TerrainBlock(Terrain) { terrainFile = \"" + kTerrain + "\"; };");
    return dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  }

  KVGameObj *make(const char *name, const char *data, const std::string &at, S32 team)
  {
    evalScript(std::string("new KVGameObj(") + name + ") { dataBlock = " + data + "; position = \"" + at +
               "\"; teamNumber = " + std::to_string(team) + "; };");
    return dynamic_cast<KVGameObj *>(Sim::findObject(name));
  }

  KVObjectDatabase *mDatabase = nullptr;
  ShadowBackend mBackend;
  S32 (*mBuildingState)(U32) = nullptr;
  bool (*mCameraView)(KVGameObj *) = nullptr;
};

// ---- sight grids ------------------------------------------------------------------------

TEST_F(LookTest, TheSightGridComesFromTheSettingsTreeAndLiftsTheFogRoundTheObject)
{
  Reports reports;
  XMLSettings settings(&reports);
  const std::string xml = "<sight>"
                          "<hut><columns>3</columns><row>0 0.5 1</row><row>1</row><columns>9</columns></hut>"
                          "<early><row>1 1</row><columns>2</columns></early>"
                          "<huge><columns>100000000</columns><row>1</row></huge>"
                          "</sight>";
  XMLDocument document;
  DataStream *stream = OpenMemoryStream(xml.data(), S32(xml.size()));
  ASSERT_TRUE(document.Load("sight.xml", stream, &reports));
  stream->Close();
  ASSERT_TRUE(settings.AddDocument(document));

  ConsoleRecorder lines;
  evalScript(R"(
    datablock KVGameObjData(Watch) { sightRange = 3; addSightGrid = "sight/hut"; };
    datablock KVGameObjData(Early) { addSightGrid = "sight/early"; };
    datablock KVGameObjData(Huge) { addSightGrid = "sight/huge"; };
    datablock KVGameObjData(Blind) { addSightGrid = "sight/nowhere"; };
  )");
  auto grid = [](const char *name) { return dynamic_cast<KVGameObjData *>(Sim::findObject(name))->GetSightGrid(); };
  // The first "columns" makes the grid; a later one changes nothing.
  ASSERT_NE(grid("Watch"), nullptr);
  EXPECT_EQ(grid("Watch")->width, 3);
  EXPECT_EQ(grid("Watch")->rows, (std::vector<std::vector<F32>>{{0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.0f}}));
  // A row before the columns is dropped with the error.
  ASSERT_NE(grid("Early"), nullptr);
  EXPECT_TRUE(grid("Early")->rows.empty());
  EXPECT_TRUE(lines.mentions("KVGameObjData::addSightRow() - Sight range has not been specified yet"));
  // An unreasonable width is refused with a line naming the block and the field.
  EXPECT_EQ(grid("Huge"), nullptr);
  EXPECT_TRUE(lines.mentions("Huge") && lines.mentions("addSightGrid"));
  // A missing element is silent.
  EXPECT_EQ(grid("Blind"), nullptr);
  EXPECT_FALSE(lines.mentions("Blind"));

  // The fog rises where the grid says round the player's watcher; a
  // bandit's watcher and a player's object without a grid lift nothing.
  ASSERT_NE(addZonedTerrain(), nullptr);
  FogScene fog;
  ASSERT_TRUE(fog.createLayer());
  KVGameObj *watcher = make("Watcher", "Watch", "0 0 0", OST_PLAYER);
  KVGameObj *bandit = make("Lookout", "Watch", "40 40 0", OST_BANDIT);
  KVGameObj *blind = make("Blindman", "Blind", "100 100 0", OST_PLAYER);
  ASSERT_TRUE(watcher && bandit && blind);
  const auto risen = [&] {
    S32 count = 0;
    for (const FogLayer::Vertex &v : fog.layer->vertices)
      count += v.point.z > v.ground + fog.layer->foggedHeight + 0.01f;
    return count;
  };
  bf2terr::unfogGameObject(blind);
  bf2terr::unfogGameObject(bandit);
  EXPECT_EQ(risen(), 0);
  bf2terr::unfogGameObject(watcher);
  // Row 0 lifts cells 1 and 2, row 1 cell 0, from the low corner of the circle's cells.
  EXPECT_EQ(risen(), 3);
}

// ---- the root animation -------------------------------------------------------------------

TEST_F(LookTest, AServerObjectWhoseShapeHasARootSequencePlaysItOnThreadZero)
{
  namespace fs = std::filesystem;
  const fs::path cwd = fs::current_path();
  const fs::path scratch = cwd / ("look_shapes_" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "shapes");
  for (const char *name : {"bandit.dts", "well.dts"})
    fs::copy_file(fs::path(KV_SHAPES_DIR) / "town" / name, scratch / "shapes" / name);
  fs::current_path(scratch);
  ResourceManager->registerExtension(".dts", TSShape::createFromStream);
  evalScript(R"(
    datablock KVGameObjData(Walker) { shapeFile = "shapes/bandit.dts"; };
    datablock KVGameObjData(Home) { shapeFile = "shapes/well.dts"; };
    new KVGameObj(WalkerA) { dataBlock = Walker; };
    new KVGameObj(HomeA) { dataBlock = Home; };
  )");
  KVGameObj *walker = dynamic_cast<KVGameObj *>(Sim::findObject("WalkerA"));
  KVGameObj *home = dynamic_cast<KVGameObj *>(Sim::findObject("HomeA"));
  fs::current_path(cwd);
  fs::remove_all(scratch);
  ASSERT_NE(walker, nullptr);
  ASSERT_NE(home, nullptr);
  ASSERT_NE(walker->getShape(), nullptr);
  const S32 root = walker->getShape()->findSequence("root");
  ASSERT_GE(root, 0);
  EXPECT_EQ(walker->getScriptThread(0).sequence, root);
  EXPECT_EQ(walker->getScriptThread(0).state, U32(ShapeBase::Play));
  EXPECT_NE(walker->getScriptThread(0).thread, nullptr);
  // A shape without one starts nothing.
  ASSERT_NE(home->getShape(), nullptr);
  EXPECT_LT(home->getShape()->findSequence("root"), 0);
  EXPECT_EQ(home->getScriptThread(0).sequence, -1);
}

// ---- shadows ------------------------------------------------------------------------------

TEST_F(LookTest, AClientObjectsShadowIsASelectronItsDataBlockShapesAndTheConditionsEnd)
{
  evalScript(R"(
    datablock KVGameObjData(Lamp) {
      boundingBox = "2 2 2";
      shadowDecal = "LampShadow";
      shadowScale = 2;
      shadowOffsetStatic = "1 2";
      shadowOffsetDynamic = "0.5 0";
      shadowAngleStatic = 45;
      shadowAngleDynamic = true;
    };
    datablock KVGameObjData(Plain) { boundingBox = "2 2 2"; };
  )");
  KVGameObj *lamp = make("LampA", "Lamp", "10 10 0", OST_PLAYER);
  KVGameObj *plain = make("PlainA", "Plain", "20 10 0", OST_PLAYER);
  ASSERT_NE(lamp, nullptr);
  connectLocal();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(lamp) && ghostOf(plain); }));
  KVGameObj *ghost = ghostOf(lamp);
  ASSERT_EQ(ghost->GetData(), lamp->GetData()); // the process's one copy of the block

  // Shadows off in the preferences: none.
  Con::setBoolVariable("$pref::Shadows::Available", false);
  evalScript(std::to_string(ghost->getId()) + ".UpdateShadowSub();");
  EXPECT_FALSE(ghost->HasShadow());
  EXPECT_TRUE(mBackend.started.empty());

  // On: one selectron of the decal for the ghost, set from the data block.
  Con::setBoolVariable("$pref::Shadows::Available", true);
  evalScript(std::to_string(ghost->getId()) + ".UpdateShadowSub();");
  ASSERT_TRUE(ghost->HasShadow());
  evalScript(std::to_string(ghost->getId()) + ".UpdateShadowSub();");
  EXPECT_EQ(mBackend.started, (std::vector<std::string>{"LampShadow " + std::to_string(ghost->getId())}));
  EXPECT_EQ(mBackend.constraints, (std::vector<std::string>{std::to_string(ghost->getId()) + " shadow"}));
  SimObject *shadow = ghost->GetShadow();
  // The box's half diagonal (sqrt 3) times the scale.
  EXPECT_NEAR(dAtof(field(shadow, "zodiacScale").c_str()), 2.0 * std::sqrt(3.0), 1e-4);
  EXPECT_EQ(field(shadow, "zodiacOffsetStatic"), "1 2");
  EXPECT_EQ(field(shadow, "zodiacOffsetDynamic"), "0.5 0");
  EXPECT_EQ(field(shadow, "zodiacAngleStatic"), "45");
  EXPECT_EQ(field(shadow, "zodiacAngleDynamic"), "1");

  // The server's object and a block without a decal get none.
  evalScript("LampA.AddShadowSub(); " + std::to_string(ghostOf(plain)->getId()) + ".AddShadowSub();");
  EXPECT_FALSE(lamp->HasShadow());
  EXPECT_FALSE(ghostOf(plain)->HasShadow());
  EXPECT_EQ(mBackend.started.size(), 1u);

  // A hidden mesh ends it; shown again, a new one starts.
  ghost->setMeshShown(false);
  ghost->UpdateShadow();
  EXPECT_FALSE(ghost->HasShadow());
  EXPECT_EQ(mBackend.ended, 1);
  ghost->setMeshShown(true);
  ghost->UpdateShadow();
  EXPECT_TRUE(ghost->HasShadow());
  // A fade under way ends it.
  ghost->startFade(1.0f, 0.0f, true);
  ghost->UpdateShadow();
  EXPECT_FALSE(ghost->HasShadow());
  EXPECT_EQ(mBackend.ended, 2);

  // A selectron deleted elsewhere leaves no dangling shadow; removing the
  // ghost ends the shadow it has.
  ghost->AddShadow();
  ASSERT_TRUE(ghost->HasShadow());
  ghost->GetShadow()->deleteObject();
  EXPECT_FALSE(ghost->HasShadow());
  ghost->AddShadow();
  ASSERT_TRUE(ghost->HasShadow());
  const S32 endedBefore = mBackend.ended;
  lamp->deleteObject();
  ASSERT_TRUE(pumpUntil([&] { return mBackend.ended == endedBefore + 1; }));
}

// The client's sweep over the connection's ghosts: the shadows of the
// categories named, and the newest copy of a labelled object.
TEST_F(LookTest, TheGhostSweepsShadowTheNamedCategoriesAndFindTheNewestLabelledCopy)
{
  evalScript(R"(
    datablock KVGameObjData(Hut) { boundingBox = "2 2 2"; shadowDecal = "LampShadow"; category = "buildings"; };
    datablock KVGameObjData(Raider) { boundingBox = "2 2 2"; shadowDecal = "LampShadow"; category = "bandits"; };
    datablock KVGameObjData(Bare) { boundingBox = "2 2 2"; shadowDecal = "LampShadow"; };
  )");
  KVGameObj *hut = make("HutA", "Hut", "10 10 0", OST_PLAYER);
  KVGameObj *raider = make("RaiderA", "Raider", "20 10 0", OST_BANDIT);
  KVGameObj *bare = make("BareA", "Bare", "30 10 0", OST_PLAYER);
  connectLocal();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(hut) && ghostOf(raider) && ghostOf(bare); }));
  // Something of the connection's that is not a game object, named like one.
  evalScript("$odd = new ScriptObject(HutB); " + std::to_string(mClient->getId()) + ".add($odd);");
  const std::string connection = std::to_string(mClient->getId());

  Con::setBoolVariable("$pref::Shadows::Available", true);
  evalScript("updateGameObjShadows(" + connection + ", \" buildings settlers \");");
  EXPECT_TRUE(ghostOf(hut)->HasShadow());
  EXPECT_FALSE(ghostOf(raider)->HasShadow()) << "not a category named";
  EXPECT_FALSE(ghostOf(bare)->HasShadow()) << "no category";
  evalScript("updateGameObjShadows(" + connection + ", \" bandits \");");
  EXPECT_TRUE(ghostOf(raider)->HasShadow());
  ghostOf(hut)->setMeshShown(false);
  evalScript("updateGameObjShadows(" + connection + ", \" buildings \");");
  EXPECT_FALSE(ghostOf(hut)->HasShadow()) << "brought up to date: a hidden mesh ends it";
  EXPECT_EQ(mBackend.started.size(), 2u);

  EXPECT_EQ(evalScript("return newestLabelledGhost(" + connection + ", \"raidera\");"),
            std::to_string(ghostOf(raider)->getId()))
      << "labels compare case aside";
  EXPECT_EQ(evalScript("return newestLabelledGhost(" + connection + ", \"HutB\");"), "0");
  EXPECT_EQ(evalScript("return newestLabelledGhost(" + connection + ", \"Nowhere\");"), "0");
  EXPECT_EQ(evalScript("return newestLabelledGhost(NoSuchSet, \"HutA\");"), "0");
  const std::string hutGhost = std::to_string(ghostOf(hut)->getId());
  EXPECT_EQ(evalScript("return newestLabelledGhost(" + connection + ", \"huta\");"), hutGhost);
  hut->deleteObject();
  ASSERT_TRUE(pumpUntil([&] { return !Sim::findObject(hutGhost.c_str()); }));
  EXPECT_EQ(evalScript("return newestLabelledGhost(" + connection + ", \"HutA\");"), "0") << "its ghost is gone";
  evalScript("$odd.delete();");
  // The raider's ghost ends the shadow it still has as it goes.
  const S32 endedBefore = mBackend.ended;
  raider->deleteObject();
  ASSERT_TRUE(pumpUntil([&] { return mBackend.ended == endedBefore + 1; }));
}

TEST_F(LookTest, ABuildingsShadowWaitsForProductionOutsideBuildMode)
{
  evalScript(R"(datablock KVGameObjData(Shed) { shadowDecal = "LampShadow"; };)");
  KVGameObj *shed = make("ShedA", "Shed", "10 10 0", OST_PLAYER);
  ASSERT_NE(shed, nullptr);
  connectLocal();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(shed) != nullptr; }));
  KVGameObj *ghost = ghostOf(shed);
  CountingCmp *building = makeComponent(CID_BUILDING);
  ASSERT_TRUE(mObjects->AddComponentToObject(ghost->getId(), building));
  static S32 state;
  KVObjectDatabase::sBuildingState = [](U32) { return state; };
  struct Row {
    S32 state;
    bool buildMode;
    bool shadow;
  };
  for (const Row &row : {Row{1, false, false}, Row{3, false, false}, Row{2, false, true}, Row{1, true, true}}) {
    state = row.state;
    evalScript(std::string("KVGSetBuildMode(") + (row.buildMode ? "true" : "false") + ");");
    ghost->AddShadow();
    EXPECT_EQ(ghost->HasShadow(), row.shadow) << "state " << row.state << " build mode " << row.buildMode;
    ghost->DeleteShadow();
  }
  evalScript("KVGSetBuildMode(false);");
}

// ---- names and mounts made on add -----------------------------------------------------------

TEST_F(LookTest, ANameComesFromTheNameKeysListAndACharacterOffTheTeamTakesItsMountedImages)
{
  RandomTextGenerator *names = RandomTextGenerator::GetSingleton();
  names->AddTemplate("lookSettler", "[lookFirst] Miller");
  names->AddTemplate("lookFirst", "Ada");
  evalScript(R"(
    datablock KVGameObjData(LookNamed) { nameKey = "lookSettler"; addCmpData = "SettlerCharacter";
                                         addMount = "LookAxe 0"; addMount = "LookHelm 1"; };
    datablock KVGameObjData(LookUnlisted) { nameKey = "noSuchList"; };
  )");
  auto make = [](const char *data, S32 team, const char *name) {
    KVGameObj *object = new KVGameObj;
    object->setFileMount(1, "LookSword");
    object->setDataField(StringTable->insert("dataBlock"), nullptr, data);
    object->setDataField(StringTable->insert("teamNumber"), nullptr, std::to_string(team).c_str());
    if (name)
      object->setDataField(StringTable->insert("name"), nullptr, name);
    EXPECT_TRUE(object->registerObject()) << data;
    return object;
  };
  struct Row {
    const char *data;
    S32 team;
    const char *given, *name, *first, *mount0, *mount1;
  };
  const Row rows[] = {
      // A bandit's mounted image replaces its data block's in that slot only.
      {"LookNamed", OST_BANDIT, nullptr, "Ada Miller", "Ada", "LookAxe", "LookSword"},
      // The player's characters keep the data block's mounts.
      {"LookNamed", OST_PLAYER, nullptr, "Ada Miller", "Ada", "LookAxe", "LookHelm"},
      // A given name stays; a key without a list makes no name (never the generator's error text).
      {"LookNamed", OST_NEUTRAL, "Tom Reed", "Tom Reed", "Tom", "LookAxe", "LookSword"},
      {"LookUnlisted", OST_BANDIT, nullptr, "", "", "", ""},
  };
  for (const Row &row : rows) {
    KVGameObj *object = make(row.data, row.team, row.given);
    EXPECT_STREQ(object->GetName(), row.name) << row.data << " team " << row.team;
    EXPECT_STREQ(object->GetFirstName(), row.first) << row.data << " team " << row.team;
    EXPECT_STREQ(object->GetDefaultMount(0), row.mount0) << row.data << " team " << row.team;
    EXPECT_STREQ(object->GetDefaultMount(1), row.mount1) << row.data << " team " << row.team;
    object->deleteObject();
  }
  KVGameObj *unlisted = make("LookUnlisted", OST_NEUTRAL, "Kept");
  evalScript("%o = " + std::to_string(unlisted->getId()) + "; %o.GenerateName();");
  EXPECT_STREQ(unlisted->GetName(), "Kept") << "no list, no new name";
  unlisted->deleteObject();
  names->Clear();
}

// ---- zones --------------------------------------------------------------------------------

TEST_F(LookTest, ObjectsNameTheZonesTheyStandInAndTheZoneQueriesFindServerCharacters)
{
  ASSERT_NE(addZonedTerrain(), nullptr);
  // The rock stands in the pond first, on the ranger's team, but is no character.
  KVGameObj *rock = make("RockA", "Rock", squareCentre(5, 6), 2);
  KVGameObj *ann = make("Ann", "Settler", squareCentre(3, 4), 1);
  KVGameObj *rick = make("Rick", "Ranger", squareCentre(5, 6), 2);
  KVGameObj *bob = make("Bob", "Settler", squareCentre(13, 13), 1);
  KVGameObj *marsh = make("Marshy", "Settler", squareCentre(8, 8), 1);
  ASSERT_TRUE(rock && ann && rick && bob && marsh);
  ASSERT_TRUE(mDatabase->GetList(KVObjectDatabase::ServerCharacters)->Contains(rick->getId()));
  const std::string annId = std::to_string(ann->getId()), rickId = std::to_string(rick->getId());

  struct Row {
    std::string script;
    std::string answer;
  };
  const Row rows[] = {
      {"Ann.isInZone(\"pond\")", "1"},
      {"Ann.isInZone(\"REEDS\")", "1"},
      {"Ann.isInZone(\"Lake\")", "0"},
      {"Rick.isInZone(\"Reeds\")", "0"},
      {"Bob.isInZone(\"Pond\")", "0"},
      {"Ann.GetZoneLocations()", "Reeds Pond"},
      {"Rick.GetZoneLocations()", "Pond"},
      {"Bob.GetZoneLocations()", ""},
      {"KVGIsTeamInZone(2, \"Pond\")", rickId},
      {"KVGIsTeamInZone(1, \"pond\")", annId},
      {"KVGIsTeamInZone(3, \"Pond\")", "0"},
      {"KVGIsTeamInZone(1, \"Lake\")", "0"},
      {"KVGIsTypeInZone(\"Ranger\", \"Pond\")", rickId},
      {"KVGIsTypeInZone(\"Settler\", \"Pond\")", annId},
      {"KVGIsTypeInZone(\"Ranger\", \"Reeds\")", "0"},
      {"KVGIsTypeInZone(\"Rock\", \"Pond\")", "0"},
      {"KVGIsTypeInZone(\"NoSuchBlock\", \"Pond\")", "0"},
      {"KVGIsNameInZone(\"Rick\", \"Pond\")", rickId},
      {"KVGIsNameInZone(" + rickId + ", \"Pond\")", rickId},
      {"KVGIsNameInZone(\"Bob\", \"Pond\")", "0"},
      {"KVGIsNameInZone(\"RockA\", \"Pond\")", "0"},
      {"KVGIsNameInZone(\"Nobody\", \"Pond\")", "0"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(evalScript("return " + row.script + ";"), row.answer) << row.script;

  // Twenty names of 29 characters are cut at 511.
  const std::string cut = evalScript("return Marshy.GetZoneLocations();");
  EXPECT_EQ(cut.size(), 511u);
  EXPECT_EQ(cut.substr(0, 30), "Marsh19xxxxxxxxxxxxxxxxxxxxxx ");
  EXPECT_TRUE(marsh->IsInZone("marsh00xxxxxxxxxxxxxxxxxxxxxx")); // the one the text lost

  // Off the map and without a terrain nothing is found.
  evalScript("Bob.setTransform(\"-5000 -5000 0 0 0 1 0\");");
  EXPECT_EQ(evalScript("return Bob.GetZoneLocations();"), "");
  evalScript("Terrain.delete();");
  EXPECT_EQ(evalScript("return Ann.isInZone(\"Pond\");"), "0");
  EXPECT_EQ(evalScript("return KVGIsTeamInZone(1, \"Pond\");"), "0");
}

// ---- sight and the camera -----------------------------------------------------------------

TEST_F(LookTest, SightAndTheGameCameraAnswerForTheObjectsNamed)
{
  evalScript(R"(
    datablock KVGameObjData(Eye) { sightRange = 10; boundingBox = "2 2 2"; };
    datablock KVGameObjData(NoEye) { sightRange = -4; boundingBox = "2 2 2"; };
  )");
  KVGameObj *eye = make("EyeA", "Eye", "0 0 0", 1);
  ASSERT_NE(make("NearA", "Rock", "9 0 0", 1), nullptr);
  ASSERT_NE(make("FarA", "Rock", "20 0 0", 1), nullptr);
  ASSERT_NE(make("BlindA", "NoEye", "2 0 0", 1), nullptr);
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(evalScript("return EyeA.IsWithinSight(NearA);"), "1");
  EXPECT_EQ(evalScript("return EyeA.IsWithinSight(FarA);"), "0");
  EXPECT_EQ(evalScript("return EyeA.IsWithinSight(Nothing);"), "0");
  // A negative range sees what touches the object.
  EXPECT_EQ(evalScript("return BlindA.IsWithinSight(EyeA);"), "0");
  evalScript("BlindA.setTransform(\"0.5 0 0 0 0 1 0\");");
  EXPECT_EQ(evalScript("return BlindA.IsWithinSight(EyeA);"), "1");

  // Without a play view nothing is in the camera's view; with one, it answers.
  KVGameObj::sInGameCameraView = nullptr;
  EXPECT_EQ(evalScript("return EyeA.IsVisibleToCamera();"), "0");
  static U32 seen;
  seen = eye->getId();
  KVGameObj::sInGameCameraView = [](KVGameObj *object) { return object->getId() == seen; };
  EXPECT_EQ(evalScript("return EyeA.IsVisibleToCamera();"), "1");
  EXPECT_EQ(evalScript("return FarA.IsVisibleToCamera();"), "0");
}

// ---- filing order -------------------------------------------------------------------------

TEST_F(LookTest, AnObjectIsFiledByItsComponentsKindOnceTheyAreMade)
{
  // The data block's onAdd runs once the components are made and filed.
  // (Script functions outlive the test: the block's name is this test's own.)
  evalScript(R"(
    datablock KVGameObjData(LookFiledSettler) { addCmpData = "SettlerCharacter"; };
    function LookFiledSettler::onAdd(%this, %obj)
    {
      $seen = kvgGetServerCharacterList().Contains(%obj) SPC kvgGetServerOtherList().Contains(%obj);
    }
  )");
  // The object's own onAdd comes last: filed, with its save id. (It stays
  // defined for later tests, doing nothing without the flag.)
  evalScript(R"(
    function KVGameObj::onAdd(%this)
    {
      if ($lookWatchAdd)
        $rockSeen = kvgGetServerOtherList().Contains(%this) SPC (%this.getSaveID() > 0);
    }
    $lookWatchAdd = true;
  )");
  KVGameObj *ann = make("Ann", "LookFiledSettler", "0 0 0", 1);
  KVGameObj *rock = make("RockA", "Rock", "4 0 0", 1);
  ASSERT_TRUE(ann && rock);
  EXPECT_EQ(evalScript("return $seen;"), "1 0");
  EXPECT_EQ(evalScript("return $rockSeen;"), "1 1");

  // An onAdd (the object's or its data block's) that deletes the object:
  // the add completes, the object goes with the next sim events and leaves
  // no list entry behind.
  evalScript(R"(
    function KVGameObj::onAdd(%this) { if ($lookWatchAdd && %this.getDataBlock() == Rock.getId()) %this.delete(); }
    datablock KVGameObjData(LookDoomed) { healthMax = 10; };
    function LookDoomed::onAdd(%this, %obj) { %obj.delete(); }
  )");
  for (const char *data : {"Rock", "LookDoomed"}) {
    const std::string doomed = evalScript(std::string("return new KVGameObj() { dataBlock = ") + data + "; };");
    ASSERT_NE(doomed, "0") << data;
    Sim::advanceTime(1);
    EXPECT_EQ(Sim::findObject(doomed.c_str()), nullptr) << data;
    EXPECT_FALSE(mDatabase->GetList(KVObjectDatabase::ServerOthers)->Contains(U32(dAtoi(doomed.c_str())))) << data;
  }
  EXPECT_NE(mObjects->QueryInterface(ann->getId(), CID_CHARACTER), nullptr);
  // Without components an object is one of the others.
  EXPECT_TRUE(mDatabase->GetList(KVObjectDatabase::ServerOthers)->Contains(rock->getId()));
  EXPECT_FALSE(mDatabase->GetList(KVObjectDatabase::ServerOthers)->Contains(ann->getId()));
}
