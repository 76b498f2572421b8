/*
 * Tests the resource manager against real files in a scratch folder, and the dictionary behind it
 * on its own. A test writes loose files and zip volumes, scans the folder as a mod path, then
 * finds, opens, loads or writes by path and checks the entry's flags, lock count and content.
 * TextResource stands for a loaded object and counts its instances, which shows when the manager
 * shares, reloads or frees one. The fixture creates the manager before each test and destroys it
 * afterwards, and no TextResource may outlive that.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/core/consoleRegistration.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "resTestUtil.h"

using namespace restest;

namespace {

// A loaded text file; counts the objects alive.
struct TextResource : ResourceInstance {
  // Not reset between tests: TearDown demands that it is back at 0, so an object left behind shows
  // up there.
  static int live;
  static int made;
  std::string text;
  TextResource() { ++live, ++made; }
  ~TextResource() override { --live; }
};
int TextResource::live = 0;
int TextResource::made = 0;

// Create function registered for .txt and .dts. An empty file skips the read and still gives an
// object; a failed read deletes the half-made object, so the live count stays right, and returns
// null, which makes the load fail.
ResourceInstance *createText(Stream &stream)
{
  TextResource *r = new TextResource;
  r->text.resize(stream.getStreamSize());
  if (!r->text.empty() && !stream.read(static_cast<U32>(r->text.size()), r->text.data())) {
    delete r;
    return nullptr;
  }
  return r;
}
ResourceInstance *createNothing(Stream &) { return nullptr; }

struct ResManagerFixture : ScratchFolder {
  void SetUp() override
  {
    // The base goes first: it creates the string table and the scratch folder that the manager and
    // the helpers below use.
    ScratchFolder::SetUp();
    ResManager::create();
    ResourceManager->registerExtension(".txt", createText);
    ResourceManager->registerExtension(".dts", createText);
    TextResource::made = 0;
  }
  void TearDown() override
  {
    // Destroying the manager frees the objects it still holds, so the count can only be checked
    // after this. The folder goes last.
    ResManager::destroy();
    EXPECT_EQ(TextResource::live, 0);
    ScratchFolder::TearDown();
  }

  // Makes one folder the whole mod path list and scans it. A second call replaces the earlier
  // list, it does not add to it.
  void scan(const std::string &rel)
  {
    std::string p = path(rel);
    const char *paths[] = {p.c_str()};
    ResourceManager->setModPaths(1, paths);
  }
  void put(const std::string &rel, const std::string &bytes) { writeFile(path(rel), bytes); }
  void putZip(const std::string &rel, const char *fixture) { put(rel, readFile(zipData(fixture))); }

  // The whole content through the manager; "<none>" when it does not open.
  std::string content(const std::string &rel)
  {
    Stream *s = ResourceManager->openStream(path(rel).c_str());
    if (!s)
      return "<none>";
    std::string out(s->getStreamSize(), '\0');
    // A member of size 0 has nothing to read, so it counts as read and gives an empty string,
    // distinct from the two marker texts.
    bool ok = out.empty() || s->read(static_cast<U32>(out.size()), out.data());
    ResourceManager->closeStream(s);
    return ok ? out : "<read failed>";
  }
  ResourceObject *find(const std::string &rel) { return ResourceManager->find(path(rel).c_str()); }
};

} // namespace

TEST_F(ResManagerFixture, VolumeMembersReadBackByteForByte)
{
  // A volume's members appear in a folder named after it without the extension: top.txt inside
  // mod/infozip.zip is found as mod/infozip/top.txt.
  putZip("mod/infozip.zip", "infozip.zip");
  putZip("mod/python.zip", "python.zip");
  scan("mod");
  const std::string top = readFile(zipData("src/top.txt")), noise = readFile(zipData("src/dir/sub/noise.bin"));
  const struct {
    const char *rel;
    std::string bytes;
  } cases[] = {
      {"mod/infozip/top.txt", top},
      {"mod/infozip/dir/sub/noise.bin", noise},
      {"mod/infozip/dir/empty.txt", ""},
      {"mod/infozip/dir/mixed case.txt", "Mixed case name\n"},
      {"mod/python/dir/top.txt", top},
      {"mod/python/dir/noise.bin", noise},
      {"mod/python/root.txt", "at the root\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rel);
    ResourceObject *obj = find(c.rel);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->flags, ResourceObject::VolumeBlock);
    // For a member this is the unpacked size, the number of bytes its stream delivers.
    EXPECT_EQ(obj->fileSize, c.bytes.size());
    EXPECT_EQ(content(c.rel), c.bytes);
  }
  // The volume itself is a loose file with its own zip fields.
  ResourceObject *volume = find("mod/infozip.zip");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->flags, ResourceObject::File);
  EXPECT_EQ(volume->zipName, StringTable->insert("infozip.zip"));
  EXPECT_EQ(find("mod/infozip/dir"), nullptr); // directory entries are not members
}

TEST_F(ResManagerFixture, LooseFileBeatsVolumeMember)
{
  putZip("mod/infozip.zip", "infozip.zip");
  // The loose file has the same path as the volume's top.txt. Only that member is hidden; the
  // others still come from the volume, and the lookup below ignores case.
  put("mod/infozip/top.txt", "the loose copy");
  scan("mod");
  ResourceObject *obj = find("mod/infozip/top.txt");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->flags, ResourceObject::File);
  EXPECT_EQ(content("mod/infozip/top.txt"), "the loose copy");
  EXPECT_EQ(content("mod/infozip/dir/Mixed Case.TXT"), "Mixed case name\n");
}

// S/a.zip holds b/z.txt and S/a/b.zip holds z.txt: both are S/a/b/z.txt.
TEST_F(ResManagerFixture, LaterVolumeBeatsEarlierVolume)
{
  putZip("S/a/b.zip", "layer-inner.zip");
  putZip("S/a.zip", "layer-outer.zip");
  scan("S"); // the folder a is listed before a.zip
  EXPECT_EQ(content("S/a/b/z.txt"), "outer volume\n");
  // Names are interned in the string table, so comparing the pointers compares the names.
  EXPECT_EQ(ResourceManager->find(path("S/a/b/z.txt").c_str())->zipName, StringTable->insert("a.zip"));

  // the other order: a.zip first, b.zip found by a rescan
  fs::remove(path("S/a/b.zip"));
  // Scanning again without b.zip leaves a.zip as the only source, so the rescan below meets b.zip
  // as the newcomer.
  scan("S");
  EXPECT_EQ(content("S/a/b/z.txt"), "outer volume\n");
  putZip("S/a/b.zip", "layer-inner.zip");
  // The volume read last wins whichever one it is. Here that is b.zip, so the result is the
  // reverse of the first half.
  ResourceManager->rescanPath(path("S").c_str());
  EXPECT_EQ(content("S/a/b/z.txt"), "inner volume\n");
}

TEST_F(ResManagerFixture, DamagedVolumesAreReportedAndSkipped)
{
  putZip("mod/truncated.zip", "truncated.zip");
  putZip("mod/comment.zip", "comment.zip");
  put("mod/plain.txt", "still here");
  // Must exist before the scan, since it only holds lines printed while it lives.
  ConsoleCapture console;
  scan("mod");
  EXPECT_TRUE(console.contains("Error opening zip (" + path("mod") + "/truncated.zip), need to handle this better..."));
  EXPECT_TRUE(console.contains("Error opening zip (" + path("mod") + "/comment.zip)"));
  EXPECT_EQ(content("mod/plain.txt"), "still here");
  // A volume that cannot be read still has its own entry as a plain file; only its members are
  // absent.
  EXPECT_NE(find("mod/truncated.zip"), nullptr);
}

TEST_F(ResManagerFixture, DamagedMembersFailToOpenOrRead)
{
  std::string bytes = readFile(zipData("python.zip"));
  // The sound volume is scanned first so that the dictionary holds entries with valid offsets. The
  // damage is done on disk afterwards, without a rescan, and is therefore met on opening or
  // reading.
  put("mod/python.zip", bytes);
  scan("mod");
  ResourceObject *root = find("mod/python/root.txt");
  ResourceObject *top = find("mod/python/dir/top.txt");
  ASSERT_TRUE(root && top);

  // Local header of root.txt broken, a byte of top.txt's deflate data changed.
  bytes[root->fileOffset] = 'Q';
  // Skips the 30 fixed bytes of a zip local header and the 11 characters of dir/top.txt, then goes
  // 100 bytes into the packed data. The exclusive or with a nonzero value always changes the byte,
  // and the file length stays the same, so the recorded offsets still hold.
  bytes[top->fileOffset + 30 + 11 + 100] ^= 0x21;
  put("mod/python.zip", bytes);
  ConsoleCapture console;
  EXPECT_EQ(content("mod/python/root.txt"), "<none>");
  EXPECT_TRUE(console.contains("ResourceManager::loadStream: 'root.txt' Not in the zip! (" + path("mod") +
                               "/python.zip)"));
  // The header of this member is intact, so the stream opens and the damage only shows while
  // reading. The root.txt case above fails earlier, at the opening.
  EXPECT_EQ(content("mod/python/dir/top.txt"), "<read failed>");
  EXPECT_EQ(ResourceManager->load(path("mod/python/dir/top.txt").c_str()), nullptr);
  // A failed load must give back any lock it took, or the entry could not be purged later.
  EXPECT_EQ(top->lockCount, 0);
}

TEST_F(ResManagerFixture, NewModPathsDropEntriesNotFoundAgainUnlessLoaded)
{
  put("a/only.txt", "a");
  put("a/kept.txt", "kept");
  put("b/other.txt", "b");
  scan("a");
  // The lock taken by this load keeps the entry alive through the next scan; only.txt has none and
  // is dropped.
  ResourceObject *kept = ResourceManager->load(path("a/kept.txt").c_str());
  ASSERT_NE(kept, nullptr);
  scan("b");
  EXPECT_EQ(ResourceManager->getDictionary().getEntryCount(), 2); // kept.txt and other.txt
  EXPECT_NE(find("b/other.txt"), nullptr);
  // The file is not under the new mod path, so the entry turns from File to Added. It then lives
  // only as long as its loaded object.
  EXPECT_EQ(kept->flags, ResourceObject::Added);
  EXPECT_EQ(ResourceManager->getModPaths(), path("b"));
  ResourceManager->unlock(kept);
  ResourceManager->purge(); // an Added entry is freed with its object
  EXPECT_EQ(ResourceManager->getDictionary().getEntryCount(), 1);
}

TEST_F(ResManagerFixture, SharedObjectsLockPurgeAndLoadAgain)
{
  put("mod/a.txt", "alpha");
  scan("mod");
  ResourceObject *first = ResourceManager->load(path("mod/a.txt").c_str());
  ResourceObject *second = ResourceManager->load(path("mod/a.txt").c_str());
  ASSERT_NE(first, nullptr);
  // Both loads return the same entry and take one lock each. The file is read once, so two unlocks
  // are needed before the object may go.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->lockCount, 2);
  EXPECT_EQ(static_cast<TextResource *>(first->mInstance)->text, "alpha");
  EXPECT_EQ(first->mInstance->mSourceResource, first);
  EXPECT_EQ(TextResource::made, 1);

  ResourceManager->unlock(first);
  // Purging only frees objects whose lock count is 0; here it is still 1.
  ResourceManager->purge();
  EXPECT_EQ(TextResource::live, 1); // still locked once
  ResourceManager->unlock(first);
  EXPECT_EQ(TextResource::live, 1); // released, waiting on the purge list
  EXPECT_EQ(first->lockCount, 0);

  ConsoleRegistration *purge = nullptr;
  // Walks the list of console registrations. One without a class name is a plain function, so a
  // method of the same name is passed over.
  for (ConsoleRegistration *r = ConsoleRegistration::first; r; r = r->next)
    if (!r->className && std::string(r->funcName) == "purgeResources")
      purge = r;
  ASSERT_NE(purge, nullptr);
  const char *argv[] = {"purgeResources"};
  // Called as the console would: no object, and an argument count of 1 because the function's own
  // name comes first.
  purge->vc(nullptr, 1, argv);
  EXPECT_EQ(TextResource::live, 0);
  EXPECT_EQ(first->mInstance, nullptr);
  EXPECT_NE(find("mod/a.txt"), nullptr); // a scanned entry stays

  ResourceObject *third = ResourceManager->load(path("mod/a.txt").c_str());
  // The entry outlived its object, so the same pointer comes back with a newly created instance,
  // the second one made.
  EXPECT_EQ(third, first);
  EXPECT_EQ(TextResource::made, 2);
  ResourceManager->unlock(third);
}

TEST_F(ResManagerFixture, HandlesHoldAndReleaseLocks)
{
  put("mod/a.txt", "alpha");
  scan("mod");
  {
    // The handle takes over the lock from load and adds none. Counts in this block: 1 after the
    // load, 2 with the copy, 1 after copy.unlock(), and 0 once the handle goes out of scope.
    Resource<TextResource> handle = ResourceManager->load(path("mod/a.txt").c_str());
    ASSERT_TRUE(handle.isValid());
    EXPECT_EQ(handle->text, "alpha");
    Resource<TextResource> copy = handle;
    EXPECT_EQ(handle.getObject()->lockCount, 2);
    copy.unlock();
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(handle.getObject()->lockCount, 1);
  }
  EXPECT_EQ(find("mod/a.txt")->lockCount, 0);
}

// The checksum is kept without the final inversion of standard CRC-32. For the text 123456789 the
// standard result is 0xCBF43926, and with all bits flipped that is 0x340BC6D9.
TEST_F(ResManagerFixture, CrcOnRequestAndForShapeFiles)
{
  put("mod/a.txt", "123456789");
  put("mod/tree.dts", "123456789");
  scan("mod");
  ResourceObject *a = ResourceManager->load(path("mod/a.txt").c_str());
  EXPECT_EQ(a->crc, InitialCRC); // not asked for
  ResourceManager->unlock(a);
  // The first object is unlocked but not yet purged. Asking for a checksum does not reuse it but
  // reads the file again, hence two objects made.
  a = ResourceManager->load(path("mod/a.txt").c_str(), true); // unlocked and loaded: loaded again
  EXPECT_EQ(a->crc, 0x340BC6D9u);
  EXPECT_EQ(TextResource::made, 2);
  EXPECT_EQ(static_cast<TextResource *>(a->mInstance)->text, "123456789"); // read from the start after the CRC

  ResourceObject *dts = ResourceManager->load(path("mod/tree.dts").c_str());
  // A .dts file gets its checksum without the flag, unlike the .txt file above.
  EXPECT_EQ(dts->crc, 0x340BC6D9u);

  U32 crc = 0;
  // Since getCrc throws the loaded object away, it must refuse while somebody holds a lock on it.
  EXPECT_FALSE(ResourceManager->getCrc(path("mod/a.txt").c_str(), crc)); // locked
  ResourceManager->unlock(a);
  ResourceManager->unlock(dts);
  EXPECT_TRUE(ResourceManager->getCrc(path("mod/a.txt").c_str(), crc));
  EXPECT_EQ(crc, 0x340BC6D9u);
  EXPECT_EQ(a->mInstance, nullptr); // getCrc drops the loaded object
  EXPECT_FALSE(ResourceManager->getCrc(path("mod/missing.txt").c_str(), crc));
}

TEST_F(ResManagerFixture, CrcOfAVolumeMember)
{
  putZip("mod/infozip.zip", "infozip.zip");
  scan("mod");
  U32 crc = 0;
  ASSERT_TRUE(ResourceManager->getCrc(path("mod/infozip/top.txt").c_str(), crc));
  // Flipping all bits adds the final inversion that the value in the zip directory has and the
  // manager's value lacks.
  EXPECT_EQ(crc ^ 0xFFFFFFFFu, 0x05d96e15u); // as the directory lists it
}

TEST_F(ResManagerFixture, LoadFailuresLeaveNoObject)
{
  put("mod/a.bin", "x");
  put("mod/b.txt", "y");
  scan("mod");
  ConsoleCapture console;
  // No create function is registered for .bin, so the file is found but nothing can be built from
  // it. The lock count must be 0 again afterwards.
  EXPECT_EQ(ResourceManager->load(path("mod/a.bin").c_str()), nullptr);
  EXPECT_TRUE(console.contains("ResourceObject::construct: NULL resource create function for 'a.bin'."));
  EXPECT_EQ(find("mod/a.bin")->lockCount, 0);

  ResourceManager->registerExtension(".txt", createNothing); // the later registration wins
  // The lookup goes by the extension alone and ignores case; no file x/y.TXT needs to exist.
  EXPECT_EQ(ResourceManager->getCreateFunction("x/y.TXT"), &createNothing);
  // The file opens, but the create function returns null. That counts as a failed load and leaves
  // the entry without an object.
  EXPECT_EQ(ResourceManager->load(path("mod/b.txt").c_str()), nullptr);
  EXPECT_EQ(find("mod/b.txt")->mInstance, nullptr);
  EXPECT_EQ(ResourceManager->load(path("mod/missing.txt").c_str()), nullptr);
  EXPECT_EQ(ResourceManager->loadInstance(path("mod/missing.txt").c_str()), nullptr);
}

TEST_F(ResManagerFixture, LoadInstanceGivesAnUnsharedObject)
{
  put("mod/a.txt", "alpha");
  scan("mod");
  ResourceInstance *own = ResourceManager->loadInstance(path("mod/a.txt").c_str());
  ASSERT_NE(own, nullptr);
  // The object is not attached to the entry, so no purge will free it. It belongs to the caller,
  // who must delete it.
  EXPECT_EQ(find("mod/a.txt")->mInstance, nullptr);
  delete own;
}

TEST_F(ResManagerFixture, AddRegistersObjectsFromMemory)
{
  TextResource *made = new TextResource;
  // On success the manager owns the object, and the links between entry and object are set in both
  // directions.
  EXPECT_TRUE(ResourceManager->add("memory/made.txt", made, false));
  ResourceObject *obj = ResourceManager->find("memory/made.txt");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->mInstance, made);
  EXPECT_EQ(made->mSourceResource, obj);
  TextResource *again = new TextResource;
  // The path is already taken. The refused object stays with the caller, so it is deleted here.
  EXPECT_FALSE(ResourceManager->add("memory/made.txt", again, true));
  delete again;
  ResourceManager->purge(); // unlocked and Added: freed
  EXPECT_EQ(ResourceManager->find("memory/made.txt"), nullptr);
}

TEST_F(ResManagerFixture, FindAddsUnscannedFilesAndLogsMissingOnes)
{
  put("late.txt", "late");
  // No scan has run. The manager looks on disk for the path and adds an entry, which is why tests
  // of what a scan found must ask the dictionary instead.
  ResourceObject *obj = find("late.txt");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->flags, ResourceObject::File);
  EXPECT_EQ(obj->fileSize, 4u);
  EXPECT_EQ(obj->path, StringTable->insert(dir.c_str()));
  EXPECT_EQ(ResourceManager->getSize(path("late.txt").c_str()), 4u);
  EXPECT_EQ(ResourceManager->getPathOf(path("late.txt").c_str()), obj->path);
  EXPECT_EQ(ResourceManager->find(nullptr), nullptr);

  // The list owns its strings: those added by getMissingFileList are freed with dFree at the end,
  // so the one put in by hand is made with dStrdup.
  Vector<char *> names;
  EXPECT_EQ(find("gone.txt"), nullptr);
  EXPECT_FALSE(ResourceManager->getMissingFileList(names)); // not logging yet
  ResourceManager->setMissingFileLogging(true);
  find("gone.txt");
  find("gone.txt");
  find("other.txt");
  // This name is already in the list when the missing ones are appended, so it must not come
  // twice. gone.txt was missed twice and is also added once, which gives two names in all.
  names.push_back(dStrdup(path("other.txt").c_str()));
  EXPECT_TRUE(ResourceManager->getMissingFileList(names));
  ASSERT_EQ(names.size(), 2);
  EXPECT_EQ(std::string(names[1]), path("gone.txt"));
  EXPECT_FALSE(ResourceManager->getMissingFileList(names));
  for (char *n : names)
    dFree(n);
}

TEST_F(ResManagerFixture, FindMatchWalksEveryEntry)
{
  put("mod/a.txt", "");
  put("mod/sub/b.TXT", "");
  put("mod/c.dts", "");
  scan("mod");
  std::vector<std::string> found;
  const char *name = nullptr;
  // The star also matches across slashes, and case is ignored: this pattern takes mod/a.txt and
  // mod/sub/b.TXT but not mod/c.dts.
  std::string pattern = path("*.txt");
  // Passing the last result back continues the walk behind it; null ends it. The names are sorted
  // afterwards, so the test does not depend on the walk's order.
  for (ResourceObject *obj = ResourceManager->findMatch(pattern.c_str(), &name); obj;
       obj = ResourceManager->findMatch(pattern.c_str(), &name, obj))
    found.push_back(name);
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], path("mod/a.txt"));
  EXPECT_EQ(dStricmp(found[1].c_str(), path("mod/sub/b.TXT").c_str()), 0); // first spelling interned wins

  // A tab separates the patterns. The first matches c.dts and the second b.TXT, so two entries are
  // expected.
  std::string patterns = path("*.dts") + "\t" + path("*/b.txt");
  int any = 0;
  for (ResourceObject *obj = ResourceManager->findMatchAny(patterns.c_str(), &name); obj;
       obj = ResourceManager->findMatchAny(patterns.c_str(), &name, obj))
    ++any;
  EXPECT_EQ(any, 2);

  FindMatch matcher(pattern.c_str(), 10);
  EXPECT_EQ(ResourceManager->findMatches(&matcher), 2);
  // The second argument caps the number of matches, so the walk stops at one although two entries
  // fit.
  FindMatch one(pattern.c_str(), 1);
  EXPECT_EQ(ResourceManager->findMatches(&one), 1);
}

