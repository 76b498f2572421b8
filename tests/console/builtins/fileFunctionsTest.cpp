// File search over the resource catalogue, name parts, and the functions
// that write, copy or delete, which stay inside the game folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "builtinTestUtil.h"
#include "consoleTestUtil.h"
#include "core/crc.h"
#include "core/resManager.h"
#include "platform/platformFile.h"

namespace {
// Checks the script functions that search, name, measure, write, copy and delete files, by calling
// them by name and comparing the strings they return. Tests on this fixture share a small tree
// under "files", written to disk and entered in the resource catalogue before the test body runs,
// then removed afterwards. Searches read the catalogue while writers and deleters change the disk,
// so several tests compare the two views. Refusals are checked three ways: the result, the console
// line and what is left on disk. The name part tests need no tree, and the link test builds its
// own folders inside and outside the working directory.
struct FileFunctions : ::testing::Test {
  ResourceScope resources;
  // The files must exist before setModPaths: a file written later is not found until
  // UpdateResources runs. Leftovers of an earlier run are removed first, since they would add to
  // the counts and searches.
  void SetUp() override
  {
    removeAll("files");
    writeFile("files/a.txt", "alpha");
    writeFile("files/b.cs", "echo(1);");
    writeFile("files/sub/c.txt", "gamma");
    writeFile("files/sub/deeper/d.bin", "");
    const char *paths[] = {"files"};
    ResourceManager->setModPaths(1, paths);
  }
  void TearDown() override { removeAll("files"); }

  // Every name a search gives, from its first to its empty result.
  std::set<std::string> search(const char *first, const char *next, const std::string &pattern)
  {
    std::set<std::string> names;
    // The first function starts the search and the second continues it with the same pattern until
    // an empty name comes back. Collecting into a set keeps the tests free of the catalogue's
    // order, while the insert check still reports a name given twice.
    for (std::string n = call({first, pattern}); !n.empty(); n = call({next, pattern}))
      EXPECT_TRUE(names.insert(n).second) << n << " found twice";
    return names;
  }
};

const std::string kOutside = " is outside the game and user data folders.";
} // namespace

TEST_F(FileFunctions, SearchesWalkTheCatalogue)
{
  // The star also matches slashes, so one pattern reaches files/sub/c.txt as well as files/a.txt.
  EXPECT_EQ(search("findFirstFile", "findNextFile", "files/*.txt"),
            (std::set<std::string>{"files/a.txt", "files/sub/c.txt"}));
  // The MultiExpr forms take several patterns separated by spaces, and a file matching either one
  // is found.
  EXPECT_EQ(search("findFirstFileMultiExpr", "findNextFileMultiExpr", "files/*.cs files/sub/*"),
            (std::set<std::string>{"files/b.cs", "files/sub/c.txt", "files/sub/deeper/d.bin"}));
  EXPECT_EQ(call({"findFirstFile", "files/*.none"}), "");
  EXPECT_EQ(call({"getFileCount", "files/*.txt"}), "2");
  EXPECT_EQ(call({"getFileCount", "files/*.none"}), "0");
  EXPECT_EQ(call({"getFileCountMultiExpr", "files/*.txt files/*.cs"}), "3");
}

TEST_F(FileFunctions, TheTwoSearchPositionsAreIndependent)
{
  // The two searches are interleaved on purpose. The text search stops after one of its two files,
  // the other position runs to its end, and the text search must then give the remaining file.
  std::string firstText = call({"findFirstFile", "files/*.txt"});
  // A true third argument selects the second search position; "true" here and "1" below both count
  // as true.
  EXPECT_EQ(call({"findFirstFile", "files/*.cs", "true"}), "files/b.cs");
  std::string secondText = call({"findNextFile", "files/*.txt"});
  EXPECT_EQ(call({"findNextFile", "files/*.cs", "1"}), "");
  // Either text file may come first, so the pair is compared as a set. A disturbed first position
  // would repeat a name or give an empty one.
  EXPECT_EQ((std::set<std::string>{firstText, secondText}),
            (std::set<std::string>{"files/a.txt", "files/sub/c.txt"}));
  EXPECT_EQ(call({"findNextFile", "files/*.txt"}), "");
  // Counting leaves the chosen position cleared: the next search restarts.
  call({"getFileCount", "files/*.txt"});
  EXPECT_NE(call({"findNextFile", "files/*.txt"}), "");
}

TEST_F(FileFunctions, UpdateResourcesFindsNewFiles)
{
  writeFile("files/late.txt", "late");
  // The file is on disk but the catalogue has not been told of it, so the count stays 0 until
  // UpdateResources.
  EXPECT_EQ(call({"getFileCount", "files/late.txt"}), "0");
  EXPECT_EQ(call({"UpdateResources", "files"}), "1");
  EXPECT_EQ(call({"getFileCount", "files/late.txt"}), "1");
}

