#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simFieldDictionary.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "simTestUtil.h"

namespace {
FRangeValidator gUnitRange(0.0f, 1.0f);
bool refuseSet(void *, const char *) { return false; }
} // namespace

// Member fields of several forms, and counters of the callbacks.
class FieldObject : public SimObject {
  typedef SimObject Parent;

public:
  S32 count = 0;
  S32 pair[2] = {0, 0};
  S32 guarded = 7;
  F32 ratio = 0.5f;
  U32 modifiedCalls = 0;
  bool vetoAdd = false;

  DECLARE_CONOBJECT(FieldObject);
  static void initPersistFields()
  {
    Parent::initPersistFields();
    addField("count", TypeS32, Offset(count, FieldObject));
    addField("pair", TypeS32, Offset(pair, FieldObject), 2);
    addProtectedField("guarded", TypeS32, Offset(guarded, FieldObject), refuseSet, passThroughFieldGet);
    addFieldWithValidator("ratio", TypeF32, Offset(ratio, FieldObject), &gUnitRange);
    addDeprecatedField("oldField");
  }
  bool onAdd() override { return !vetoAdd && Parent::onAdd(); }
  void onStaticModified(const char *) override { modifiedCalls++; }
};
IMPLEMENT_CONOBJECT(FieldObject);

// Records the objects it hears about; may throw from the notification.
class Watcher : public SimObject {
  typedef SimObject Parent;

public:
  std::vector<SimObjectId> heard;
  bool throwOnNotify = false;
  DECLARE_CONOBJECT(Watcher);
  void onDeleteNotify(SimObject *obj) override
  {
    heard.push_back(obj->getId());
    if (throwOnNotify)
      throw std::runtime_error("watcher fails");
  }
};
IMPLEMENT_CONOBJECT(Watcher);

// Writes its name into a shared log when it hears of a deletion; may delete
// another object from the notification.
class LogWatcher : public SimObject {
  typedef SimObject Parent;

public:
  std::vector<std::string> *log = nullptr;
  SimObject *deleteOnNotify = nullptr;
  DECLARE_CONOBJECT(LogWatcher);
  void onDeleteNotify(SimObject *obj) override
  {
    log->push_back(std::string(getName()) + "<" + (obj->getName() ? obj->getName() : "?"));
    if (SimObject *victim = deleteOnNotify) {
      deleteOnNotify = nullptr;
      victim->deleteObject();
    }
  }
};
IMPLEMENT_CONOBJECT(LogWatcher);

namespace {
StringTableEntry ste(const char *s) { return StringTable->insert(s); }
} // namespace

// ---- ids and names ---------------------------------------------------------------

TEST_F(SimTest, InitMakesTheNamedSetsAndGroupsWithTheirIds)
{
  struct Named {
    const char *name;
    const char *className;
    SimObjectId id;
  };
  const Named table[] = {
      {"ActiveActionMapSet", "SimSet", 4099},       {"GhostAlwaysSet", "SimSet", 4100},
      {"LightSet", "SimSet", 4101},                 {"WayPointSet", "SimSet", 4102},
      {"fxReplicatorSet", "SimSet", 4103},          {"fxFoliageSet", "SimSet", 4104},
      {"ActionMapGroup", "SimGroup", 4105},         {"ClientGroup", "SimGroup", 4106},
      {"GuiGroup", "SimGroup", 4107},               {"ScriptClassGroup", "SimGroup", 4108},
      {"GuiDataGroup", "SimGroup", 4109},           {"TCPGroup", "SimGroup", 4110},
      {"ClientConnectionGroup", "SimGroup", 4111},  {"ChunkFileGroup", "SimGroup", 4112},
      {"DataBlockGroup", "SimGroup", 4113},         {"lkMissionLightingFilterSet", "SimSet", 4114},
  };
  SimGroup *root = Sim::getRootGroup();
  ASSERT_EQ(root->size(), KV_ARRAY_COUNT(table));
  for (U32 i = 0; i < KV_ARRAY_COUNT(table); ++i) {
    SimObject *obj = Sim::findObject(table[i].name);
    ASSERT_NE(obj, nullptr) << table[i].name;
    EXPECT_EQ(obj->getId(), table[i].id) << table[i].name;
    EXPECT_STREQ(obj->getClassName(), table[i].className) << table[i].name;
    EXPECT_EQ(root->at(i), obj);
  }
  EXPECT_EQ(root->getId(), 0xFFFFFFFFu);
  EXPECT_EQ(Sim::findObject("RootGroup"), root);
  EXPECT_EQ(Sim::getDataBlockGroup(), Sim::findObject("DataBlockGroup"));
}