TEST_F(ResManagerFixture, WritesRegisterTheirFileAndStayInsideTheGameFolder)
{
  FileStream out;
  // A plain name is a file of the game folder.
  const std::string bare = "kvres-bare-" + std::to_string(getpid()) + ".txt";
  ASSERT_TRUE(ResourceManager->openFileForWrite(out, bare.c_str()));
  out.close();
  EXPECT_TRUE(fs::is_regular_file(bare));
  // A name without a folder is entered with a null path, not with an empty string.
  EXPECT_NE(ResourceManager->getDictionary().find(nullptr, StringTable->insert(bare.c_str())), nullptr);
  fs::remove(bare);
  // A file that cannot be opened says why.
  fs::create_directories(path("taken.txt"));
  {
    ConsoleCapture console;
    EXPECT_FALSE(ResourceManager->openFileForWrite(out, path("taken.txt").c_str()));
    EXPECT_TRUE(console.contains("could not open"));
  }
  // Neither a nor a/b exists yet; opening for writing creates the folders on the way.
  ASSERT_TRUE(ResourceManager->openFileForWrite(out, path("a/b/c.txt").c_str()));
  out.write(3, "abc");
  out.close();
  EXPECT_TRUE(fs::is_regular_file(path("a/b/c.txt")));
  ResourceObject *obj = ResourceManager->getDictionary().find(StringTable->insert(path("a/b").c_str()),
                                                              StringTable->insert("c.txt"));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->flags, ResourceObject::File);

  // an absolute path inside the game folder
  std::string absolute = std::string(Platform::getCurrentDirectory()) + "/" + path("abs/d.txt");
  EXPECT_TRUE(ResourceManager->openFileForWrite(out, absolute.c_str()));
  out.close();

  // The paths with a/../.. and a/.. would resolve to places inside the working folder, yet they
  // are refused like the others.
  const std::string outside[] = {
      "../escape.txt",
      path("a/../../escape.txt"),
      path("a/.."),
      (fs::temp_directory_path() / "kvres-outside.txt").string(),
      std::string(Platform::getCurrentDirectory()) + "x/near.txt", // a sibling sharing the prefix
  };
  for (const std::string &p : outside) {
    SCOPED_TRACE(p);
    // A new capture for each path, so a message from an earlier one cannot satisfy the check.
    ConsoleCapture console;
    EXPECT_FALSE(ResourceManager->openFileForWrite(out, p.c_str()));
    EXPECT_TRUE(console.contains("is outside the game and user data folders"));
  }
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "kvres-outside.txt"));
}

