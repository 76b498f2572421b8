/*
 * Checks what the class registry holds once start-up has registered the sample classes below, plus
 * the range validators attached to two of RegObject's fields. Each class's initPersistFields fills
 * a shared staging list, and the tests read the result from the class's static dynClassRep. Names
 * are interned and compared by pointer, so a test interns a name before looking a field up. Those
 * lists and the staging list last for the whole process: a test that changes one has to put it
 * back. The network classes exist for their ids, which depend on group, type and name.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "console/core/consoleObject.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "consoleTestUtil.h"
#include "core/stringTable.h"

namespace {
// Registration writes the field's list position into fieldIndex of this object and of
// gScaledRange, so one validator serves one field name. RegChild runs the same routine as
// RegObject, which attaches both again at the same positions and leaves the indices right for
// either class.
FRangeValidator gSpeedRange(0.0f, 1.0f);
IRangeValidatorScaled gScaledRange(10, 0, 5);
} // namespace

// A class with fields of every registration form.
class RegObject : public ConsoleObject {
public:
  typedef ConsoleObject Parent;
  S32 count = 0;
  F32 speed = 0.0f;
  S32 scaled = 0;
  const char *label = nullptr;
  S32 pair[2] = {0, 0};
  S32 mode = 0;
  DECLARE_CONOBJECT(RegObject);
  static void initPersistFields();
};
IMPLEMENT_CONOBJECT(RegObject);

// The tests here check just that the addresses of refuseSet and upperGet end up in the label
// field; no label is set or read through them.
static bool refuseSet(void *, const char *) { return false; }
static const char *upperGet(void *, const char *) { return "GOT"; }
static const EnumTable::Enums gModes[] = {{0, "Off"}, {1, "On"}};
// The 2 is the number of entries in gModes and has to change with it. The field stores this
// table's address, so the table needs static lifetime.
static const EnumTable gModeTable(2, gModes);

// The order of these calls fixes the positions that the tests use as plain indices: group start 0,
// count 1, speed 2, scaled 3, group end 4, pair 5, mode 6, label 7, oldThing 8. A call inserted in
// the middle shifts the later ones and the validators' fieldIndex with them.
void RegObject::initPersistFields()
{
  Parent::initPersistFields();
  // The marker's field name gets an underscore for the space, "Main_Settings_begingroup", while
  // pGroupname keeps the title as written.
  addGroup("Main Settings", "The main group");
  addScalarField("count", TypeS32, Offset(count, RegObject), "How many");
  addFieldWithValidator("speed", TypeF32, Offset(speed, RegObject), &gSpeedRange);
  addFieldWithValidator("scaled", TypeS32, Offset(scaled, RegObject), &gScaledRange);
  endGroup("Main Settings");
  addField("pair", TypeS32, Offset(pair, RegObject), 2);
  addField("mode", TypeEnum, Offset(mode, RegObject), 1, &gModeTable);
  addScalarProtectedField("label", TypeString, Offset(label, RegObject), refuseSet, upperGet);
  addDeprecatedField("oldThing");
  // Registered just to be taken out by the next call, whose capitals show that removal ignores
  // case as lookup does. Being last, it shifts no other index when it goes.
  addScalarField("temporary", TypeS32, Offset(count, RegObject));
  removeField("TEMPORARY");
}

// No routine of its own: the parent's runs.
class RegChild : public RegObject {
public:
  typedef RegObject Parent;
  DECLARE_CONOBJECT(RegChild);
};
IMPLEMENT_CONOBJECT(RegChild);

// A routine that registers nothing.
class RegEmpty : public ConsoleObject {
public:
  typedef ConsoleObject Parent;
  DECLARE_CONOBJECT(RegEmpty);
  // Hides the inherited routine and does not call it, so not even a parent's fields could get in.
  static void initPersistFields() {}
};
IMPLEMENT_CONOBJECT(RegEmpty);

// Enough fields that lookups probe past taken slots; "wide7" comes twice.
class RegWide : public ConsoleObject {
public:
  typedef ConsoleObject Parent;
  // Forty elements for wide0 to wide39 and one more for the second "wide7", so that the two fields
  // of that name differ in offset and a test can tell which one it got.
  S32 values[41] = {};
  DECLARE_CONOBJECT(RegWide);
  static void initPersistFields()
  {
    // Overwritten on each pass and gone after the return, so this relies on addField keeping the
    // name itself. The lookups of "wide7" and "wide39" would fail otherwise.
    char fieldName[16];
    for (U32 i = 0; i < 40; ++i) {
      dSprintf(fieldName, sizeof(fieldName), "wide%u", i);
      addField(fieldName, TypeS32, Offset(values, RegWide) + i * sizeof(S32));
    }
    // Lands at list index 40, behind the first "wide7" at index 7. Lookup has to go on returning
    // the earlier one.
    addField("wide7", TypeS32, Offset(values, RegWide) + 40 * sizeof(S32));
  }
};
IMPLEMENT_CONOBJECT(RegWide);

// Network classes, constructed out of name order: data block classes, one in
// the community group, three in group 3 and four in group 4; and one event
// class in two groups.
#define REG_NET_CLASS(name, mask, type)                                  \
  class name : public ConsoleObject {                                    \
  public:                                                                \
    typedef ConsoleObject Parent;                                        \
    DECLARE_CONOBJECT(name);                                             \
  };                                                                     \
  IMPLEMENT_CLASSREP(name, mask, type, 0)

// The single data block class of its group: a count of 1 still gives an id width of 1 bit.
REG_NET_CLASS(RegOneData, NetClassGroupCommunityMask, NetClassTypeDataBlock);
REG_NET_CLASS(Rega, NetClassGroup3Mask, NetClassTypeDataBlock);
REG_NET_CLASS(RegC, NetClassGroup3Mask, NetClassTypeDataBlock);
REG_NET_CLASS(RegB, NetClassGroup3Mask, NetClassTypeDataBlock);
// Declared in the order 4, 2, 3, 1, but ids go by name: RegFour1 gets 0 and RegFour4 gets 3.
REG_NET_CLASS(RegFour4, NetClassGroup4Mask, NetClassTypeDataBlock);
REG_NET_CLASS(RegFour2, NetClassGroup4Mask, NetClassTypeDataBlock);
REG_NET_CLASS(RegFour3, NetClassGroup4Mask, NetClassTypeDataBlock);
REG_NET_CLASS(RegFour1, NetClassGroup4Mask, NetClassTypeDataBlock);
// Two mask bits give it an id in each of the two groups. Numbering is separate per type, so it is
// 0 in group 4 although four data block classes are there too.
REG_NET_CLASS(RegMultiEvent, NetClassGroupCommunityMask | NetClassGroup4Mask, NetClassTypeEvent);

namespace {
// Interning ignores case, so "COUNT" yields the same pointer as the registered "count". Passing a
// plain literal to findField would compare the wrong address.
StringTableEntry name(const char *n) { return StringTable->insert(n); }
} // namespace

TEST(ClassRegistry, FieldsOfEveryFormInRegistrationOrder)
{
  const AbstractClassRep::FieldList &fields = RegObject::dynClassRep.mFieldList;
  struct Expect {
    const char *name;
    S32 type;
    // Group markers and deprecated fields have no storage behind them and carry 0 here; a single
    // value carries 1.
    S32 elementCount;
  };
  const Expect expected[] = {
      {"Main_Settings_begingroup", AbstractClassRep::StartGroupFieldType, 0},
      {"count", TypeS32, 1},
      {"speed", TypeF32, 1},
      {"scaled", TypeS32, 1},
      {"Main_Settings_endgroup", AbstractClassRep::EndGroupFieldType, 0},
      {"pair", TypeS32, 2},
      {"mode", TypeEnum, 1},
      {"label", TypeString, 1},
      {"oldThing", AbstractClassRep::DeprecatedFieldType, 0},
  };
  // Stops the test on a mismatch, because the loop and the checks below index the list without
  // looking at its size. Nine entries are left of the ten added.
  ASSERT_EQ(fields.size(), static_cast<S32>(KV_ARRAY_COUNT(expected)));
  for (U32 i = 0; i < KV_ARRAY_COUNT(expected); ++i) {
    EXPECT_STREQ(fields[i].pFieldname, expected[i].name);
    EXPECT_EQ(fields[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(fields[i].elementCount, expected[i].elementCount) << expected[i].name;
  }
  EXPECT_STREQ(fields[0].pGroupname, "Main Settings");
  EXPECT_STREQ(fields[0].pFieldDocs, "The main group");
  EXPECT_STREQ(fields[4].pGroupname, "Main Settings");
  // The end marker repeats the group's title but has no docs.
  EXPECT_EQ(fields[4].pFieldDocs, nullptr);
  EXPECT_EQ(fields[1].pGroupname, nullptr);
  EXPECT_STREQ(fields[1].pFieldDocs, "How many");
  EXPECT_EQ(fields[1].offset, Offset(count, RegObject));
  EXPECT_EQ(fields[5].offset, Offset(pair, RegObject));
  EXPECT_NE(fields[1].offset, fields[5].offset);
  EXPECT_EQ(fields[6].table, &gModeTable);
  EXPECT_EQ(fields[2].validator, &gSpeedRange);
  // The position counts the group marker at index 0, so speed is 2 and scaled is 3.
  EXPECT_EQ(gSpeedRange.fieldIndex, 2);
  EXPECT_EQ(gScaledRange.fieldIndex, 3);
  // A field added without its own accessors gets these defaults rather than null pointers.
  EXPECT_EQ(fields[1].setDataFn, &acceptFieldSet);
  EXPECT_EQ(fields[1].getDataFn, &passThroughFieldGet);
  EXPECT_EQ(fields[7].setDataFn, &refuseSet);
  EXPECT_EQ(fields[7].getDataFn, &upperGet);
  EXPECT_FALSE(fields[1].groupExpand);
}

TEST(ClassRegistry, FindFieldIgnoresCaseThroughInterning)
{
  const AbstractClassRep::Field *f = RegObject::dynClassRep.findField(name("COUNT"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, TypeS32);
  // Removed during registration, so lookup must not remember it from an earlier state of the list.
  EXPECT_EQ(RegObject::dynClassRep.findField(name("temporary")), nullptr);
  EXPECT_EQ(RegObject::dynClassRep.findField(name("regNoSuchField")), nullptr);
}

// Every field of every class is found as the first field of its name.
TEST(ClassRegistry, FindFieldAgreesWithTheListForEveryClass)
{
  // Follows the chain of registered classes, so it also covers classes declared outside this test.
  for (AbstractClassRep *rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass()) {
    for (const AbstractClassRep::Field &field : rep->mFieldList) {
      // A plain scan from the front gives the reference answer. For RegWide's entry 40, the second
      // "wide7", it stops at entry 7, and findField must return that same address.
      const AbstractClassRep::Field *first = &field;
      for (const AbstractClassRep::Field &earlier : rep->mFieldList)
        if (earlier.pFieldname == field.pFieldname) {
          first = &earlier;
          break;
        }
      EXPECT_EQ(rep->findField(field.pFieldname), first) << rep->getClassName() << "." << field.pFieldname;
    }
    EXPECT_EQ(rep->findField(name("regNoSuchField")), nullptr) << rep->getClassName();
  }
  const AbstractClassRep::Field *twice = RegWide::dynClassRep.findField(name("wide7"));
  ASSERT_NE(twice, nullptr);
  // 28 bytes into values, not 160: the first registration wins.
  EXPECT_EQ(twice->offset, Offset(values, RegWide) + 7 * sizeof(S32));
}

// A list changed after start-up is still searched in full.
TEST(ClassRegistry, FindFieldSeesFieldsAddedAfterStartUp)
{
  // A reference to the class's live list, not a copy, so the push below changes what findField
  // searches.
  AbstractClassRep::FieldList &fields = RegWide::dynClassRep.mFieldList;
  AbstractClassRep::FieldList saved = fields;
  AbstractClassRep::Field late;
  late.pFieldname = name("regLateField");
  fields.push_back(late);
  // The address is taken after the push, since growing the list may move its elements.
  EXPECT_EQ(RegWide::dynClassRep.findField(name("regLateField")), &fields.last());
  EXPECT_EQ(RegWide::dynClassRep.findField(name("wide39")), &fields[39]);
  // Puts the list back for other tests. The EXPECT checks above carry on after a failure, so this
  // line is still reached; an ASSERT there could leave regLateField behind.
  fields = saved;
}

TEST(ClassRegistry, InheritedRoutineAndEmptyRoutine)
{
  EXPECT_EQ(RegChild::dynClassRep.mFieldList.size(), RegObject::dynClassRep.mFieldList.size());
  EXPECT_NE(RegChild::dynClassRep.findField(name("speed")), nullptr);
  EXPECT_TRUE(RegEmpty::dynClassRep.mFieldList.empty());
}

TEST(ClassRegistry, RemoveFieldOfAMissingNameChangesNothing)
{
  // The static add and remove calls work on this one shared list. It is cleared first so the
  // indices below start at 0, and again at the end so nothing is left for a later registration.
  AbstractClassRep::FieldList &staging = AbstractClassRep::getStagingFieldList();
  staging.clear();
  ConsoleObject::addScalarField("keep", TypeS32, 0);
  EXPECT_FALSE(ConsoleObject::removeField("regNotThere"));
  EXPECT_EQ(staging.size(), 1);
  ConsoleObject::addGroup("NoSpaces");
  // A title without spaces just gets the suffix.
  EXPECT_STREQ(staging[1].pFieldname, "NoSpaces_begingroup");
  EXPECT_TRUE(ConsoleObject::removeField("KEEP"));
  // Removing entry 0 moves the group marker down from index 1, so the list keeps its order without
  // a gap.
  EXPECT_STREQ(staging[0].pFieldname, "NoSpaces_begingroup");
  staging.clear();
}

TEST(ClassRegistry, NamespacesFollowClassNamesAndParents)
{
  Namespace *objNs = RegObject::dynClassRep.getNameSpace();
  ASSERT_NE(objNs, nullptr);
  EXPECT_EQ(objNs, Con::lookupNamespace("RegObject"));
  EXPECT_EQ(objNs->mClassRep, &RegObject::dynClassRep);
  EXPECT_EQ(RegChild::dynClassRep.getNameSpace()->mParent, objNs);
  EXPECT_EQ(RegChild::dynClassRep.getParentClass(), &RegObject::dynClassRep);
  // The chain ends here: ConsoleObject is the C++ parent but is not reported as a parent class.
  EXPECT_EQ(RegObject::dynClassRep.getParentClass(), nullptr);
}

TEST(ClassRegistry, CreateByNameComparesWithCase)
{
  std::unique_ptr<ConsoleObject> obj(AbstractClassRep::createByName("RegChild"));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->getClassRep(), &RegChild::dynClassRep);
  EXPECT_STREQ(obj->getClassName(), "RegChild");
  // Unlike field names, class names must match in case. Failure is a null pointer, so there is
  // nothing to own.
  EXPECT_EQ(AbstractClassRep::createByName("regchild"), nullptr);
  EXPECT_EQ(AbstractClassRep::createByName("RegNoSuchClass"), nullptr);
}

TEST(ClassRegistry, ClassIdsPerGroupAndTypeInNameOrder)
{
  // Byte order puts capitals first: "RegB" < "RegC" < "Rega".
  EXPECT_EQ(RegB::dynClassRep.getClassId(NetClassGroup3), 0);
  EXPECT_EQ(RegC::dynClassRep.getClassId(NetClassGroup3), 1);
  // An order that ignored case would put Rega first with id 0.
  EXPECT_EQ(Rega::dynClassRep.getClassId(NetClassGroup3), 2);
  EXPECT_EQ(RegFour1::dynClassRep.getClassId(NetClassGroup4), 0);
  EXPECT_EQ(RegFour4::dynClassRep.getClassId(NetClassGroup4), 3);
  // The answer for a group the class does not belong to.
  EXPECT_EQ(RegB::dynClassRep.getClassId(NetClassGroup4), -1);
  EXPECT_EQ(RegMultiEvent::dynClassRep.getClassId(NetClassGroupCommunity), 0);
  EXPECT_EQ(RegMultiEvent::dynClassRep.getClassId(NetClassGroup4), 0);
  EXPECT_EQ(RegMultiEvent::dynClassRep.getClassId(NetClassGroup3), -1);
  for (U32 g = 0; g < NetClassGroupsCount; ++g)
    EXPECT_EQ(RegObject::dynClassRep.getClassId(g), -1);

  struct Bits {
    U32 group;
    U32 type;
    U32 count;
    U32 bits;
  };
  // The width fits the count itself, not just the highest id: 4 is 100 in binary and takes 3 bits,
  // 3 takes 2, and 0 takes none. The counts are exact, so another class of these groups and types
  // anywhere in the test program would break them.
  const Bits bits[] = {
      {NetClassGroupCommunity, NetClassTypeDataBlock, 1, 1},
      {NetClassGroup3, NetClassTypeDataBlock, 3, 2},
      {NetClassGroup4, NetClassTypeDataBlock, 4, 3},
      {NetClassGroupCommunity, NetClassTypeEvent, 1, 1},
      {NetClassGroupCommunity, NetClassTypeObject, 0, 0},
  };
  for (const Bits &b : bits) {
    EXPECT_EQ(AbstractClassRep::getNetClassCount(b.group, b.type), b.count) << b.group << "/" << b.type;
    EXPECT_EQ(AbstractClassRep::getNetClassBitSize(b.group, b.type), b.bits) << b.group << "/" << b.type;
  }

  std::unique_ptr<ConsoleObject> made(AbstractClassRep::createByClassId(NetClassGroup3, NetClassTypeDataBlock, 1));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getClassRep(), &RegC::dynClassRep);
  // Ids in this group run from 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(AbstractClassRep::createByClassId(NetClassGroup3, NetClassTypeDataBlock, 3), nullptr);
  EXPECT_EQ(AbstractClassRep::createByClassId(NetClassGroupCommunity, NetClassTypeObject, 0), nullptr);
}

namespace {
struct TypeValidators : ::testing::Test {
  ConsoleStateGuard guard;
};
} // namespace

TEST_F(TypeValidators, RangeValidatorsClampAndNameTheField)
{
  FakeSim sim;
  FakeObject &named = sim.add(4500, "valObj");
  // validateType is handed just the object and the value, yet its warning names class and field.
  // The rep supplies the class whose list fieldIndex refers to.
  named.rep = &RegObject::dynClassRep;
  FakeObject &unnamed = sim.add(4501, nullptr);
  unnamed.rep = &RegObject::dynClassRep;

  struct Case {
    F32 in;
    F32 out;
    bool warns;
  };
  // NaN compares false with both bounds, so a clamp made of two plain comparisons would let it
  // through. It has to become the lower bound, with a warning.
  const Case cases[] = {{1.5f, 1.0f, true},
                       {-0.5f, 0.0f, true},
                       {0.25f, 0.25f, false},
                       {std::numeric_limits<F32>::quiet_NaN(), 0.0f, true},
                       {std::numeric_limits<F32>::infinity(), 1.0f, true}};
  for (const Case &c : cases) {
    // A new capture for each case, so an earlier case's warning is not counted again.
    LineCapture capture;
    F32 v = c.in;
    gSpeedRange.validateType(FakeSim::asSim(named), &v);
    EXPECT_EQ(v, c.out);
    EXPECT_EQ(capture.lines().size(), c.warns ? 1u : 0u);
  }
  {
    LineCapture capture;
    F32 v = 2.0f;
    gSpeedRange.validateType(FakeSim::asSim(unnamed), &v);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.levels()[0], ConsoleLogEntry::Warning);
    EXPECT_EQ(capture.lines()[0], "RegObject - unnamed(4501) - invalid value for speed: Must be between 0 and 1");
  }

  struct ICase {
    S32 in;
    S32 out;
    bool warns;
  };
  // The input is divided by 10 in whole numbers and then clamped to 0 to 5. 37 becomes 3, and
  // losing the remainder gives no warning; 99 becomes 9 and is cut to 5; -25 becomes -2 and is
  // raised to 0; 50 becomes 5, just on the bound.
  const ICase icases[] = {{37, 3, false}, {99, 5, true}, {-25, 0, true}, {50, 5, false}};
  for (const ICase &c : icases) {
    LineCapture capture;
    S32 v = c.in;
    gScaledRange.validateType(FakeSim::asSim(named), &v);
    EXPECT_EQ(v, c.out) << c.in;
    ASSERT_EQ(capture.lines().size(), c.warns ? 1u : 0u) << c.in;
    if (c.warns) {
      // The limits in the message are in scaled units, 0 to 5, not in those of the input.
      EXPECT_EQ(capture.lines()[0],
                "RegObject - valObj(4500) - invalid value for scaled: Scaled value must be between 0 and 5");
    }
  }
}
