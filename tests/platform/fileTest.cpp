/*
 * Checks the Platform file functions and the File class against a real temporary directory, with
 * std::filesystem and standard streams as the independent view of what is on disk. The base
 * fixture makes a directory for each test, and the listing fixture builds a fixed tree inside it.
 * Tests pass paths below that directory to the platform, then compare statuses, sizes, contents
 * and the names found. The directory exclusion callback is state shared between tests, so it is
 * set before a listing or copy and cleared in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformFile.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory per test, removed afterwards. Paths handed to the
// platform are absolute, below this directory.
struct PlatformFileFixture : ::testing::Test {
  // Has no trailing slash: path() adds the separator, and dumped() cuts off exactly this prefix.
  std::string dir;

  void SetUp() override
  {
    // Some platform calls return StringTableEntry values, so the table is made before any test
    // body runs.
    _StringTable::create();
    // mkdtemp replaces the six X characters in place, so the template must be a writable buffer
    // ending in them; afterwards pattern holds the real name.
    std::string pattern = (fs::temp_directory_path() / "kvfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override
  {
    // Cleared so that an exclusion set by one test cannot change what a later one lists or copies.
    Platform::setExcludedDirectoryTest(nullptr);
    fs::remove_all(dir);
  }

  // Joins without normalising, so trailing and double slashes in rel reach the platform untouched.
  // The createPath and dumpDirectories cases depend on that.
  std::string path(const std::string &rel) const { return dir + "/" + rel; }

  void put(const std::string &rel, const std::string &bytes) const
  {
    // An ofstream creates the file but not its parent directories. The stream below is a
    // temporary, so the bytes are flushed and the file closed when that statement ends.
    fs::create_directories(fs::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << bytes;
  }
  // Reads through the standard library, so the check does not rely on the File class under test. A
  // missing file gives an empty string.
  std::string get(const std::string &rel) const
  {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Compares the bare directory name, case included; a full path would never match.
bool excludeSkipAndSvn(const char *name)
{
  return std::string(name) == "skip" || std::string(name) == ".svn";
}

std::string readAll(File &f)
{
  std::string out;
  char buf[64];
  U32 got = 0;
  // The last bytes can arrive together with EOS, so the status alone must not end the loop. For
  // 100 bytes the reads give 64, then 36 with EOS, then 0 with EOS, which stops it.
  while (f.read(sizeof(buf), buf, &got) == File::Ok || got)
    out.append(buf, got);
  return out;
}

} // namespace

TEST_F(PlatformFileFixture, OpenModesCreateTruncateAndKeep)
{
  struct Case {
    File::AccessMode mode;
    bool existing;
    File::Status status;
    // Null for Read, which skips the write step.
    const char *afterWrite; // file contents after writing "XY" at position 0
  };
  // Two bytes written over "abcdef" leave "XYcdef" where the mode keeps the contents and "XY"
  // where it truncates. WriteAppend also starts at position 0, so its first write overlays the
  // beginning instead of extending the file.
  const Case cases[] = {
      {File::Read, false, File::IOError, nullptr},      {File::Read, true, File::Ok, nullptr},
      {File::Write, true, File::Ok, "XY"},              {File::Write, false, File::Ok, "XY"},
      {File::ReadWrite, true, File::Ok, "XYcdef"},      {File::ReadWrite, false, File::Ok, "XY"},
      {File::WriteAppend, true, File::Ok, "XYcdef"},    {File::WriteAppend, false, File::Ok, "XY"},
  };
  for (const Case &c : cases) {
    // Drops the file of the previous case; otherwise the cases without an existing file would find
    // one.
    fs::remove(path("f.txt"));
    if (c.existing)
      put("f.txt", "abcdef");
    File f;
    EXPECT_EQ(f.getStatus(), File::Closed);
    ASSERT_EQ(f.open(path("f.txt").c_str(), c.mode), c.status) << c.mode << " " << c.existing;
    if (c.status != File::Ok)
      continue;
    EXPECT_EQ(f.getPosition(), 0u);
    EXPECT_EQ(f.hasCapability(File::FileRead), c.mode == File::Read || c.mode == File::ReadWrite);
    EXPECT_EQ(f.hasCapability(File::FileWrite), c.mode != File::Read);
    if (c.afterWrite) {
      EXPECT_EQ(f.write(2, "XY"), File::Ok);
      // close() returns the state it leaves the file in, so success reads as Closed and not as Ok.
      EXPECT_EQ(f.close(), File::Closed);
      EXPECT_EQ(get("f.txt"), c.afterWrite) << c.mode << " " << c.existing;
    }
  }
}

// A read that crosses the end still delivers what is there: from position 12 of 16, a request for
// 10 bytes yields "cdef", a count of 4 and EOS.
TEST_F(PlatformFileFixture, ReadsPastTheEndGiveEOSAndStop)
{
  put("f.bin", "0123456789abcdef");
  File f;
  ASSERT_EQ(f.open(path("f.bin").c_str(), File::Read), File::Ok);
  EXPECT_EQ(f.getSize(), 16u);
  ASSERT_EQ(f.setPosition(12), File::Ok);
  char buf[16];
  // No read below can return 99, so a count of 4 proves that the call wrote it.
  U32 got = 99;
  EXPECT_EQ(f.read(10, buf, &got), File::EOS);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(f.read(10, buf, &got), File::EOS);
  EXPECT_EQ(got, 0u);

  // Positions: exactly the size is EOS; moves are absolute or relative.
  EXPECT_EQ(f.setPosition(16), File::EOS);
  // An absolute move leaves the EOS state. From 2, the relative steps +3 and -1 lead to 5 and then
  // 4, where the byte is '4'.
  EXPECT_EQ(f.setPosition(2), File::Ok);
  EXPECT_EQ(f.setPosition(3, false), File::Ok);
  EXPECT_EQ(f.getPosition(), 5u);
  EXPECT_EQ(f.setPosition(-1, false), File::Ok);
  EXPECT_EQ(f.getPosition(), 4u);
  // The count pointer is optional; the status and the byte in buf still tell that the read worked.
  EXPECT_EQ(f.read(1, buf, nullptr), File::Ok);
  EXPECT_EQ(buf[0], '4');
}

TEST_F(PlatformFileFixture, ClosedFilesRefuseWork)
{
  File f;
  char c;
  EXPECT_EQ(f.read(1, &c), File::Closed);
  EXPECT_EQ(f.setPosition(0), File::Closed);
  EXPECT_EQ(f.getSize(), 0u);
  EXPECT_EQ(f.close(), File::Closed);

  // POSIX lets a directory be opened read-only, so a bare open() would not refuse it. The test
  // accepts any status but Ok.
  fs::create_directory(path("adir"));
  EXPECT_NE(f.open(path("adir").c_str(), File::Read), File::Ok);
}

// Directory components as well as the file name may differ in case from the entries on disk, and
// the queries must resolve them the same way as open() does.
TEST_F(PlatformFileFixture, MixedCaseNamesAreFoundWithoutRegardToCase)
{
  put("Data/Sub/MixedCase.Txt", "mixed");
  const std::string asked = path("data/SUB/mixedcase.txt");

  File f;
  ASSERT_EQ(f.open(asked.c_str(), File::Read), File::Ok);
  EXPECT_EQ(readAll(f), "mixed");
  EXPECT_TRUE(Platform::isFile(asked.c_str()));
  EXPECT_EQ(Platform::getFileSize(asked.c_str()), 5);
  EXPECT_TRUE(Platform::isDirectory(path("DATA/sub").c_str()));
  Platform::FileTime created = 0, modified = 0;
  EXPECT_TRUE(Platform::getFileTimes(asked.c_str(), &created, &modified));
  EXPECT_NE(modified, 0u);

  // No match: still not found.
  EXPECT_EQ(f.open(path("data/sub/other.txt").c_str(), File::Read), File::IOError);
  // An unmatched directory in the middle ends the search, even though the file name exists under
  // Data/Sub.
  EXPECT_FALSE(Platform::isFile(path("data/nosuch/mixedcase.txt").c_str()));
}

// Needs a case-sensitive file system, where the two spellings are separate files; elsewhere the
// second put() would overwrite the first.
TEST_F(PlatformFileFixture, AnExactNameWinsOverOtherSpellings)
{
  put("name.txt", "lower");
  put("NAME.txt", "upper");
  File f;
  ASSERT_EQ(f.open(path("NAME.txt").c_str(), File::Read), File::Ok);
  EXPECT_EQ(readAll(f), "upper");
  // Opens a new file on a File that is still open, so open() has to let go of the previous one by
  // itself.
  ASSERT_EQ(f.open(path("name.txt").c_str(), File::Read), File::Ok);
  EXPECT_EQ(readAll(f), "lower");
  // Otherwise the first matching spelling in byte order.
  ASSERT_EQ(f.open(path("Name.txt").c_str(), File::Read), File::Ok);
  // Both files match when case is ignored. 'N' (0x4E) sorts before 'n' (0x6E), so NAME.txt is
  // chosen.
  EXPECT_EQ(readAll(f), "upper");
}

// An open for Write must not use the loose matching: resolving config.cs to Config.cs would
// truncate a file the caller did not name.
TEST_F(PlatformFileFixture, WritingKeepsTheExactName)
{
  put("Config.cs", "old");
  File f;
  ASSERT_EQ(f.open(path("config.cs").c_str(), File::Write), File::Ok);
  f.close();
  EXPECT_TRUE(fs::exists(path("config.cs")));
  EXPECT_EQ(get("Config.cs"), "old");
}

TEST_F(PlatformFileFixture, QueriesTellFilesFromDirectories)
{
  put("file.bin", std::string(1234, 'z'));
  fs::create_directory(path("folder"));
  struct Case {
    const char *name;
    const char *path;
    bool isFile, isDir;
    // -1 whenever the path is not a file, which includes an existing directory.
    S32 size;
  };
  // Named strings own the characters, because the cases keep only c_str() pointers; those of
  // temporaries returned by path() would dangle.
  const std::string file = path("file.bin"), folder = path("folder"), missing = path("missing");
  const Case cases[] = {
      {"file", file.c_str(), true, false, 1234},
      {"directory", folder.c_str(), false, true, -1},
      {"missing", missing.c_str(), false, false, -1},
      {"empty", "", false, false, -1},
      {"null", nullptr, false, false, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Platform::isFile(c.path), c.isFile) << c.name;
    EXPECT_EQ(Platform::isDirectory(c.path), c.isDir) << c.name;
    EXPECT_EQ(Platform::getFileSize(c.path), c.size) << c.name;
  }
  EXPECT_FALSE(Platform::getFileTimes(missing.c_str(), nullptr, nullptr));
}

// Text after the last slash counts as a file name and is not created: "a/b" makes only a, "c/d/e/"
// makes all three levels. A double slash adds no level of its own.
TEST_F(PlatformFileFixture, CreatePathMakesEveryPrefixEndingAtASlash)
{
  struct Case {
    const char *rel;
    std::vector<const char *> made, notMade;
  };
  const Case cases[] = {
      {"a/b", {"a"}, {"a/b"}},
      {"c/d/e/", {"c", "c/d", "c/d/e"}, {}},
      {"f//g/h", {"f", "f/g"}, {"f/g/h"}},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(Platform::createPath(path(c.rel).c_str()));
    EXPECT_TRUE(Platform::createPath(path(c.rel).c_str())); // existing ones are fine
    for (const char *m : c.made)
      EXPECT_TRUE(fs::is_directory(path(m))) << c.rel << ": " << m;
    for (const char *m : c.notMade)
      EXPECT_FALSE(fs::exists(path(m))) << c.rel << ": " << m;
  }
}

TEST_F(PlatformFileFixture, DeleteFileRefusesNullAndOverlongPaths)
{
  put("gone.txt", "x");
  EXPECT_FALSE(Platform::deleteFile(nullptr));
  // With dir in front the path is longer than 260 characters, however short the temporary
  // directory's name is.
  std::string longPath = dir + "/" + std::string(260, 'x');
  EXPECT_FALSE(Platform::deleteFile(longPath.c_str()));
  EXPECT_TRUE(Platform::deleteFile(path("gone.txt").c_str()));
  EXPECT_FALSE(fs::exists(path("gone.txt")));
  EXPECT_FALSE(Platform::deleteFile(path("gone.txt").c_str()));
}

TEST_F(PlatformFileFixture, TouchMovesTheWriteTimeForward)
{
  put("t.txt", "x");
  // utimensat takes the access time first and the write time second. A time far in the past makes
  // the later touch show clearly.
  const timespec old[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("t.txt").c_str(), old, 0), 0);
  Platform::FileTime before = 0, after = 0;
  ASSERT_TRUE(Platform::getFileTimes(path("t.txt").c_str(), nullptr, &before));
  // FileTime holds nanoseconds since the Unix epoch here: 1000000 seconds times 10^9.
  EXPECT_EQ(before, 1000000ull * 1000000000ull);
  ASSERT_TRUE(Platform::touchFile(path("t.txt").c_str()));
  ASSERT_TRUE(Platform::getFileTimes(path("t.txt").c_str(), nullptr, &after));
  EXPECT_EQ(Platform::compareFileTimes(after, before), 1);
  EXPECT_FALSE(Platform::touchFile(path("missing.txt").c_str()));
}

TEST(PlatformFileTimes, CompareHighPartFirst)
{
  struct Case {
    Platform::FileTime a, b;
    S32 expected;
  };
  // The last two pairs straddle the 32-bit boundary. 0x100000000 has high word 1 and low word 0,
  // while 0xFFFFFFFF has high word 0 and a full low word, so comparing low words first would turn
  // the sign round.
  const Case cases[] = {
      {5, 5, 0}, {6, 5, 1}, {5, 6, -1}, {0x100000000ull, 0xFFFFFFFFull, 1}, {0x1FFFFFFFFull, 0x200000000ull, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(Platform::compareFileTimes(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST_F(PlatformFileFixture, CurrentDirectoryIsReadOnceAndExecutableNamed)
{
  char cwd[2048];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  StringTableEntry first = Platform::getCurrentDirectory();
  EXPECT_STREQ(first, cwd);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // Compares pointers: the same entry after chdir() shows that the directory is not looked up
  // again.
  EXPECT_EQ(Platform::getCurrentDirectory(), first);
  // Must go back before TearDown removes dir, or the process would be left in a deleted directory.
  ASSERT_EQ(chdir(cwd), 0);

  // Holds only while the test binary carries this name.
  EXPECT_STREQ(Platform::getExecutableName(), "test_platform");
  EXPECT_EQ(Platform::getExecutableName(), Platform::getExecutableName());
}

namespace {

// root/a.txt, root/sub/b.txt, root/sub/deep/c.txt, root/skip/d.txt, root/.svn/e.txt
struct ListingFixture : PlatformFileFixture {
  void SetUp() override
  {
    // Runs first because put() writes below dir, which the base class sets.
    PlatformFileFixture::SetUp();
    put("root/a.txt", "aaa");
    put("root/sub/b.txt", "bbbb");
    put("root/sub/deep/c.txt", "c");
    put("root/skip/d.txt", "dd");
    put("root/.svn/e.txt", "e");
  }

  // Returns paths relative to root in a set, so the order in which listFiles reports them does not
  // matter.
  std::set<std::string> listed(S32 depth, bool exclude)
  {
    Platform::setExcludedDirectoryTest(exclude ? excludeSkipAndSvn : nullptr);
    Vector<Platform::FileInfo> files;
    EXPECT_TRUE(Platform::listFiles(path("root").c_str(), files, depth));
    std::set<std::string> out;
    for (const Platform::FileInfo &f : files) {
      std::string full = f.pFullPath;
      // rfind with position 0 tries only the start of the string, which makes it a prefix test.
      EXPECT_EQ(full.rfind(path("root"), 0), 0u) << full;
      EXPECT_EQ(static_cast<S32>(f.fileSize), Platform::getFileSize((full + "/" + f.pFileName).c_str()));
      // pFullPath is the directory without the file name. For root itself nothing remains after
      // the cut, giving "/a.txt"; for sub it gives "/sub/b.txt".
      out.insert(full.substr(path("root").size()) + "/" + f.pFileName);
    }
    return out;
  }

  // Keeps the order of the result, which the tests compare. The random directory prefix becomes
  // "~", and entries without a base path pass unchanged.
  std::vector<std::string> dumped(const std::string &base, S32 depth, bool noBasePath, bool exclude)
  {
    Platform::setExcludedDirectoryTest(exclude ? excludeSkipAndSvn : nullptr);
    Vector<StringTableEntry> dirs;
    EXPECT_TRUE(Platform::dumpDirectories(base.c_str(), dirs, depth, noBasePath));
    std::vector<std::string> out;
    for (StringTableEntry d : dirs) {
      std::string s = d;
      out.push_back(s.rfind(dir, 0) == 0 ? "~" + s.substr(dir.size()) : s);
    }
    return out;
  }
};

} // namespace

// Depth 0 lists root's own files, 1 adds its direct subdirectories, and -1 descends without limit.
TEST_F(ListingFixture, ListFilesByDepthSkipsExcludedDirectories)
{
  using Set = std::set<std::string>;
  EXPECT_EQ(listed(0, true), (Set{"/a.txt"}));
  EXPECT_EQ(listed(1, true), (Set{"/a.txt", "/sub/b.txt"}));
  EXPECT_EQ(listed(-1, true), (Set{"/a.txt", "/sub/b.txt", "/sub/deep/c.txt"}));
  EXPECT_EQ(listed(-1, false), (Set{"/a.txt", "/sub/b.txt", "/sub/deep/c.txt", "/skip/d.txt", "/.svn/e.txt"}));
}

TEST_F(ListingFixture, ListFilesOfAMissingDirectoryAddsNothing)
{
  Vector<Platform::FileInfo> files;
  EXPECT_FALSE(Platform::listFiles(path("nowhere").c_str(), files, -1));
  EXPECT_TRUE(files.empty());
}

TEST_F(ListingFixture, DumpDirectoriesWithAndWithoutTheBasePath)
{
  using List = std::vector<std::string>;
  EXPECT_EQ(dumped(path("root/"), -1, true, true), (List{"sub", "sub/deep"}));
  EXPECT_EQ(dumped(path("root"), -1, false, true), (List{"~/root", "~/root/sub", "~/root/sub/deep"}));
  // Depth 0 still names the direct subdirectories but does not enter them, so sub/deep is absent.
  EXPECT_EQ(dumped(path("root/"), 0, true, true), (List{"sub"}));
  // The base is cut off exactly as given: "root" leaves a leading slash that "root/" would take
  // away. Siblings are expected in byte order.
  EXPECT_EQ(dumped(path("root"), 0, true, false), (List{"/.svn", "/skip", "/sub"}));
  // The base comes first with its trailing slash kept, and its children get no second slash.
  EXPECT_EQ(dumped(path("root/"), -1, false, false),
            (List{"~/root/", "~/root/.svn", "~/root/skip", "~/root/sub", "~/root/sub/deep"}));

  Vector<StringTableEntry> none;
  EXPECT_FALSE(Platform::dumpDirectories(path("nowhere").c_str(), none, -1, false));
  EXPECT_TRUE(none.empty());
}

TEST_F(ListingFixture, HasSubdirectoryIgnoresExcludedNames)
{
  Platform::setExcludedDirectoryTest(excludeSkipAndSvn);
  EXPECT_TRUE(Platform::hasSubdirectory(path("root").c_str()));
  EXPECT_TRUE(Platform::hasSubdirectory(path("root/sub/").c_str()));
  EXPECT_FALSE(Platform::hasSubdirectory(path("root/sub/deep").c_str()));
  fs::remove_all(path("root/sub/deep"));
  // Leaves an excluded name as the only child of sub, which must then count as having no
  // subdirectory.
  fs::create_directory(path("root/sub/skip"));
  EXPECT_FALSE(Platform::hasSubdirectory(path("root/sub").c_str()));
  EXPECT_FALSE(Platform::hasSubdirectory(path("nowhere").c_str()));
}

TEST_F(ListingFixture, CopyPathCopiesATreeAndHonoursNoOverwrite)
{
  Platform::setExcludedDirectoryTest(excludeSkipAndSvn);
  ASSERT_TRUE(Platform::copyPath(path("root").c_str(), path("copy").c_str(), true));
  EXPECT_EQ(get("copy/a.txt"), "aaa");
  EXPECT_EQ(get("copy/sub/b.txt"), "bbbb");
  EXPECT_EQ(get("copy/sub/deep/c.txt"), "c");
  EXPECT_FALSE(fs::exists(path("copy/skip")));

  // The target now exists, so the no-overwrite flag makes the whole call fail; without it, the
  // changed a.txt replaces the earlier copy.
  EXPECT_FALSE(Platform::copyPath(path("root").c_str(), path("copy").c_str(), true));
  put("root/a.txt", "new");
  EXPECT_TRUE(Platform::copyPath(path("root").c_str(), path("copy").c_str(), false));
  EXPECT_EQ(get("copy/a.txt"), "new");
}

TEST_F(PlatformFileFixture, CopyPathOfOneFile)
{
  put("one.txt", "payload");
  put("taken.txt", "keep");
  EXPECT_TRUE(Platform::copyPath(path("one.txt").c_str(), path("two.txt").c_str(), true));
  EXPECT_EQ(get("two.txt"), "payload");
  // A refused copy must also leave the target as it was, hence the look at its contents
  // afterwards.
  EXPECT_FALSE(Platform::copyPath(path("one.txt").c_str(), path("taken.txt").c_str(), true));
  EXPECT_EQ(get("taken.txt"), "keep");
  EXPECT_TRUE(Platform::copyPath(path("one.txt").c_str(), path("taken.txt").c_str(), false));
  EXPECT_EQ(get("taken.txt"), "payload");

  EXPECT_FALSE(Platform::copyPath(path("missing").c_str(), path("x").c_str(), false));
  EXPECT_FALSE(Platform::copyPath(nullptr, path("x").c_str(), false));
  std::string longPath = dir + "/" + std::string(260, 'y');
  EXPECT_FALSE(Platform::copyPath(path("one.txt").c_str(), longPath.c_str(), false));
}
