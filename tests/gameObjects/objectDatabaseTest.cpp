// The object database's lists and matches, the objects' mounts and hot
// spots, the effect manager's script functions and the field defaults a new
// object has before anything sets them.
#include <cmath>

#include "console/core/consoleTypes.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "objTestEnv.h"
#include "terrain/gridObject.h"

using namespace KVG;

class DbCmpData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;
  DECLARE_CONOBJECT(DbCmpData);
  static void initPersistFields()
  {
    Parent::initPersistFields();
    addField("kind", TypeString, Offset(kind, DbCmpData));
  }
  const char *GetComponentName() const override { return kind; }
  StringTableEntry kind = StringTable->insert("");
};
class DbCmp : public IDataComponent {
public:
  typedef IDataComponent Parent;
  DECLARE_CONOBJECT(DbCmp);
  S32 GetComponentId() const override { return mId; }
  S32 mId = CID_CHARACTER;
};

IMPLEMENT_CO_DATABLOCK_V1(DbCmpData);
IMPLEMENT_CO_NETOBJECT_V1(DbCmp);

namespace {
template <S32 ID> IComponent *createDbCmp(IDataComponentData *data)
{
  DbCmp *component = new DbCmp;
  component->mId = ID;
  component->setDataBlock(data);
  if (!component->registerObject()) {
    delete component;
    return nullptr;
  }
  return component;
}
void destroyDbCmp(IComponent *component) { component->GetSimObject()->deleteObject(); }
} // namespace

class DatabaseTest : public ObjTest {
protected:
  void SetUp() override
  {
    ObjTest::SetUp();
    mDatabase = new KVObjectDatabase;
    mEffects = new KVEffectManager;
    mLights = new KVLightManager;
    mObjects->RegisterComponentType(CID_AI, createDbCmp<CID_AI>, destroyDbCmp, _StringTable::hashString("AI"));
    mObjects->RegisterComponentType(CID_CHARACTER, createDbCmp<CID_CHARACTER>, destroyDbCmp,
                                    _StringTable::hashString("Character"));
    mObjects->RegisterComponentType(CID_BUILDING, createDbCmp<CID_BUILDING>, destroyDbCmp,
                                    _StringTable::hashString("Building"));
    evalScript(R"(
      kvgBuildObjectDatabase();
      datablock DbCmpData(DbAI) { kind = "AI"; };
      datablock DbCmpData(DbBody) { kind = "Character"; };
      datablock DbCmpData(DbHouse) { kind = "Building"; };
      datablock KVGameObjData(Farmer) { addCmpData = "DbAI"; addCmpData = "DbBody"; };
      datablock KVGameObjData(Barn) { addCmpData = "DbHouse"; };
      datablock KVGameObjData(Rock) { footprintSize = "2 2"; footprintCenter = "1 1"; addHotSpot = "1 1 45 dig";
                                      addHotSpot = "2 1 0 rest"; addIdle = "wave 2.5 hat 3 cane";
                                      addMount = "axe 2"; addMount = "pick 2"; };
    )");
  }
  void TearDown() override
  {
    evalScript("kvgDestroyObjectDatabase();");
    ObjTest::TearDown();
    delete mLights;
    delete mEffects;
    delete mDatabase;
  }
  KVGameObj *make(const char *data, S32 team = 1)
  {
    return dynamic_cast<KVGameObj *>(Sim::findObject(
        evalScript(std::string("return new KVGameObj() { dataBlock = ") + data + "; teamNumber = " +
                   std::to_string(team) + "; };")
            .c_str()));
  }
  KVObjectDatabase *mDatabase = nullptr;
  KVEffectManager *mEffects = nullptr;
  KVLightManager *mLights = nullptr;
};