TEST_F(SimTest, IdsRiseByOneAndAreNeverGivenTwice)
{
  SimObject *a = make<SimObject>();
  SimObject *b = make<SimObject>();
  EXPECT_EQ(a->getId(), 4115u);
  EXPECT_EQ(b->getId(), 4116u);
  a->deleteObject();
  EXPECT_EQ(Sim::findObjectById(4115), nullptr);
  SimObject *c = make<SimObject>();
  EXPECT_EQ(c->getId(), 4117u);
  EXPECT_EQ(Sim::findObjectById(4116), b);
}

TEST_F(SimTest, NewestNameWinsAndTheOlderReturnsAfterDelete)
{
  SimObject *first = make<SimObject>("Twin");
  SimObject *second = make<SimObject>("twin");
  EXPECT_EQ(Sim::findObject("TWIN"), second);
  second->deleteObject();
  EXPECT_EQ(Sim::findObject("Twin"), first);

  // Renaming takes the object out of the old name and puts it first under
  // the new one.
  SimObject *third = make<SimObject>("Other");
  third->assignName("Twin");
  EXPECT_EQ(Sim::findObject("Twin"), third);
  EXPECT_EQ(Sim::findObject("Other"), nullptr);
  third->assignName("");
  EXPECT_EQ(third->getName(), nullptr);
  EXPECT_EQ(Sim::findObject("Twin"), first);
}

// The same text looked up again and again (as a script's method calls do)
// follows every change of the tables between the lookups.
TEST_F(SimTest, RepeatedLookupsOfOneTextFollowEveryChange)
{
  SimObject *first = make<SimObject>("Again");
  EXPECT_EQ(Sim::findObject("Again"), first);
  EXPECT_EQ(Sim::findObject("Again"), first);
  first->deleteObject();
  EXPECT_EQ(Sim::findObject("Again"), nullptr);
  SimObject *second = make<SimObject>("Again");
  EXPECT_EQ(Sim::findObject("Again"), second);
  second->assignName("Moved");
  EXPECT_EQ(Sim::findObject("Again"), nullptr);
  EXPECT_EQ(Sim::findObject("Moved"), second);

  char idText[16];
  dSprintf(idText, sizeof(idText), "%u", second->getId());
  EXPECT_EQ(Sim::findObject(idText), second);
  second->setId(60000);
  EXPECT_EQ(Sim::findObject(idText), nullptr);
  EXPECT_EQ(Sim::findObject("60000"), second);
  second->deleteObject();
  EXPECT_EQ(Sim::findObject("60000"), nullptr);
  EXPECT_EQ(Sim::findObject("Moved"), nullptr);
}

TEST_F(SimTest, IdTextsFindTheirObjectsAndPathsBelowThem)
{
  SimGroup *group = make<SimGroup>();
  SimObject *child = new SimObject;
  child->assignName("IdPathChild");
  ASSERT_TRUE(child->registerObject());
  group->addObject(child);
  const std::string id = std::to_string(group->getId());
  const struct {
    std::string text;
    SimObject *expected;
  } cases[] = {
      {id, group},
      {"00" + id, group},
      {id + "/IdPathChild", child},
      {id + "/NoSuchChild", nullptr},
      {"999999999", nullptr},
      {"0", nullptr},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Sim::findObject(c.text.c_str()), c.expected) << c.text;
}

