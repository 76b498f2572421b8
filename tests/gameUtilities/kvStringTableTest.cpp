/*
 * Checks a table of named texts whose keys are hashes that ignore case, and the script functions
 * that read the shared user-interface table. Entries go in by hand, from XML or from a binary
 * stream, and are read back through Text, which tells an empty text from a missing entry. ReadForm
 * decodes a saved file on its own, so the saved layout is tested apart from Load. The script tests
 * go through CallFunction, and those using the shared table clear it before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/stringTable.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/kvStringTable.h"
#include "gameTestSupport.h"
#include "src/kvg/FileStream.h"

using KVG::KVStringTable;

namespace {

// "<absent>" keeps a failed lookup apart from an entry whose text is empty, which comes back as
// "".
std::string Text(const KVStringTable &table, const char *name)
{
  const char *text = nullptr;
  return table.GetTextByName(name, text) ? text : "<absent>";
}

// The entries of the stream form, in file order.
std::vector<std::pair<std::string, std::string>> ReadForm(const std::string &bytes, U32 *count)
{
  // The form is a four-byte count in the machine's byte order, then name and text pairs, each
  // string ending in a zero byte. The bytes must hold at least the count.
  std::memcpy(count, bytes.data(), 4);
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 4;
  // The loop runs to the end of the bytes and ignores the count, so a caller can check the count
  // against the entries found. For "Farm" and "A farm" the position goes 4, 9, 16.
  while (at < bytes.size()) {
    std::string name(bytes.c_str() + at);
    at += name.size() + 1;
    std::string text(bytes.c_str() + at);
    at += text.size() + 1;
    out.emplace_back(name, text);
  }
  return out;
}

} // namespace

TEST(KVStringTable, NamesThatHashAlikeAreOneEntry)
{
  TempFolder folder;
  KVG::GameApp app("game/xml", "");
  ConsoleLines lines;

  KVStringTable table;
  EXPECT_TRUE(table.Insert("Farm", "A farm"));
  // Another spelling of the same name with the same text counts as success, adds nothing and
  // raises no alert.
  EXPECT_TRUE(table.Insert("farm", "A farm"));
  EXPECT_EQ(table.GetCount(), 1);
  EXPECT_TRUE(lines.startingWith("Alert:").empty());

  // The same key with a different text is refused: the alert shows the rejected name and text, and
  // the first text stays.
  EXPECT_FALSE(table.Insert("FARM", "Another farm"));
  EXPECT_EQ(lines.startingWith("Alert: String with same id already exists in table.\n*ID*: FARM\n*ENTRY*: "
                               "Another farm"
                               )
                .size(),
            1u);
  EXPECT_EQ(Text(table, "farm"), "A farm");
  const char *name = nullptr;
  // The key finds the entry under any spelling, but the stored name keeps the spelling of the
  // first insert.
  ASSERT_TRUE(table.GetKeyName(KVG::HashString("fArM"), name));
  EXPECT_STREQ(name, "Farm");

  // Missing and empty names or texts are refused.
  EXPECT_FALSE(table.Insert("", "x"));
  EXPECT_FALSE(table.Insert(nullptr, "x"));
  EXPECT_FALSE(table.Insert("Mill", ""));
  EXPECT_FALSE(table.Insert("Mill", nullptr));
  EXPECT_EQ(table.GetCount(), 1);
}

TEST(KVStringTable, InsertKeyReplacesAndRemoveForgets)
{
  KVStringTable table;
  EXPECT_TRUE(table.InsertKey("Mill", "A long description"));
  // Unlike Insert, InsertKey overwrites the text of an existing key and reports success.
  EXPECT_TRUE(table.InsertKey("MILL", "Short"));
  EXPECT_EQ(Text(table, "mill"), "Short");
  // The new text is longer than both earlier ones, so room sized for an old text would not do.
  EXPECT_TRUE(table.InsertKey("mill", "A description longer than the first one"));
  EXPECT_EQ(Text(table, "Mill"), "A description longer than the first one");
  // An empty text is a valid value here though Insert refuses it; the entry stays in the table.
  EXPECT_TRUE(table.InsertKey("Mill", ""));
  EXPECT_EQ(Text(table, "Mill"), "");
  EXPECT_FALSE(table.InsertKey("", "x"));
  EXPECT_FALSE(table.InsertKey("Mill", nullptr));
  EXPECT_EQ(table.GetCount(), 1);

  // A copy owns its own texts.
  KVStringTable copy(table);
  KVStringTable assigned;
  // The target holds an entry of its own first, to show that assignment drops old content instead
  // of merging.
  assigned.Insert("Other", "entry");
  assigned = table;
  // The source loses its entry only after both copies are made; texts shared between the tables
  // would show up in the lookups below.
  table.RemoveByName("MILL");
  table.RemoveByName("absent");
  EXPECT_EQ(table.GetCount(), 0);
  EXPECT_EQ(Text(copy, "Mill"), "");
  EXPECT_EQ(Text(assigned, "Mill"), "");
  EXPECT_EQ(Text(assigned, "Other"), "<absent>");
  // An assignment that emptied its target before copying would lose the entry here, so the count
  // must stay 1.
  KVG::KVStringTable &same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.GetCount(), 1);
  const char *text = nullptr;
  EXPECT_FALSE(table.GetText(KVG::HashString("Mill"), text));
}

TEST(KVStringTable, SameEntriesComparesNamesAndTexts)
{
  struct Case {
    std::vector<std::pair<const char *, const char *>> entries;
    bool same;
  };
  const std::vector<std::pair<const char *, const char *>> base = {{"Mill", "grinds"}, {"farm", "grows"}};
  // Insertion order does not matter, but the spelling of names and texts does: "MILL" has the key
  // of "Mill" and still makes the tables differ.
  const Case cases[] = {
      {{{"farm", "grows"}, {"Mill", "grinds"}}, true},
      {{{"Mill", "grinds"}}, false},
      {{{"Mill", "grinds"}, {"farm", "grows"}, {"pond", "wet"}}, false},
      {{{"Mill", "grinds"}, {"farm", "Grows"}}, false},
      {{{"MILL", "grinds"}, {"farm", "grows"}}, false},
      {{{"Mill", "grinds"}, {"pond", "grows"}}, false},
  };
  KVStringTable table;
  for (const auto &[name, text] : base)
    table.Insert(name, text);
  for (const Case &c : cases) {
    KVStringTable other;
    for (const auto &[name, text] : c.entries)
      other.Insert(name, text);
    EXPECT_EQ(table.SameEntries(other), c.same) << c.entries.size() << " entries, first " << c.entries[0].first;
    // Asked both ways, because a check that walked only the smaller table would call the one-entry
    // row equal to the base.
    EXPECT_EQ(other.SameEntries(table), c.same);
  }
  EXPECT_TRUE(KVStringTable().SameEntries(KVStringTable()));
}

// Copies, assignments and every change in a random order: SameEntries
// answers as a plain comparison of the entries does.
TEST(KVStringTable, SameEntriesFollowsCopiesAndChanges)
{
  ConsoleLines lines;
  const char *names[] = {"Mill", "mill", "Farm", "pond"};
  const char *texts[] = {"a", "b", "a longer text"};
  // The reference answer: equal counts, then the same stored name and text under the key of each
  // name used here. A null nameA marks a key that neither table holds, which needs no text
  // comparison.
  auto plainSame = [&](const KVStringTable &a, const KVStringTable &b) {
    if (a.GetCount() != b.GetCount())
      return false;
    for (const char *n : names) {
      const char *nameA = nullptr, *nameB = nullptr, *textA = nullptr, *textB = nullptr;
      const U32 key = KVG::HashString(n);
      if (a.GetKeyName(key, nameA) != b.GetKeyName(key, nameB))
        return false;
      if (nameA && (std::strcmp(nameA, nameB) != 0 || !a.GetText(key, textA) || !b.GetText(key, textB) ||
                    std::strcmp(textA, textB) != 0))
        return false;
    }
    return true;
  };
  // The fixed seed gives the same sequence on each run, so a reported step number can be reached
  // again.
  std::mt19937 random(7);
  KVStringTable tables[3];
  for (int step = 0; step < 3000; step++) {
    // Both references may pick the same table, so self-assignment and copying a table onto itself
    // occur too.
    KVStringTable &a = tables[random() % 3], &b = tables[random() % 3];
    const char *name = names[random() % std::size(names)], *text = texts[random() % std::size(texts)];
    // InsertKey has two of the seven cases; Clear runs in about one step of 28 (1/7 times 1/4),
    // which lets the tables fill up between clears.
    switch (random() % 7) {
    case 0: a = KVStringTable(b); break;
    case 1: a = b; break;
    case 2: a.Insert(name, text); break;
    case 3:
    case 4: a.InsertKey(name, text); break;
    case 5: a.RemoveByName(name); break;
    default:
      if (random() % 4 == 0)
        a.Clear();
    }
    // All nine ordered pairs are compared after each step, so a wrong answer is caught at the
    // change that caused it.
    for (const KVStringTable &x : tables)
      for (const KVStringTable &y : tables)
        ASSERT_EQ(x.SameEntries(y), plainSame(x, y)) << "step " << step;
  }
}

TEST(KVStringTable, LoadFromXMLLowerCasesTheNames)
{
  RecordingSink sink;
  // Four children give two entries: Title and title fall together with equal texts, and Empty has
  // no text to add.
  auto doc = ParseText("<strings><Title>Hello</Title><title>Hello</title><Quit>Leave</Quit><Empty/></strings>", sink);
  KVStringTable table;
  table.LoadFromXML(doc->GetTopElement());
  EXPECT_EQ(table.GetCount(), 2);
  const char *name = nullptr;
  ASSERT_TRUE(table.GetKeyName(KVG::HashString("title"), name));
  EXPECT_STREQ(name, "title");
  EXPECT_EQ(Text(table, "QUIT"), "Leave");
}

TEST(KVStringTable, SaveAndLoadInKeyOrder)
{
  TempFolder folder;
  KVStringTable table;
  const char *names[] = {"Farm", "Mill", "Bakery", "Well", "Storehouse"};
  for (const char *n : names)
    table.Insert(n, (std::string("the ") + n).c_str());
  {
    // The block ends the output stream before the file is read back; Close is checked as well,
    // since a write can fail that late.
    KVG::FileStream out("table.bin", KVG::FileStream::Write);
    EXPECT_TRUE(table.Save(out));
    EXPECT_TRUE(out.Close());
  }

  U32 count = 0;
  auto form = ReadForm(folder.read("table.bin"), &count);
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(form.size(), 5u);
  // Strictly rising hashes prove both the order by key and that no key was written twice.
  for (size_t i = 1; i < form.size(); i++)
    EXPECT_LT(KVG::HashString(form[i - 1].first.c_str()), KVG::HashString(form[i].first.c_str()));
  for (const auto &[name, text] : form)
    EXPECT_EQ(text, "the " + name);

  KVStringTable loaded;
  // Load must replace the content, so this entry has to be gone afterwards.
  loaded.Insert("Stale", "entry");
  KVG::FileStream in("table.bin", KVG::FileStream::Read);
  EXPECT_TRUE(loaded.Load(in));
  EXPECT_EQ(loaded.GetCount(), 5);
  for (const char *n : names)
    EXPECT_EQ(Text(loaded, n), std::string("the ") + n);
  EXPECT_EQ(Text(loaded, "Stale"), "<absent>");
}

TEST(KVStringTable, LoadStopsAtTheEndWhateverTheCount)
{
  TempFolder folder;
  // Both counts promise more than the single entry that follows; the larger one would also break a
  // loader that reserved room by it.
  for (U32 count : {3u, 0xFFFFFFFFu}) {
    std::string bytes(reinterpret_cast<const char *>(&count), 4);
    // The explicit length of 12 (4 + 1 + 6 + 1) keeps the zero bytes; without it the string would
    // end after "Farm".
    bytes += std::string("Farm\0A farm\0", 12);
    folder.write("short.bin", bytes);
    KVStringTable table;
    KVG::FileStream in("short.bin", KVG::FileStream::Read);
    table.Load(in);
    EXPECT_EQ(table.GetCount(), 1) << count;
    EXPECT_EQ(Text(table, "farm"), "A farm");
  }
}

// ---- the user-interface strings and their script functions ---------------------

class UIStringsTest : public ::testing::Test {
protected:
  // The table is global, so entries left by another test would change the counts.
  void SetUp() override { KVG::GetUIStringTable().Clear(); }
  void TearDown() override { KVG::GetUIStringTable().Clear(); }
};

TEST_F(UIStringsTest, LoadedFromTheSettingsAndLookedUpByScripts)
{
  // Nothing without a settings tree.
  CallFunction({"KVGLoadUIStrings"});
  EXPECT_EQ(KVG::GetUIStringTable().GetCount(), 0);

  // Loading adds to the table and does not clear it: this entry and the two from the settings make
  // three.
  KVG::GetUIStringTable().Insert("earlier", "stays");
  TextSettings tree({"<stringtable><uistrings><Start>Start game</Start><Progress>%s of %s</Progress>"
                     "</uistrings></stringtable>"});
  CallFunction({"KVGLoadUIStrings"});
  EXPECT_EQ(KVG::GetUIStringTable().GetCount(), 3);

  EXPECT_EQ(CallFunction({"KVGGetUIString", "START"}), "Start game");
  EXPECT_EQ(CallFunction({"KVGGetUIString", "earlier"}), "stays");
  EXPECT_EQ(CallFunction({"KVGGetUIString", "missing"}), "");
  // The stored text serves as the format, found here under a lower-case spelling of its name.
  const std::string format = CallFunction({"KVGGetUIString", "progress"});
  EXPECT_EQ(CallFunction({"KVGFormatUIString", format, "3", "10"}), "3 of 10");
}

TEST_F(UIStringsTest, MissingSettingsNodeIsReported)
{
  TextSettings tree({"<stringtable><other/></stringtable>"});
  CallFunction({"KVGLoadUIStrings"});
  EXPECT_EQ(KVG::GetUIStringTable().GetCount(), 0);
  // Passes when at least one report arrives, whether as an alert or as an error.
  EXPECT_FALSE(tree.sink.alerts.empty() && tree.sink.errors.empty());
}

TEST(UIStringScripts, FormatTakesTextsOnly)
{
  // Only %s and %% are converted. "%d" is copied and uses up no argument, a %s without an argument
  // becomes empty, and the result is cut at 1023 characters.
  struct Case {
    std::vector<std::string> args;
    std::string result;
  } cases[] = {
      {{"%s of %s", "3", "10"}, "3 of 10"},
      {{"100%% done by %s", "noon"}, "100% done by noon"},
      {{"%d and %s", "x"}, "%d and x"},
      {{"%s-%s-%s", "a"}, "a--"},
      {{"%s%s%s%s%s", "1", "2", "3", "4", "5"}, "12345"},
      {{"trailing %", "x"}, "trailing %"},
      {{"no conversions", "x"}, "no conversions"},
      {{"%s", std::string(2000, 'y')}, std::string(1023, 'y')},
  };
  for (const Case &c : cases) {
    // The function name is the first argument and counts towards the limits: name, format and five
    // texts make the maximum of 7.
    std::vector<std::string> call = {"KVGFormatUIString"};
    call.insert(call.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(CallFunction(call), c.result) << c.args[0];
  }

  // Argument counts outside 3 to 7 are refused with a warning.
  ConsoleLines lines;
  EXPECT_EQ(CallFunction({"KVGFormatUIString", "%s"}), "");
  bool warned = false;
  for (const std::string &line : lines.lines())
    warned |= line.find("KVGFormatUIString - wrong number of arguments.") != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST(UIStringScripts, HashStringIgnoresCase)
{
  const std::string farm = CallFunction({"kvgHashString", "Farm"});
  EXPECT_EQ(CallFunction({"kvgHashString", "FARM"}), farm);
  EXPECT_EQ(CallFunction({"kvgHashString", "farm"}), farm);
  // Scripts get the hash as a signed decimal, so a hash with its top bit set prints as a negative
  // number: 0xFFFFFFFF would be -1.
  EXPECT_EQ(farm, std::to_string(static_cast<S32>(_StringTable::hashString("farm"))));
  EXPECT_NE(CallFunction({"kvgHashString", "Mill"}), farm);
}