TEST_F(DatabaseTest, ObjectsLandInTheListOfTheirKindAndLeaveEveryList)
{
  KVGameObj *farmer = make("Farmer");
  KVGameObj *barn = make("Barn");
  KVGameObj *rock = make("Rock");
  ASSERT_TRUE(farmer && barn && rock);
  // AI first, character second: a character, not an other.
  EXPECT_TRUE(mDatabase->GetList(KVObjectDatabase::ServerCharacters)->Contains(farmer->getId()));
  EXPECT_FALSE(mDatabase->GetList(KVObjectDatabase::ServerOthers)->Contains(farmer->getId()));
  EXPECT_TRUE(mDatabase->GetList(KVObjectDatabase::ServerBuildings)->Contains(barn->getId()));
  EXPECT_TRUE(mDatabase->GetList(KVObjectDatabase::ServerOthers)->Contains(rock->getId()));
  EXPECT_EQ(evalScript("return kvgGetServerCharacterList();"),
            std::to_string(mDatabase->GetList(KVObjectDatabase::ServerCharacters)->getId()));
  EXPECT_EQ(evalScript("return kvgGetServerBuildingListMatchCount(1, 4, \"\");"), "1");
  EXPECT_EQ(evalScript("return kvgGetServerBuildingListMatchCount(1, 4, \"BARN\");"), "1");
  EXPECT_EQ(evalScript("return kvgGetServerBuildingListMatchCount(1, 4, \"Rock\");"), "0");
  EXPECT_EQ(evalScript("return kvgGetServerBuildingListMatchCount(2, 4, \"\");"), "0");
  // A character with no health is never matched; a building match ignores health.
  evalScript("$found = new KVGameObjList();");
  evalScript("KVGGetServerCharacterListMatch($found, 1, \"farmer\");");
  EXPECT_EQ(evalScript("return $found.GetSize();"), "1");
  farmer->SetHealth(0.0f);
  barn->SetHealth(0.0f);
  evalScript("KVGGetServerCharacterListMatch($found, 1);");
  EXPECT_EQ(evalScript("return $found.GetSize();"), "0");
  EXPECT_EQ(evalScript("return kvgGetServerBuildingListMatchCount(1, 4, \"\");"), "1");
  evalScript("KVGGetServerOtherListMatch($found, \"rock\");");
  EXPECT_EQ(evalScript("return $found.GetSize();"), "1");
  // Removal from the sim leaves every list.
  const U32 id = rock->getId();
  rock->deleteObject();
  for (S32 index = 0; index < KVObjectDatabase::ListCount; ++index) {
    if (KVGameObjList *list = mDatabase->GetList(index)) {
      EXPECT_FALSE(list->Contains(id));
    }
  }
  // The lists go with the database's destruction; the selection is only dropped.
  evalScript("kvgSetSelectedGroup($found);");
  EXPECT_NE(mDatabase->GetSelectedGroup(), nullptr);
  evalScript("kvgDestroyObjectDatabase();");
  EXPECT_EQ(evalScript("return kvgGetServerCharacterList();"), "0");
  EXPECT_EQ(mDatabase->GetSelectedGroup(), nullptr);
  EXPECT_EQ(evalScript("return isObject($found);"), "1");
}

TEST_F(DatabaseTest, MountsHotSpotsAndIdles)
{
  KVGameObj *rock = make("Rock");
  ASSERT_NE(rock, nullptr);
  // The later mount of a position wins; temporary names stack over it.
  EXPECT_EQ(evalScript(std::string("return ") + std::to_string(rock->getId()) + ".GetDefaultMount(2);"), "pick");
  // Names are interned ignoring case: compared the same way.
  rock->PushTempMount(3, "plainSaw", false);
  rock->PushTempMount(3, "prioritySaw", true);
  EXPECT_STRCASEEQ(rock->GetTempMount(3), "prioritySaw");
  EXPECT_TRUE(rock->HasTempMount(3, "PRIORITYSAW", true));
  EXPECT_TRUE(rock->PopTempMount(3, "prioritysaw"));
  EXPECT_STRCASEEQ(rock->GetTempMount(3), "plainSaw");
  EXPECT_FALSE(rock->PushTempMount(8, "C", false));
  // Five words: one prop pair, the fifth word left out.
  EXPECT_EQ(evalScript("return Rock.getIdleAnimationPropCount(0);"), "1");
  EXPECT_EQ(evalScript("return Rock.getIdleAnimationMountPos(0, 0);"), "3");
  EXPECT_EQ(evalScript("return Rock.getIdleAnimationMountPos(0, 1);"), "-1");
  // A hot spot at the footprint centre lies at the object's position; the
  // angle turns with the footprint.
  MatrixF mat(true);
  mat.setPosition(Point3F(10.0f, 20.0f, 0.0f));
  rock->setTransform(mat);
  rock->SetRotationZ(F32(M_PI / 2.0), true);
  const Point3F spot = rock->GetHotSpotPosition(0);
  EXPECT_NEAR(spot.x, 10.0f, 1e-4f);
  EXPECT_NEAR(spot.y, 20.0f, 1e-4f);
  EXPECT_NEAR(rock->GetHotSpotAngle(0), F32(M_PI / 4.0 + M_PI / 2.0), 1e-4f);
  // Occupying a spot twice keeps two pairs.
  rock->OccupyHotSpot(5, 0);
  rock->OccupyHotSpot(6, 0);
  EXPECT_EQ(rock->NumAvailableHotSpots(), 0);
  EXPECT_EQ(rock->GetAvailableHotSpot(), -1); // as many pairs as spots
  rock->UnoccupyHotSpot(5);
  EXPECT_EQ(rock->GetAvailableHotSpot(), 1);
  EXPECT_EQ(rock->GetObjectHotSpot(6), 0);
  EXPECT_EQ(rock->GetObjectHotSpot(5), -1);
  // The degrees form of SetRotationZ is the radians form.
  evalScript(std::string("%o = ") + std::to_string(rock->getId()) + "; %o.SetRotationZ(90, true);");
  const F32 degrees = rock->ComputeZRotation();
  evalScript(std::string("%o = ") + std::to_string(rock->getId()) + "; %o.SetRotationZ(" + std::to_string(M_PI / 2.0) +
             ");");
  EXPECT_NEAR(rock->ComputeZRotation(), degrees, 1e-4f);
  EXPECT_NEAR(degrees, F32(M_PI / 2.0), 1e-4f);
}

