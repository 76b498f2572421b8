/*
 * Checks how script objects link the namespaces of their name, class and superClass, when their
 * script callbacks run, and where ScriptClass objects are filed. The tests build their objects
 * mostly through create(), which sets name and fields before it registers, and then call script
 * methods or delete the objects. Recorder commands append to the shared gCalls log, which is
 * compared with the expected order of calls. Namespace parents are looked up after deletions to
 * see that the links were undone. Namespace names differ from test to test, because a command
 * added to one stays defined.
 */
#include <string>
#include <vector>

#include "console/core/consoleInternal.h"
#include "console/sim/scriptObject.h"
#include "core/stringTable.h"
#include "simTestUtil.h"

namespace {
// Global because the recorders are lambdas without captures, handed over as plain functions, and
// can reach no local state.
std::vector<std::string> gCalls;

// Script-side methods: each records "<namespace>::<method> <this id>".
#define KV_RECORDER(nsName, method)                                                          \
  Con::addVoidCommand(                                                                       \
      nsName, method,                                                                        \
      [](SimObject *, S32, const char **argv) { gCalls.push_back(std::string(nsName "::" method " ") + argv[1]); }, \
      "", 0, 0)

// What the interpreter does for "new <class>(<name>) { class = ...; ... };".
SimObject *create(const char *className, const char *name, std::vector<std::pair<const char *, const char *>> fields)
{
  // An unknown class name ends in the null return below, since a dynamic_cast of null is null.
  SimObject *obj = dynamic_cast<SimObject *>(AbstractClassRep::createByName(className));
  if (!obj)
    return nullptr;
  // Name and fields must be in place before registerObject, because onAdd runs inside it and
  // already needs class and superClass for the links.
  if (name)
    obj->assignName(name);
  for (auto &f : fields)
    obj->setDataField(StringTable->insert(f.first), nullptr, f.second);
  if (!obj->registerObject()) {
    // A refused object was never registered, so it goes by plain delete and not by deleteObject.
    delete obj;
    return nullptr;
  }
  // Only objects still without a group go to the root group. A ScriptClass picks its group while
  // registering, and adding it here would take it out of its library.
  if (!obj->getGroup())
    Sim::getRootGroup()->addObject(obj);
  return obj;
}

// Reads the live object, so tests that need the id after a deletion must take it before.
std::string id(SimObject *obj) { return std::to_string(obj->getId()); }

class ScriptObjectTest : public SimTest {
protected:
  void SetUp() override
  {
    SimTest::SetUp();
    // The log outlives a single test; calls left from the one before would break the exact
    // comparisons.
    gCalls.clear();
  }
};
} // namespace

