// The game data application's files: loose and archived, plain and keyed,
// the document cache, its reports and the backup copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Utilities/DataKey.h"
#include "game/Utilities/StuffFile.h"
#include "game/Utilities/XMLDocument.h"
#include "gameDataSupport.h"
#include "kvutil/assertCapture.h"

using namespace gamedata;
using KVG::KVString;

namespace {

const KVString kKey = KVG::kDefaultDataKey;

std::string Scrambled(std::string text)
{
  KVG::ScrambleBytes(reinterpret_cast<U8 *>(text.data()), static_cast<S32>(text.size()), kKey, 0);
  return text;
}

// A scratch folder with an archive of a mixed-case entry, a plain one and a
// keyed one, and a loose file that hides an archived one.
class AppFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::string index;
    std::vector<std::pair<std::string, std::string>> files = {
        {"Art/Mixed.TXT", "mixed"},
        {"game/xml/keyed.xml", Scrambled("<k>archived</k>")},
        {"game/xml/both.xml", Scrambled("<both>archive</both>")},
    };
    U32 offset = 8;
    for (const auto &f : files)
      offset += static_cast<U32>(f.first.size()) + 9;
    std::vector<RawEntry> entries;
    std::string data;
    for (const auto &f : files) {
      entries.push_back({f.first, offset + static_cast<U32>(data.size()), static_cast<U32>(f.second.size())});
      data += f.second;
    }
    WriteFile("data.data", ArchiveIndex(entries) + data);
    WriteFile("game/xml/both.xml", Scrambled("<both>loose</both>"));
    WriteFile("Loose/Plain.txt", "plain");
  }

  ScratchFolder scratch;
};

} // namespace

TEST_F(AppFiles, PlainOpensFindFilesUnderAnyCaseAndEitherSeparator)
{
  RecordingApp app;
  struct Case {
    const char *name;
    const char *content; // null: no stream
  } cases[] = {
      {"art/mixed.txt", "mixed"},     {"ART\\MIXED.txt", "mixed"}, {"Art/Mixed.TXT", "mixed"},
      {"loose/plain.txt", "plain"},   {"LOOSE\\PLAIN.TXT", "plain"}, {"Loose/Plain.txt", "plain"},
      {"art/missing.txt", nullptr},   {"Loose", nullptr},
  };
  for (const Case &c : cases) {
    KVG::DataStream *stream = app.OpenFile(c.name);
    if (!c.content) {
      EXPECT_EQ(stream, nullptr) << c.name;
      if (stream)
        stream->Close();
      continue;
    }
    ASSERT_NE(stream, nullptr) << c.name;
    EXPECT_EQ(Drain(stream), c.content) << c.name;
  }
}

TEST_F(AppFiles, KeyedOpensFindArchivedEntriesOnlyUnderTheirLowerCaseName)
{
  RecordingApp app;
  EXPECT_EQ(Drain(app.OpenFileKeyed("game/xml/keyed.xml", kKey)), "<k>archived</k>");
  EXPECT_EQ(Drain(app.OpenFileKeyed("game\\xml\\keyed.xml", kKey)), "<k>archived</k>");
  EXPECT_EQ(app.OpenFileKeyed("Game/XML/Keyed.xml", kKey), nullptr);
  // Loose files come first, plain and keyed alike.
  EXPECT_EQ(Drain(app.OpenFileKeyed("game/xml/both.xml", kKey)), "<both>loose</both>");
  EXPECT_EQ(Drain(app.OpenFile("game/xml/both.xml")), Scrambled("<both>loose</both>"));
  // The plain open of a keyed entry gives its stored bytes.
  EXPECT_EQ(Drain(app.OpenFile("GAME/XML/KEYED.XML")), Scrambled("<k>archived</k>"));
}

TEST_F(AppFiles, DocumentsAreCachedUntilFreed)
{
  RecordingApp app;
  KVG::XMLDocument *doc = app.GetDocument("game/xml/keyed.xml", kKey);
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc->GetTopElement()->GetText().CStr(), "archived");
  EXPECT_EQ(doc->GetTopElement()->GetOwner(), &app);
  EXPECT_EQ(app.GetDocument("game/xml/keyed.xml", kKey), doc);
  // The cache is keyed by the name as given, whatever the key.
  EXPECT_EQ(app.GetDocumentPlain("game/xml/keyed.xml"), doc);
  app.FreeDocument(doc);
  KVG::XMLDocument *again = app.GetDocument("game/xml/keyed.xml", kKey);
  ASSERT_NE(again, nullptr);
  app.FreeDocument(again);
  EXPECT_TRUE(app.alerts.empty());

  EXPECT_EQ(app.GetDocumentPlain("game/xml/none.xml"), nullptr);
  EXPECT_EQ(app.alerts, (std::vector<std::string>{"file [game/xml/none.xml] not found!"}));

  // Syntax errors are reported through the application and give a document.
  WriteFile("game/xml/broken.xml", "<a><b></a>");
  app.alerts.clear();
  KVG::XMLDocument *broken = app.GetDocumentPlain("game/xml/broken.xml");
  EXPECT_NE(broken, nullptr);
  ASSERT_FALSE(app.alerts.empty());
  EXPECT_EQ(app.alerts[0].rfind("game/xml/broken.xml\n", 0), 0u) << app.alerts[0];

  ScopedAssertCapture asserts;
  app.FreeDocument(nullptr);
  EXPECT_EQ(asserts.messages(), (std::vector<std::string>{"xmlf"}));
}

TEST_F(AppFiles, ErrorAndAlertPrintAndShowTheirBoxes)
{
  KVG::GameApp app("game/xml", kKey);
  ConsoleCapture console;
  ::testing::internal::CaptureStdout();
  app.Error("broken thing");
  app.Alert("notice");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "broken thing\nnotice\n");
  EXPECT_TRUE(console.Contains("Error: broken thing"));
  EXPECT_TRUE(console.Contains("Alert: notice"));
}

TEST_F(AppFiles, SaveBackupFileReplacesTheOlderBackup)
{
  WriteFile("save/game.sav", "new");
  WriteFile("save/game.sav.backup", "older and longer");
  Call({"SaveBackupFile", "save/game.sav"});
  EXPECT_EQ(ReadFile("save/game.sav.backup"), "new");
  EXPECT_EQ(ReadFile("save/game.sav"), "new");
  // A folder or a missing file is no file to back up.
  ConsoleCapture console;
  Call({"SaveBackupFile", "save"});
  Call({"SaveBackupFile", "save/none.sav"});
  EXPECT_FALSE(fs::exists("save.backup"));
  EXPECT_FALSE(fs::exists("save/none.sav.backup"));
  EXPECT_TRUE(console.Contains("SaveBackupFile: cannot copy save/none.sav"));
}
