// The component core and the object manager: kinds, creation, filing,
// queries, destruction, subscriptions and the owner's deletion.
#include <functional>

#include "console/sim/simSet.h"
#include "core/stringTable.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/componentFactory.h"
#include "objTestEnv.h"
#include "gameObjects/testComponents.h"

using namespace KVG;

// Builds a small world for the object manager and checks what it does to components. The fixture
// registers a camera that needs no data block and a building class that needs one, the latter
// under two component ids, before any test looks up a name, an id or an interface. The tests
// create components, file them under owner objects, query, remove and destroy them, directly or
// through script functions. Two counts tell the states apart: live components are found by walking
// the root group, filed ones by asking the manager's database, so a detached component shows only
// in the first.
class TestCmpData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;
  DECLARE_CONOBJECT(TestCmpData);
  // This name alone decides which component type is made from the block: both test blocks are of
  // this class, yet one gives a building and the other a target building.
  const char *GetComponentName() const override { return name; }
  // Only the pointer is kept, so the text must outlive the data block; the callers pass string
  // literals.
  const char *name = "Building";
};

// Serves as both the building and the target building. The id is a plain member instead of a
// constant for that reason, and it starts as the building's.
class TestBuildingCmp : public IDataComponent {
public:
  typedef IDataComponent Parent;
  DECLARE_CONOBJECT(TestBuildingCmp);
  S32 GetComponentId() const override { return mId; }
  S32 HandleMsg(KVMsg *) override
  {
    // The subscription test reads this count to see that a routed message really reached the
    // component.
    ++messages;
    return 0;
  }
  S32 mId = CID_BUILDING;
  U32 messages = 0;
};

namespace {

// Create function for the camera type. It ignores the data block, which is why this type can be
// made from its id or name alone.
IComponent *createCamera(IDataComponentData *)
{
  CountingCmp *component = new CountingCmp;
  // An object that did not register is unknown to the simulation, so it is freed with a plain
  // delete, and the caller gets null.
  if (!component->registerObject()) {
    delete component;
    return nullptr;
  }
  // The root group is where liveComponents looks; a component outside it would not be counted.
  Sim::getRootGroup()->addObject(component);
  return component;
}

// Destroy function for one component id. Null and components with another id are left alone, so
// calling it with the wrong type changes nothing.
template <S32 ID> void destroyAny(IComponent *component)
{
  if (component && component->GetComponentId() == ID)
    component->GetSimObject()->deleteObject();
}

// Live component objects in the root group.
S32 liveComponents()
{
  // Counts direct members of the root group whether filed or not; ToComponent gives null for
  // owners, data blocks and other plain objects, which are skipped.
  S32 count = 0;
  for (SimObject *object : *Sim::getRootGroup())
    if (ToComponent(object))
      ++count;
  return count;
}

} // namespace

IMPLEMENT_CO_DATABLOCK_V1(TestCmpData);
IMPLEMENT_CO_NETOBJECT_V1(TestBuildingCmp);

class ComponentTest : public ObjTest {
protected:
  // The base SetUp must run first, since mObjects is used right after it. CID_PROP is deliberately
  // given no create function here: the error test needs a valid id without one.
  void SetUp() override
  {
    ObjTest::SetUp();
    mObjects->RegisterInterfaceWithComponent(IID_CAMERA, CID_MINIMAPCAM);
    // Types are filed under the hash of their name, and the hash ignores case, so "minimapcamera"
    // would find this one too.
    mObjects->RegisterComponentType(CID_MINIMAPCAM, createCamera, destroyAny<CID_MINIMAPCAM>,
                                    _StringTable::hashString("MinimapCamera"));
    mObjects->RegisterInterfaceWithComponent(IID_BUILDING, CID_BUILDING);
    mObjects->RegisterComponentType(CID_BUILDING, CreateTestComponent<TestBuildingCmp, CID_BUILDING>, destroyAny<CID_BUILDING>,
                                    _StringTable::hashString("Building"));
    // Only the plain building id subscribes to message types 9 and 10; target buildings do not
    // count towards these subscriptions.
    mObjects->RegisterToMsgType(CID_BUILDING, 9);
    mObjects->RegisterToMsgType(CID_BUILDING, 10);
    // The building interface now maps to two component ids, so a query for it can be answered by
    // either kind.
    mObjects->RegisterInterfaceWithComponent(IID_BUILDING, CID_TARGETBUILDING);
    mObjects->RegisterComponentType(CID_TARGETBUILDING, CreateTestComponent<TestBuildingCmp, CID_TARGETBUILDING>,
                                    destroyAny<CID_TARGETBUILDING>, _StringTable::hashString("TargetBuilding"));
    // These names must match the ones hashed above, or no type is found when a component is made
    // from the block.
    mBuildingData = makeData("Building");
    mTargetData = makeData("TargetBuilding");
  }

