/*
 * Exercises a hash table that stores a string once and hands back a pointer to it, so equal names
 * can be compared by address. The cases insert names, keep the returned pointers and look them up
 * again, by default without regard to case. They also pin down the growth steps, the length of the
 * chains and the hash values themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stringTable.h"

namespace {
struct StringTableFixture : ::testing::Test {
  _StringTable table;
};
} // namespace

TEST_F(StringTableFixture, CaseInsensitiveInsertKeepsFirstSpelling)
{
  StringTableEntry first = table.insert("Foo");
  EXPECT_EQ(table.insert("foo"), first);
  EXPECT_STREQ(table.insert("FOO"), "Foo");
  // The exact form does not accept "Foo" as a match, so a second entry arises; a later lookup that
  // ignores case still returns the older one.
  StringTableEntry exact = table.insert("foo", true);
  EXPECT_NE(exact, first);
  EXPECT_STREQ(exact, "foo");
  EXPECT_EQ(table.lookup("fOo"), first);
  EXPECT_EQ(table.lookup("foo", true), exact);
  EXPECT_EQ(table.lookup("bar"), nullptr);
}

TEST_F(StringTableFixture, GrowsPastTwiceTheBucketsAndFindsEverything)
{
  std::vector<std::string> names;
  std::vector<StringTableEntry> entries;
  // 58 is twice the 29 starting buckets, the most they hold before growing. The 59th name raises
  // them to 4 * 29 - 1 = 115.
  for (int i = 0; i < 58; ++i) {
    names.push_back("name" + std::to_string(i));
    entries.push_back(table.insert(names.back().c_str()));
  }
  EXPECT_EQ(table.getBucketCount(), 29u);
  names.push_back("name58");
  entries.push_back(table.insert("name58"));
  EXPECT_EQ(table.getBucketCount(), 115u);
  for (int i = 0; i < 2000; ++i) {
    names.push_back("more" + std::to_string(i));
    entries.push_back(table.insert(names.back().c_str()));
  }
  // Two more steps follow the same rule: 115 to 459, then 459 to 1835, which is enough for 2059
  // names.
  EXPECT_EQ(table.getBucketCount(), 1835u);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(table.lookup(names[i].c_str()), entries[i]) << names[i];
}

// Names that differ only in their trailing digits (objects, array
// variables) share few values of hashString; they still spread evenly.
TEST_F(StringTableFixture, NumberedNamesSpreadOverTheBuckets)
{
  for (const char *prefix : {"growthObj", "$item", "F"}) {
    for (int i = 0; i < 100000; ++i)
      table.insert((prefix + std::to_string(i)).c_str());
  }
  EXPECT_EQ(table.getItemCount(), 300000u);
  EXPECT_LE(table.getLongestChain(), 16u);
  EXPECT_STREQ(table.lookup("GROWTHOBJ99999"), "growthObj99999");
  EXPECT_STREQ(table.lookupn("$ITEM123456", 8), "$item123");
}

TEST_F(StringTableFixture, InsertnAndLookupnMatchWholeEntries)
{
  StringTableEntry abc = table.insertn("abcdef", 3);
  EXPECT_STREQ(abc, "abc");
  table.insert("abcd");
  EXPECT_EQ(table.lookupn("abcXYZ", 3), abc);
  // "ab" is only the start of stored entries, and a prefix does not count as a match.
  EXPECT_EQ(table.lookupn("abXYZ", 2), nullptr);
  // An entry shorter than n never matches, nor does a text shorter than n.
  table.insert("ab");
  EXPECT_EQ(table.lookupn("ab", 5), nullptr);
  EXPECT_EQ(table.lookupn("abc", 5), nullptr);
  EXPECT_STREQ(table.insertn("xy", 5), "xy");
  // A negative length takes no characters and yields the empty string.
  EXPECT_STREQ(table.insertn("xyz", -1), "");
}

TEST(StringTableHash, IgnoresCaseAndStopsAtN)
{
  EXPECT_EQ(_StringTable::hashString("Hello"), _StringTable::hashString("hELLO"));
  EXPECT_EQ(_StringTable::hashStringn("abcdef", 3), _StringTable::hashString("abc"));
  EXPECT_EQ(_StringTable::hashString(""), 0u);
  // h = (h * 2) ^ (b * b mod 256): 'a' = 97 -> 97*97 mod 256 = 193
  EXPECT_EQ(_StringTable::hashString("a"), 193u);
  // 386 ^ 193 = 323, so the hash is not cut to one byte.
  EXPECT_EQ(_StringTable::hashString("aa"), (193u * 2) ^ 193u);
}