TEST_F(SimTest, SetIdOfARegisteredObjectMovesItInTheIdDictionary)
{
  SimObject *obj = make<SimObject>();
  obj->setId(50000);
  EXPECT_EQ(Sim::findObjectById(50000), obj);
  EXPECT_EQ(Sim::findObjectById(4115), nullptr);
  obj->setId(0);
  EXPECT_EQ(obj->getId(), 4116u);
  EXPECT_EQ(Sim::findObjectById(4116), obj);
}

TEST_F(SimTest, VetoedRegistrationLeavesTheObjectInNoDictionary)
{
  FieldObject *obj = new FieldObject;
  obj->vetoAdd = true;
  obj->assignName("Vetoed");
  EXPECT_FALSE(obj->registerObject());
  EXPECT_EQ(Sim::findObject("Vetoed"), nullptr);
  EXPECT_EQ(Sim::findObjectById(obj->getId()), nullptr);
  EXPECT_FALSE(obj->isProperlyAdded());
  delete obj;
}

TEST_F(SimTest, AnObjectMayBeRegisteredAgainAfterUnregistering)
{
  SimObject *obj = make<SimObject>("Again");
  obj->unregisterObject();
  EXPECT_EQ(Sim::findObject("Again"), nullptr);
  EXPECT_EQ(obj->getGroup(), nullptr);
  EXPECT_TRUE(obj->registerObject());
  EXPECT_EQ(Sim::findObject("Again"), obj);
  EXPECT_EQ(obj->getId(), 4115u);
  obj->deleteObject();
}

// ---- notifications and references ------------------------------------------------

TEST_F(SimTest, SimObjectPtrTurnsNullWhenTheObjectGoes)
{
  SimObject *obj = make<SimObject>();
  SimObjectPtr<SimObject> ptr = obj;
  SimObjectPtr<SimObject> copy = ptr;
  SimObjectPtr<SimObject> moved;
  moved = obj;
  moved = nullptr; // gives its reference back
  obj->deleteObject();
  EXPECT_TRUE(ptr.isNull());
  EXPECT_TRUE(copy.isNull());
  EXPECT_TRUE(moved.isNull());
}

TEST_F(SimTest, WatchersHearOfDeletionsOnceAndLeaveNothingBehind)
{
  Watcher *watcher = make<Watcher>();
  SimObject *watched = make<SimObject>();
  SimObject *other = make<SimObject>();
  watcher->deleteNotify(watched);
  watcher->deleteNotify(other);
  watcher->clearNotify(other);
  other->deleteObject();
  watched->deleteObject();
  ASSERT_EQ(watcher->heard.size(), 1u);
  EXPECT_EQ(watcher->heard[0], 4116u);

  // A watcher deleted first leaves no entry on the object it watched: the
  // later delete must not reach it (the sanitizer build sees any access).
  Watcher *gone = make<Watcher>();
  SimObject *target = make<SimObject>();
  gone->deleteNotify(target);
  gone->deleteObject();
  target->deleteObject();
}