  // Makes a registered data block in the root group. A failed registration is only recorded with
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  TestCmpData *makeData(const char *name)
  {
    TestCmpData *data = new TestCmpData;
    data->name = name;
    EXPECT_TRUE(data->registerObject());
    Sim::getRootGroup()->addObject(data);
    return data;
  }

  // Number of components of one type filed under owners; detached ones are not in it.
  size_t filed(S32 cid) { return mObjects->GetDatabase()->GetComponentCount(cid); }

  TestCmpData *mBuildingData = nullptr;
  TestCmpData *mTargetData = nullptr;
};

// The shared create and destroy functions: the data block set, the object
// registered in the root group, none left when it does not register;
// destroyed only for its own id.
TEST_F(ComponentTest, TheComponentFactoryMakesWithTheDataBlockAndDestroysByItsId)
{
  // The later counts are relative to this one, so the test does not depend on what the base
  // fixture put into the root group.
  const S32 before = liveComponents();
  IComponent *made = CreateComponentOf<TestBuildingCmp>(mBuildingData);
  ASSERT_NE(made, nullptr);
  auto *object = static_cast<TestBuildingCmp *>(made);
  EXPECT_EQ(object->getDataBlock(), mBuildingData);
  EXPECT_TRUE(object->isProperlyAdded());
  EXPECT_EQ(object->getGroup(), Sim::getRootGroup());
  EXPECT_EQ(liveComponents(), before + 1);

  // Without its data block a data component does not register: nothing is left.
  EXPECT_EQ(CreateComponentOf<TestBuildingCmp>(nullptr), nullptr);
  EXPECT_EQ(liveComponents(), before + 1);

  // The component's id is CID_BUILDING, so the destroy function for CID_PROP must leave it, and
  // the one for the right id must accept null.
  DestroyComponentOf<CID_PROP>(made);
  DestroyComponentOf<CID_BUILDING>(nullptr);
  EXPECT_EQ(liveComponents(), before + 1);
  // Taken before the destruction, because the object cannot be asked afterwards; the lookup by id
  // then proves it is gone.
  SimObjectId id = object->getId();
  DestroyComponentOf<CID_BUILDING>(made);
  EXPECT_EQ(Sim::findObjectById(id), nullptr);
  EXPECT_EQ(liveComponents(), before);
}