TEST_F(ResManagerFixture, WritesMayGoToTheUserDataFolder)
{
  std::string folder = ResManager::getUserDataDirectory();
  ASSERT_EQ(folder[0], '/');
  EXPECT_NE(folder.find(Platform::getExecutableName()), std::string::npos);
  // Also outside the scratch folder; the process id names a subfolder of its own, and only that
  // subfolder is removed.
  std::string target = folder + "/kvres-test-" + std::to_string(getpid()) + "/f.txt";
  FileStream out;
  ASSERT_TRUE(ResourceManager->openFileForWrite(out, target.c_str()));
  out.close();
  fs::remove_all(fs::path(target).parent_path());
}

TEST_F(ResManagerFixture, ScriptFunctionsSetModPathsAndZipExtension)
{
  put("one/a.txt", "");
  put("two/b.txt", "");
  putZip("two/pack.pak", "python.zip");
  // Finds a console function by name, puts that name in front as argument 0 and runs its vc
  // callback if it has one. The registration is returned so that other members can be used; null
  // means no such function.
  auto call = [](const char *fn, std::vector<const char *> args) -> ConsoleRegistration * {
    for (ConsoleRegistration *r = ConsoleRegistration::first; r; r = r->next)
      if (!r->className && std::string(r->funcName) == fn) {
        args.insert(args.begin(), fn);
        if (r->vc)
          r->vc(nullptr, static_cast<S32>(args.size()), args.data());
        return r;
      }
    return nullptr;
  };
  // The extension must be set before the paths, because setting the paths scans the folders and
  // opens volumes by that extension. Then two/pack.pak is read as a volume and its root.txt is
  // found under two/pack.
  ASSERT_NE(call("setModZipExt", {".pak"}), nullptr);
  // The empty parts between and around the semicolons are dropped, as the joined list read back
  // shows.
  std::string list = ";" + path("one") + ";;" + path("two") + ";";
  ASSERT_NE(call("setModPaths", {list.c_str()}), nullptr);
  EXPECT_EQ(ResourceManager->getModPaths(), path("one") + ";" + path("two"));
  ConsoleRegistration *get = call("getModPaths", {});
  ASSERT_NE(get, nullptr);
  const char *argv[] = {"getModPaths"};
  EXPECT_EQ(get->sc(nullptr, 1, argv), path("one") + ";" + path("two"));
  EXPECT_NE(find("one/a.txt"), nullptr);
  EXPECT_NE(find("two/pack/root.txt"), nullptr);
  // Both limits count the function name, so 1 means that it takes no arguments.
  EXPECT_EQ(get->mina, 1);
  EXPECT_EQ(get->maxa, 1);
}