TEST_F(FileFunctions, CrcSizeAndExistence)
{
  // Script receives the checksum as a signed 32-bit number, so the expected value is cast the same
  // way; one with its top bit set prints as negative. The 5 is the length of "alpha" without its
  // terminator.
  EXPECT_EQ(call({"getFileCRC", "files/a.txt"}), std::to_string(static_cast<S32>(calculateCrc("alpha", 5))));
  EXPECT_EQ(call({"getFileCRC", "files/missing.txt"}), "-1");
  EXPECT_EQ(call({"isFile", "files/a.txt"}), "1");
  EXPECT_EQ(call({"isFile", "files/missing.txt"}), "0");
  EXPECT_EQ(call({"fileSize", "files/a.txt"}), "5");
  EXPECT_EQ(call({"fileSize", "files/missing.txt"}), "-1");
  // A folder gives the same -1 as a missing file.
  EXPECT_EQ(call({"fileSize", "files/sub"}), "-1");
  EXPECT_EQ(call({"getWorkingDirectory"}), workDir());
  EXPECT_EQ(call({"getExecutableName"}), "test_console");
}

TEST_F(FileFunctions, WriteableNames)
{
  EXPECT_EQ(call({"isWriteableFileName", "files/a.txt"}), "1");
  EXPECT_EQ(call({"isWriteableFileName", "files/new/none.txt"}), "1"); // not there yet
  EXPECT_EQ(call({"isWriteableFileName", "../a.txt"}), "0");
  // The path goes down one folder and up two, ending one level above the working directory,
  // although it starts with an inside name.
  EXPECT_EQ(call({"isWriteableFileName", "files/../../a.txt"}), "0");
  EXPECT_EQ(call({"isWriteableFileName", "/etc/hostname"}), "0");
  // An absolute name is accepted when it leads inside the game folder.
  EXPECT_EQ(call({"isWriteableFileName", workDir() + "/files/a.txt"}), "1");
  if (geteuid() != 0) { // the superuser writes read-only files too
    writeFile("files/locked.txt", "x");
    chmod("files/locked.txt", 0444);
    EXPECT_EQ(call({"isWriteableFileName", "files/locked.txt"}), "0");
  }
}