// Watchers hear newest watch first. A clear takes the newest of a
// watcher's watches on the object, found from either side's list, so the
// older one keeps its place.
TEST_F(SimTest, WatchersHearNewestFirstAndAClearTakesTheNewestWatch)
{
  std::vector<std::string> log;
  SimObject *hall = make<SimObject>("Hall");
  std::vector<LogWatcher *> w;
  for (const char *name : {"W0", "W1", "W2", "W3", "W4", "W5"}) {
    w.push_back(make<LogWatcher>(name));
    w.back()->log = &log;
  }
  // W5 also watches many others, so its own list is the long one.
  std::vector<SimObject *> others;
  for (S32 i = 0; i < 20; ++i) {
    others.push_back(make<SimObject>());
    w[5]->deleteNotify(others.back());
  }
  for (LogWatcher *watcher : w)
    watcher->deleteNotify(hall);
  w[4]->deleteNotify(hall);
  w[5]->deleteNotify(hall);
  w[2]->clearNotify(hall); // found on W2's short list first
  w[4]->clearNotify(hall); // found at the head of the hall's list
  w[5]->clearNotify(hall);
  w[1]->clearNotify(others[0]); // never watched: nothing changes
  hall->deleteObject();
  EXPECT_EQ(log, (std::vector<std::string>{"W5<Hall", "W4<Hall", "W3<Hall", "W1<Hall", "W0<Hall"}));
  // W5 still hears of the others, newest first.
  log.clear();
  others[19]->deleteObject();
  others[0]->deleteObject();
  EXPECT_EQ(log, (std::vector<std::string>{"W5<?", "W5<?"}));
  w[5]->deleteObject();
}

// Deleting the watcher first, a watcher deleting another watcher from its
// notification, and an object watching itself: each entry goes with its
// pair, and nobody hears of an object after it is gone.
TEST_F(SimTest, WatchesGoWithTheirPairsWhoeverIsDeletedFirst)
{
  std::vector<std::string> log;
  auto watcher = [&](const char *name) {
    LogWatcher *made = make<LogWatcher>(name);
    made->log = &log;
    return made;
  };
  SimObject *store = make<SimObject>("Store");
  LogWatcher *porter = watcher("Porter"), *smith = watcher("Smith"), *mason = watcher("Mason");
  mason->deleteNotify(store);
  smith->deleteNotify(store);
  porter->deleteNotify(store);
  smith->deleteNotify(porter);
  // Porter hears first and deletes Smith, who watched both; Mason hears.
  porter->deleteOnNotify = smith;
  SimObjectPtr<SimObject> smithPtr = smith;
  store->deleteObject();
  EXPECT_EQ(log, (std::vector<std::string>{"Porter<Store", "Mason<Store"}));
  EXPECT_TRUE(smithPtr.isNull());

  // The watcher goes first: the watched one's later delete reaches no one.
  log.clear();
  SimObject *cart = make<SimObject>("Cart");
  LogWatcher *self = watcher("Self");
  mason->deleteNotify(cart);
  self->deleteNotify(cart);
  self->deleteNotify(self);
  mason->deleteObject();
  cart->deleteObject();
  EXPECT_EQ(log, (std::vector<std::string>{"Self<Cart"}));
  // An object watching itself drops that watch as it goes, unheard.
  log.clear();
  self->deleteObject();
  EXPECT_TRUE(log.empty());
  // Entries freed above are reused by new watches without a trace of the old.
  LogWatcher *late = watcher("Late");
  SimObject *well = make<SimObject>("Well");
  late->deleteNotify(well);
  log.clear();
  well->deleteObject();
  EXPECT_EQ(log, (std::vector<std::string>{"Late<Well"}));
}

TEST_F(SimTest, AThrowingWatcherDoesNotStopTheUnregistration)
{
  Watcher *thrower = make<Watcher>();
  thrower->throwOnNotify = true;
  Watcher *quiet = make<Watcher>();
  SimObject *obj = make<SimObject>("Doomed");
  thrower->deleteNotify(obj);
  quiet->deleteNotify(obj);
  SimObjectPtr<SimObject> ptr = obj;
  obj->deleteObject();
  EXPECT_EQ(thrower->heard.size(), 1u);
  EXPECT_EQ(quiet->heard.size(), 1u);
  EXPECT_TRUE(ptr.isNull());
  EXPECT_EQ(Sim::findObject("Doomed"), nullptr);
}

// ---- fields -------------------------------------------------------------------------

