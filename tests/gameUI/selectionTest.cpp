// Selection groups: the selection rules of clicks and area picks, the change
// lists, and the shared table that outlives any one KVSelection object. The
// rules read real game objects: their teams and the components the object
// manager holds for them.
#include <map>
#include <vector>

#include "gamebase/gameBaseTestEnv.h"

#include "game/UI/kvControl.h"
#include "game/UI/kvSelection.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"

using KVG::KVControl;
using KVG::KVGameObjList;
using KVG::KVSelection;

// A component of a chosen id: what the object manager answers for kinds.
class KindCmp : public KVG::INetComponent {
public:
  typedef KVG::INetComponent Parent;
  DECLARE_CONOBJECT(KindCmp);
  // The id is read from mId on each call, so one class can stand for any kind. SetUp assigns mId
  // before it registers the component and hands it to the object manager.
  S32 GetComponentId() const override { return mId; }
  S32 mId = KVG::CID_CHARACTER;
};

IMPLEMENT_CO_NETOBJECT_V1(KindCmp);

namespace {

// The order of the fields matters: SetUp fills them by position, so {false, true, true, 1} is a
// character with combat on team 1.
struct Kind {
  bool building = false, character = false, combat = false;
  S32 team = 1;
};

// The names count up from 101, so 0 stays free to mean "no object under the pointer" in the click
// cases.
enum : U32 { OwnHouse = 101, OwnHouse2, OwnWorker, OwnWorker2, OwnSoldier, OwnSoldier2, EnemyWorker, OwnProp, Nothing };

// The game object made for each name above (Nothing names none).
std::map<U32, U32> gIds;

// A name without an object gives 0x7ffffff0, which the tests count on being nobody's id. Asking
// count first keeps operator[] from inserting a 0 entry into gIds.
U32 idOf(U32 name) { return gIds.count(name) ? gIds[name] : 0x7ffffff0u; }

std::vector<U32> idsOf(const std::vector<U32> &names)
{
  std::vector<U32> out;
  for (U32 name : names)
    out.push_back(idOf(name));
  return out;
}

// The callback SetUp registers for all three component types. The components are made with new,
// and deleting through the sim object also takes them out of the simulation.
void destroyKind(KVG::IComponent *component) { component->GetSimObject()->deleteObject(); }

// The names of a list's members.
std::vector<U32> ids(const KVGameObjList *list)
{
  std::vector<U32> out;
  U32 id;
  // A null list gives an empty result, and the first index GetId refuses ends the loop. The list's
  // order is kept, so the tests compare order as well as membership.
  for (U32 i = 0; list && list->GetId(i, id); ++i) {
    // An id that belongs to no made object comes out as Nothing instead of being skipped, so a
    // stray member makes the comparison fail.
    U32 name = Nothing;
    for (const auto &[n, made] : gIds)
      if (made == id)
        name = n;
    out.push_back(name);
  }
  return out;
}

// Sets a group's starting members directly through AddToGroup, without the click or area entry
// points under test. Emptying the group first lets the cases of a table share one group.
void fill(S32 group, const std::vector<U32> &names)
{
  KVSelection::RemoveAllFromGroup(group);
  for (U32 id : idsOf(names))
    KVSelection::AddToGroup(group, id);
}

// Gives each test its own object manager, game objects and selection table. SetUp builds them in
// that order, since components are attached through the manager, and TearDown starts with the
// table and leaves the base class for last.
class SelectionTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    mObjects = new KVG::ObjectMan;
    mObjects->Init();
    for (S32 cid : {KVG::CID_BUILDING, KVG::CID_CHARACTER, KVG::CID_COMBAT})
      mObjects->RegisterComponentType(cid, nullptr, destroyKind, U32(cid + 1));
    // One data block serves all the objects, so it is registered before the loop hands it to the
    // first of them.
    KVG::KVGameObjData *data = new KVG::KVGameObjData;
    data->assignId();
    ASSERT_TRUE(data->registerObjectWithName("SelectionObjData"));
    // The columns are building, character, combat and team. A soldier differs from a worker only
    // by its combat component, and EnemyWorker from OwnWorker only by its team.
    const std::map<U32, Kind> kinds = {{OwnHouse, {true, false, false, 1}},    {OwnHouse2, {true, false, false, 1}},
                                       {OwnWorker, {false, true, false, 1}},   {OwnWorker2, {false, true, false, 1}},
                                       {OwnSoldier, {false, true, true, 1}},   {OwnSoldier2, {false, true, true, 1}},
                                       {EnemyWorker, {false, true, false, 2}}, {OwnProp, {false, false, false, 1}}};
    // The map is global and outlives a test, so ids of the previous test's objects have to go
    // before new ones are entered.
    gIds.clear();
    for (const auto &[name, kind] : kinds) {
      KVG::KVGameObj *object = new KVG::KVGameObj;
      object->setDataBlock(data);
      object->SetTeam(kind.team);
      ASSERT_TRUE(object->registerObject());
      Sim::getRootGroup()->addObject(object);
      gIds[name] = object->getId();
      // Pairs each flag with its component id and attaches a component for each flag that is set:
      // OwnSoldier gets two, OwnHouse one and OwnProp none. The casts to S32 give the pairs one
      // common type, which the braced list needs.
      for (const auto &[has, cid] : {std::pair{kind.building, S32(KVG::CID_BUILDING)},
                                     std::pair{kind.character, S32(KVG::CID_CHARACTER)},
                                     std::pair{kind.combat, S32(KVG::CID_COMBAT)}}) {
        if (!has)
          continue;
        KindCmp *component = new KindCmp;
        component->mId = cid;
        ASSERT_TRUE(component->registerObject());
        Sim::getRootGroup()->addObject(component);
        ASSERT_TRUE(mObjects->AddComponentToObject(object->getId(), component));
      }
    }
    KVSelection::StartUp();
    KVSelection::SetTargetMax(10);
    // The rollover id and the area pick list are static in KVControl, so values left by an earlier
    // test would otherwise leak into this one.
    KVControl::smRolloverId = 0;
    KVControl::AreaPickList().Clear();
  }
  void TearDown() override
  {
    // The components are destroyed through the manager, so that has to happen before the manager
    // itself is deleted.
    KVSelection::ShutDown();
    mObjects->DestroyAllComponents();
    delete mObjects;
    mObjects = nullptr;
    GameSimTest::TearDown();
  }

  KVG::ObjectMan *mObjects = nullptr;
};

} // namespace

