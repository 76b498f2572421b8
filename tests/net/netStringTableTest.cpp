/*
 * Texts are stored once under a numeric id and live as long as references to them are held; these
 * tests check that counting, the reuse of ids, the growth of the entry array and the expansion of
 * tagged text. Tests of the table itself build their own, so the ids they expect start from a
 * known state. Handle tests work on the shared gNetStringTable, which must exist before they run,
 * and so ask a handle for its id instead of assuming one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netTestUtil.h"
#include "sim/netStringTable.h"

namespace {

// Builds the expected prefix of a formatted text: byte 1, the decimal id and a blank, so id 12
// gives "\x01" "12 ".
std::string tag(U32 id) { return "\x01" + std::to_string(id) + " "; }

// The formatted text, checking that nothing was written past its terminator.
std::string format(const NetStringHandle &handle, U32 length, std::initializer_list<const char *> args)
{
  char buffer[256];
  // The filler makes stray writes visible: with length 6 and five characters used, bytes 6 to 255
  // must still be 'Z'.
  std::memset(buffer, 'Z', sizeof(buffer));
  std::vector<const char *> argv(args);
  NetStringTable::formatTagged(handle, buffer, length, S32(argv.size()), argv.data());
  const size_t used = std::strlen(buffer);
  EXPECT_LT(used, length);
  for (size_t i = used + 1; i < sizeof(buffer); ++i)
    if (buffer[i] != 'Z') {
      ADD_FAILURE() << "written past the terminator at " << i;
      break;
    }
  return buffer;
}

} // namespace

TEST(NetStringTable, AddFindsTheSameTextAndCountsReferences)
{
  NetStringTable table;
  const U32 hello = table.addString("hello");
  EXPECT_NE(hello, 0u);
  EXPECT_EQ(table.addString("hello"), hello);
  const U32 upper = table.addString("Hello");
  EXPECT_NE(upper, hello); // case matters
  EXPECT_STREQ(table.lookupString(hello), "hello");

  // Two adds of "hello" hold two references, so the first removal keeps the text and the second
  // frees it.
  table.removeString(hello);
  EXPECT_STREQ(table.lookupString(hello), "hello");
  table.removeString(hello);
  EXPECT_EQ(table.lookupString(hello), nullptr);
  // The freed id is the next one handed out.
  EXPECT_EQ(table.addString("again"), hello);
  EXPECT_STREQ(table.lookupString(hello), "again");
  EXPECT_STREQ(table.lookupString(upper), "Hello");
}

TEST(NetStringTable, ScriptReferencesAreCountedApart)
{
  LineCapture lines;
  NetStringTable table;
  const U32 other = table.addString("network only");
  const U32 id = table.addString("scripted");
  table.incScriptRef(id);
  // Only the script reference holds the text from here on.
  table.removeString(id); // the network reference
  EXPECT_STREQ(table.lookupString(id), "scripted");
  table.removeString(id, true);
  EXPECT_EQ(table.lookupString(id), nullptr);
  EXPECT_TRUE(lines.lines().empty());

  // Releasing a script reference that is not there.
  table.removeString(other, true);
  EXPECT_TRUE(lines.contains("removeTaggedString failed!  Ref count is already 0 for string: network only"));
  EXPECT_STREQ(table.lookupString(other), "network only");
  lines.clear();
  table.removeString(id, true); // both counts 0: silently nothing
  EXPECT_TRUE(lines.lines().empty());
}

TEST(NetStringTable, EntryArrayDoublesWhenTheLastFreeEntryIsTaken)
{
  NetStringTable table;
  // Id 0 is not handed out, so 16 entries have room for ids 1 to 15, and 14 texts leave one free.
  for (S32 i = 1; i <= 14; ++i)
    EXPECT_EQ(table.addString(("s" + std::to_string(i)).c_str()), U32(i));
  EXPECT_EQ(table.getEntryCount(), 16u);
  EXPECT_EQ(table.addString("s15"), 15u);
  EXPECT_EQ(table.getEntryCount(), 32u);
  // Id 31 takes the last of the 32 entries and doubles the array to 64, which is enough for id 40.
  for (S32 i = 16; i <= 40; ++i)
    EXPECT_EQ(table.addString(("s" + std::to_string(i)).c_str()), U32(i));
  EXPECT_EQ(table.getEntryCount(), 64u);
  for (S32 i = 1; i <= 40; ++i)
    EXPECT_EQ(std::string(table.lookupString(U32(i))), "s" + std::to_string(i));
}

TEST(NetStringTable, IdsNotInUseAreIgnored)
{
  NetStringTable table;
  const U32 a = table.addString("a");
  table.removeString(a);
  // Three kinds of unused id: 0, one already freed, and one beyond the array. An entry put on the
  // free list twice would be handed out twice.
  for (U32 id : {0u, a, 9999u}) {
    table.incRef(id);
    table.incScriptRef(id);
    table.removeString(id);
    table.removeString(id, true);
    EXPECT_EQ(table.lookupString(id), nullptr);
  }
  // The free list is intact: two new texts get two ids.
  const U32 b = table.addString("b");
  const U32 c = table.addString("c");
  EXPECT_NE(b, c);
  EXPECT_STREQ(table.lookupString(b), "b");
  EXPECT_STREQ(table.lookupString(c), "c");
}

TEST(NetStringHandle, HoldsOneReferencePerHandle)
{
  U32 id;
  {
    NetStringHandle first("handle text");
    id = first.getIndex();
    ASSERT_NE(id, 0u);
    {
      NetStringHandle copy(first);
      NetStringHandle byId(id);
      NetStringHandle assigned;
      assigned = copy;
      NetStringHandle &same = assigned;
      assigned = same; // keeps its reference
      EXPECT_EQ(assigned, first);
      EXPECT_EQ(byId, first);
      EXPECT_STREQ(assigned.getString(), "handle text");
      assigned = NetStringHandle();
      EXPECT_TRUE(assigned.isNull());
    }
    // The inner handles are gone and first still holds its reference. One release too many inside
    // would fail here, one too few would fail after the outer block.
    EXPECT_STREQ(gNetStringTable->lookupString(id), "handle text");
  }
  EXPECT_EQ(gNetStringTable->lookupString(id), nullptr);
  EXPECT_FALSE(NetStringHandle().isValidString());
  EXPECT_FALSE(NetStringHandle(U32(123456)).isValidString());
}

TEST(NetStringTable, FormatTagged)
{
  NetStringHandle text("a%1b%3");
  const std::string prefix = tag(text.getIndex());
  // "%1" becomes "x", while "%3" has no argument and leaves nothing.
  EXPECT_EQ(format(text, 256, {"x"}), prefix + "axb");
  EXPECT_EQ(format(text, 256, {"x", "y", "z"}), prefix + "axbz");
  // A tag argument gives the text after its first blank.
  EXPECT_EQ(format(text, 256, {"\x01" "12 Bob wins", "", "\x01" "7"}), prefix + "aBob winsb");

  // "%%" gives one percent sign, and "%0" names no argument, so just its "%" is dropped.
  NetStringHandle percents("100%% %0 done%");
  EXPECT_EQ(format(percents, 256, {}), tag(percents.getIndex()) + "100% 0 done");
  // A "%" at the very end stops there, even with texts stored behind it.
  NetStringHandle ending("50%");
  NetStringHandle behind("tail");
  EXPECT_EQ(format(ending, 256, {"x"}), tag(ending.getIndex()) + "50");

  EXPECT_EQ(format(NetStringHandle(), 256, {}), "\x01" "0 <NULL>");
  const std::string full = prefix + "axb";
  // The length includes the terminator: 6 leaves five characters, 1 leaves none.
  EXPECT_EQ(format(text, 6, {"x"}), full.substr(0, 5));
  EXPECT_EQ(format(text, 1, {"x"}), "");
}