TEST_F(SimTest, DynamicFieldsAreAddedReplacedAndRemoved)
{
  SimObject *obj = make<SimObject>();
  obj->setDataField(ste("colour"), nullptr, "red");
  obj->setDataField(ste("size"), "2", "big");
  EXPECT_STREQ(obj->getDataField(ste("COLOUR"), nullptr), "red");
  EXPECT_STREQ(obj->getDataField(ste("size2"), nullptr), "big");
  EXPECT_EQ(callMethod(obj, {"getDynamicFieldCount"}), "2");

  U32 version = obj->getFieldDictionary()->getVersion();
  obj->setDataField(ste("colour"), nullptr, "blue");
  EXPECT_EQ(obj->getFieldDictionary()->getVersion(), version);
  EXPECT_STREQ(obj->getDataField(ste("colour"), nullptr), "blue");

  obj->setDataField(ste("colour"), nullptr, "");
  EXPECT_EQ(callMethod(obj, {"getDynamicFieldCount"}), "1");
  EXPECT_STREQ(obj->getDataField(ste("colour"), nullptr), "");
  EXPECT_GT(obj->getFieldDictionary()->getVersion(), version);
}

// The fields come out bucket by bucket (the name's address), oldest first in
// each, while few are listed and after they are hashed, through removals and
// re-adds; lookups find each one on both sides of the change.
TEST_F(SimTest, DynamicFieldsListInBucketOrder)
{
  SimFieldDictionary fields;
  std::vector<StringTableEntry> live; // oldest first
  auto bucket = [](StringTableEntry name) { return hashInternedString(name) % SimFieldDictionary::HashTableSize; };
  auto check = [&](S32 step) {
    std::vector<StringTableEntry> expected = live;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](StringTableEntry a, StringTableEntry b) { return bucket(a) < bucket(b); });
    std::vector<StringTableEntry> listed;
    for (SimFieldDictionaryIterator it(&fields); *it; it.advance())
      listed.push_back((*it)->slotName);
    EXPECT_EQ(listed, expected) << "step " << step;
    for (StringTableEntry name : live)
      EXPECT_STREQ(fields.getFieldValue(name), name) << "step " << step;
    EXPECT_EQ(fields.getCount(), live.size());
  };
  StringTableEntry removed = nullptr;
  // Under twice the bucket count: the buckets never grow, so the order is
  // the rule above all the way.
  for (S32 i = 0; i < 30; ++i) {
    StringTableEntry name = ste(("order" + std::to_string(i)).c_str());
    fields.setFieldValue(name, name);
    live.push_back(name);
    if (i % 4 == 3) {
      removed = live[1];
      fields.setFieldValue(removed, "");
      live.erase(live.begin() + 1);
    } else if (i % 5 == 4 && removed) {
      fields.setFieldValue(removed, removed);
      live.push_back(removed);
      removed = nullptr;
    }
    check(i);
  }
}

// A value is rewritten in place while it fits; a new text may be the old
// one or lie inside it, on every path: in place, grown, shrunk.
TEST_F(SimTest, DynamicFieldValuesGrowShrinkAndTakeTheirOwnText)
{
  SimObject *obj = make<SimObject>();
  std::string longText;
  for (U32 i = 0; i < 3000; ++i)
    longText += static_cast<char>('a' + i % 26);
  struct Step {
    const char *text; // null: the field's own text from `from` on
    size_t from;
    std::string expected;
  };
  const Step steps[] = {
      {"7", 0, "7"},
      {"12345678901234567890", 0, "12345678901234567890"},
      {nullptr, 0, "12345678901234567890"},
      {nullptr, 15, "67890"},
      {"x", 0, "x"},
      {longText.c_str(), 0, longText},
      {nullptr, 10, longText.substr(10)},
      {nullptr, 2980, longText.substr(2990)},
      {"", 0, ""},
      {"back", 0, "back"},
  };
  StringTableEntry slot = ste("grows");
  for (const Step &step : steps) {
    const char *text = step.text ? step.text : obj->getDataField(slot, nullptr) + step.from;
    obj->setDataField(slot, nullptr, text);
    EXPECT_EQ(obj->getDataField(slot, nullptr), step.expected) << step.expected.size();
  }
  EXPECT_EQ(obj->countDynamicFields(), 1u);
}

