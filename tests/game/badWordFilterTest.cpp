// The bad-word filter: look-alike and separated spellings are found, only
// letters are masked, and a word and a longer word it begins are both kept.
#include <gtest/gtest.h>

#include <string>

#include "game/badWordFilter.h"
#include "gameTestEnv.h"

namespace {

// Adds words to a filter and checks what it finds, masks and refuses to store. The first four
// tests each build their own filter, so a word added in one can't change another. The last test
// works through script calls on the shared filter, which exists between create and destroy, and
// its steps build on each other in order.
TEST(BadWordFilter, FindsDisguisedSpellings)
{
  BadWordFilter filter;
  ASSERT_TRUE(filter.addBadWord("boil"));
  struct Case {
    const char *text;
    bool found;
  };
  // The digits 0 and 1 stand in for o and i in "b01l", while 2, 3 and 4 in "b2o3i4l" are skipped
  // like dots and spaces. The bytes f6 and ee are accented o and i in Latin-1.
  const Case cases[] = {
      {"boil", true},          {"a BOIL here", true}, {"b o i l", true},   {"b.o.i.l", true},
      {"b01l", true},          {"b\xf6\xeel", true},  {"boi", false},      {"bo-il!", true},
      {"", false},             {"bail", false},       {"b2o3i4l", true},  {"spoil", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(filter.containsBadWords(c.text), c.found) << c.text;
}

TEST(BadWordFilter, MasksOnlyTheLetters)
{
  BadWordFilter filter;
  ASSERT_TRUE(filter.addBadWord("boil"));
  // One replacement goes in for each letter and the dots stay, so four letters give four x.
  EXPECT_EQ(filter.filterString("a b.o.i.l here", "x"), "a x.x.x.x here");
  EXPECT_EQ(filter.filterString("B01L and boil", "#"), "#### and ####");
  const std::string masked = filter.filterString("boil");
  EXPECT_EQ(masked.size(), 4u);
  EXPECT_NE(masked, "boil");
  EXPECT_FALSE(filter.containsBadWords(masked.c_str())) << "the default replacement holds no bad word";
  EXPECT_EQ(filter.filterString("no words", ""), "no words");
}

TEST(BadWordFilter, RefusesWordsWithSkipCharactersOrAStoredPrefix)
{
  BadWordFilter filter;
  // Must outlive the table below, which keeps only a pointer to its characters.
  const std::string tooLong(33, 'a');
  struct Case {
    const char *word;
    bool accepted;
  };
  // Order matters because all rows go into one filter: "carthorse" is refused only once "cart" is
  // stored.
  const Case cases[] = {
      {"cart", true}, {"half-wit", false}, {"gr5", false}, {"", false}, {tooLong.c_str(), false},
      {"carthorse", false}, // "cart" masks it already
  };
  for (const Case &c : cases)
    EXPECT_EQ(filter.addBadWord(c.word), c.accepted) << c.word;
}

TEST(BadWordFilter, KeepsAWordThatBeginsAStoredOne)
{
  BadWordFilter filter;
  // The longer word goes in first; the other way round it would be refused.
  ASSERT_TRUE(filter.addBadWord("assassin"));
  ASSERT_TRUE(filter.addBadWord("ass"));
  struct Case {
    const char *text;
    const char *masked;
  };
  // The longest stored word wins, so "assassinate" loses eight letters and keeps "ate". In "assa"
  // the longer word starts to match but runs out of text, and the mask falls back to the three
  // letters of the short one.
  const Case cases[] = {
      {"ass", "***"},
      {"assassin", "********"},
      {"an ass in", "an *** in"},
      {"assassinate", "********ate"},
      {"assa", "***a"},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(filter.containsBadWords(c.text)) << c.text;
    EXPECT_EQ(filter.filterString(c.text, "*"), c.masked) << c.text;
  }
}

TEST(BadWordFilter, ScriptFunctionsUseTheBuiltInList)
{
  BadWordFilter::create();
  EXPECT_EQ(call({"containsBadWords", "what the F.U.C.K"}), "1");
  EXPECT_EQ(call({"containsBadWords", ""}), "0");
  EXPECT_EQ(call({"filterString", "oh shit!", "z"}), "oh zzzz!");
  EXPECT_EQ(call({"addBadWord", "fucking"}), "0");
  EXPECT_EQ(call({"addBadWord", "blimey"}), "1");
  EXPECT_EQ(call({"containsBadWords", "B L I M E Y"}), "1");
  // Accepted although "blimey" is stored, since only a stored word that begins the new one blocks
  // it.
  EXPECT_EQ(call({"addBadWord", "blim"}), "1");
  EXPECT_EQ(call({"filterString", "blim", "q"}), "qqqq");
  BadWordFilter::destroy();
  // With the shared filter gone the call still answers, and reports nothing found even for a word
  // masked above.
  EXPECT_EQ(call({"containsBadWords", "shit"}), "0");
}

} // namespace