TEST_F(SelectionTest, AClickFollowsTheSelectionRules)
{
  // A rollover of 0 means the pointer is over nothing. targetMax counts only when limit is set:
  // with a cap of 1, OwnWorker2 is kept out under the limit but joins without it.
  struct Case {
    const char *what;
    std::vector<U32> before;
    U32 rollover;
    bool replace, limit;
    U32 targetMax;
    std::vector<U32> after;
  } cases[] = {
      {"replace takes the object alone", {OwnWorker, OwnWorker2}, OwnHouse, true, true, 10, {OwnHouse}},
      {"add joins an own character", {OwnWorker}, OwnWorker2, false, true, 10, {OwnWorker, OwnWorker2}},
      {"add toggles a selected object off", {OwnWorker, OwnWorker2}, OwnWorker, false, true, 10, {OwnWorker2}},
      {"a building selected is exclusive", {OwnHouse}, OwnWorker, false, true, 10, {OwnHouse}},
      {"an own building may not join characters", {OwnWorker}, OwnHouse, false, true, 10, {OwnWorker}},
      {"a foreign character first is exclusive", {EnemyWorker}, OwnWorker, false, true, 10, {EnemyWorker}},
      {"a foreign character may not join", {OwnWorker}, EnemyWorker, false, true, 10, {OwnWorker}},
      {"anything joins an empty group", {}, OwnHouse, false, true, 10, {OwnHouse}},
      {"the cap stops a join", {OwnWorker}, OwnWorker2, false, true, 1, {OwnWorker}},
      {"no cap without the limit", {OwnWorker}, OwnWorker2, false, false, 1, {OwnWorker, OwnWorker2}},
      {"a cap of 0 takes nothing", {}, OwnWorker, true, true, 0, {}},
      {"no rollover: replace empties", {OwnWorker}, 0, true, true, 10, {}},
  };
  const S32 group = KVSelection::AddGroup();
  for (const Case &c : cases) {
    fill(group, c.before);
    KVSelection::SetTargetMax(c.targetMax);
    KVControl::smRolloverId = c.rollover ? idOf(c.rollover) : 0;
    // True is expected even where the rules refuse the object or the cap stops it. The result
    // therefore does not tell whether the selection changed; only the member list does.
    EXPECT_TRUE(KVSelection::UpdateGroupFromPt(group, c.limit, c.replace)) << c.what;
    EXPECT_EQ(ids(KVSelection::GetSelected(group)), c.after) << c.what;
  }
}