// The interpreter's field calls: one name a member of one class and a
// dynamic field of another, met in turn, keeps to each object's own class;
// a value handed with its length is stored whole at every size, from its own
// text too, and a length that does not end the text is measured again.
TEST_F(SimTest, InterpreterFieldCallsKeepMembersApartAndStoreEveryLength)
{
  FieldObject *member = make<FieldObject>();
  SimObject *plain = make<SimObject>();
  StringTableEntry count = ste("count");
  for (int pass = 0; pass < 3; ++pass) {
    const std::string text = std::to_string(40 + pass);
    setObjectField(member, count, nullptr, text.c_str(), text.size());
    setObjectField(plain, count, nullptr, text.c_str(), text.size());
    EXPECT_EQ(member->count, 40 + pass);
    EXPECT_STREQ(getObjectField(member, count, nullptr), text.c_str());
    EXPECT_STREQ(getObjectField(plain, count, nullptr), text.c_str());
  }
  EXPECT_EQ(member->countDynamicFields(), 0u);
  EXPECT_EQ(plain->countDynamicFields(), 1u);
  // Member fields off: the name is a dynamic field of that object too.
  member->setModStaticFields(false);
  setObjectField(member, count, nullptr, "9", 1);
  EXPECT_EQ(member->count, 42);
  EXPECT_STREQ(getObjectField(member, count, nullptr), "9");
  member->setModStaticFields(true);
  EXPECT_STREQ(getObjectField(member, count, nullptr), "42");

  std::string longText;
  for (U32 i = 0; i < 3000; ++i)
    longText += static_cast<char>('a' + i % 26);
  StringTableEntry slot = ste("sized");
  for (size_t size : {1, 2, 3, 4, 7, 8, 15, 16, 17, 40, 3000, 5, 0, 6}) {
    const std::string text = longText.substr(0, size);
    setObjectField(plain, slot, nullptr, text.c_str(), text.size());
    const char *stored = getObjectField(plain, slot, nullptr);
    EXPECT_EQ(std::string(stored ? stored : ""), text) << size;
  }
  setObjectField(plain, slot, nullptr, "abcdefghijklmnop", 16);
  const char *own = getObjectField(plain, slot, nullptr);
  setObjectField(plain, slot, nullptr, own + 3, 13);
  EXPECT_STREQ(getObjectField(plain, slot, nullptr), "defghijklmnop");
  setObjectField(plain, slot, nullptr, "longer text", 4);
  EXPECT_STREQ(getObjectField(plain, slot, nullptr), "longer text");
  setObjectField(plain, slot, nullptr, "", 0);
  EXPECT_EQ(getObjectField(plain, slot, nullptr), nullptr);
  EXPECT_EQ(plain->countDynamicFields(), 1u);
  // An index joins the name, as setDataField joins it.
  setObjectField(plain, slot, "2", "x", 1);
  EXPECT_STREQ(plain->getDataField(ste("sized2"), nullptr), "x");
}

TEST_F(SimTest, GetDynamicFieldStepsThroughTheEntries)
{
  SimObject *obj = make<SimObject>();
  obj->setDataField(ste("only"), nullptr, "value");
  EXPECT_EQ(callMethod(obj, {"getDynamicField", "-1"}), "only\tvalue");
  EXPECT_EQ(callMethod(obj, {"getDynamicField", "0"}), "only\tvalue");
  LineCapture capture;
  EXPECT_EQ(callMethod(obj, {"getDynamicField", "1"}), "");
  EXPECT_TRUE(capture.contains("Invalid dynamic field index passed to SimObject::getDynamicField!"));
}

