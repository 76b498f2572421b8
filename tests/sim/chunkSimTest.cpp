// Chunk files of sim objects: SimChunk trees saved and loaded through the
// script functions, TextChunk data of each version, unknown chunks, the
// mappings built from the class registry and "ChunkFileGroup".
#include <filesystem>
#include <string>
#include <vector>

#include "console/sim/simChunk.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "simTestUtil.h"

namespace {

// Builds the bytes by shifting, lowest first, so the result does not depend on the host's byte
// order: 1000 (0x3E8) gives E8 03 00 00.
std::string u32(U32 v)
{
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// One chunk record as the writer lays it out.
std::string record(const char *code, U32 version, const std::string &data, U32 children)
{
  // The field order has to match what the loader reads: version, data size, code, child count,
  // then the checksum. The checksum covers the data alone, so a changed header field does not
  // alter it.
  InfiniteBitStream header;
  writeCompressedU32(header, version);
  writeCompressedU32(header, static_cast<U32>(data.size()));
  header.writeString(code, 4);
  writeCompressedU32(header, children);
  header.writeInt(static_cast<S32>(calculateCrc(data.data(), static_cast<S32>(data.size()), InitialCRC)), 32);
  std::string headerBytes(reinterpret_cast<const char *>(header.getBuffer()), header.getPosition());
  // One byte in front holds the header's length, so the header must stay under 256 bytes. Children
  // are not nested inside the record: their records follow it, as many as the count says.
  return std::string(1, static_cast<char>(headerBytes.size())) + headerBytes + data;
}

// The signature takes bytes 0 to 3 and the file version starts at byte 4, which the damaged-file
// test relies on when it patches that byte.
std::string chunkFile(const std::string &records) { return "TCHK" + u32(2) + records; }

// Version 2 text data: the length twice, then the characters.
std::string textData(const std::string &text)
{
  return u32(static_cast<U32>(text.size())) + u32(static_cast<U32>(text.size())) + text;
}

// Reads the text through the named data field, the same way text() below sets it.
std::string textOf(SimObject *obj) { return obj->getDataField(StringTable->insert("textData"), nullptr); }

// Class, text and members, depth first.
std::string describe(SimObject *obj)
{
  // A SimChunk holding one text prints as SimChunk(TextChunk[kept](),). Names and ids are left
  // out, so a saved tree and its loaded copy compare equal, and each member is followed by a
  // comma, the last one too.
  std::string s = obj->getClassName();
  if (dynamic_cast<TextChunk *>(obj))
    s += "[" + textOf(obj) + "]";
  if (SimSet *set = dynamic_cast<SimSet *>(obj)) {
    s += "(";
    for (SimObject *member : *set)
      s += describe(member) + ",";
    s += ")";
  }
  return s;
}

// Gives each test a resource manager, the chunk mappings and a scratch folder on top of the base
// fixture. Tests build trees with text() and make(), then go through the script functions with
// files in that folder, or hand raw bytes to loadBytes().
class ChunkSimTest : public SimTest {
protected:
  std::string mDir;

  void SetUp() override
  {
    SimTest::SetUp();
    ResManager::create();
    initChunkMappings();
    // Below the working directory: writes stay inside the game folder.
    std::string pattern = "chunksim-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so the folder's real name can be taken from
    // pattern only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override
  {
    // This is not the plain reverse of SetUp: the base fixture goes down before the resource
    // manager is destroyed. The folder is removed last, once nothing is left that might use its
    // files.
    clearChunkMappings();
    SimTest::TearDown();
    ResManager::destroy();
    std::filesystem::remove_all(mDir);
  }

  std::string path(const std::string &name) const { return mDir + "/" + name; }

  // Makes a text chunk and adds it to parent. The chunk is returned because it can hold members
  // itself, so a test can pass it as the parent of the next one.
  TextChunk *text(const char *value, SimGroup *parent, const char *name = nullptr)
  {
    TextChunk *chunk = make<TextChunk>(name);
    chunk->setDataField(StringTable->insert("textData"), nullptr, value);
    parent->addObject(chunk);
    return chunk;
  }

  // Loads bytes straight through a ChunkFile; the root or null.
  SimChunk *loadBytes(const std::string &bytes)
  {
    // The stream works on a writable buffer that it is handed by pointer, so it gets a local copy
    // that lasts until the load is over.
    std::string copy = bytes;
    MemStream in(static_cast<U32>(copy.size()), copy.data(), true, false);
    ChunkFile file;
    if (!file.load(in))
      return nullptr;
    // The root stays alive after the local ChunkFile is gone, and the caller has to delete it. A
    // root that is not a SimChunk also gives null.
    return dynamic_cast<SimChunk *>(file.getRoot());
  }
};

} // namespace

TEST_F(ChunkSimTest, MappingsCoverTheChunkClassesOfTheRegistry)
{
  // SetUp has already built the mappings, before any capture was running. They are dropped and
  // built again so that their console lines can be checked.
  clearChunkMappings();
  LineCapture console;
  initChunkMappings();
  EXPECT_TRUE(console.contains("Initializing chunk mappings..."));
  EXPECT_TRUE(console.contains("   o 'SCHK' maps to SimChunk"));
  EXPECT_TRUE(console.contains("   o 'TEXT' maps to TextChunk"));
  // UnknownChunk is the fallback for codes without a mapping, so it must not be listed with one of
  // its own.
  for (const std::string &line : console.lines())
    EXPECT_EQ(line.find("UnknownChunk"), std::string::npos) << line;

  SimChunk *plain = SimChunk::createChunkFromFourCC(makeFourCC('S', 'C', 'H', 'K'));
  SimChunk *text = SimChunk::createChunkFromFourCC(makeFourCC('T', 'E', 'X', 'T'));
  console.clear();
  // The message prints the code's characters in reverse, so 'ABCD' appears as 'DCBA'.
  SimChunk *unknown = SimChunk::createChunkFromFourCC(makeFourCC('A', 'B', 'C', 'D'));
  EXPECT_STREQ(plain->getClassName(), "SimChunk");
  EXPECT_STREQ(text->getClassName(), "TextChunk");
  EXPECT_STREQ(unknown->getClassName(), "UnknownChunk");
  EXPECT_TRUE(console.contains("SimChunk::createChunkFromFourCC - encountered unknown fourCC 'DCBA'"));
  // Made by a script rather than loaded, it has nothing of its own to keep.
  EXPECT_EQ(unknown->getChunkFourCCString(), StringTable->insert("SCHK", true));
  EXPECT_EQ(unknown->getChunkVersion(), 1u);
  // These chunks were made directly rather than with make(), so the test deletes them itself.
  delete plain;
  delete text;
  delete unknown;
}

// Object names are not part of the format: the classes, the texts and the
// shape of the tree come back.
TEST_F(ChunkSimTest, TreeSavesAndLoadsBackEqual)
{
  SimChunk *root = make<SimChunk>("StoryRoot");
  text("Once upon a time", root, "Opening");
  // An empty text that has members of its own: both the empty string and the nesting below it must
  // survive the save.
  TextChunk *middle = text("", root);
  text("deep inside", middle);
  text("line\twith\ttabs and \"quotes\"", middle);
  SimChunk *plain = make<SimChunk>();
  root->addObject(plain);
  text(std::string(300, 'x').c_str(), plain); // longer than a short string

  const std::string file = path("story.chunk");
  EXPECT_EQ(callFunction({"saveChunkFile", "StoryRoot", file}), "1");
  std::string id = callFunction({"loadChunkFile", file});
  ASSERT_NE(id, "0");
  SimChunk *loaded = dynamic_cast<SimChunk *>(Sim::findObject(id.c_str()));
  ASSERT_NE(loaded, nullptr);
  // The saved tree is still alive, so this makes sure that loading built a second tree and did not
  // just find the first.
  EXPECT_NE(loaded, root);
  EXPECT_EQ(describe(loaded), describe(root));
  EXPECT_EQ(loaded->getName(), nullptr);
  EXPECT_EQ(loaded->getGroup(), Sim::getChunkFileGroup());
  // Index 1 is the empty middle text. Its group must be the loaded root, which shows that members
  // are attached to their parent and not only listed.
  EXPECT_EQ(static_cast<SimObject *>(loaded->at(1))->getGroup(), loaded);

  // Saved again by id, the loaded tree gives the same bytes.
  const std::string again = path("again.chunk");
  EXPECT_EQ(callFunction({"saveChunkFile", id, again}), "1");
  // Comparing the bytes also catches differences that describe() does not show.
  EXPECT_EQ(readFile(again), readFile(file));
}

// Each version of the text data, read from files laid out by hand; the text
// keeps its case even when another spelling was interned first.
TEST_F(ChunkSimTest, TextChunksReadEachVersion)
{
  StringTable->insert("quiet village");
  // The first number in version 2 data is a bound and the second the length. A length of 5 over a
  // bound of 2, or a bound of 1000 with only 3 characters there, leaves the text empty but still
  // loads the chunk. Version 1 has a single length byte, 0x0d, for the 13 characters of `Quiet
  // Village`. A null expect skips the text check, since an UnknownChunk is not read as text.
  const struct {
    const char *what;
    U32 version;
    std::string data;
    const char *expect;
    const char *className;
  } cases[] = {
      {"version 2", 2, textData("Quiet Village"), "Quiet Village", "TextChunk"},
      {"version 2, empty", 2, textData(""), "", "TextChunk"},
      {"version 2, text longer than its bound", 2, u32(2) + u32(5) + "Hello", "", "TextChunk"},
      {"version 2, bound past the data", 2, u32(1000) + u32(3) + "abc", "", "TextChunk"},
      {"version 1, short string", 1, std::string(1, '\x0d') + "Quiet Village", "Quiet Village", "TextChunk"},
      {"version 0, left unchanged", 0, "whatever", "", "TextChunk"},
      {"version 3, newer than the class", 3, textData("from the future"), nullptr, "UnknownChunk"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The root record announces one child, so the loader takes the record that follows as its
    // member.
    SimChunk *root = loadBytes(chunkFile(record("SCHK", 1, "", 1) + record("TEXT", c.version, c.data, 0)));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->size(), 1u);
    SimObject *child = root->at(0);
    EXPECT_STREQ(child->getClassName(), c.className);
    if (c.expect) {
      EXPECT_STREQ(textOf(child).c_str(), c.expect);
    }
    root->deleteObject();
  }
}

// Chunks no class reads keep their bytes, code and version: the file saved
// again is the file loaded.
TEST_F(ChunkSimTest, UnknownChunksRoundTrip)
{
  // The explicit length is needed because the literal has a zero byte inside: 6 + 1 + 7 + 1 = 15
  // bytes.
  const std::string opaque("opaque\0payload\xff", 15);
  // The child counts give the shape: the root owns ABCD, the version 9 TEXT and Q, while ABCD owns
  // the text after it. Children of an unknown chunk are still loaded by their own class.
  const std::string bytes = chunkFile(record("TEXT", 2, textData("root"), 3) + record("ABCD", 5, opaque, 1) +
                                      record("TEXT", 2, textData("inside the unknown"), 0) +
                                      record("TEXT", 9, "newer layout", 0) + record("Q", 1, "", 0));
  const std::string file = path("unknown.chunk");
  writeFile(file, bytes);

  LineCapture console;
  std::string id = callFunction({"loadChunkFile", file});
  ASSERT_NE(id, "0");
  EXPECT_TRUE(console.contains("SimChunk::createChunkFromFourCC - encountered unknown fourCC 'DCBA'"));
  EXPECT_TRUE(console.contains("ChunkFile::loadInner - found a 'TEXT' chunk with version 9; highest supported "
                               "version is 2. Treating as unknown chunk..."));
  SimChunk *root = dynamic_cast<SimChunk *>(Sim::findObject(id.c_str()));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(describe(root), "TextChunk[root](UnknownChunk(TextChunk[inside the unknown](),),UnknownChunk(),"
                            "UnknownChunk(),)");
  UnknownChunk *abcd = dynamic_cast<UnknownChunk *>(root->at(0));
  ASSERT_NE(abcd, nullptr);
  EXPECT_EQ(abcd->getChunkFourCCString(), StringTable->insert("ABCD", true));
  // Code and version come from the file here, unlike the SCHK and 1 of an unknown chunk made
  // without one.
  EXPECT_EQ(abcd->getChunkVersion(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(abcd->getChunkData().getData()),
                        abcd->getChunkData().getLength()),
            opaque);

  const std::string again = path("again.chunk");
  EXPECT_EQ(callFunction({"saveChunkFile", id, again}), "1");
  // Equal bytes mean that the headers were rebuilt exactly too, including version 9 on a TEXT
  // chunk that the class could not read.
  EXPECT_EQ(readFile(again), bytes);
}

// The file holds its root through an object pointer: deleting the tree
// clears it, and loading the path again reads the file afresh.
TEST_F(ChunkSimTest, LoadedRootLivesInChunkFileGroupUntilDeleted)
{
  SimChunk *root = make<SimChunk>("Saved");
  text("kept", root);
  const std::string file = path("root.chunk");
  ASSERT_EQ(callFunction({"saveChunkFile", "Saved", file}), "1");

  // Loading through the resource manager gives the test its own hold on the ChunkFile, so the
  // object can be watched while the script function uses the same path.
  ResourceObject *obj = ResourceManager->load(file.c_str());
  ASSERT_NE(obj, nullptr);
  ChunkFile *chunkFile = dynamic_cast<ChunkFile *>(obj->mInstance);
  ASSERT_NE(chunkFile, nullptr);
  SimChunk *loaded = dynamic_cast<SimChunk *>(chunkFile->getRoot());
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(Sim::getChunkFileGroup()->isMember(loaded));
  SimObjectId firstId = loaded->getId();

  // While the tree lives, the kept file answers with the same root.
  EXPECT_EQ(callFunction({"loadChunkFile", file}), std::to_string(firstId));

  loaded->deleteObject();
  // Checked before the unlock below, because chunkFile must not be used once the test has given up
  // its hold.
  EXPECT_EQ(chunkFile->getRoot(), nullptr);
  EXPECT_TRUE(Sim::getChunkFileGroup()->empty());
  ResourceManager->unlock(obj);

  std::string id = callFunction({"loadChunkFile", file});
  ASSERT_NE(id, "0");
  // A new id proves that the tree was built again from the file and that no stale root was
  // returned.
  EXPECT_NE(id, std::to_string(firstId));
  SimObject *reloaded = Sim::findObject(id.c_str());
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(describe(reloaded), "SimChunk(TextChunk[kept](),)");
  EXPECT_TRUE(Sim::getChunkFileGroup()->isMember(reloaded));
}

TEST_F(ChunkSimTest, DamagedFilesAreRefusedByLoadChunkFile)
{
  SimChunk *root = make<SimChunk>("Good");
  text("first", root);
  text("second", root);
  const std::string goodPath = path("good.chunk");
  ASSERT_EQ(callFunction({"saveChunkFile", "Good", goodPath}), "1");
  const std::string good = readFile(goodPath);
  ASSERT_GT(good.size(), 20u);

  std::string flipped = good;
  // The last record is the text `second`, so the second byte from the end is its `n`, which
  // becomes `N`. All lengths still fit, and only the checksum can tell that the data changed.
  flipped[good.size() - 2] = static_cast<char>(flipped[good.size() - 2] ^ 0x20); // inside "second"
  std::string past = good, future = good;
  // Byte 4 is the low byte of the file version. The written version is 2, so 1 is too old and 7
  // too new.
  past[4] = 1;
  future[4] = 7;
  const struct {
    const char *name;
    std::string bytes;
    const char *message; // printed besides the failure itself, when set
  } cases[] = {
      {"flipped.chunk", flipped, nullptr},
      {"truncated.chunk", good.substr(0, good.size() - 3), nullptr},
      {"signature.chunk", "TCHX" + good.substr(4), "ChunkFile::load - unexpected header value!"},
      {"past.chunk", past, "ChunkFile::load - encountered file header version from the past!"},
      {"future.chunk", future, "ChunkFile::load - encountered file header version from the future!"},
      {"empty.chunk", "", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path(c.name);
    // Each case has a file name of its own, so no result can come from a file loaded earlier under
    // the same path.
    writeFile(file, c.bytes);
    LineCapture console;
    EXPECT_EQ(callFunction({"loadChunkFile", file}), "0");
    EXPECT_TRUE(console.contains("loadChunkFile - failed to open '" + file + "'"));
    if (c.message) {
      EXPECT_TRUE(console.contains(c.message));
    }
    // The truncated and flipped files break in the last record, after the root and `first` were
    // readable. No partly loaded tree may stay in the group.
    EXPECT_TRUE(Sim::getChunkFileGroup()->empty());
  }
  LineCapture console;
  // A file that does not exist gives the same result and message as a damaged one.
  EXPECT_EQ(callFunction({"loadChunkFile", path("missing.chunk")}), "0");
  EXPECT_TRUE(console.contains("loadChunkFile - failed to open '" + path("missing.chunk") + "'"));
}

TEST_F(ChunkSimTest, SaveChunkFileReportsWhatItCannotSave)
{
  make<SimChunk>("Chunky");
  make<SimGroup>("PlainGroup");
  // A folder stands where the file would go.
  const std::string taken = path("taken.chunk");
  // Opening a path for writing fails when a folder has that name, so this forces a save error
  // without changing permissions.
  std::filesystem::create_directories(taken);
  // A group that exists but is not a chunk gets the same message as a name nobody has. The failed
  // write is reported twice, first by ChunkFile and then by the script function with the root's
  // name.
  const struct {
    const char *root;
    std::string file;
    std::vector<std::string> messages;
  } cases[] = {
      {"NoSuchChunk", path("a.chunk"), {"writeChunkFile - Unable to locate root chunk 'NoSuchChunk'"}},
      {"PlainGroup", path("b.chunk"), {"writeChunkFile - Unable to locate root chunk 'PlainGroup'"}},
      {"Chunky",
       taken,
       {"ChunkFile::save - cannot open '" + taken + "' for write.",
        "writeChunkFile - Failed to save 'Chunky' to '" + taken + "'"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.root);
    LineCapture console;
    EXPECT_EQ(callFunction({"saveChunkFile", c.root, c.file}), "0");
    for (const std::string &m : c.messages)
      EXPECT_TRUE(console.contains(m)) << m;
  }
}

// A member that is not a chunk is reported and left out, and not counted.
TEST_F(ChunkSimTest, MembersThatAreNotChunksAreLeftOut)
{
  SimChunk *root = make<SimChunk>("Mixed");
  text("before", root);
  // Placed between two texts, so a wrong child count would show: if the root announced three
  // members with only two records written, the loader would look for a record that is not there.
  root->addObject(make<SimObject>());
  text("after", root);
  const std::string file = path("mixed.chunk");
  LineCapture console;
  EXPECT_EQ(callFunction({"saveChunkFile", "Mixed", file}), "1");
  EXPECT_TRUE(console.contains("ChunkFile::saveInner - got unexpected class 'SimObject' as child of object " +
                               std::to_string(root->getId()) + "!"));
  std::string id = callFunction({"loadChunkFile", file});
  SimObject *loaded = Sim::findObject(id.c_str());
  ASSERT_NE(loaded, nullptr);
  // Both texts come back in order, so leaving out the object between them did not disturb the one
  // after it.
  EXPECT_EQ(describe(loaded), "SimChunk(TextChunk[before](),TextChunk[after](),)");
}