TEST_F(SelectionTest, AnAreaPickTakesFightersFirstUpToTheCap)
{
  // With a cap of 3, the pick worker, soldier, worker 2, soldier 2 gives both soldiers in pick
  // order, then the first worker; worker 2 finds no room. In add mode a picked member leaves:
  // {OwnWorker, OwnSoldier} with {OwnWorker, OwnWorker2} picked ends as {OwnSoldier, OwnWorker2}.
  struct Case {
    const char *what;
    std::vector<U32> before, picked;
    bool replace;
    U32 targetMax;
    std::vector<U32> after;
  } cases[] = {
      {"fighters before civilians", {}, {OwnWorker, OwnSoldier, OwnWorker2, OwnSoldier2}, true, 10,
       {OwnSoldier, OwnSoldier2, OwnWorker, OwnWorker2}},
      {"the cap keeps the fighters", {}, {OwnWorker, OwnSoldier, OwnWorker2, OwnSoldier2}, true, 3,
       {OwnSoldier, OwnSoldier2, OwnWorker}},
      {"ids of no game object are dropped", {}, {Nothing, OwnWorker}, true, 10, {OwnWorker}},
      {"add mode toggles and joins", {OwnWorker, OwnSoldier}, {OwnWorker, OwnWorker2}, false, 10,
       {OwnSoldier, OwnWorker2}},
      {"add mode to a building adds nothing", {OwnHouse}, {OwnWorker, OwnHouse2}, false, 10, {OwnHouse}},
      {"full: nothing more", {OwnWorker, OwnWorker2}, {OwnSoldier}, false, 2, {OwnWorker, OwnWorker2}},
  };
  const S32 group = KVSelection::AddGroup();
  for (const Case &c : cases) {
    fill(group, c.before);
    KVSelection::SetTargetMax(c.targetMax);
    // The pick list is shared by the cases, so the previous case's ids must be cleared before this
    // case's are added.
    KVControl::AreaPickList().Clear();
    for (U32 id : idsOf(c.picked))
      KVControl::AreaPickList().AddObject(id);
    EXPECT_TRUE(KVSelection::UpdateGroupFromArea(group, true, c.replace)) << c.what;
    EXPECT_EQ(ids(KVSelection::GetSelected(group)), c.after) << c.what;
  }
}

TEST_F(SelectionTest, TheChangeListsDescribeTheLastChange)
{
  const S32 a = KVSelection::AddGroup(), b = KVSelection::AddGroup();
  fill(a, {OwnWorker, OwnWorker2});
  fill(b, {OwnWorker2, OwnSoldier});
  // Group b goes from {OwnWorker2, OwnSoldier} to {OwnWorker, OwnWorker2}. OwnWorker2 is in both,
  // so it appears in neither change list.
  EXPECT_TRUE(KVSelection::CopyGroup(a, b));
  EXPECT_EQ(ids(KVSelection::GetSelected(b)), (std::vector<U32>{OwnWorker, OwnWorker2}));
  EXPECT_EQ(ids(KVSelection::GetAdded(b)), std::vector<U32>{OwnWorker});
  EXPECT_EQ(ids(KVSelection::GetRemoved(b)), std::vector<U32>{OwnSoldier});
  // Onto itself: true, the lists untouched.
  EXPECT_TRUE(KVSelection::CopyGroup(b, b));
  EXPECT_EQ(ids(KVSelection::GetAdded(b)), std::vector<U32>{OwnWorker});

  // Emptying a group replaces both lists: the added list left by the copy is cleared, and the
  // former members become the removed list.
  EXPECT_TRUE(KVSelection::RemoveAllFromGroup(b));
  EXPECT_TRUE(ids(KVSelection::GetAdded(b)).empty());
  EXPECT_EQ(ids(KVSelection::GetRemoved(b)), (std::vector<U32>{OwnWorker, OwnWorker2}));
  EXPECT_FALSE(KVSelection::AddToGroup(a, idOf(OwnWorker))); // already there
  EXPECT_FALSE(KVSelection::RemoveFromGroup(b, idOf(OwnWorker)));
  // No group 7 was added, and an unknown group is refused with false, both as a copy's target and
  // for a click.
  EXPECT_FALSE(KVSelection::CopyGroup(a, 7));
  EXPECT_FALSE(KVSelection::UpdateGroupFromPt(7, true, true));

  // The smallest free id comes back.
  EXPECT_TRUE(KVSelection::RemoveGroup(a));
  EXPECT_EQ(KVSelection::AddGroup(), a);
}

TEST_F(SelectionTest, DeletingAScriptsSelectionObjectKeepsEveryGroup)
{
  const S32 group = KVSelection::AddGroup();
  fill(group, {OwnWorker});
  const std::string made = eval("return new KVSelection();");
  SimObject *script = Sim::findObject(made.c_str());
  ASSERT_NE(script, nullptr);
  // The script gets 1 because the C++ call above already took a group from the same table.
  EXPECT_EQ(callMethod(script, {"addGroup"}), "1");
  EXPECT_EQ(callMethod(script, {"InSelectGroup", std::to_string(group), std::to_string(idOf(OwnWorker))}), "1");
  script->deleteObject();
  // Both groups have to survive the script object: the one made from C++ and group 1, which the
  // script object itself added.
  EXPECT_TRUE(KVSelection::HasGroup(group));
  EXPECT_TRUE(KVSelection::HasGroup(1));
  EXPECT_EQ(ids(KVSelection::GetSelected(group)), std::vector<U32>{OwnWorker});
  // The lists are sim objects that stay valid.
  const S32 listId = S32(KVSelection::GetSelected(group)->getId());
  // Looking the list up by id proves that it is still registered with the simulation, not merely
  // that the pointer is set.
  EXPECT_NE(Sim::findObjectById(SimObjectId(listId)), nullptr);
}
