// The ban list: ids, end times, addresses with their port hidden, and the
// export that rebuilds the list when run, whatever the addresses hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "console/core/console.h"
#include "game/banList.h"
#include "gameTestEnv.h"
#include "platform/platform.h"

namespace {

// Exercises the one shared ban list through both C++ calls and script text run by eval. Since
// every test works on that same list, it is emptied before and after each one. Bans go in with a
// relative or an absolute end time, and the export tests write them to a file as script calls,
// which one test runs again to compare the rebuilt entries.
class BanListTest : public ::testing::Test {
protected:
  void SetUp() override { BanList::get()->clear(); }
  void TearDown() override { BanList::get()->clear(); }
  static std::string eval(const std::string &text) { return Con::evaluate(text.c_str()); }
};

TEST_F(BanListTest, AddsKeepsAndExpiresBans)
{
  // The script calls count from their own reading of the clock, so the end time below is compared
  // with a tolerance of two seconds.
  const S32 now = S32(Platform::getTime());
  eval("BanList::add(1, \"IP:10.0.0.1:28000\", -1);");
  // A length of -1 bans without end and is stored as an end of 0, but other negative lengths such
  // as -5 add nothing. That leaves two entries after these four calls.
  eval("BanList::add(2, \"local\", -5);");
  eval("BanList::add(3, \"ip:10.0.0.3:1\", 100);");
  // Same id as the line before, so no third entry appears: the first address stays and the end
  // becomes now + 200.
  eval("BanList::add(3, \"ip:10.0.0.9:2\", 200);");
  BanList *list = BanList::get();
  ASSERT_EQ(list->getEntries().size(), 2u);
  EXPECT_STREQ(list->getEntries()[0].transportAddress, "IP:10.0.0.1:*");
  EXPECT_EQ(list->getEntries()[0].bannedUntil, 0);
  EXPECT_STREQ(list->getEntries()[1].transportAddress, "ip:10.0.0.3:*") << "a second ban only moves the end";
  EXPECT_NEAR(list->getEntries()[1].bannedUntil, now + 200, 2);

  EXPECT_EQ(eval("return BanList::isBanned(1, \"\");"), "1");
  EXPECT_EQ(eval("return BanList::isBanned(2, \"\");"), "0");
  // Without an IP prefix the address is kept as given, with no port to hide.
  list->addBanAbsolute(4, "plain address", now + 1000);
  EXPECT_STREQ(list->getEntries()[2].transportAddress, "plain address");
  list->addBanAbsolute(5, "x", now - 10);
  EXPECT_EQ(list->getEntries().size(), 3u) << "an end in the past adds nothing";

  // An entry whose end has passed goes on the next look-up.
  list->clear();
  list->addBanAbsolute(6, "x", now + 1);
  // An end in the past can't be added through the list, so the stored entry is changed directly,
  // which also avoids waiting for it to run out.
  const_cast<BanList::BanInfo &>(list->getEntries()[0]).bannedUntil = now - 1;
  EXPECT_FALSE(list->isBanned(6));
  EXPECT_TRUE(list->getEntries().empty());

  list->addBanAbsolute(7, "x", 0);
  // The id alone decides: the ban goes although it was added with address "x".
  eval("BanList::removeBan(7, \"y\");");
  EXPECT_EQ(eval("return BanList::isBanned(7, \"\");"), "0");
}

TEST_F(BanListTest, ExportRebuildsTheListAndAddressesStayData)
{
  BanList *list = BanList::get();
  // Holds a quote, a statement and a final backslash. Written without escapes, the quote would end
  // the string early and the assignment would run when the file is executed.
  const char *hostile = "x\", 0); $banInjected = 1; //\\";
  list->addBanAbsolute(11, "IP:192.168.1.2:28000", 0);
  list->addBanAbsolute(12, hostile, 0);
  // The process id keeps test runs at the same time from sharing a file.
  const std::string file = std::string("bans/banListExport_") + std::to_string(getpid()) + ".cs";
  // Given a known value first, so that a 0 after the file has run shows the assignment was never
  // executed.
  Con::setVariable("$banInjected", "0");
  ASSERT_TRUE(list->exportToFile(file.c_str()));

  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string written = text.str();
  // Position 0 means the file opens with this call, with its port hidden and an end of 0 for a ban
  // without end.
  EXPECT_EQ(written.find("BanList::addAbsolute(11, \"IP:192.168.1.2:*\", 0);\r\n"), 0u) << written;
  size_t lines = 0;
  // Steps over both characters of each line end; one line is expected per ban.
  for (size_t at = written.find("\r\n"); at != std::string::npos; at = written.find("\r\n", at + 2))
    lines++;
  EXPECT_EQ(lines, 2u);

  // Emptied first, so the entries checked below can only come from the file.
  list->clear();
  eval("exec(\"" + file + "\");");
  std::remove(file.c_str());
  EXPECT_STREQ(Con::getVariable("$banInjected"), "0");
  ASSERT_EQ(list->getEntries().size(), 2u);
  EXPECT_EQ(list->getEntries()[1].uniqueId, 12);
  EXPECT_STREQ(list->getEntries()[1].transportAddress, hostile);
}

// A plain file name is a file of the game's current folder.
TEST_F(BanListTest, ExportToAPlainFileNameWritesInTheCurrentFolder)
{
  BanList::get()->addBanAbsolute(7, "IP:10.0.0.7:28000", 0);
  const std::string file = "banListPlain_" + std::to_string(getpid()) + ".cs";
  ASSERT_TRUE(BanList::get()->exportToFile(file.c_str()));
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(file.c_str());
  EXPECT_EQ(text.str(), "BanList::addAbsolute(7, \"IP:10.0.0.7:*\", 0);\r\n");
}

TEST_F(BanListTest, ExportToAFolderThatCannotBeMadeFails)
{
  // Must exist before the export to catch the console line it prints on failure.
  LineCapture capture;
  BanList::get()->addBanAbsolute(1, "x", 0);
  EXPECT_FALSE(BanList::get()->exportToFile("../outside/bans.cs"));
  EXPECT_TRUE(capture.mentions("could not open"));
}

} // namespace
