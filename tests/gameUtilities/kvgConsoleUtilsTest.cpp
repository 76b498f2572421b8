// The game console utilities: build mode and compiling its files, the
// mission lighting batch (which deletes light-map caches, never missions) and
// the literal print to standard output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/consoleInternal.h"
#include "game/Utilities/kvgConsoleUtils.h"
#include "gameTestSupport.h"
#include "platform/platformFile.h"

namespace {

// The script functions the utilities call, recorded; the file search answers
// from a list.
std::vector<std::string> gCalls;
// Filled by a test before it starts a batch; found() hands out pointers into these strings, so the
// list must not change while a result is in use.
std::vector<std::string> gFoundFiles;
size_t gNextFound = 0;

const char *found()
{
  // An empty string means no more files, and it is what ends the lighting batch.
  return gNextFound < gFoundFiles.size() ? gFoundFiles[gNextFound++].c_str() : "";
}
const char *findFirstFile(SimObject *, S32, const char **argv)
{
  gCalls.push_back(std::string("findFirstFile ") + argv[1]);
  // A new search starts from the first file again; SetUp does not reset this position.
  gNextFound = 0;
  return found();
}
const char *findNextFile(SimObject *, S32, const char **argv)
{
  gCalls.push_back(std::string("findNextFile ") + argv[1]);
  return found();
}
void loadMission(SimObject *, S32, const char **argv) { gCalls.push_back(std::string("loadMission ") + argv[1]); }
void endBatch(SimObject *, S32, const char **) { gCalls.push_back("EndMissionLightBatch"); }
void compile(SimObject *, S32, const char **argv) { gCalls.push_back(std::string("compile ") + argv[1]); }

class ConsoleUtils : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The two numbers are the least and greatest argument counts, with the function name included,
    // so 2, 2 means exactly one real argument.
    Namespace::global()->addCommand(StringTable->insert("findFirstFile"), findFirstFile, "", 2, 2);
    Namespace::global()->addCommand(StringTable->insert("findNextFile"), findNextFile, "", 2, 2);
    Con::addCommand(nullptr, "loadMission", loadMission, "", 2, 2);
    Con::addCommand(nullptr, "EndMissionLightBatch", endBatch, "", 1, 1);
    Con::addCommand(nullptr, "compile", compile, "", 2, 2);
    gCalls.clear();
    gFoundFiles.clear();
  }

  static void touch(const std::filesystem::path &path)
  {
    // The parent folders must exist first, because opening an output file does not create them.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
};

} // namespace