TEST(FileNameParts, Table)
{
  // fileBase drops the folder first and then cuts at the last dot: "d/x.y.z" becomes "x.y.z", then
  // "x.y". ".hidden" therefore has an empty base. fileExt does not drop the folder, which is why
  // "a.b/c" gives ".b/c".
  const struct {
    const char *function, *name, *expected;
  } cases[] = {
      {"fileExt", "dir/file.tar.gz", ".gz"},
      {"fileExt", "a.b/c", ".b/c"}, // the last dot, even in a folder name
      {"fileExt", "noext", ""},
      {"fileBase", "d/x.y.z", "x.y"},
      {"fileBase", "plain", "plain"},
      {"fileBase", "a.b/c", "c"},
      {"fileBase", "dir/.hidden", ""},
      {"fileName", "a/b/c.cs", "c.cs"},
      {"fileName", "c.cs", "c.cs"},
      {"fileName", "a/b/", ""},
      {"filePath", "a/b/c.cs", "a/b"},
      {"filePath", "c.cs", ""},
      {"filePath", "/c.cs", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(call({c.function, c.name}), c.expected) << c.function << "(" << c.name << ")";
}

TEST(FileNameParts, NamesExpandRelativeToTheRunningScript)
{
  // The last argument names the running script. "~" becomes the first folder of that name, "mods",
  // and "." becomes the script's own folder, "mods/game". filePath expands its argument before
  // cutting it.
  Con::evaluate("$expanded1 = expandFilename(\"~/x.cs\");"
                "$expanded2 = expandFilename(\"./x.cs\");"
                "$expanded3 = filePath(\"./x.cs\");",
                false, "mods/game/main.cs");
  EXPECT_STREQ(Con::getVariable("$expanded1"), "mods/x.cs");
  EXPECT_STREQ(Con::getVariable("$expanded2"), "mods/game/x.cs");
  EXPECT_STREQ(Con::getVariable("$expanded3"), "mods/game");
  EXPECT_EQ(call({"expandFilename", "plain/name.cs"}), "plain/name.cs");
}

TEST_F(FileFunctions, CopyCreateAndDelete)
{
  EXPECT_EQ(call({"pathCopy", "files/a.txt", "files/a-copy.txt"}), "1");
  EXPECT_EQ(readFile("files/a-copy.txt"), "alpha");
  // The optional third argument forbids overwriting and defaults to true, so only an explicit
  // "false" replaces an existing target.
  EXPECT_EQ(call({"pathCopy", "files/b.cs", "files/a-copy.txt"}), "0"); // no overwrite by default
  EXPECT_EQ(call({"pathCopy", "files/b.cs", "files/a-copy.txt", "false"}), "1");
  EXPECT_EQ(readFile("files/a-copy.txt"), "echo(1);");

  // The part after the last slash is taken as a file name: the folders before it are made, the
  // file itself is not.
  EXPECT_EQ(call({"createPath", "files/made/deep/name.txt"}), "1");
  EXPECT_TRUE(fileExists("files/made/deep"));
  EXPECT_FALSE(fileExists("files/made/deep/name.txt"));

  EXPECT_EQ(call({"fileDelete", "files/a-copy.txt"}), "1");
  EXPECT_FALSE(fileExists("files/a-copy.txt"));
  EXPECT_EQ(call({"fileDelete", "files/a-copy.txt"}), "0");
  // An absolute name is taken below the working directory too.
  EXPECT_EQ(call({"fileDelete", workDir() + "/files/a.txt"}), "0");
  EXPECT_TRUE(fileExists("files/a.txt"));
}

TEST_F(FileFunctions, WritesAndDeletesNeverLeaveTheGameFolder)
{
  writeFile("victim.txt", "keep");
  LineCapture capture;
  const struct {
    std::vector<std::string> call;
    std::string refused;
  } cases[] = {
      {{"fileDelete", "files/../../victim.txt"}, "fileDelete: 'files/../../victim.txt'"},
      {{"fileDelete", "../victim.txt"}, "fileDelete: '../victim.txt'"},
      {{"createPath", "../escaped/x"}, "createPath: '../escaped/x'"},
      {{"pathCopy", "files/a.txt", "../copied.txt"}, "pathCopy: '../copied.txt'"},
  };
  for (const auto &c : cases) {
    // Cleared for each case, so that a refusal printed by an earlier one cannot satisfy this
    // check.
    capture.clear();
    EXPECT_EQ(call(c.call), "0") << c.call[0];
    EXPECT_TRUE(capture.contains(c.refused + kOutside)) << c.refused;
  }
  EXPECT_EQ(readFile("victim.txt"), "keep");
  EXPECT_FALSE(fileExists("../escaped"));
  EXPECT_FALSE(fileExists("../copied.txt"));
  removeAll("victim.txt");
}

// A file of the user data folder (a folder of this run's own there) is
// deleted by its relative name; names that climb out or are absolute delete
// nothing.
TEST_F(FileFunctions, UserDataFilesAreDeletedOnlyInsideTheFolder)
{
  const std::string folder = call({"getUserDataDirectory"});
  ASSERT_EQ(folder, Platform::getUserDataDirectory());
  ASSERT_FALSE(folder.empty());
  // The user data folder is shared between runs, so the process id keeps parallel ones apart.
  const std::string mine = "kvdel-" + std::to_string(getpid());
  std::filesystem::create_directories(folder + "/" + mine);
  std::ofstream(folder + "/" + mine + "/f.txt") << "x";
  writeFile("victim.txt", "keep");
  // Once looked for, the catalogue knows it; deleted, isFile no longer
  // finds it.
  const std::string full = folder + "/" + mine + "/f.txt";
  ASSERT_EQ(call({"isFile", full}), "1");
  EXPECT_EQ(call({"deleteUserDataFile", mine + "/f.txt"}), "1");
  EXPECT_FALSE(std::filesystem::exists(full));
  EXPECT_EQ(call({"isFile", full}), "0");
  EXPECT_EQ(call({"deleteUserDataFile", mine + "/f.txt"}), "0"); // gone already
  LineCapture capture;
  const std::string victim = workDir() + "/victim.txt";
  for (const std::string &name : {mine + "/../../victim.txt", std::string("../victim.txt"), victim, std::string()})
    EXPECT_EQ(call({"deleteUserDataFile", name}), "0") << name;
  EXPECT_TRUE(capture.contains("deleteUserDataFile: '" + mine + "/../../victim.txt'" + kOutside));
  EXPECT_EQ(readFile("victim.txt"), "keep");
  // TearDown removes only "files", so what was made in the user data folder has to be removed
  // here.
  std::filesystem::remove_all(folder + "/" + mine);
  removeAll("victim.txt");
}

TEST_F(FileFunctions, DirectoryLists)
{
  EXPECT_EQ(call({"getDirectoryList", "files"}), "sub");
  EXPECT_EQ(call({"getDirectoryList", "files/"}), "sub");
  // The second argument adds levels below the direct subfolders. Names are relative to the listed
  // folder and separated by spaces.
  EXPECT_EQ(call({"getDirectoryList", "files", "1"}), "sub sub/deeper");
  EXPECT_EQ(call({"getDirectoryList", "files/sub/deeper"}), "");
  EXPECT_EQ(call({"getDirectoryList", "files/missing"}), "");
}

// Links inside the game folder that lead outside it: every writer and
// deleter decides on where the path leads, not on its text.
TEST(WritePathLinks, NothingIsWrittenOrDeletedThroughALinkOut)
{
  ResourceScope resources;
  SimScope sim;
  const std::string base = "links" + std::to_string(getpid());
  // mkdtemp replaces the six X characters in place, so this has to be a writable array.
  char pattern[] = "/tmp/kvoutsideXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string outside = pattern;
  writeFile(outside + "/victim.txt", "keep");
  writeFile(outside + "/target.txt", "keep");
  writeFile(base + "/a.cs", "echo(1);");
  ASSERT_EQ(symlink(outside.c_str(), (base + "/out").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/target.txt").c_str(), (base + "/linked.txt").c_str()), 0);
  // compile writes its output for a.cs under this name, so a script path that looks harmless ends
  // at a link leading out.
  ASSERT_EQ(symlink((outside + "/target.txt").c_str(), (base + "/a.cs.dso").c_str()), 0);
  // A loop of links leads nowhere: refused, never followed for ever.
  ASSERT_EQ(symlink("loop2", (base + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (base + "/loop2").c_str()), 0);
  const char *paths[] = {base.c_str()};
  ResourceManager->setModPaths(1, paths);

  LineCapture capture;
  // "B/" stands for the test's folder and is filled in below. Functions that open their file
  // through the shared opener are refused under the name openFileForWrite.
  const struct {
    std::string script, refusedBy; // the refusal names its caller
  } cases[] = {
      {"fileDelete(\"B/out/victim.txt\");", "fileDelete"},
      {"createPath(\"B/out/made/x\");", "createPath"},
      {"pathCopy(\"B/a.cs\", \"B/linked.txt\", false);", "pathCopy"},
      {"pathCopy(\"B/a.cs\", \"B/out/copy.txt\");", "pathCopy"},
      {"new FileObject(linkFo); linkFo.openForWrite(\"B/out/fo.txt\");", "openFileForWrite"},
      {"new FileObject(linkFa); linkFa.openForAppend(\"B/linked.txt\");", "openFileForWrite"},
      {"$linkVar = 1; export(\"$linkVar\", \"B/out/exported.cs\");", "export"},
      {"new ScriptObject(linkObj); linkObj.save(\"B/out/obj.cs\");", "openFileForWrite"},
      {"new ConsoleLogger(linkLog, \"B/out/log.txt\");", "ConsoleLogger"},
      {"new SimChunk(linkChunk); saveChunkFile(linkChunk, \"B/out/c.chunk\");", "openFileForWrite"},
      {"compile(\"B/a.cs\");", "CodeBlock::compile"},
      {"pathCopy(\"B/a.cs\", \"B/loop1\", false);", "pathCopy"},
  };
  for (const auto &c : cases) {
    capture.clear();
    std::string script = c.script;
    // Only the letter is replaced and the slash stays: with process id 42, "B/out/c.chunk" becomes
    // "links42/out/c.chunk". The inserted name contains no "B/", so the loop ends.
    for (size_t at; (at = script.find("B/")) != std::string::npos;)
      script.replace(at, 1, base);
    evalScript(script);
    bool refused = false;
    // The caller's name and the refusal text must stand on the same console line.
    for (const std::string &l : capture.lines())
      refused |= l.find(c.refusedBy) != std::string::npos &&
                 l.find("is outside the game and user data folders.") != std::string::npos;
    EXPECT_TRUE(refused) << script;
  }
  std::set<std::string> left;
  for (const auto &e : std::filesystem::directory_iterator(outside))
    left.insert(e.path().filename().string());
  // Any file or folder created through the links would appear as an extra name here. Writes
  // through linked.txt or a.cs.dso would instead change target.txt, which the content check below
  // covers.
  EXPECT_EQ(left, (std::set<std::string>{"victim.txt", "target.txt"}));
  EXPECT_EQ(readFile(outside + "/victim.txt"), "keep");
  EXPECT_EQ(readFile(outside + "/target.txt"), "keep");
  // Links that stay inside are still followed.
  ASSERT_EQ(symlink("sub", (base + "/in").c_str()), 0);
  // A link may be made before its target exists. Its relative target is resolved from the link's
  // own folder, so "in" leads to this "sub".
  std::filesystem::create_directories(base + "/sub");
  EXPECT_EQ(call({"pathCopy", base + "/a.cs", base + "/in/copy.cs"}), "1");
  EXPECT_EQ(readFile(base + "/sub/copy.cs"), "echo(1);");
  removeAll(base);
  removeAll(outside);
}