TEST_F(SimTest, MemberFieldsReadAndWriteByName)
{
  FieldObject *obj = make<FieldObject>();
  struct Case {
    const char *field;
    const char *index;
    const char *value;
    const char *readBack; // read with the same index
  };
  const Case cases[] = {
      {"count", nullptr, "12", "12"},
      {"count", "0", "13", "13"},
      {"pair", "1", "5", "5"},
      {"pair", "2", "9", ""},  // outside the array: nothing written, empty read
      {"pair", nullptr, "4", ""}, // writes element 0; a read without index is empty
  };
  for (const Case &c : cases) {
    obj->setDataField(ste(c.field), c.index, c.value);
    EXPECT_STREQ(obj->getDataField(ste(c.field), c.index), c.readBack) << c.field << " " << (c.index ? c.index : "");
  }
  EXPECT_EQ(obj->pair[0], 4);
  EXPECT_EQ(obj->pair[1], 5);
  EXPECT_EQ(callMethod(obj, {"getFieldValue", "pair"}), "");
  // Member names never reach the dynamic fields.
  EXPECT_EQ(obj->countDynamicFields(), 0u);
  // A deprecated name is neither a member nor a dynamic field.
  obj->setDataField(ste("oldField"), nullptr, "x");
  EXPECT_EQ(obj->countDynamicFields(), 0u);
  EXPECT_STREQ(obj->getDataField(ste("oldField"), nullptr), "");
}

TEST_F(SimTest, RefusedSetLeavesTheMemberButValidatorAndModifiedCallStillRun)
{
  FieldObject *obj = make<FieldObject>();
  obj->setDataField(ste("guarded"), nullptr, "99");
  EXPECT_EQ(obj->guarded, 7);
  EXPECT_EQ(obj->modifiedCalls, 1u);

  LineCapture capture;
  obj->setDataField(ste("ratio"), nullptr, "3");
  EXPECT_FLOAT_EQ(obj->ratio, 1.0f);
  EXPECT_EQ(obj->modifiedCalls, 2u);
  EXPECT_FALSE(capture.lines().empty());

  // setStaticField skips hooks, validators and the modified call.
  EXPECT_TRUE(obj->setStaticField("guarded", "42"));
  EXPECT_EQ(obj->guarded, 42);
  EXPECT_TRUE(obj->setStaticField("ratio", "5"));
  EXPECT_FLOAT_EQ(obj->ratio, 5.0f);
  EXPECT_EQ(obj->modifiedCalls, 2u);
  EXPECT_FALSE(obj->setStaticField("noSuchField", "1"));
  EXPECT_FALSE(obj->setStaticField("", "1"));
}

TEST_F(SimTest, FieldAccessFollowsTheModifyFlags)
{
  FieldObject *obj = make<FieldObject>();
  obj->setModDynamicFields(false);
  obj->setDataField(ste("extra"), nullptr, "x");
  EXPECT_EQ(obj->countDynamicFields(), 0u);
  EXPECT_STREQ(obj->getDataField(ste("extra"), nullptr), "");

  obj->setModStaticFields(false);
  obj->setDataField(ste("count"), nullptr, "3");
  EXPECT_EQ(obj->count, 0);
}

TEST_F(SimTest, AssignFieldsFromCopiesMembersAndDynamicFields)
{
  FieldObject *from = make<FieldObject>();
  from->count = 3;
  from->pair[1] = 8;
  from->setDataField(ste("note"), nullptr, "hello");
  FieldObject *to = make<FieldObject>();
  to->assignFieldsFrom(from);
  EXPECT_EQ(to->count, 3);
  EXPECT_EQ(to->pair[1], 8);
  EXPECT_STREQ(to->getDataField(ste("note"), nullptr), "hello");
  EXPECT_EQ(to->modifiedCalls, 0u);

  // Another class: only the dynamic fields travel.
  SimObject *plain = make<SimObject>();
  plain->assignFieldsFrom(from);
  EXPECT_STREQ(plain->getDataField(ste("note"), nullptr), "hello");
  EXPECT_STREQ(plain->getDataField(ste("count"), nullptr), "");
}