// One table of steps over one world; after each step the live component
// objects and the filed counts of the camera, building and target types.
TEST_F(ComponentTest, KindsCreationFilingQueriesAndDestruction)
{
  // The first owner gets the camera and the target building, the second the building, so the
  // fallback can be tested on owners that hold just one of the two kinds.
  TestObj *a = makeObject();
  TestObj *b = makeObject();
  // The steps capture these by reference and hand components on to later steps, so the order of
  // the table cannot be changed freely.
  IComponent *camera = nullptr;
  IComponent *building = nullptr;
  IComponent *target = nullptr;

  // One action with the counts expected after it. The action returns whether its own checks held;
  // live counts objects in the root group, the other three count filed components.
  struct Step {
    const char *what;
    std::function<bool()> act;
    S32 live;
    size_t cameras, buildings, targets;
  };
  const Step steps[] = {
      {"the kinds are found by the hash of their names, in any case",
       [&] {
         KVGameObjDB *db = mObjects->GetDatabase();
         return db->FindTypeByName(_StringTable::hashString("building")) == CID_BUILDING &&
                db->FindTypeByName(_StringTable::hashString("TARGETBUILDING")) == CID_TARGETBUILDING &&
                db->FindTypeByName(_StringTable::hashString("MinimapCamera")) == CID_MINIMAPCAM &&
                db->FindTypeByName(_StringTable::hashString("Nothing")) == CID_INVALID;
       },
       0, 0, 0, 0},
      {"a camera needs no data block: registered, detached",
       [&] {
         // Creation and filing are separate: afterwards one component is live, but the filed
         // camera count is still 0.
         camera = mObjects->CreateComponent(CID_MINIMAPCAM);
         return camera && camera->GetSimObject()->isProperlyAdded() && !camera->IsAttached() &&
                camera->GetOwnerId() == 0;
       },
       1, 0, 0, 0},
      {"a data component without a data block is not made and leaves nothing",
       [&] { return mObjects->CreateComponent(CID_BUILDING) == nullptr; }, 1, 0, 0, 0},
      {"from its data block the target building is made",
       [&] {
         // Camera and target building are now live, which makes 2, and neither is filed yet.
         target = mObjects->CreateComponentFromData(mTargetData);
         return target && target->GetComponentId() == CID_TARGETBUILDING && target->IsDataComponent();
       },
       2, 0, 0, 0},
      {"filing the camera attaches it",
       [&] { return mObjects->AddComponentToObject(a->getId(), camera) && camera->GetOwnerId() == a->getId(); }, 2,
       1, 0, 0},
      {"a second camera for the same owner is refused and destroyed again",
       [&] { return !mObjects->AddComponentByName(a->getId(), "MinimapCamera"); }, 2, 1, 0, 0},
      {"a filed component is not filed under another owner",
       [&] { return !mObjects->AddComponentToObject(b->getId(), camera); }, 2, 1, 0, 0},
      {"the target building filed: a query for the building falls back to it",
       [&] {
         // The owner has no plain building, so asking for CID_BUILDING returns the target
         // building. Filing also sets the owner's building type bit, which the removal step
         // expects to be cleared again.
         return mObjects->AddComponentToObject(a->getId(), target) &&
                mObjects->QueryInterface(a->getId(), CID_BUILDING) == target &&
                mObjects->QueryInterface(a->getId(), CID_TARGETBUILDING) == target &&
                (a->getTypeMask() & KVGameObj::BuildingObjectType);
       },
       2, 1, 0, 1},
      {"a building alone is no target building (no fallback the other way)",
       [&] {
         building = mObjects->CreateComponentFromData(mBuildingData);
         return building && mObjects->AddComponentToObject(b->getId(), building) &&
                mObjects->QueryInterface(b->getId(), CID_TARGETBUILDING) == nullptr &&
                mObjects->QueryInterface(b->getId(), CID_BUILDING) == building;
       },
       3, 1, 1, 1},
      {"the interface query gives the building before the target building",
       [&] {
         // A target building joins the building on the same owner, so both could answer the
         // interface query. It is destroyed within the step, after the result is stored, which is
         // why the counts stay at 3, 1, 1, 1.
         IComponent *second = mObjects->CreateComponentFromData(mTargetData);
         const bool ok = mObjects->AddComponentToObject(b->getId(), second) &&
                         mObjects->GetInterface(b->getId(), IID_BUILDING) == building &&
                         mObjects->HasInterface(b->getId(), IID_BUILDING) &&
                         !mObjects->HasInterface(b->getId(), IID_CAMERA);
         mObjects->DestroyComponent(second);
         return ok;
       },
       3, 1, 1, 1},
      {"removing keeps the object, detaches it and clears the owner's type bit",
       [&] {
         // The target count falls from 1 to 0 while 3 components stay live: removal gives up the
         // filing, not the object. The pointer stays valid and is destroyed after the loop.
         mObjects->RemoveComponentFromObject(target);
         return target->GetOwnerId() == 0 && !target->IsAttached() &&
                !(a->getTypeMask() & KVGameObj::BuildingObjectType) && target->GetSimObject()->isProperlyAdded();
       },
       3, 1, 1, 0},
      {"removing by a name the owner lacks changes nothing",
       [&] {
         // "Building" is a known type that this owner does not have, so nothing is raised; a name
         // that no type has raises an exception instead.
         mObjects->RemoveComponentByName(a->getId(), "Building");
         return camera->GetOwnerId() == a->getId();
       },
       3, 1, 1, 0},
      {"destroying a filed component takes it out of the tables first",
       [&] { return mObjects->DestroyComponent(building) == 1; }, 2, 1, 0, 0},
      {"deleting the owner on the server destroys its components",
       [&] {
         // The camera goes with its owner, taking the live count from 2 to 1. The target building
         // was detached earlier and survives. The owner's pointer must not be used after this
         // step.
         a->deleteObject();
         return true;
       },
       1, 0, 0, 0},
  };
  for (const Step &step : steps) {
    // Names the step in every failure below, as the checks themselves are the same for each one.
    SCOPED_TRACE(step.what);
    EXPECT_TRUE(step.act());
    EXPECT_EQ(liveComponents(), step.live);
    EXPECT_EQ(filed(CID_MINIMAPCAM), step.cameras);
    EXPECT_EQ(filed(CID_BUILDING), step.buildings);
    EXPECT_EQ(filed(CID_TARGETBUILDING), step.targets);
  }
  // The detached target building is the one left.
  mObjects->DestroyComponent(target);
  EXPECT_EQ(liveComponents(), 0);
}