TEST_F(ResManagerFixture, ExcludedDirectoriesAreNotScanned)
{
  put("mod/.svn/hidden.txt", "");
  put("mod/skipme/hidden.txt", "");
  put("mod/seen.txt", "");
  // Read during the scan, so it is set before. Console variables outlive the scan, so the next
  // line but one sets the list to .svn;CVS again.
  Con::setVariable("$Pref::ResourceManager::excludedDirectories", ".svn;skipme");
  scan("mod");
  Con::setVariable("$Pref::ResourceManager::excludedDirectories", ".svn;CVS");
  // Asks the dictionary directly: the manager's find would see the file on disk and add it, hiding
  // that the scan skipped it.
  EXPECT_EQ(ResourceManager->getDictionary().find(StringTable->insert(path("mod/skipme").c_str()),
                                                  StringTable->insert("hidden.txt")),
            nullptr);
  EXPECT_EQ(ResourceManager->getDictionary().find(StringTable->insert(path("mod/.svn").c_str()),
                                                  StringTable->insert("hidden.txt")),
            nullptr);
  EXPECT_NE(find("mod/seen.txt"), nullptr);
}

TEST_F(ResManagerFixture, AccessLoggingPrintsEachOpen)
{
  put("mod/a.txt", "");
  scan("mod");
  ConsoleRecorder console;
  ResourceManager->setFileAccessLogging(true);
  content("mod/a.txt");
  ResourceManager->setFileAccessLogging(false);
  content("mod/a.txt");
  // Compares the whole console output, so the second open, with logging off, must print nothing.
  EXPECT_EQ(console.lines(), std::vector<std::string>{"FILE ACCESS: " + path("mod") + "/a.txt"});
}

