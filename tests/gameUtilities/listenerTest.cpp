/*
 * Checks three helpers: a text buffer of fixed size, a listener that holds either a native handler
 * or a script function, and the linking of a named object's namespace to its class. The buffer
 * tests need no sim. The others use SimFixture, which starts the sim before each test and shuts it
 * down afterwards, and get registered objects from Make. Deleting such an object must turn the
 * listener's object pointer null.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/core/consoleInternal.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Utilities/charStream.h"
#include "game/Utilities/kvListener.h"
#include "game/Utilities/namespaceLink.h"
#include "gameTestSupport.h"

using KVG::CharStream;
using KVG::KVListener;

namespace {

void OnTimer(SimObject *, F32) {}
void OnOtherTimer(SimObject *, F32) {}
// The different parameter type makes this a handler of another kind from the two timers; these
// functions are only compared, not called.
void OnCommand(const void *) {}

class SimFixture : public ::testing::Test {
protected:
  void SetUp() override { Sim::init(); }
  void TearDown() override { Sim::shutdown(); }

  SimObject *Make(const char *name = nullptr)
  {
    SimObject *object = new SimObject;
    // The name is given before registration, so the object is registered under it; without a name
    // it stays anonymous.
    if (name)
      object->assignName(name);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
};

} // namespace

// ---- CharStream ----------------------------------------------------------------

TEST(CharStream, MessageFieldsEachFollowedByASpace)
{
  CharStream stream(256);
  stream.AppendBool(true);
  stream.AppendSpace();
  for (const char *text : {"Farm", "Mill", "Bakery"}) {
    stream.AppendString(text);
    stream.AppendSpace();
  }
  // The largest 32-bit value; handled as signed it would print as -1.
  stream.AppendUnsigned(4294967295u);
  stream.AppendSpace();
  stream.AppendInt(-4099);
  stream.AppendSpace();
  stream.AppendFloat(1.5f);
  stream.AppendSpace();
  stream.AppendBool(false);
  EXPECT_STREQ(stream.GetBuffer(), "1 Farm Mill Bakery 4294967295 -4099 1.500000 0");
  // The length counts the characters without the terminating zero.
  EXPECT_EQ(stream.GetLength(), static_cast<S32>(std::string(stream.GetBuffer()).size()));
}

TEST(CharStream, FullStreamIgnoresAppendsAndLongTextsAreCut)
{
  CharStream full(256);
  // Exactly 256 characters fit, so the size given to the constructor is room for text, with the
  // terminator on top.
  full.AppendString(std::string(256, 'x').c_str());
  EXPECT_EQ(full.GetLength(), 256);
  full.AppendInt(7);
  full.AppendSpace();
  full.AppendString("more");
  full.AppendFloat(2.0f);
  EXPECT_EQ(std::string(full.GetBuffer()), std::string(256, 'x'));

  // A value that does not fit keeps what fits and the text stays terminated.
  CharStream small(8);
  // Four characters are used and four are left, so "3.250000" is cut to "3.25", which fills the
  // stream.
  small.AppendString("abc ");
  small.AppendFloat(3.25f);
  EXPECT_STREQ(small.GetBuffer(), "abc 3.25");
  EXPECT_EQ(small.GetLength(), 8);
  small.AppendString("z");
  EXPECT_STREQ(small.GetBuffer(), "abc 3.25");
}

// ---- KVListener ------------------------------------------------------------------

TEST_F(SimFixture, ListenersCompareByKindHandlerObjectAndName)
{
  SimObject *a = Make();
  SimObject *b = Make();
  struct Case {
    KVListener *left, *right;
    bool equal;
    const char *what;
  };
  // The Again listeners are separate objects with equal content, so equality cannot rest on the
  // listener's address.
  KVListener timer(OnTimer), timerAgain(OnTimer), otherTimer(OnOtherTimer), command(OnCommand);
  KVListener onA("onFire", a), onAAgain("onFire", a), onB("onFire", b), onACase("OnFire", a);
  KVListener global("onFire", nullptr), globalAgain("onFire", nullptr);
  Case cases[] = {
      {&timer, &timerAgain, true, "same handler"},
      {&timer, &otherTimer, false, "other handler"},
      {&timer, &command, false, "handlers of other lists"},
      {&onA, &onAAgain, true, "same function on the same object"},
      {&onA, &onB, false, "same function on another object"},
      {&onA, &onACase, false, "names differ in case"},
      {&global, &globalAgain, true, "same global function"},
      {&global, &onA, false, "global against method"},
      {&timer, &onA, false, "handler against script"},
      {&onA, &onA, true, "itself"},
  };
  for (const Case &c : cases) {
    // Compared in both directions, because the two sides may be of different kinds and the answer
    // must not depend on which is on the left.
    EXPECT_EQ(*c.left == *c.right, c.equal) << c.what;
    EXPECT_EQ(*c.right == *c.left, c.equal) << c.what;
  }

  EXPECT_TRUE(timer.IsSet() && timer.IsHandler() && !timer.IsScriptCallback());
  // Handlers of different signatures are handed back as one common pointer type, so the expected
  // value needs the same cast.
  EXPECT_EQ(timer.GetHandler(), reinterpret_cast<KVListener::Handler>(OnTimer));
  EXPECT_EQ(timer.GetScriptListener(), nullptr);
  EXPECT_TRUE(onA.IsSet() && onA.IsScriptCallback() && !onA.IsHandler());
  EXPECT_EQ(onA.GetHandler(), nullptr);
  ASSERT_NE(onA.GetScriptListener(), nullptr);
  EXPECT_EQ(onA.GetScriptListener()->GetObject(), a);
  EXPECT_STREQ(onA.GetScriptListener()->GetFunction(), "onFire");
}

TEST_F(SimFixture, ScriptListenerObjectTurnsNullWhenTheObjectGoes)
{
  SimObject *object = Make();
  KVListener listener("onFire", object);
  {
    // This listener ends before the object does, so the deletion below must not reach back to it.
    KVListener gone("onTick", object);
  }
  object->deleteObject();
  EXPECT_EQ(listener.GetScriptListener()->GetObject(), nullptr);
  // Only the object pointer is lost; the function name stays readable.
  EXPECT_STREQ(listener.GetScriptListener()->GetFunction(), "onFire");
}

// ---- namespace links ----------------------------------------------------------------

TEST_F(SimFixture, NamedObjectNamespaceHangsBelowItsClass)
{
  SimObject *farm = Make("Farm1");
  Namespace *ns = nullptr;
  ASSERT_TRUE(KVG::LinkObjectNamespace(farm, &ns));
  ASSERT_NE(ns, nullptr);
  // Comparing the pointers is enough, because the string table returns the same pointer for the
  // same name.
  EXPECT_EQ(ns->mName, StringTable->insert("Farm1"));
  EXPECT_EQ(ns->mParent, Con::lookupNamespace("SimObject"));
  // Methods of the class are found through the object's namespace.
  EXPECT_NE(ns->lookup(StringTable->insert("getId")), nullptr);
  // Linking a second time succeeds without a result place.
  EXPECT_TRUE(KVG::LinkObjectNamespace(farm));

  KVG::UnlinkObjectNamespace(farm);
  // Unlinking twice is allowed, and the second call changes nothing.
  KVG::UnlinkObjectNamespace(farm);
  EXPECT_EQ(ns->mParent, nullptr);

  // A marker that is compared but never dereferenced: a failed link must leave the caller's result
  // as it was. An object without a name has no namespace to link.
  Namespace *untouched = reinterpret_cast<Namespace *>(0x1);
  EXPECT_FALSE(KVG::LinkObjectNamespace(Make(), &untouched));
  EXPECT_EQ(untouched, reinterpret_cast<Namespace *>(0x1));
  EXPECT_FALSE(KVG::LinkObjectNamespace(nullptr));
}