TEST_F(ConsoleUtils, ExtensionsMatchOnlyAtTheEndOfTheirFirstOccurrence)
{
  struct Case {
    const char *name;
    const char *extension;
    bool matches;
  };
  // The first occurrence of the extension must end the name. In "a.cs.cs" it is found at position
  // 1 and ends at 4 of 7 characters, so the name does not match. Case counts too.
  const Case cases[] = {
    {"main.cs", ".cs", true},        {"menu.gui", ".gui", true},    {"town.mis", ".mis", true},
    {"menu.gui.txt", ".gui", false}, {"a.cs.cs", ".cs", false},     {"docs", ".cs", false},
    {"main.cs.dso", ".cs", false},   {"main.CS", ".cs", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(KVG::FileNameHasExtension(c.name, c.extension), c.matches) << c.name << " " << c.extension;
}

TEST_F(ConsoleUtils, BuildModeListsTheFilesThatCompileScriptCompiles)
{
  // The build mode lists the folder the program started in.
  std::filesystem::path root = Platform::getCurrentDirectory();
  // The process id keeps test processes that run at the same time in one folder apart.
  std::filesystem::path mine = root / ("kvgBuildMode-" + std::to_string(::getpid()));
  for (const char *name : {"main.cs", "ui/menu.gui", "ui/menu.gui.txt", "missions/town.mis", "art/readme.txt"})
    touch(mine / name);

  CallFunction({"KVGSetBuildMode", "TRUE"});
  EXPECT_TRUE(KVG::IsBuildMode());
  // Cleared again, the flag leaves the list as it was.
  CallFunction({"KVGSetBuildMode", "0"});
  EXPECT_FALSE(KVG::IsBuildMode());

  testing::internal::CaptureStdout();
  CallFunction({"KVGCompileScript"});
  std::string printed = testing::internal::GetCapturedStdout();
  // Removed before the checks, so a failed expectation leaves no files in the starting folder.
  std::filesystem::remove_all(mine);

  std::vector<std::string> compiled;
  // The list covers the whole starting folder, so only calls for files below this test's own
  // folder are kept, cut down to their relative paths.
  for (const std::string &call : gCalls)
    if (call.find(mine.string() + "/") != std::string::npos)
      compiled.push_back(call.substr(std::string("compile ").size() + mine.string().size() + 1));
  // Directory listings come in no fixed order, so the paths are sorted before the comparison.
  std::sort(compiled.begin(), compiled.end());
  EXPECT_EQ(compiled, (std::vector<std::string>{"main.cs", "missions/town.mis", "ui/menu.gui"}));
  // The printed line carries the bare file name, while the compile call gets the path.
  for (const char *name : {"main.cs", "menu.gui", "town.mis"})
    EXPECT_NE(printed.find(std::string("Compiling: ") + name + "...\n"), std::string::npos) << name;
  EXPECT_EQ(printed.find("menu.gui.txt"), std::string::npos);
}

TEST_F(ConsoleUtils, MissionLightingDeletesTheLightMapCachesNotTheMissions)
{
  TempFolder folder;
  // Near misses that must survive: "notes" is not hexadecimal, "1A" has an upper-case digit,
  // town.ml has no suffix, and other_3f.ml belongs to another mission.
  const char *kept[] = {"missions/town.mis", "missions/town_2.mis", "missions/town_notes.ml", "missions/town_1A.ml",
                        "missions/town.ml", "missions/other_3f.ml"};
  // A cache is the mission's name, an underscore and lower-case hexadecimal digits, with "-raw"
  // allowed after them. town_2_abc.ml belongs to town_2, not to town, since "2_abc" is not a
  // hexadecimal number.
  const char *caches[] = {"missions/town_1a2b.ml", "missions/town_ff-raw.ml", "missions/town_2_abc.ml"};
  for (const char *name : kept)
    touch(folder.path() / name);
  for (const char *name : caches)
    touch(folder.path() / name);
  gFoundFiles = {"missions/town.mis", "missions/town_2.mis"};

  testing::internal::CaptureStdout();
  EXPECT_STREQ(CallFunction({"KVGMissionLight", "missions/*.mis"}).c_str(), "1");
  EXPECT_STREQ(CallFunction({"KVGInMissionLight"}).c_str(), "1");
  // While a mission is being lit the batch waits without calling anything.
  EXPECT_STREQ(CallFunction({"KVGMissionLight", "missions/*.mis"}).c_str(), "1");
  // Still two calls after two requests: the second one neither searched nor loaded.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"findFirstFile missions/*.mis", "loadMission missions/town.mis"}));
  EXPECT_FALSE(folder.exists("missions/town_1a2b.ml"));
  EXPECT_FALSE(folder.exists("missions/town_ff-raw.ml"));
  // The cache of town_2 stays until that mission's own turn.
  EXPECT_TRUE(folder.exists("missions/town_2_abc.ml"));

  // Ending the current mission is what lets the next request move on to the following file.
  CallFunction({"KVGEndMissionLight"});
  EXPECT_STREQ(CallFunction({"KVGInMissionLight"}).c_str(), "0");
  EXPECT_STREQ(CallFunction({"KVGMissionLight", "missions/*.mis"}).c_str(), "1");
  EXPECT_FALSE(folder.exists("missions/town_2_abc.ml"));
  CallFunction({"KVGEndMissionLight"});
  // The search has run out, so this request calls EndMissionLightBatch and answers 0, which tells
  // the caller to stop asking.
  EXPECT_STREQ(CallFunction({"KVGMissionLight", "missions/*.mis"}).c_str(), "0");
  std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(gCalls, (std::vector<std::string>{"findFirstFile missions/*.mis", "loadMission missions/town.mis",
                                              "findNextFile missions/*.mis", "loadMission missions/town_2.mis",
                                              "findNextFile missions/*.mis", "EndMissionLightBatch"}));
  EXPECT_EQ(printed, "Loading Mission: missions/town.mis\nLoading Mission: missions/town_2.mis\n");
  for (const char *name : kept)
    EXPECT_TRUE(folder.exists(name)) << name;

  // The next batch starts the search anew; no match ends it at once.
  gCalls.clear();
  gFoundFiles.clear();
  // With an empty list the first search already fails: no mission is loaded and the batch ends in
  // the same call.
  EXPECT_STREQ(CallFunction({"KVGMissionLight", "none/*.mis"}).c_str(), "0");
  EXPECT_EQ(gCalls, (std::vector<std::string>{"findFirstFile none/*.mis", "EndMissionLightBatch"}));
}

TEST_F(ConsoleUtils, PrintJoinsItsArgumentsLiterally)
{
  testing::internal::CaptureStdout();
  // Percent signs are not taken as conversions, and backslash-n stays two characters. No separator
  // or line end is added; the only newline printed is the last argument.
  CallFunction({"KVGPrint", "100% ", "%s%d", "\\n", "\n"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% %s%d\\n\n");
}