// Checks code, innermost message and function name of each error. The calls by name report the
// inner function, so a failed CreateComponentByName names CreateComponent. The same unknown name
// gives code 2 when creating but code 1, an out of bounds integer, when removing.
TEST_F(ComponentTest, BadNamesAndIdsRaiseTheWrappedGameError)
{
  struct Case {
    const char *what;
    std::function<void()> call;
    S32 code;
    const char *message;
    const char *function;
  };
  TestObj *a = makeObject();
  const Case cases[] = {
      {"unknown type name", [&] { mObjects->CreateComponentByName("Nope"); }, 2, "Component name is incorrect: Nope",
       "KVG::ObjectMan::CreateComponent"},
      {"id out of range", [&] { mObjects->CreateComponent(11); }, 1, "Out of bounds integer",
       "KVG::ObjectMan::CreateComponent"},
      {"type without a create function", [&] { mObjects->CreateComponent(CID_PROP); }, 2, "NULL pointer",
       "KVG::ObjectMan::CreateComponent"},
      {"removing by an unknown name", [&] { mObjects->RemoveComponentByName(a->getId(), "Nope"); }, 1,
       "Out of bounds integer", "KVG::ObjectMan::RemoveComponentFromObject"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // A call that returns normally is a failure too; without the line after it, a missing
      // exception would pass unnoticed.
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (Exception *e) {
      EXPECT_EQ(e->GetCode(), c.code);
      EXPECT_STREQ(e->GetInnermostMessage().CStr(), c.message);
      EXPECT_STREQ(e->GetFunction().CStr(), c.function);
      // The exception is thrown as a pointer, so whoever catches it has to free it.
      delete e;
    }
  }
}

// The manager stays registered with the router for the building's message types as long as at
// least one such building is live.
TEST_F(ComponentTest, BuildingSubscriptionsFollowTheLiveServerBuildings)
{
  TestObj *owner = makeObject();
  IComponent *first = mObjects->CreateComponentFromData(mBuildingData);
  IComponent *second = mObjects->CreateComponentFromData(mBuildingData);
  mObjects->AddComponentToObject(owner->getId(), first);
  // Both buildings count although only the first is filed: the subscription comes with creation,
  // not with an owner.
  EXPECT_EQ(mObjects->GetMsgSubscriptionCount(9), 2);
  EXPECT_TRUE(mRouter->IsRegistered(mObjects, 9));
  EXPECT_TRUE(mRouter->IsRegistered(mObjects, 10));

  // A destroy message reaches the filed server building through the manager.
  mRouter->Init();
  // The message names the owner's id, under which only the first building is filed, so that one is
  // expected to have counted exactly one message after the update.
  evalScript("MsgSender.sendMsg(9, 0, " + std::to_string(owner->getId()) + ");");
  mObjects->Update(0.01f);
  EXPECT_EQ(static_cast<TestBuildingCmp *>(first)->messages, 1u);

  // The second building still holds the subscriptions, so they may end only when it is destroyed
  // as well.
  mObjects->DestroyComponent(first);
  EXPECT_TRUE(mRouter->IsRegistered(mObjects, 9));
  mObjects->DestroyComponent(second);
  EXPECT_EQ(mObjects->GetMsgSubscriptionCount(9), 0);
  EXPECT_FALSE(mRouter->IsRegistered(mObjects, 9));
  EXPECT_FALSE(mRouter->IsRegistered(mObjects, 10));
}

// Script callers get "0" or an empty string where the manager refuses or raises an error, so a
// script can test the result and go on.
TEST_F(ComponentTest, ScriptFunctionsAnswerNeutrallyAndFormatTextually)
{
  TestObj *owner = makeObject();
  const std::string id = std::to_string(owner->getId());
  // The name alone brings no data block, so the building cannot be made; the camera can, once per
  // owner. The live count of 1 below shows that neither refused call left an object behind.
  EXPECT_EQ(callFunction({"addStrCmpToObject", id, "Building"}), "0");
  EXPECT_EQ(callFunction({"addStrCmpToObject", id, "MinimapCamera"}), "1");
  EXPECT_EQ(callFunction({"addStrCmpToObject", id, "MinimapCamera"}), "0");
  EXPECT_EQ(liveComponents(), 1);
  // Component ids go in as text: 3 finds the camera just added, 4 finds nothing on this owner.
  const std::string camera = callFunction({"KVGQueryInterface", id, "3"});
  EXPECT_NE(camera, "0");
  EXPECT_EQ(callFunction({"KVGGetAttachedObjId", camera}), id);
  EXPECT_EQ(callFunction({"KVGQueryInterface", id, "4"}), "0");
  // An unknown name is reported on the console, not thrown into the script.
  EXPECT_EQ(callFunction({"remStrCmpFromObject", id, "Nope"}), "");
  callFunction({"remCmpFromObject", camera});
  EXPECT_EQ(callFunction({"KVGGetAttachedObjId", camera}), "0");

  // Data never reaches a printf: the value goes in textually.
  struct Format {
    // Only the first placeholder takes the value, whatever its letter, and "%%" becomes one
    // percent sign. Placeholders inside the value stay as they are, and a second one in the format
    // is left standing, so "%s and %s" with "one" gives "one and %s".
    const char *format, *value, *expected;
  } formats[] = {
      {"Hello %s!", "world", "Hello world!"},
      {"%d%% done", "%n%s%x", "%n%s%x% done"},
      {"%s and %s", "one", "one and %s"},
      {"no placeholder", "x", "no placeholder"},
  };
  for (const Format &f : formats)
    EXPECT_EQ(callFunction({"kvgFormatObjectString", f.format, f.value}), f.expected) << f.format;
  // The result is cut at 255 characters: 600 go in, 255 come out.
  const std::string longValue(600, 'y');
  EXPECT_EQ(callFunction({"kvgFormatObjectString", "%s", longValue}).size(), 255u);
}

// KVGNextWithComponent finds, from each start, the index a script loop that
// tests isObject(KVGQueryInterface(...)) on every member stops at: a target
// building counts as a building, a plain object and a bare one do not.
TEST_F(ComponentTest, NextWithComponentStopsWhereTheScriptScanStops)
{
  SimSet *set = new SimSet;
  ASSERT_TRUE(set->registerObject());
  Sim::getRootGroup()->addObject(set);
  // A plain object that is no game object: the search has to pass over it without taking it for an
  // owner.
  SimObject *plain = new SimObject;
  ASSERT_TRUE(plain->registerObject());
  Sim::getRootGroup()->addObject(plain);
  std::vector<TestObj *> objects;
  for (int i = 0; i < 5; i++)
    objects.push_back(makeObject());
  mObjects->AddComponentToObject(objects[1]->getId(), mObjects->CreateComponentFromData(mBuildingData));
  mObjects->AddComponentToObject(objects[3]->getId(), mObjects->CreateComponentFromData(mTargetData));
  // With the plain object at index 1, the later objects move up by one: the building's owner sits
  // at index 2, the target building's at 4, and the set has 6 members.
  set->addObject(objects[0]);
  set->addObject(plain);
  for (int i = 1; i < 5; i++)
    set->addObject(objects[size_t(i)]);
  // The reference the native search is compared with. When nothing is found it returns the set's
  // count, which a calling loop takes as its end.
  evalScript("function T_scan(%set, %from, %cid) { for (%i = %from; %i < %set.getCount(); %i++) "
             "if (isObject(KVGQueryInterface(%set.getObject(%i).getId(), %cid))) return %i; "
             "return %set.getCount(); }");
  const std::string id = std::to_string(set->getId());
  const std::string building = std::to_string(CID_BUILDING);
  // No camera is filed here, so the second id covers the search that finds nothing and must give 6
  // from every start. Starts from -1 to 7 reach past both ends of the set.
  for (const std::string &cid : {building, std::to_string(CID_MINIMAPCAM)})
    for (int from = -1; from <= 7; from++) {
      const std::string start = std::to_string(from);
      // A negative start has to act like 0; the script gets the 0 directly because its loop would
      // ask the set for a member at a negative index.
      const std::string scanned = callFunction({"T_scan", id, from < 0 ? "0" : start, cid});
      EXPECT_EQ(callFunction({"KVGNextWithComponent", id, start, cid}), scanned) << cid << " from " << from;
    }
  // From 0 the search stops at the building at 2, from 3 at the target building at 4; a set that
  // does not exist gives 0.
  EXPECT_EQ(callFunction({"KVGNextWithComponent", id, "0", building}), "2");
  EXPECT_EQ(callFunction({"KVGNextWithComponent", id, "3", building}), "4");
  EXPECT_EQ(callFunction({"KVGNextWithComponent", "noSuchSet", "0", building}), "0");
}

// townNextToPing skips only objects the town's pings test passes over: from
// each start it stops at or before where that test, made in script on each
// member, first holds.
TEST_F(ComponentTest, NextToPingStopsNoLaterThanThePingsTest)
{
  SimSet *set = new SimSet;
  ASSERT_TRUE(set->registerObject());
  Sim::getRootGroup()->addObject(set);
  std::vector<TestObj *> objects;
  for (int i = 0; i < 10; i++) {
    objects.push_back(makeObject());
    set->addObject(objects.back());
  }
  auto id = [&](int i) { return std::to_string(objects[size_t(i)]->getId()); };
  // Marks the objects by index: 1 fights, 3 is cursed, 4 is pinged, 6 has a disaster ping. The
  // edge cases are 2 with fighting set to 0, 7 with an emptied ping and 9 with the text "false".
  // Objects 0, 5 and 8 carry no mark.
  evalScript("%o = " + id(1) + "; %o.fighting = 1; %o = " + id(2) + "; %o.fighting = 0; %o = " + id(3) +
             "; %o.cursedSince = 12; $Town::pinged[" + id(4) + "] = 2; $Town::disasterPing[" + id(6) +
             "] = 1; $Town::pinged[" + id(7) + "] = \"\"; %o = " + id(9) + "; %o.fighting = \"false\";");
  evalScript("function T_ping(%set, %from, %bandits) { for (%i = %from; %i < %set.getCount(); %i++) { "
             "%obj = %set.getObject(%i); %id = %obj.getId(); "
             "if (!%obj.fighting && $Town::pinged[%id] $= \"\" && (%bandits $= \"\" || "
             "strstr(%bandits, \" \" @ %id @ \" \") < 0) && %obj.cursedSince $= \"\" && "
             "$Town::disasterPing[%id] $= \"\") continue; return %i; } return %set.getCount(); }");
  const std::string setId = std::to_string(set->getId());
  // The script looks for an id with a space on each side, so the list needs spaces at both ends
  // too; without them a first or last id would not be found.
  const std::string bandits = " 1 " + id(8) + " 3 ";
  std::vector<std::string> stops;
  for (const std::string &b : {std::string(), bandits})
    for (int from = 0; from <= 10; from++) {
      const std::string start = std::to_string(from);
      const std::string native = callFunction({"townNextToPing", setId, start, b});
      const std::string scanned = callFunction({"T_ping", setId, start, b});
      // Stopping early only costs the caller one more test, while stopping late would skip an
      // object that needs a ping; hence a bound and not equality.
      EXPECT_LE(std::stoi(native), std::stoi(scanned)) << "from " << from << " bandits '" << b << "'";
      EXPECT_GE(std::stoi(native), from);
      stops.push_back(native);
    }
  // Stops: the fighter, the cursed one, the pinged one, the disaster's, the
  // bandit; the one fighting "0" and the emptied ping are passed over.
  EXPECT_EQ(callFunction({"townNextToPing", setId, "2", ""}), "3");
  EXPECT_EQ(callFunction({"townNextToPing", setId, "5", ""}), "6");
  // Without bandits the search passes the emptied ping at 7 and the unmarked 8, and stops at 9,
  // whose fighting is the text "false". With the list below, 8 counts as a bandit and stops it
  // first.
  EXPECT_EQ(callFunction({"townNextToPing", setId, "7", ""}), "9");
  EXPECT_EQ(callFunction({"townNextToPing", setId, "7", bandits}), "8");
  EXPECT_EQ(callFunction({"townNextToPing", setId, "10", ""}), "10");
}

// The building is never filed under an owner here, so being off the process list comes from its
// creation and not from attachment.
TEST_F(ComponentTest, ADataComponentLeavesTheEngineProcessList)
{
  IComponent *building = mObjects->CreateComponentFromData(mBuildingData);
  ASSERT_TRUE(building);
  EXPECT_FALSE(static_cast<TestBuildingCmp *>(building)->plIsLinked());
  EXPECT_TRUE(static_cast<TestBuildingCmp *>(building)->getTypeMask() & ComponentObjectType);
}
