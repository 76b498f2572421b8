/*
 * Checks SimSet, SimGroup and their two iterators, both by direct calls and through the script
 * methods that callMethod runs. Each test builds its own tree inside the SimTest fixture. An
 * object from make is in the root group at once, while one made with plain new and registered by
 * hand is in no group until the test adds it. Ids count up by one from 4115 for the first object a
 * test registers. The literal ids in the expectations rest on that, so registering an extra object
 * early in a test shifts them.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "core/stringTable.h"
#include "simTestUtil.h"

namespace {
// Both lists belong to the whole process and outlive a single test, so a test that reads them must
// clear them first.
std::vector<SimObjectId> gDestroyed;
std::vector<SimObjectId> gUnregistered;
} // namespace

// Logs its unregistration and destruction.
class LoggedObject : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(LoggedObject);
  // A destructor's body runs before the base class is torn down, so the id can still be read here.
  ~LoggedObject() override { gDestroyed.push_back(getId()); }
  void onRemove() override
  {
    gUnregistered.push_back(getId());
    Parent::onRemove();
  }
};
IMPLEMENT_CONOBJECT(LoggedObject);

namespace {
// Reads the members through the set's own iteration, so comparing the result checks order and
// count as well as membership.
std::vector<SimObjectId> ids(SimSet *set)
{
  std::vector<SimObjectId> out;
  for (SimObject *obj : *set)
    out.push_back(obj->getId());
  return out;
}
} // namespace

// ---- sets -------------------------------------------------------------------------

TEST_F(SimTest, SetKeepsOneEntryPerObjectAndForgetsDeletedMembers)
{
  SimSet *set = make<SimSet>();
  SimObject *a = make<SimObject>();
  SimObject *b = make<SimObject>();
  set->addObject(a);
  // The second add of a changes nothing: three adds leave two entries.
  set->addObject(a);
  set->addObject(b);
  EXPECT_EQ(set->size(), 2u);
  set->removeObject(a);
  EXPECT_EQ(ids(set), std::vector<SimObjectId>{b->getId()});
  // Nobody calls removeObject for b; deleting it must be enough to take it out of the set.
  b->deleteObject();
  EXPECT_TRUE(set->empty());
  // The set stays a member of the root group; objects stay there too.
  EXPECT_EQ(a->getGroup(), Sim::getRootGroup());
}

// Pushing a member again moves it rather than adding a second entry: [a, b] becomes [b, a] at the
// third push. The first pop then drops a and the second drops b.
TEST_F(SimTest, PushAndPopWorkAtTheEnd)
{
  SimSet *set = make<SimSet>();
  SimObject *a = make<SimObject>();
  SimObject *b = make<SimObject>();
  set->pushObject(a);
  set->pushObject(b);
  set->pushObject(a);
  EXPECT_EQ(ids(set), (std::vector<SimObjectId>{b->getId(), a->getId()}));
  set->popObject();
  EXPECT_EQ(ids(set), std::vector<SimObjectId>{b->getId()});
  set->popObject();
  set->popObject(); // empty: nothing
  EXPECT_TRUE(set->empty());
}

TEST_F(SimTest, ReorderMethodsMoveMembers)
{
  SimSet *set = make<SimSet>();
  SimObject *a = make<SimObject>("A");
  SimObject *b = make<SimObject>("B");
  SimObject *c = make<SimObject>("C");
  // Registered and findable by name but never added to the set, so it tells "not a member" apart
  // from "no such object".
  SimObject *outsider = make<SimObject>("Outsider");
  for (SimObject *obj : {a, b, c})
    set->addObject(obj);
  const SimObjectId A = a->getId(), B = b->getId(), C = c->getId();

  struct Case {
    std::vector<std::string> call;
    std::vector<SimObjectId> order;
  };
  // The calls run in turn on one set, so each order is the result of all calls up to that row; a
  // row put in the middle changes what the later ones must expect. The object moves to just before
  // the target: reorder C, B turns A B C into A C B. A target that is no member, or doesn't exist,
  // leaves the order alone.
  const Case cases[] = {
      {{"bringToFront", "C"}, {C, A, B}},
      {{"pushToBack", "C"}, {A, B, C}},
      {{"pushToBack", "A"}, {B, C, A}},
      {{"pushToBack", "Outsider"}, {B, C, A}},
      {{"reorderChild", "A", "B"}, {A, B, C}},
      {{"reorder", "C", "B"}, {A, C, B}},
      {{"reorderChild", "A", "Outsider"}, {A, C, B}},
      {{"reorderChild", "A", "Missing"}, {A, C, B}},
  };
  for (const Case &c : cases) {
    callMethod(set, c.call);
    EXPECT_EQ(ids(set), c.order) << c.call[0] << " " << c.call[1];
  }
  // A null target brings the object to the front.
  EXPECT_TRUE(set->reorderObject(b, nullptr));
  EXPECT_EQ(ids(set), (std::vector<SimObjectId>{B, A, C}));
  // Moving an object that is no member fails, while placing a member before itself counts as
  // success.
  EXPECT_FALSE(set->reorderObject(outsider, a));
  EXPECT_TRUE(set->reorderObject(a, a));
}

// Long member lists (found through a hash, their removals leaving holes that
// the next ordered read closes) keep exactly the order of a plain list
// through every kind of change, read between changes or not at all.
TEST_F(SimTest, LongSetsAndGroupsKeepTheirOrderThroughRemovals)
{
  SimSet *set = make<SimSet>();
  SimGroup *group = make<SimGroup>();
  std::vector<SimObject *> objects;
  // make puts each object in the root group; the addObject calls below move it into the group,
  // while the set merely lists it.
  for (int i = 0; i < 300; ++i)
    objects.push_back(make<SimObject>());
  // Plain vectors that repeat every change in the simplest way. The real containers must match
  // them at each read.
  std::vector<SimObject *> setModel, groupModel;
  // Stops at the first match, since a model holds an object at most once and the erase invalidates
  // the iterator. An absent object leaves the model as it was, which the removal and push cases
  // below rely on.
  auto erase = [](std::vector<SimObject *> &model, SimObject *obj) {
    for (auto it = model.begin(); it != model.end(); ++it)
      if (*it == obj) {
        model.erase(it);
        return;
      }
  };
  auto idsOf = [](const std::vector<SimObject *> &model) {
    std::vector<SimObjectId> out;
    for (SimObject *obj : model)
      out.push_back(obj->getId());
    return out;
  };
  // Reads by index where ids() iterates, so both ways of ordered access get exercised.
  auto groupIds = [&] {
    std::vector<SimObjectId> out;
    for (U32 i = 0; i < group->size(); ++i)
      out.push_back(group->at(i)->getId());
    return out;
  };
  for (SimObject *obj : objects) {
    set->addObject(obj);
    group->addObject(obj);
    setModel.push_back(obj);
    groupModel.push_back(obj);
  }
  // A fixed seed makes every run take the same steps, so a step number in a failure message can be
  // reproduced.
  U32 seed = 12345;
  auto pick = [&](size_t n) {
    // Unsigned overflow wraps, which serves as the generator's modulus. The lowest bits of such a
    // generator repeat in short cycles, so the low eight are shifted out before the remainder is
    // taken.
    seed = seed * 1103515245u + 12345u;
    return size_t((seed >> 8) % n);
  };
  for (int step = 0; step < 2000 && !setModel.empty(); ++step) {
    SimObject *obj = objects[pick(objects.size())];
    // Taken before the change, because the cases below need to know whether the object was a
    // member when the call was made.
    const bool inSet = std::find(setModel.begin(), setModel.end(), obj) != setModel.end();
    // Removal has two of the eight cases, and the object is drawn from all 300, so removing a
    // non-member is tried too.
    switch (pick(8)) {
    case 0:
    case 1:
      set->removeObject(obj);
      erase(setModel, obj);
      break;
    case 2:
      set->addObject(obj);
      if (!inSet)
        setModel.push_back(obj);
      break;
    case 3:
      // A push also adds an object that was not in the set, so the model appends in either case;
      // moveToBack below touches members only.
      set->pushObject(obj);
      erase(setModel, obj);
      setModel.push_back(obj);
      break;
    case 4:
      set->moveToBack(obj);
      if (inSet) {
        erase(setModel, obj);
        setModel.push_back(obj);
      }
      break;
    case 5:
      if (inSet && !setModel.empty()) {
        // The target may turn out to be the object itself, and then the order must stay as it is.
        SimObject *target = setModel[pick(setModel.size())];
        EXPECT_TRUE(set->reorderObject(obj, target));
        if (obj != target) {
          erase(setModel, obj);
          // The target is looked up after the erase, since erasing shifts positions and
          // invalidates iterators. With [x, obj, y, target] the model becomes [x, y, obj, target].
          setModel.insert(std::find(setModel.begin(), setModel.end(), target), obj);
        }
      }
      break;
    case 6:
      // Out of the group into the root group and back to its end.
      group->removeObject(obj);
      erase(groupModel, obj);
      group->addObject(obj);
      groupModel.push_back(obj);
      break;
    case 7:
      set->popObject();
      if (!setModel.empty())
        setModel.pop_back();
      break;
    }
    // Reads only now and then: runs of removals meet no ordered access.
    if (step % 7 == 0) {
      // Seven changes lie between two reads. ASSERT ends the test at the first mismatch, as the
      // later steps would only repeat the same difference.
      ASSERT_EQ(ids(set), idsOf(setModel)) << "step " << step;
      ASSERT_EQ(groupIds(), idsOf(groupModel)) << "step " << step;
      for (size_t i = 0; i < setModel.size(); i += 13)
        ASSERT_TRUE(set->isMember(setModel[i]));
    }
  }
  EXPECT_EQ(ids(set), idsOf(setModel));
  // Deleting members front first, then every other one from the back.
  for (size_t i = 0; i < 100; ++i) {
    // The group still holds all 300 objects, since case 6 puts back what it takes out. Deleting
    // the first 100 leaves 200, and the models are updated by hand while the set and group must
    // drop each object by themselves.
    SimObject *obj = groupModel.front();
    erase(setModel, obj);
    erase(groupModel, obj);
    erase(objects, obj);
    obj->deleteObject();
  }
  // Walking backwards keeps the smaller indexes valid after each erase. Of the 200 left, indexes
  // 199, 197 and so on down to 1 go, leaving 100. The test comes before the decrement, so the
  // unsigned index is never used after wrapping below zero.
  for (size_t i = groupModel.size(); i-- > 0;)
    if (i % 2) {
      SimObject *obj = groupModel[i];
      erase(setModel, obj);
      erase(objects, obj);
      groupModel.erase(groupModel.begin() + long(i));
      obj->deleteObject();
    }
  EXPECT_EQ(ids(set), idsOf(setModel));
  EXPECT_EQ(groupIds(), idsOf(groupModel));
  EXPECT_EQ(set->size(), setModel.size());
  EXPECT_EQ(group->last(), groupModel.back());
}

TEST_F(SimTest, SetScriptMethodsAddRemoveCountAndReport)
{
  SimSet *set = make<SimSet>("Bag");
  SimObject *a = make<SimObject>("Apple");
  make<SimObject>("Pear");
  LineCapture capture;
  // The unknown name is reported without undoing the rest: the count below is 2, for Apple and
  // Pear.
  callMethod(set, {"add", "Apple", "Pear", "Plum"});
  EXPECT_TRUE(capture.contains("Set::add: Object \"Plum\" doesn't exist"));
  EXPECT_EQ(callMethod(set, {"getCount"}), "2");
  EXPECT_EQ(callMethod(set, {"getObject", "0"}), std::to_string(a->getId()));
  EXPECT_EQ(callMethod(set, {"getObject", "2"}), "-1");
  EXPECT_TRUE(capture.contains("Set::getObject index out of range."));
  EXPECT_EQ(callMethod(set, {"isMember", "Apple"}), "1");
  EXPECT_EQ(callMethod(set, {"isMember", "Bag"}), "0");
  EXPECT_EQ(callMethod(set, {"isMember", "Nothing"}), "0");
  EXPECT_TRUE(capture.contains("SimSet::isMember: Nothing is not an object."));

  // Drops the earlier messages, as the comparison below covers all captured lines and not just one
  // of them.
  capture.clear();
  callMethod(set, {"listObjects"});
  // Bag took id 4115, so its members are 4116 and 4117.
  std::vector<std::string> listed = {"   4116,\"Apple\": SimObject ", "   4117,\"Pear\": SimObject "};
  EXPECT_EQ(capture.lines(), listed);

  // Bag exists as an object but is not in itself, so this reaches the "not in set" message, and
  // Apple is still removed.
  callMethod(set, {"remove", "Apple", "Bag"});
  EXPECT_TRUE(capture.contains("Set::remove: Object \"Bag\" does not exist in set"));
  EXPECT_EQ(callMethod(set, {"getCount"}), "1");
  callMethod(set, {"clear"});
  EXPECT_EQ(callMethod(set, {"getCount"}), "0");
}

TEST_F(SimTest, ListObjectsMarksSetsAndUnnamedMembers)
{
  SimGroup *group = make<SimGroup>();
  SimSet *inner = new SimSet;
  inner->registerObject();
  group->addObject(inner);
  LineCapture capture;
  group->printObjectList();
  // An unnamed member shows no quoted name after the colon, and a set ends in (g) where a plain
  // object's line ends in a blank.
  std::vector<std::string> expected = {"   4116: SimSet (g)"};
  EXPECT_EQ(capture.lines(), expected);
}

// ---- groups ------------------------------------------------------------------------

TEST_F(SimTest, AnObjectBelongsToOneGroupAtATime)
{
  SimGroup *first = make<SimGroup>("First");
  SimGroup *second = make<SimGroup>("Second");
  SimObject *obj = make<SimObject>("Member");
  first->addObject(obj);
  EXPECT_EQ(Sim::findObject("First/Member"), obj);
  // Joining the second group takes the object out of the first without a removeObject call, and
  // the path through the first group must stop resolving too.
  second->addObject(obj);
  EXPECT_EQ(obj->getGroup(), second);
  EXPECT_TRUE(first->empty());
  EXPECT_EQ(Sim::findObject("First/Member"), nullptr);
  EXPECT_EQ(Sim::findObject("Second/Member"), obj);
  // Adding it again to the group it is already in must not make a second entry.
  second->addObject(obj);
  EXPECT_EQ(second->size(), 1u);

  LineCapture capture;
  second->addObject(second);
  EXPECT_TRUE(capture.contains("SimGroup::addObject - (4116) can't add self!"));
  EXPECT_EQ(second->size(), 1u);
}

TEST_F(SimTest, DeletingAGroupUnregistersAndDeletesItsTreeHighestIdFirst)
{
  gDestroyed.clear();
  gUnregistered.clear();
  SimGroup *outer = make<SimGroup>();
  LoggedObject *a = new LoggedObject; // 4116
  a->registerObject();
  SimGroup *inner = new SimGroup; // 4117
  inner->registerObject();
  LoggedObject *b = new LoggedObject; // 4118
  b->registerObject();
  LoggedObject *c = new LoggedObject; // 4119
  c->registerObject();
  // The order of adding differs from the id order on purpose of the check: following the member
  // order would log 4119, 4116, 4118, and the reverse of it 4118, 4116, 4119.
  outer->addObject(c);
  outer->addObject(a);
  outer->addObject(inner);
  inner->addObject(b);
  // Does not keep b alive; it must turn null when the tree is deleted.
  SimObjectPtr<LoggedObject> watch = b;

  outer->deleteObject();
  // The inner group, 4117, is missing from both lists because it is a plain SimGroup and logs
  // nothing; the lookups below confirm that it is gone as well.
  EXPECT_EQ(gUnregistered, (std::vector<SimObjectId>{4119, 4118, 4116}));
  EXPECT_EQ(gDestroyed, (std::vector<SimObjectId>{4119, 4118, 4116}));
  EXPECT_TRUE(watch.isNull());
  for (SimObjectId id : {4115u, 4116u, 4117u, 4118u, 4119u})
    EXPECT_EQ(Sim::findObjectById(id), nullptr) << id;
}

TEST_F(SimTest, ObjectPathsResolveThroughGroupsAndIds)
{
  SimGroup *mission = make<SimGroup>("MissionGroup");
  SimGroup *town = new SimGroup;
  town->assignName("Town");
  town->registerObject();
  mission->addObject(town);
  SimObject *hall = new SimObject;
  hall->assignName("Hall");
  hall->registerObject();
  town->addObject(hall);
  SimSet *set = make<SimSet>("Picks");
  set->addObject(hall);

  struct Case {
    std::string path;
    SimObject *expected;
  };
  // A leading slash starts at the root group. Without one, the first part may be any object's name
  // or id, and each further part must be a direct member of what came before, so
  // /MissionGroup/Hall fails although Hall lies deeper down.
  const Case cases[] = {
      {"/MissionGroup/Town/Hall", hall},
      {"/missiongroup/town", town},
      {"MissionGroup/Town/Hall", hall},
      {std::to_string(mission->getId()) + "/Town/Hall", hall},
      {std::to_string(hall->getId()), hall},
      {"Picks/Hall", hall}, // through a plain set's member names
      {"/Town", nullptr},   // not a member of the root group
      {"/MissionGroup/Hall", nullptr},
      {"/", nullptr},
      {"RootGroup", Sim::getRootGroup()},
      {"-1", nullptr}, // a name, not a number
      {"NeverInternedNameXyzzy", nullptr},
      {"4115/Missing", nullptr},
      {"99999/Town", nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Sim::findObject(c.path.c_str()), c.expected) << c.path;
  // A failed lookup interns nothing.
  EXPECT_EQ(StringTable->lookup("NeverInternedNameXyzzy"), nullptr);

  SimGroup *asGroup = nullptr;
  // The typed lookup fails when the object exists but is of another class, and it then sets the
  // pointer to null instead of leaving the earlier town in it.
  EXPECT_TRUE(Sim::findObject("Town", asGroup));
  EXPECT_EQ(asGroup, town);
  EXPECT_FALSE(Sim::findObject(hall->getId(), asGroup));
  EXPECT_EQ(asGroup, nullptr);
}

TEST_F(SimTest, GroupNameDictionaryKeepsTheNewestFirstWhileGrowing)
{
  SimGroup *group = make<SimGroup>("Crowd");
  std::vector<SimObject *> same;
  // Well past the first bucket counts (29, 59, 119).
  for (int i = 0; i < 150; ++i) {
    SimObject *obj = new SimObject;
    // Every third object shares one name: 50 called Same, at 0, 3 and on to 147, among 100
    // distinct ones. The temporary string lives until assignName returns.
    obj->assignName(i % 3 == 0 ? "Same" : ("Person" + std::to_string(i)).c_str());
    obj->registerObject();
    group->addObject(obj);
    if (i % 3 == 0)
      same.push_back(obj);
  }
  // The newest of equal names wins, here the object made at 147.
  EXPECT_EQ(Sim::findObject("Crowd/Same"), same.back());
  EXPECT_EQ(Sim::findObject("Crowd/Person149"), group->at(149));
  // Deleting the newest shows each older one in turn.
  for (auto it = same.rbegin(); it != same.rend(); ++it) {
    // The vector keeps its raw pointers while the objects go, so the walk stays valid; each
    // pointer is compared before its object is deleted.
    EXPECT_EQ(Sim::findObject("Crowd/Same"), *it);
    (*it)->deleteObject();
  }
  EXPECT_EQ(Sim::findObject("Crowd/Same"), nullptr);
}

TEST_F(SimTest, FindByInternalNameSearchesNestedGroupsOnlyWhenAsked)
{
  SimGroup *top = make<SimGroup>();
  SimGroup *nested = new SimGroup;
  nested->registerObject();
  top->addObject(nested);
  SimObject *deep = new SimObject;
  deep->registerObject();
  deep->assignInternalName("needle");
  nested->addObject(deep);

  // Only direct members are searched by default, and "0" stands for nothing found; the extra
  // argument "1" makes the search go down into nested.
  EXPECT_EQ(callMethod(top, {"findObjectByInternalName", "needle"}), "0");
  EXPECT_EQ(callMethod(top, {"findObjectByInternalName", "needle", "1"}), std::to_string(deep->getId()));
  EXPECT_EQ(top->findObjectByName("x"), nullptr);
}

// ---- iterators -----------------------------------------------------------------------

TEST_F(SimTest, IteratorsWalkDepthFirstSetsBeforeTheirMembers)
{
  SimGroup *top = make<SimGroup>();
  SimObject *a = new SimObject;
  a->registerObject();
  SimSet *set = new SimSet;
  set->registerObject();
  SimGroup *group = new SimGroup;
  group->registerObject();
  SimObject *b = new SimObject;
  b->registerObject();
  SimObject *c = new SimObject;
  c->registerObject();
  top->addObject(a);
  top->addObject(set);
  top->addObject(group);
  set->addObject(b);
  group->addObject(c);

  std::vector<SimObject *> walked;
  for (SimSetIterator it(top); *it; it.next())
    walked.push_back(*it);
  // Each set comes out just before its own members.
  EXPECT_EQ(walked, (std::vector<SimObject *>{a, set, b, group, c}));

  walked.clear();
  for (SimGroupIterator it(top); *it; it.next())
    walked.push_back(*it);
  // The group iterator still yields the plain set but does not enter it, so b is left out.
  EXPECT_EQ(walked, (std::vector<SimObject *>{a, set, group, c}));

  // A set that holds itself, and one reached again through another, are
  // walked into once: the walk ends.
  set->addObject(set);
  set->addObject(top);
  walked.clear();
  // The limit of 20 turns a walk that never ends into a failed comparison instead of a hanging
  // test.
  for (SimSetIterator it(top); *it && walked.size() < 20; it.next())
    walked.push_back(*it);
  // The second set and the inner top are yielded as members of set but not entered again, so the
  // walk goes on with group and c.
  EXPECT_EQ(walked, (std::vector<SimObject *>{a, set, b, set, top, group, c}));

  // With no members the iterator is at its end from the start, and a further next() stays there.
  SimSet emptySet;
  SimSetIterator empty(&emptySet);
  EXPECT_EQ(*empty, nullptr);
  EXPECT_EQ(empty.next(), nullptr);
  // b is in no group.
  b->deleteObject();
}