// ---- the dictionary ------------------------------------------------------------------

TEST(ResDictionary, GrowsAndFindsEveryEntry)
{
  _StringTable::create();
  ResDictionary dict;
  std::vector<ResourceObject *> objs;
  for (int i = 0; i < 3000; ++i) {
    objs.push_back(new ResourceObject);
    dict.insert(objs.back(), StringTable->insert("grow"), StringTable->insert(("n" + std::to_string(i)).c_str()));
  }
  // The table has grown to hold 3000 entries, and the lookups below show that none was lost when
  // they were moved.
  EXPECT_EQ(dict.getTableSize(), 4089);
  EXPECT_EQ(dict.getEntryCount(), 3000);
  for (int i = 0; i < 3000; ++i)
    EXPECT_EQ(dict.find(StringTable->insert("grow"), StringTable->insert(("n" + std::to_string(i)).c_str())),
              objs[i]);
  for (ResourceObject *o : objs) {
    // The dictionary does not own its entries; each is unlinked while it still exists and then
    // deleted by the test.
    dict.remove(o);
    delete o;
  }
  EXPECT_EQ(dict.getEntryCount(), 0);
}

// Entries of one name: loose files first, then the members pushed in last.
TEST(ResDictionary, PushBehindOrdersCopiesOfOneName)
{
  _StringTable::create();
  ResDictionary dict;
  StringTableEntry p = StringTable->insert("dir"), n = StringTable->insert("same.txt");
  StringTableEntry zipA = StringTable->insert("a.zip"), zipB = StringTable->insert("b.zip");
  ResourceObject memberA, memberB, loose;
  memberA.flags = memberB.flags = ResourceObject::VolumeBlock;
  memberA.zipName = zipA;
  memberB.zipName = zipB;
  loose.flags = ResourceObject::File;
  // The lookup order after each insert and pushBehind pair is: A; then loose, A; then loose, B, A.
  // A new member goes behind the loose file but ahead of the older member.
  dict.insert(&memberA, p, n);
  dict.pushBehind(&memberA, ResourceObject::File);
  dict.insert(&loose, p, n);
  dict.pushBehind(&loose, ResourceObject::File);
  dict.insert(&memberB, p, n);
  dict.pushBehind(&memberB, ResourceObject::File);
  EXPECT_EQ(dict.find(p, n), &loose);
  // Naming the volume picks that volume's copy even though the loose file stands in front of it.
  EXPECT_EQ(dict.find(p, n, nullptr, zipA), &memberA);
  dict.remove(&loose);
  EXPECT_EQ(dict.find(p, n), &memberB); // the later member is ahead of the earlier
  dict.remove(&memberB);
  EXPECT_EQ(dict.find(p, n), &memberA);
  // The entries are local objects declared after the dictionary and so are destroyed before it;
  // they are all removed first.
  dict.remove(&memberA);
}
