/*
 * Checks the growth, removal and copying of a dynamic array, with plain numbers and with strings
 * that own memory. Capacity is compared exactly because it moves in blocks of 16 elements.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/tVector.h"

TEST(Vector, CapacityGrowsInStepsOfSixteen)
{
  struct Case {
    U32 count;
    U32 capacity;
  } cases[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
  for (const Case &c : cases) {
    Vector<S32> v;
    for (U32 i = 0; i < c.count; ++i)
      v.push_back(static_cast<S32>(i));
    EXPECT_EQ(v.capacity(), c.capacity) << c.count;
    for (U32 i = 0; i < c.count; ++i)
      EXPECT_EQ(v[i], static_cast<S32>(i));
  }
}

TEST(Vector, SetSizeKeepsCapacityWhenShrinking)
{
  Vector<U16> v;
  v.setSize(17);
  EXPECT_EQ(v.capacity(), 32u);
  v.setSize(3);
  EXPECT_EQ(v.size(), 3);
  EXPECT_EQ(v.capacity(), 32u);
  // Emptying the array keeps its memory, so the address stays valid.
  v.setSize(0);
  EXPECT_EQ(v.capacity(), 32u);
  EXPECT_NE(v.address(), nullptr);
}

TEST(Vector, EraseInsertAndPopFrontKeepOrder)
{
  Vector<S32> v;
  for (S32 i = 0; i < 5; ++i)
    v.push_back(i);
  EXPECT_EQ(v.erase(1U), 4u);
  v.insert(0, 9);
  // The order is now 9, 0, 2, 3, 4; the two pops leave 2, 3, 4.
  v.popFront();
  v.popFront();
  ASSERT_EQ(v.size(), 3);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[2], 4);
  // Fills the gap with the last element, so 4 comes first; an ordered erase would give 3.
  v.erase_fast(0U);
  EXPECT_EQ(v[0], 4);
  Vector<S32> empty;
  empty.popFront();
  EXPECT_EQ(empty.erase(0U), 0u);
}

TEST(Vector, HoldsNonTrivialElementsAcrossGrowthAndCopy)
{
  Vector<std::string> v;
  for (int i = 0; i < 40; ++i)
    v.push_back(std::string(30, static_cast<char>('a' + i % 26)));
  v.push_back(v[0]); // element of the same array, across a regrowth
  Vector<std::string> copy(v);
  ASSERT_EQ(copy.size(), 41);
  EXPECT_EQ(copy[40], std::string(30, 'a'));
  EXPECT_EQ(copy[39], std::string(30, 'n'));
  copy.reserve(100);
  EXPECT_EQ(copy.size(), 41);
  // 100 rounds up to 7 * 16 = 112.
  EXPECT_EQ(copy.capacity(), 112u);
}