TEST_F(DatabaseTest, TheEffectFunctionsAnswerWithoutAnEffectsFramework)
{
  KVGameObj *rock = make("Rock");
  const std::string id = std::to_string(rock->getId());
  EXPECT_EQ(evalScript("return startEffect(" + id + ", \"nothing\");"), "0");
  EXPECT_EQ(evalScript("return stopEffect(" + id + ", \"nothing\");"), "1");
  EXPECT_EQ(evalScript("return turnLightOff(" + id + ");"), "1");
  EXPECT_EQ(evalScript("return turnLightOff(99999999);"), "0");
  EXPECT_EQ(evalScript("return HasEffect(" + id + ", \"nothing\");"), "0");
  EXPECT_TRUE(rock->GetEffects().empty());
}

// Read before anything sets them, the two overrides have their defaults.
TEST_F(DatabaseTest, CanDamageAndBuildOverHaveDefaultsAtConstruction)
{
  KVGameObj fresh;
  EXPECT_STREQ(fresh.getDataField(StringTable->insert("canDamage"), nullptr), "1");
  EXPECT_STREQ(fresh.getDataField(StringTable->insert("buildOver"), nullptr), "0");
  EXPECT_FALSE(fresh.CanBeDamaged()); // no data block
  KVGameObj *rock = make("Rock");
  EXPECT_TRUE(rock->CanBeDamaged());
  EXPECT_FALSE(rock->CanBuildOver());
  evalScript("Rock.canDamage = false;");
  EXPECT_TRUE(make("Rock")->CanBeDamaged() == false);
  // The tiles find the object as theirs.
  EXPECT_EQ(bf2terr::findGridObject(S32(rock->getId())), static_cast<bf2terr::GridObject *>(rock));
}

TEST_F(DatabaseTest, RaysHitTheBoxAndTheDragRectanglePicksLiveIdlePlayerObjects)
{
  KVGameObj *rock = make("Rock");
  MatrixF mat(true);
  mat.setPosition(Point3F(10.0f, 20.0f, 0.0f));
  rock->setTransform(mat);
  // The default 5 x 5 x 5 box: a ray down from 10 above enters at the top.
  RayHit hit;
  ASSERT_TRUE(rock->castRay(Point3F(0.0f, 0.0f, 10.0f), Point3F(0.0f, 0.0f, -10.0f), &hit));
  EXPECT_FLOAT_EQ(hit.t, 0.25f);
  EXPECT_FLOAT_EQ(hit.point.z, 5.0f);
  EXPECT_FLOAT_EQ(hit.normal.z, 1.0f);
  EXPECT_FALSE(rock->castRay(Point3F(4.0f, 0.0f, 10.0f), Point3F(4.0f, 0.0f, -10.0f), &hit));
  // Four planes facing out of the square (0, 0)-(30, 30); in front is outside.
  const PlaneF around[4] = {PlaneF(-1, 0, 0, 0), PlaneF(1, 0, 0, -30), PlaneF(0, -1, 0, 0), PlaneF(0, 1, 0, -30)};
  const PlaneF away[4] = {PlaneF(-1, 0, 0, 100), PlaneF(1, 0, 0, -130), PlaneF(0, -1, 0, 0), PlaneF(0, 1, 0, -30)};
  const PlaneF across[4] = {PlaneF(-1, 0, 0, 11), PlaneF(1, 0, 0, -30), PlaneF(0, -1, 0, 0), PlaneF(0, 1, 0, -30)};
  Point3F corners[4];
  EXPECT_TRUE(rock->testSelectionVolume(around, corners));
  EXPECT_FALSE(rock->testSelectionVolume(away, corners));
  EXPECT_TRUE(rock->testSelectionVolume(across, corners)); // the rectangle's edge cuts the box
  rock->StartHealing();
  EXPECT_FALSE(rock->testSelectionVolume(around, corners));
  rock->StopHealing();
  rock->ChangeTeam(OST_BANDIT, false);
  EXPECT_FALSE(rock->testSelectionVolume(around, corners));
}
