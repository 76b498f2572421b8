/*
 * Checks the lists, the hash table and the weighted picks for order, lookup, removal and refused
 * input. The items are plain numbers cast to pointers, so they can be told apart but not
 * dereferenced, and a null stands for a miss. Values turns a container back into numbers through
 * its iterator, which lets one comparison check both content and order. Where a random pick is
 * worked out in advance, the test seeds the generator, takes the draw itself, then seeds again so
 * that the container gets the same draw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assertCapture.h"
#include "src/kvg/Hashtable.h"
#include "src/kvg/List.h"
#include "src/kvg/List2D.h"
#include "src/kvg/Random.h"
#include "src/kvg/WeightedList.h"

using namespace KVG;

namespace {

// V(0) is null, which lets a case table write a miss as 0.
void *V(std::intptr_t n) { return reinterpret_cast<void *>(n); }

// Next returns the current value and steps on, so HasCurrent guards each call; without a current
// node Next asserts.
std::vector<std::intptr_t> Values(const List &list)
{
  std::vector<std::intptr_t> out;
  ListIterator it(&list);
  while (it.HasCurrent())
    out.push_back(reinterpret_cast<std::intptr_t>(it.Next()));
  return out;
}

std::vector<std::intptr_t> Values(const Hashtable &table)
{
  std::vector<std::intptr_t> out;
  HashtableIterator it(&table);
  while (it.HasMore())
    out.push_back(reinterpret_cast<std::intptr_t>(it.Next()));
  return out;
}

} // namespace

// ---- standard generator ---------------------------------------------------------

TEST(StdRandom, IsRepeatableAndStaysInRange)
{
  // Pins the sequence itself, not just that it repeats.
  SeedStdRandom(1);
  EXPECT_EQ(StdRandom(), 16838);
  SeedStdRandom(1234);
  std::vector<S32> first;
  for (int i = 0; i < 1000; i++) {
    first.push_back(StdRandom());
    ASSERT_GE(first.back(), 0);
    ASSERT_LE(first.back(), kStdRandomMax);
  }
  SeedStdRandom(1234);
  for (int i = 0; i < 1000; i++)
    ASSERT_EQ(StdRandom(), first[i]);
}

// ---- List -------------------------------------------------------------------------

TEST(List, GetAtOutsideTheListGivesNull)
{
  List list;
  EXPECT_EQ(list.GetAt(0), nullptr);
  for (int i = 1; i <= 3; i++)
    list.PushBack(V(i));
  struct Case {
    S32 index;
    std::intptr_t expected;
  } cases[] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 0}, {100, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(list.GetAt(c.index), V(c.expected)) << c.index;
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(List, RemoveTakesTheFirstNodeHoldingTheValue)
{
  List list;
  for (int v : {1, 2, 1, 3})
    list.PushBack(V(v));
  EXPECT_TRUE(list.Remove(V(1)));
  EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{2, 1, 3}));
  EXPECT_TRUE(list.Remove(V(3)));
  EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{2, 1}));
  EXPECT_FALSE(list.Remove(V(9)));
  EXPECT_TRUE(list.Remove(V(2)));
  EXPECT_TRUE(list.Remove(V(1)));
  EXPECT_EQ(list.GetCount(), 0);
  // Both ends must be null again, or the next PushBack would link to a removed node.
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetLast(), nullptr);
  // The list is whole again after being emptied.
  list.PushBack(V(5));
  EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{5}));
  EXPECT_TRUE(list.Contains(V(5)));
  EXPECT_FALSE(list.Contains(V(1)));
}

TEST(List, CopiesHoldTheSameValuesInOrder)
{
  List list;
  for (int v : {3, 1, 2})
    list.PushBack(V(v));
  List copy(list);
  List assigned;
  // Assignment must drop this old item, not append to it.
  assigned.PushBack(V(9));
  assigned = list;
  // Assigning the list to itself must not clear the values it is about to copy.
  const List &same = list;
  list = same;
  EXPECT_EQ(Values(copy), (std::vector<std::intptr_t>{3, 1, 2}));
  EXPECT_EQ(Values(assigned), (std::vector<std::intptr_t>{3, 1, 2}));
  EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{3, 1, 2}));
  list.Clear();
  EXPECT_EQ(copy.GetCount(), 3);
}

TEST(List, SortUsesTheComparison)
{
  List list;
  for (int v : {5, 3, 9, 1, 3})
    list.PushBack(V(v));
  // The comparison gets the addresses of the value slots, as with qsort, so each is dereferenced
  // once to reach the value.
  list.Sort([](const void *a, const void *b) -> S32 {
    auto x = *static_cast<void *const *>(a);
    auto y = *static_cast<void *const *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  });
  EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{1, 3, 3, 5, 9}));
  // Sorting must also leave the end nodes and their links right, not only the forward order.
  EXPECT_EQ(list.GetLast()->value, V(9));
  EXPECT_EQ(list.GetFirst()->prev, nullptr);
}

TEST(List, GetRandomScalesTheDrawToTheCount)
{
  List list;
  EXPECT_EQ(list.GetRandom(), nullptr);
  list.PushBack(V(7));
  SeedStdRandom(5);
  EXPECT_EQ(list.GetRandom(), V(7));
  for (int v = 8; v < 12; v++)
    list.PushBack(V(v));
  for (U32 seed = 0; seed < 50; seed++) {
    SeedStdRandom(seed);
    // The draw is scaled to the five items: seed 1 draws 16838, and 16838 * 5 / 32768 is 2, the
    // index of item 9.
    S32 r = StdRandom();
    SeedStdRandom(seed);
    EXPECT_EQ(list.GetRandom(), list.GetAt(r * 5 / 32768)) << seed;
  }
}

TEST(ListIterator, NextWithoutCurrentAsserts)
{
  // In place before Next, so the assertion is recorded and the call returns null instead of
  // stopping the test.
  ScopedAssertCapture asserts;
  ListIterator none(nullptr);
  EXPECT_FALSE(none.HasCurrent());
  EXPECT_EQ(none.Next(), nullptr);
  ASSERT_EQ(asserts.messages().size(), 1u);
  EXPECT_EQ(asserts.messages()[0], "current");
}

// ---- Hashtable ----------------------------------------------------------------------

TEST(Hashtable, HashStringFoldsSignedBytesIntoThirtyOneBits)
{
  // Each byte is added to 16 times the hash so far: "abc" runs through 0x61, 0x672 and 0x6783. At
  // "g" in the long text the value is 0x6789ABC7, whose top nibble 6 is cleared and folded in as
  // 0x60, giving 0x0789ABA7.
  struct Case {
    const char *text;
    U32 expected;
  } cases[] = {
      {"", 0},
      {"abc", 0x6783},
      {"a", 0x61},
      // A byte of 0x80 or more subtracts: 0 - 128 wraps, then the top nibble folds.
      {"\x80", 0x0FFFFF70},
      {"abcdefgh", 0x089ABAA8},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Hashtable::HashString(c.text), c.expected) << c.text;
  std::string text;
  for (int i = 0; i < 300; i++) {
    text += static_cast<char>(i * 37 + 11);
    ASSERT_LT(Hashtable::HashString(text.c_str()), 0x80000000u) << i;
  }
}

TEST(Hashtable, IteratesInAscendingKeyOrderAcrossGrowth)
{
  Hashtable names;
  names.Insert("b", V(2));
  names.Insert("a", V(1));
  names.Insert("c", V(3));
  // One-letter names hash to their letter codes, so key order is alphabetical here.
  EXPECT_EQ(Values(names), (std::vector<std::intptr_t>{1, 2, 3}));
  EXPECT_EQ(names.First(), V(1));

  // Keys that straddle the sign bit sort unsigned; 100 keys grow a table of step 32.
  Hashtable table(32, 32);
  std::vector<std::intptr_t> expected;
  for (U32 i = 0; i < 100; i++) {
    // The odd multiplier gives 100 different keys modulo 2^32; a repeat would be refused.
    U32 key = (i * 2654435761u) ^ 0x80000000u;
    table.Insert(key, V(key));
  }
  ASSERT_EQ(table.GetCount(), 100);
  U32 previous = 0;
  HashtableIterator it(&table);
  for (S32 i = 0; it.HasMore(); i++) {
    U32 key = static_cast<U32>(reinterpret_cast<std::uintptr_t>(it.Next()));
    // The first key has no predecessor. The strict comparison also rules out a key that comes
    // twice.
    if (i) {
      ASSERT_GT(key, previous);
    }
    previous = key;
  }
  for (U32 i = 0; i < 100; i++) {
    U32 key = (i * 2654435761u) ^ 0x80000000u;
    ASSERT_EQ(table.Find(key), V(key));
  }
  EXPECT_EQ(table.Find(12345u), nullptr);
}

TEST(Hashtable, NamesWithTheSameHashStayApart)
{
  // "ab" and "`r" both hash to 0x672.
  ASSERT_EQ(Hashtable::HashString("ab"), Hashtable::HashString("`r"));
  Hashtable table;
  table.Insert("ab", V(1));
  table.Insert(0x10u, V(16));
  // The key matches but the name does not, so this is a miss.
  EXPECT_EQ(table.Find("`r"), nullptr);
  table.Insert("`r", V(2));
  table.Insert(0x700u, V(7));
  ASSERT_EQ(table.GetCount(), 4);
  EXPECT_EQ(table.Find("ab"), V(1));
  EXPECT_EQ(table.Find("`r"), V(2));
  // Key order, then the names' byte order within one key.
  EXPECT_EQ(Values(table), (std::vector<std::intptr_t>{16, 2, 1, 7}));
  // A bare key gives the first node under it: "`r", because 0x60 sorts before the 0x61 of "ab".
  EXPECT_EQ(table.Find(0x672u), V(2));

  // The same name twice is still refused, and nothing changes.
  {
    ScopedAssertCapture asserts;
    table.Insert("ab", V(3));
    ASSERT_EQ(asserts.messages().size(), 1u);
    EXPECT_EQ(asserts.messages()[0], "insert != -1");
  }
  // So is a bare key that a name already holds.
  {
    ScopedAssertCapture asserts;
    table.Insert(0x672u, V(4));
    EXPECT_EQ(asserts.messages().size(), 1u);
  }
  EXPECT_EQ(table.GetCount(), 4);

  table.Remove("ab");
  EXPECT_EQ(table.Find("ab"), nullptr);
  EXPECT_EQ(table.Find("`r"), V(2));
  // "`r" still holds this hash, and must not be removed in its place.
  EXPECT_THROW(table.Remove("ab"), S32);
  table.RemoveValue(V(2));
  EXPECT_EQ(table.Find("`r"), nullptr);
  EXPECT_EQ(Values(table), (std::vector<std::intptr_t>{16, 7}));
}

TEST(Hashtable, RemoveShiftsLaterNodesAndRejectsAbsentKeys)
{
  Hashtable table;
  for (U32 k : {10u, 20u, 30u, 40u})
    table.Insert(k, V(k));
  table.Remove(20u);
  EXPECT_EQ(Values(table), (std::vector<std::intptr_t>{10, 30, 40}));
  EXPECT_EQ(table.Find(20u), nullptr);
  // The thrown value itself is checked, which EXPECT_THROW would not do.
  try {
    table.Remove(20u);
    FAIL() << "removing an absent key must throw";
  } catch (S32 error) {
    EXPECT_EQ(error, -1);
  }
  EXPECT_EQ(table.GetCount(), 3);
  table.Insert(20u, V(21));
  EXPECT_EQ(Values(table), (std::vector<std::intptr_t>{10, 21, 30, 40}));
}

TEST(Hashtable, RemoveValueTakesTheFirstInKeyOrder)
{
  Hashtable table;
  table.Insert(30u, V(7));
  table.Insert(10u, V(5));
  table.Insert(20u, V(7));
  // Key 20 goes although 30 was inserted first.
  table.RemoveValue(V(7));
  EXPECT_EQ(table.Find(20u), nullptr);
  EXPECT_EQ(table.Find(30u), V(7));
  // Unlike Remove with an absent key, a value that is not there changes nothing and throws
  // nothing.
  table.RemoveValue(V(99));
  EXPECT_EQ(table.GetCount(), 2);
  table.Remove(10u);
  table.Remove(30u);
  EXPECT_EQ(table.First(), nullptr);
  EXPECT_FALSE(HashtableIterator(&table).HasMore());
}

// ---- List2D -------------------------------------------------------------------------

TEST(List2D, GroupsItemsByName)
{
  List2D lists;
  lists.Add(V(1), "b");
  lists.Add(V(2), "a");
  lists.Add(V(3), "b");
  // The null item is dropped: the list "a" holds only 2 afterwards.
  lists.Add(nullptr, "a");
  lists.Add(V(4), "");
  ASSERT_EQ(lists.GetCount(), 2);
  // Key order: "a" (0x61) before "b" (0x62).
  ASSERT_NE(lists.GetEntryItem(0), nullptr);
  EXPECT_EQ(Values(*lists.GetEntryItem(0)), (std::vector<std::intptr_t>{2}));
  EXPECT_EQ(Values(*lists.GetEntryItem(1)), (std::vector<std::intptr_t>{1, 3}));
  EXPECT_EQ(lists.GetEntryItem(2), nullptr);
  EXPECT_EQ(lists.GetEntryItem(-1), nullptr);

  EXPECT_EQ(lists.GetRandom("a"), V(2));
  EXPECT_EQ(lists.GetRandom("missing"), nullptr);
  // The generator is not seeded here, so either item of "b" is right.
  void *pick = lists.GetRandom("b");
  EXPECT_TRUE(pick == V(1) || pick == V(3));

  // Names that hash alike keep lists of their own.
  lists.Add(V(5), "ab");
  lists.Add(V(6), "`r");
  EXPECT_EQ(lists.GetCount(), 4);
  EXPECT_EQ(lists.GetRandom("ab"), V(5));
  EXPECT_EQ(lists.GetRandom("`r"), V(6));

  lists.Clear();
  EXPECT_EQ(lists.GetCount(), 0);
  EXPECT_EQ(lists.GetRandom("a"), nullptr);
}

// ---- WeightedList -------------------------------------------------------------------

TEST(WeightedList, PicksByRunningSumOfWeights)
{
  WeightedList list;
  EXPECT_EQ(list.PickRandom(), nullptr);
  EXPECT_FALSE(list.Add(V(9), 0));
  EXPECT_FALSE(list.Add(V(9), -3));
  EXPECT_FALSE(list.Add(nullptr, 5));
  EXPECT_EQ(list.PickRandom(), nullptr);
  ASSERT_TRUE(list.Add(V(1), 1));
  ASSERT_TRUE(list.Add(V(2), 3));
  EXPECT_EQ(list.GetTotal(), 4);

  // r = draw % 4: 0 gives the first item, 1 to 3 the second.
  int seen[4] = {0, 0, 0, 0};
  for (U32 seed = 0; seed < 64; seed++) {
    SeedStdRandom(seed);
    // The running sums are 1 and 4, so the pick is the first item whose sum exceeds r.
    S32 r = StdRandom() % 4;
    SeedStdRandom(seed);
    EXPECT_EQ(list.PickRandom(), r == 0 ? V(1) : V(2)) << "seed " << seed;
    // Counted so that the check below proves each r came up; otherwise one branch could go
    // untested.
    seen[r]++;
  }
  for (int r = 0; r < 4; r++)
    EXPECT_GT(seen[r], 0) << "the seeds did not cover r = " << r;
}

TEST(WeightedList, IndexedAccessAndClear)
{
  WeightedList list;
  list.Add(V(1), 2);
  list.Add(V(2), 5);
  list.Add(V(1), 1);
  EXPECT_EQ(list.GetItem(1), V(2));
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetWeight(0), 2);
  // -1 cannot be mistaken for a weight, since Add refuses weights below 1.
  EXPECT_EQ(list.GetWeight(3), -1);
  EXPECT_EQ(list.GetWeight(-1), -1);
  // Item 1 is in the list twice; the lower index is given.
  EXPECT_EQ(list.IndexOf(V(1)), 0);
  EXPECT_EQ(list.IndexOf(V(2)), 1);
  EXPECT_EQ(list.IndexOf(V(3)), -1);
  EXPECT_EQ(list.GetTotal(), 8);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.PickRandom(), nullptr);
}

TEST(WeightedList, LargeWeightsDoNotOverflowTheTotal)
{
  WeightedList list;
  list.Add(V(1), S32_MAX);
  list.Add(V(2), S32_MAX);
  list.Add(V(3), S32_MAX);
  // The sum, 6442450941, is past the S32 range, so the total must be kept in S64.
  EXPECT_EQ(list.GetTotal(), 3 * static_cast<S64>(S32_MAX));
  // Every draw is below the first weight.
  SeedStdRandom(3);
  EXPECT_EQ(list.PickRandom(), V(1));
}
