/*
 * Badges are created, awarded, unlocked and reset through console script, and their progress is
 * followed into the profile progress file and back. The fixture points that file into a temporary
 * folder and defines two script functions that append what they are handed to $BL. One case lets
 * the game write the file and reloads it after a reset. The other builds the bytes by hand, loads
 * them, then reads the game's own file at computed offsets. Badges outlast a case, so the two
 * cases use different names and numbers.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/Saving/kvSaveManager.h"
#include "game/Task/badges.h"
#include "game/Utilities/kvStringTable.h"
#include "taskTestSupport.h"

namespace {

class BadgeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    db = KVG::TaskManager::GetSingleton()->GetBadgeDB();
    ASSERT_NE(db, nullptr);
    KVG::KVSaveManager::SetProfileProgressPath((folder.path() / "progress.dat").c_str());
    // An entry is the name, a colon, the locked digit and the awarded digit: b_two, created
    // unlocked and then awarded, gives "b_two:01 ". A group entry starts with the number its badge
    // was created with, 50 for b_all.
    Con::evaluate("function TSRenderBadge(%n, %a, %b, %l, %w) { $BL = $BL @ %n @ \":\" @ %l @ %w @ \" \"; }"
                  "function TSUpdateBadgeCounter(%v, %w, %n) { $BL = $BL @ \"group\" @ %v @ \"=\" @ %w @ \"/\" @ %n @ \" \"; }");
    Con::setVariable("$BL", "");
  }
  // The path is reset before the folder member is destroyed, so no later save writes into a folder
  // that is gone.
  void TearDown() override { KVG::KVSaveManager::SetProfileProgressPath(nullptr); }
  std::string Eval(const char *s) { return Con::evaluate(s); }
  std::string Ask(const std::string &e) { return Con::evaluate(("return " + e + ";").c_str()); }

  TempFolder folder;
  ConsoleLines lines;
  KVG::BadgeDB *db = nullptr;
};

} // namespace

TEST_F(BadgeTest, AGroupIsAwardedWithItsLastMemberAndTheProgressRoundTrips)
{
  Eval("KVGCreateBadge(b_all, 1, 50, true);"
       "KVGCreateBadge(b_one, 2, 51, true, b_all); KVGCreateBadge(b_two, 3, 52, false, b_all);"
       "KVGCreateBadge(b_stray, 4, 53, false, b_nobody);");
  Eval("KVGFlagBadgeAwarded(b_two);");
  EXPECT_EQ(Ask("KVGIsBadgeAwarded(b_all)"), "0");
  Eval("KVGFlagBadgeAwarded(b_one);");
  EXPECT_EQ(Ask("KVGIsBadgeAwarded(b_all)"), "1");
  // A group whose name names no badge awards and counts nothing.
  Eval("KVGFlagBadgeAwarded(b_stray);");
  EXPECT_EQ(Ask("KVGIsBadgeAwarded(b_stray)"), "1");
  Eval("KVGRenderBadges(50, 54);");
  EXPECT_EQ(std::string(Con::getVariable("$BL")), "b_two:01 b_all:11 b_one:11 b_stray:01 group50=2/2 ")
      << "ascending ids, then the group counters";
  // No save is asked for here: unlocking writes the file itself, which the reload below shows by
  // bringing the unlock back.
  Eval("KVGFlagBadgeUnlocked(b_all);");
  ASSERT_TRUE(folder.exists("progress.dat"));

  // Reset takes the awards away and puts the lock back as created, so b_two, created unlocked,
  // still answers 1.
  Eval("KVGResetBadges();");
  struct Case {
    const char *name;
    const char *awarded;
    const char *unlocked;
  } afterReset[] = {{"b_all", "0", "0"}, {"b_one", "0", "0"}, {"b_two", "0", "1"}};
  for (const Case &c : afterReset) {
    EXPECT_EQ(Ask(std::string("KVGIsBadgeAwarded(") + c.name + ")"), c.awarded) << c.name;
    EXPECT_EQ(Ask(std::string("KVGIsBadgeUnlocked(") + c.name + ")"), c.unlocked) << c.name;
  }
  ASSERT_TRUE(KVG::KVSaveManager::LoadProfileFile());
  EXPECT_EQ(Ask("KVGIsBadgeAwarded(b_all)"), "1");
  EXPECT_EQ(Ask("KVGIsBadgeUnlocked(b_all)"), "1");
  EXPECT_EQ(Ask("KVGIsBadgeAwarded(b_one)"), "1");
  EXPECT_EQ(Ask("KVGIsBadgeUnlocked(b_one)"), "0");
  Eval("KVGFlagBadgeAwarded(b_missing);");
  EXPECT_TRUE(lines.has("Failed to find badge in database: b_missing"));
}

namespace {

void PutU32(std::string &out, U32 value)
{
  // Low byte first, whatever the host's byte order: 28 becomes 1C 00 00 00.
  for (int i = 0; i < 4; i++)
    out += char(U8(value >> (8 * i)));
}

} // namespace

// A progress file written by a separate writer from its table (badge count,
// id and flags per badge, marker; tutorial byte, marker) loads into the
// badges it names, and the game writes the same bytes back.
TEST_F(BadgeTest, AProgressFileWrittenFromItsTableLoadsAndIsWrittenBack)
{
  Eval("KVGCreateBadge(b_first, 1, 60, true); KVGCreateBadge(b_second, 2, 61, false);");
  std::string bytes;
  PutU32(bytes, 3);
  // Awarded and unlocked (locked by default); locked; a badge never created.
  PutU32(bytes, KVG::HashString("b_first"));
  PutU32(bytes, 2 | 4);
  PutU32(bytes, KVG::HashString("b_second"));
  PutU32(bytes, 1);
  PutU32(bytes, KVG::HashString("b_nobody"));
  PutU32(bytes, 2);
  // A marker holds its own offset: 4 + 3 * 8 = 28 here, and 28 + 4 + 1 = 33 after the tutorial
  // byte.
  PutU32(bytes, U32(bytes.size()));
  bytes += '\1';
  PutU32(bytes, U32(bytes.size()));
  folder.write("progress.dat", bytes);

  // Set to the opposite of the file's byte, so the 1 below has to come from the load.
  Eval("kvgSetTutorial(false);");
  ASSERT_TRUE(KVG::KVSaveManager::LoadProfileFile());
  EXPECT_EQ(Ask("KVGIsBadgeAwarded(b_first)"), "1");
  EXPECT_EQ(Ask("KVGIsBadgeUnlocked(b_first)"), "1");
  EXPECT_EQ(Ask("KVGIsBadgeAwarded(b_second)"), "0");
  EXPECT_EQ(Ask("KVGIsBadgeUnlocked(b_second)"), "0");
  EXPECT_EQ(Ask("kvgUseTutorial()"), "1");

  // Written back in the same layout: every badge that exists (other cases
  // may have made more), ours with the flags they were given.
  ASSERT_TRUE(KVG::KVSaveManager::SaveProfileFile());
  const std::string again = folder.read("progress.dat");
  auto u32At = [&](size_t at) {
    U32 value = 0;
    // U8 first, because a signed char with its top bit set would spread its sign into the higher
    // bytes.
    for (int i = 0; i < 4; i++)
      value |= U32(U8(again[at + i])) << (8 * i);
    return value;
  };
  ASSERT_GE(again.size(), 4u);
  const U32 count = u32At(0);
  // Asserted, since the offsets below rely on it. With two badges it is 4 + 16 + 4 + 1 + 4 = 29
  // bytes, with markers at 20 and 25 and the tutorial byte at 24.
  ASSERT_EQ(again.size(), 4 + 8 * size_t(count) + 4 + 1 + 4);
  std::map<U32, U32> flags;
  for (U32 i = 0; i < count; i++)
    flags[u32At(4 + 8 * i)] = u32At(8 + 8 * i);
  EXPECT_EQ(flags[KVG::HashString("b_first")], 2u | 4u);
  EXPECT_EQ(flags[KVG::HashString("b_second")], 1u);
  EXPECT_EQ(flags.count(KVG::HashString("b_nobody")), 0u);
  EXPECT_EQ(u32At(4 + 8 * count), 4 + 8 * count);
  EXPECT_EQ(again[8 + 8 * count], '\1');
  EXPECT_EQ(u32At(9 + 8 * count), 9 + 8 * count);
}