TEST_F(SimTest, LockedAndHiddenLiveInDynamicFields)
{
  SimObject *obj = make<SimObject>();
  EXPECT_FALSE(obj->isLocked());
  obj->setLocked(true);
  obj->setHidden(true);
  EXPECT_TRUE(obj->isLocked());
  EXPECT_TRUE(obj->isHidden());
  EXPECT_STREQ(obj->getDataField(ste("locked"), nullptr), "true");
  obj->setHidden(false);
  EXPECT_FALSE(obj->isHidden());
}

TEST_F(SimTest, SimBaseFieldsAreMembersOfPlainObjects)
{
  SimObject *obj = make<SimObject>();
  callMethod(obj, {"setFieldValue", "internalName", "inner"});
  EXPECT_STREQ(obj->getInternalNameValue(), "inner");
  EXPECT_EQ(callMethod(obj, {"getInternalName"}), "inner");
  callMethod(obj, {"setFieldValue", "canSaveDynamicFields", "0"});
  EXPECT_FALSE(obj->getCanSaveDynamicFields());
  EXPECT_EQ(obj->countDynamicFields(), 0u);
}

// ---- script methods ------------------------------------------------------------------

TEST_F(SimTest, ObjectMethodsAnswerAsScriptsSeeThem)
{
  FieldObject *obj = make<FieldObject>("Answerer");
  SimGroup *group = make<SimGroup>("Holder");
  group->addObject(obj);
  struct Case {
    std::vector<std::string> call;
    std::string result;
  };
  const Case cases[] = {
      {{"getId"}, "4115"},
      {{"getName"}, "Answerer"},
      {{"getClassName"}, "FieldObject"},
      {{"getGroup"}, "4116"},
      {{"getType"}, "0"},
      {{"isMemberOfClass", "simobject"}, "1"},
      {{"isMemberOfClass", "SimSet"}, "0"},
      {{"isMethod", "getId"}, "1"},
      {{"isMethod", "noSuchMethod"}, "0"},
      {{"isMethod", ""}, "0"},
      {{"isChildOfGroup", "4116"}, "1"},
      {{"isChildOfGroup", "Holder"}, "0"}, // a name is read as the number 0
      {{"setFieldValue", "count", "6"}, "1"},
      {{"getFieldValue", "count"}, "6"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(callMethod(obj, c.call), c.result) << c.call[0];

  // A member of the root group reads -1, as one of no group.
  EXPECT_EQ(callMethod(group, {"getGroup"}), "-1");
  SimObject *loose = new SimObject;
  loose->registerObject();
  EXPECT_EQ(callMethod(loose, {"getGroup"}), "-1");
  loose->deleteObject();

  callMethod(obj, {"setName", "Renamed"});
  EXPECT_EQ(Sim::findObject("Renamed"), obj);
  EXPECT_EQ(Sim::findObject("Holder/Renamed"), obj);
  callMethod(obj, {"delete"});
  EXPECT_EQ(Sim::findObject("Renamed"), nullptr);
}

TEST_F(SimTest, DumpClassHierarchyWarnsEachClassUpToTheRoot)
{
  SimGroup *group = make<SimGroup>();
  LineCapture capture;
  callMethod(group, {"dumpClassHierarchy"});
  std::vector<std::string> expected = {"SimGroup ->", "SimSet ->", "SimObject ->"};
  EXPECT_EQ(capture.lines(), expected);
}

TEST_F(SimTest, TabCompleteStepsThroughTheObjectsMethods)
{
  SimObject *obj = make<SimObject>();
  const char *first = obj->tabComplete("getD", 4, true);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "getDynamicField");
  EXPECT_STREQ(obj->tabComplete(first, 4, true), "getDynamicFieldCount");
}