TEST_F(ScriptObjectTest, ClassCallbacksRunOnAddAndOnRemove)
{
  KV_RECORDER("SoCallbackClass", "onAdd");
  KV_RECORDER("SoCallbackClass", "onRemove");
  SimObject *obj = create("ScriptObject", nullptr, {{"class", "SoCallbackClass"}});
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(gCalls, std::vector<std::string>{"SoCallbackClass::onAdd " + id(obj)});
  // Kept as text now, since obj is gone by the time the onRemove entry is compared.
  std::string objId = id(obj);
  obj->deleteObject();
  EXPECT_EQ(gCalls.back(), "SoCallbackClass::onRemove " + objId);

  // Nothing in the chain: nothing called, nothing printed.
  LineCapture capture;
  SimObject *quiet = create("ScriptObject", nullptr, {{"class", "SoQuietClass"}});
  quiet->deleteObject();
  // Still the onAdd and onRemove of the first object: 2 entries, none from the quiet one.
  EXPECT_EQ(gCalls.size(), 2u);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(ScriptObjectTest, NameClassAndSuperClassChainInThatOrder)
{
  KV_RECORDER("SoChainSuper", "who");
  KV_RECORDER("SoChainSuper", "superOnly");
  KV_RECORDER("SoChainClass", "who");
  // A name of its own each run: the name's method below stays defined.
  static S32 run = 0;
  const std::string name = "SoChainName" + std::to_string(run++);
  SimObject *obj =
      create("ScriptObject", name.c_str(), {{"class", "SoChainClass"}, {"superClass", "SoChainSuper"}});
  // Both namespaces define "who" and the class wins; "superOnly" is missing from the class and is
  // found one link further up.
  callMethod(obj, {"who"});
  callMethod(obj, {"superOnly"});
  EXPECT_EQ(callMethod(obj, {"getId"}), id(obj)); // SimObject's methods at the top
  EXPECT_EQ(gCalls, (std::vector<std::string>{"SoChainClass::who " + id(obj), "SoChainSuper::superOnly " + id(obj)}));

  // The object's own name comes first.
  Con::addVoidCommand(
      name.c_str(), "who",
      [](SimObject *, S32, const char **argv) { gCalls.push_back(std::string("SoChainName::who ") + argv[1]); }, "", 0,
      0);
  gCalls.clear();
  // The object is already registered and has answered "who" before, so this also shows that a
  // method added later is picked up by the next call.
  callMethod(obj, {"who"});
  EXPECT_EQ(gCalls, std::vector<std::string>{"SoChainName::who " + id(obj)});

  obj->deleteObject();
  // Unlinked again: the class hangs under nothing.
  EXPECT_EQ(Con::lookupNamespace("SoChainClass")->mParent, nullptr);
  EXPECT_EQ(Con::lookupNamespace("SoChainSuper")->mParent, nullptr);
  EXPECT_EQ(Con::lookupNamespace(name.c_str())->mParent, nullptr);
}

TEST_F(ScriptObjectTest, ObjectsOfOneClassShareItsLinkToTheFirstSuperClass)
{
  KV_RECORDER("SoShareClass", "who");
  KV_RECORDER("SoShareSuperA", "who");
  KV_RECORDER("SoShareSuperB", "who");
  SimObject *first = create("ScriptObject", nullptr, {{"class", "SoShareClass"}, {"superClass", "SoShareSuperA"}});
  SimObject *twin = create("ScriptObject", nullptr, {{"class", "SoShareClass"}, {"superClass", "SoShareSuperA"}});
  // The class namespace has one parent, and the first two objects have tied it to SoShareSuperA.
  // This object therefore does not get the class in its chain: its "who" lands in SoShareSuperB,
  // although SoShareClass defines one too.
  SimObject *other = create("ScriptObject", nullptr, {{"class", "SoShareClass"}, {"superClass", "SoShareSuperB"}});
  callMethod(first, {"who"});
  callMethod(twin, {"who"});
  callMethod(other, {"who"});
  EXPECT_EQ(gCalls, (std::vector<std::string>{"SoShareClass::who " + id(first), "SoShareClass::who " + id(twin),
                                              "SoShareSuperB::who " + id(other)}));
  // Unlinking undoes what was linked, and only that; the class is free once
  // all are gone and links under the other superclass next time.
  LineCapture capture;
  first->deleteObject();
  // The twin still holds the link, so removing one of its two users must not clear the parent.
  EXPECT_EQ(Con::lookupNamespace("SoShareClass")->mParent, Con::lookupNamespace("SoShareSuperA"));
  twin->deleteObject();
  other->deleteObject();
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(Con::lookupNamespace("SoShareClass")->mParent, nullptr);
  EXPECT_EQ(Con::lookupNamespace("SoShareSuperB")->mParent, nullptr);

  gCalls.clear();
  SimObject *later = create("ScriptObject", nullptr, {{"class", "SoShareClass"}, {"superClass", "SoShareSuperB"}});
  callMethod(later, {"who"});
  // With the class free again it links under SoShareSuperB, so the class's own "who" now comes
  // first, unlike for the earlier object with the same two fields.
  EXPECT_EQ(gCalls, std::vector<std::string>{"SoShareClass::who " + id(later)});
  later->deleteObject();
  EXPECT_EQ(Con::lookupNamespace("SoShareClass")->mParent, nullptr);
}

TEST_F(ScriptObjectTest, AClassRelinkedUnderANewSuperClassSeesIts)
{
  KV_RECORDER("SoRelinkSuperA", "greet");
  KV_RECORDER("SoRelinkSuperB", "wave");
  SimObject *first = create("ScriptObject", nullptr, {{"class", "SoRelinkClass"}, {"superClass", "SoRelinkSuperA"}});
  callMethod(first, {"greet"}); // the class's method table is built now
  std::string firstId = id(first);
  first->deleteObject();
  SimObject *second = create("ScriptObject", nullptr, {{"class", "SoRelinkClass"}, {"superClass", "SoRelinkSuperB"}});
  // "wave" exists only in the new superclass, so it is found only if the method table built for
  // the first object is not used again.
  callMethod(second, {"wave"});
  // Must reach nothing: a stale table would still find SoRelinkSuperA's method and add a third
  // entry to the log.
  callMethod(second, {"greet"});
  EXPECT_EQ(gCalls, (std::vector<std::string>{"SoRelinkSuperA::greet " + firstId, "SoRelinkSuperB::wave " + id(second)}));
  second->deleteObject();
}

TEST_F(ScriptObjectTest, ScriptGroupHearsOnRemoveBeforeItsMembersGo)
{
  // Static, so that the captureless lambda below can use them.
  static SimObjectId memberId = 0;
  static bool memberRegistered = false;
  Con::addVoidCommand(
      "SoGroupClass", "onRemove",
      [](SimObject *, S32, const char **) { memberRegistered = Sim::findObjectById(memberId) != nullptr; }, "", 0,
      0);
  KV_RECORDER("SoGroupClass", "onAdd");
  SimObject *obj = create("ScriptGroup", nullptr, {{"class", "SoGroupClass"}});
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(gCalls, std::vector<std::string>{"SoGroupClass::onAdd " + id(obj)});
  SimGroup *group = dynamic_cast<SimGroup *>(obj);
  SimObject *member = new SimObject;
  member->registerObject();
  group->addObject(member);
  // Set before the deletion, because the onRemove callback looks the member up by this id.
  memberId = member->getId();
  obj->deleteObject();
  // Taken during the callback, when the member could still be found; the next check shows that it
  // went with the group afterwards.
  EXPECT_TRUE(memberRegistered);
  EXPECT_EQ(Sim::findObjectById(memberId), nullptr);
  // Groups accept creation arguments; script objects do not.
  const char *args[] = {"x"};
  // Neither object is registered; processArguments is asked directly, and both simply end with the
  // scope.
  ScriptGroup scriptGroup;
  ScriptObject scriptObject;
  EXPECT_TRUE(scriptGroup.processArguments(1, args));
  EXPECT_FALSE(scriptObject.processArguments(1, args));
}

TEST_F(ScriptObjectTest, ScriptObjectsHaveNoSimBaseMembers)
{
  SimObject *obj = create("ScriptObject", nullptr, {{"internalName", "inner"}});
  // On a ScriptObject internalName is no member, so the text lands in a dynamic field and makes
  // the count 1. The ScriptClass below takes the same name as a member.
  EXPECT_EQ(obj->getInternalNameValue(), nullptr);
  EXPECT_EQ(obj->countDynamicFields(), 1u);
  EXPECT_EQ(callMethod(obj, {"getFieldValue", "class"}), "");
  SimObject *cls = create("ScriptClass", nullptr, {{"internalName", "inner"}});
  EXPECT_STREQ(cls->getInternalNameValue(), "inner");
}

TEST_F(ScriptObjectTest, ScriptClassesFileThemselvesByLibrary)
{
  SimGroup *classGroup = Sim::getScriptClassGroup();
  SimObject *loose = create("ScriptClass", nullptr, {});
  SimObject *a = create("ScriptClass", nullptr, {{"libraryName", "SoTools"}, {"className", "Hammer"}});
  // Same libraryName as the one before: the group made for the first is found again, not made
  // twice.
  SimObject *b = create("ScriptClass", nullptr, {{"libraryName", "SoTools"}});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(loose->getGroup(), classGroup);
  SimGroup *library = a->getGroup();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(b->getGroup(), library);
  EXPECT_EQ(library->getGroup(), classGroup);
  EXPECT_STREQ(library->getInternalNameValue(), "SoTools");
  // The two entries are the loose class and the SoTools group; a and b count inside the library,
  // not here.
  EXPECT_EQ(classGroup->size(), 2u);

  // The library group stays when its classes go.
  a->deleteObject();
  b->deleteObject();
  EXPECT_EQ(classGroup->size(), 2u);

  classGroup->deleteObject();
  EXPECT_EQ(Sim::getScriptClassGroup(), nullptr);
  LineCapture capture;
  // Without the class group onAdd fails, registration is refused, and create() deletes the object
  // and returns null.
  EXPECT_EQ(create("ScriptClass", nullptr, {}), nullptr);
  EXPECT_TRUE(capture.contains("ScriptClass::onAdd - No ScriptClassGroup found!"));
}
