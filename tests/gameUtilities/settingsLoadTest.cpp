// The settings load end to end: a loose "game/xml" and an archive made by the
// packer go into the settings tree one file per script call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/Utilities/DataKey.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"
#include "gameDataSupport.h"
#include "src/kvg/Hashtable.h"

using namespace gamedata;
using KVG::Hashtable;

namespace {

// The fixture of data/gamedata in a scratch folder, packed as content.data.
class SettingsLoad : public ::testing::Test {
protected:
  void SetUp() override
  {
    CopyTree(TestData("gamedata/loose"), scratch.path());
    ASSERT_EQ(RunPacker({"--prefix", "game/xml", TestData("gamedata/packed").string(),
                         (scratch.path() / "content.data").string()}),
              0);
  }

  ScratchFolder scratch;
};

std::string Text(const KVG::XMLElement *e) { return e ? e->GetText().CStr() : "<null>"; }

} // namespace

TEST_F(SettingsLoad, LooseFilesAndAnArchiveMatchTheGoldenTree)
{
  RecordingApp app;
  ASSERT_EQ(KVG::gGameApp, &app);
  ASSERT_EQ(KVG::gXMLSettings, app.GetSettings());
  EXPECT_EQ(app.GetArchives().GetCount(), 6);

  // Files and folders, loose and archived, each counted once: units, bad,
  // override, world, world/terrain, base, apt, aqd, strings, mixed, mixed/case.
  EXPECT_STREQ(Call({"kvgXMLLoadCount"}), "11");
  EXPECT_STREQ(Call({"kvgXMLLoadCurrent"}), "0");
  // One call per entry and one to finish.
  EXPECT_EQ(LoadAllXML(), 12);
  EXPECT_FALSE(app.IsLoading());
  EXPECT_STREQ(Call({"kvgXMLLoadCount"}), "0");
  EXPECT_STREQ(Call({"kvgXMLLoadCurrent"}), "0");

  // The missing target is the only report; the links after it resolved.
  EXPECT_EQ(app.alerts, (std::vector<std::string>{"Cannot find:\n/nowhere"}));
  EXPECT_TRUE(app.errors.empty());

  std::string golden = ReadFile(TestData("gamedata/tree.golden"));
  std::string dump = DumpTree(app.GetSettings()->GetRoot());
  EXPECT_EQ(dump, golden) << "dump of the tree:\n" << dump;

  // Every parsed document was handed back.
  EXPECT_EQ(app.GetSettings()->GetRoot()->GetChildCount(), 9);
}

TEST_F(SettingsLoad, NamesThatHashAlikeAllLoad)
{
  // The fixture's names: equal hashes for the queue (relative path) and for
  // the archive index and the document cache (full path).
  const char *names[] = {"bad", "apt", "aqd"};
  for (const char *n : names) {
    EXPECT_EQ(Hashtable::HashString((std::string(n) + ".xml").c_str()), Hashtable::HashString("bad.xml")) << n;
    EXPECT_EQ(Hashtable::HashString((std::string("game/xml/") + n + ".xml").c_str()),
              Hashtable::HashString("game/xml/bad.xml"))
        << n;
  }
  RecordingApp app;
  EXPECT_NE(app.GetArchives().Find("game/xml/apt.xml"), nullptr);
  EXPECT_NE(app.GetArchives().Find("game/xml/aqd.xml"), nullptr);
  LoadAllXML();
  KVG::XMLSettings *settings = app.GetSettings();
  EXPECT_EQ(Text(settings->FindElement("bad/from")), "loose");
  EXPECT_EQ(Text(settings->FindElement("apt/from")), "archive");
  EXPECT_EQ(Text(settings->FindElement("aqd/from")), "archive");

  // The document cache keeps them apart too.
  KVG::XMLDocument *apt = app.GetDocument("game/xml/apt.xml", KVG::kDefaultDataKey);
  KVG::XMLDocument *aqd = app.GetDocument("game/xml/aqd.xml", KVG::kDefaultDataKey);
  ASSERT_NE(apt, nullptr);
  ASSERT_NE(aqd, nullptr);
  EXPECT_NE(apt, aqd);
  EXPECT_STREQ(aqd->GetTopElement()->GetName().CStr(), "aqd");
  EXPECT_EQ(app.GetDocument("game/xml/apt.xml", KVG::kDefaultDataKey), apt);
  app.FreeDocument(apt);
  EXPECT_EQ(app.GetDocument("game/xml/aqd.xml", KVG::kDefaultDataKey), aqd);
}

TEST_F(SettingsLoad, TheKeyVariableReadsArchivesPackedWithAnotherKey)
{
  const char *other = "0123456789abcdefghij";
  fs::remove(scratch.path() / "content.data");
  ASSERT_EQ(RunPacker({"--key", other, "--prefix", "game/xml", TestData("gamedata/packed").string(),
                       (scratch.path() / "content.data").string()}),
            0);
  struct Case {
    const char *variable;
    bool readable;
  } cases[] = {{"", false}, {other, true}};
  for (const Case &c : cases) {
    Con::setVariable(KVG::kDataKeyVariable, c.variable);
    RecordingApp app;
    EXPECT_EQ(app.GetDataKey(), *c.variable ? other : KVG::kDefaultDataKey);
    LoadAllXML();
    EXPECT_EQ(Text(app.GetSettings()->FindElement("base/unit/hp")), c.readable ? "10" : "<null>") << c.variable;
    // Read with the wrong key the archived files are noise: reported, never a crash.
    EXPECT_EQ(app.alerts.size() > 1, !c.readable) << c.variable;
  }
  Con::setVariable(KVG::kDataKeyVariable, "");
}

TEST_F(SettingsLoad, LoadFunctionsDoNothingWithoutAnApplication)
{
  EXPECT_EQ(KVG::gGameApp, nullptr);
  EXPECT_STREQ(Call({"kvgXMLLoadCount"}), "0");
  EXPECT_STREQ(Call({"kvgXMLLoadCurrent"}), "0");
  Call({"kvgLoadXML"});
  Call({"KVGUpdateXMLResources"});
  {
    RecordingApp app;
    EXPECT_EQ(KVG::gGameApp, &app);
  }
  EXPECT_EQ(KVG::gGameApp, nullptr);
  EXPECT_EQ(KVG::gXMLSettings, nullptr);
}

TEST_F(SettingsLoad, TheBundledSettingsLoad)
{
  // The game's own content, loose and packed as the build packs it.
  CopyTree(fs::path(KV_SOURCE_DIR) / "content/game", scratch.path() / "bundled/game");
  ASSERT_EQ(RunPacker({"--prefix", "game/xml", (fs::path(KV_SOURCE_DIR) / "content/game/xml").string(),
                       (scratch.path() / "bundled/game.data").string()}),
            0);
  for (const char *layout : {"loose", "packed"}) {
    fs::current_path(scratch.path() / "bundled");
    if (std::string(layout) == "packed")
      fs::remove_all("game");
    RecordingApp app;
    LoadAllXML();
    EXPECT_TRUE(app.alerts.empty()) << layout << ": " << (app.alerts.empty() ? "" : app.alerts[0]);
    KVG::XMLSettings *settings = app.GetSettings();
    EXPECT_NE(settings->FindElement("application/exceptionhandler/final/logduringruntime"), nullptr) << layout;
    EXPECT_EQ(settings->FindElement("application/profileman/maxprofiles") ?
                  settings->FindElement("application/profileman/maxprofiles")->GetInt() : -1,
              6)
        << layout;
    fs::current_path(scratch.path());
  }
}
