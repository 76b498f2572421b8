/*
 * Exercises saving and loading of chunk trees through ChunkFile, from the exact bytes of a record
 * to the refusal of damaged input. The fixture maps fourCC codes to creators and installs a root
 * handler. loadBytes feeds bytes from memory, the creators build the test chunks, and the handler
 * collects the finished roots in gAdopted. saveTree goes the other way through a scratch file, and
 * parseRecord picks a record's header apart without ChunkFile::load. A test deletes the trees it
 * builds, TearDown the adopted ones, after which the shared live counter must be back at 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/chunkFile.h"
#include "core/crc.h"
#include "core/memStream.h"
#include "resTestUtil.h"

using namespace restest;

namespace {

// A chunk for the tests: a text saved as a 32-bit length and a long string
// (so the length is stored twice), children owned. A null child stands for
// an object that is not a chunk.
struct TextTestChunk : ChunkObject {
  static constexpr U32 Code = makeFourCC('T', 'E', 'X', 'T');
  // Constructed minus destroyed instances, derived types included, so a leaked chunk shows as a
  // value above 0 when TearDown checks it.
  static int live;
  // Runs on through the whole process and is not reset between tests. It starts well above 0, the
  // id of a chunk that was never registered.
  static U32 nextId;
  // Makes registerChunk report failure. SetUp clears it, so a test may set it and leave it set.
  static bool refuseRegistration;

  std::string text;
  std::vector<ChunkObject *> children;
  // Parallel to children: entry i names the class of child i. For a null child this name is all
  // there is to report.
  std::vector<std::string> childClasses;
  U32 id = 0;

  TextTestChunk(std::string t = "") : text(std::move(t)) { ++live; }
  // Deletes the whole subtree by recursion, one nested call chain per level of the tree, and skips
  // the null entries that add accepts.
  ~TextTestChunk() override
  {
    --live;
    for (ChunkObject *c : children)
      if (c)
        c->deleteChunk();
  }

  // Takes ownership of c and returns this chunk, not the child, so chained calls make siblings:
  // root->add(a)->add(b) gives root two children. To nest, call add on the child.
  TextTestChunk *add(ChunkObject *c, const char *className = "TextChunk")
  {
    children.push_back(c);
    childClasses.push_back(className);
    return this;
  }

  U32 getChunkFourCC() const override { return Code; }
  U32 getChunkVersion() const override { return 2; }
  // Reverses writeChunk. A version other than 2 leaves the text empty and reads nothing from the
  // stream.
  void readChunk(Stream &s, U32, U32 version, U32, U32) override
  {
    if (version != 2)
      return;
    U32 n = 0;
    s.read(&n);
    // One byte more than the text, because the assignment from buf.data() stops at a terminating
    // zero. A text with a zero byte inside would come back shortened.
    std::vector<char> buf(n + 1);
    s.readLongString(n, buf.data());
    text = buf.data();
  }
  // Writes the size itself, then a long string that carries its own size: "child one" takes 4 + 4
  // + 9 = 17 bytes.
  void writeChunk(Stream &s) override
  {
    s.write(static_cast<U32>(text.size()));
    s.writeLongString(static_cast<U32>(text.size()), text.c_str());
  }
  U32 getChunkChildCount() const override { return static_cast<U32>(children.size()); }
  ChunkObject *getChunkChild(U32 i) const override { return children[i]; }
  const char *getChunkChildClassName(U32 i) const override { return childClasses[i].c_str(); }
  U32 getChunkId() const override { return id; }
  // Gives out an id even when registration is refused; only the return value tells the caller of
  // the failure.
  bool registerChunk() override
  {
    id = nextId++;
    return !refuseRegistration;
  }
  void addChunkChild(ChunkObject *child) override { add(child); }
  // Requires a chunk made with new. A chunk on the stack must not be reached by this, nor be a
  // child of another chunk, since the destructor calls it on children.
  void deleteChunk() override { delete this; }
};
int TextTestChunk::live = 0;
U32 TextTestChunk::nextId = 4099;
bool TextTestChunk::refuseRegistration = false;

// A chunk with no data of its own.
struct EmptyTestChunk : TextTestChunk {
  // Children, ids and the live count are inherited, so loadBytes can cast this type to
  // TextTestChunk as well.
  U32 getChunkFourCC() const override { return makeFourCC('N', 'O', 'N', 'E'); }
  U32 getChunkVersion() const override { return 1; }
  void readChunk(Stream &, U32, U32, U32, U32) override {}
  void writeChunk(Stream &) override {}
};

// Keeps what no class reads.
struct UnknownTestChunk : TextTestChunk {
  // Source of both code and version, so a later save writes the header values that were loaded and
  // not fixed ones of this class.
  UnknownChunkData raw;
  U32 getChunkFourCC() const override { return raw.getFourCC(); }
  U32 getChunkVersion() const override { return raw.getVersion(); }
  void readChunk(Stream &s, U32 length, U32 version, U32, U32 fourCC) override
  {
    raw.read(s, length, version, fourCC);
  }
  void writeChunk(Stream &s) override { raw.write(s); }
};

// Roots passed to the root handler. They belong to the fixture from then on: a test may read them
// but must not delete them, or TearDown would do so a second time.
std::vector<ChunkObject *> gAdopted;

struct ChunkFileFixture : ScratchFolder {
  void SetUp() override
  {
    ScratchFolder::SetUp();
    ResManager::create();
    // Lets ResourceManager->load produce a ChunkFile, which the resource test depends on.
    ChunkFile::registerResourceType();
    clearChunkMappings();
    addChunkMapping(TextTestChunk::Code, "TextChunk", [](const char *) { return static_cast<ChunkObject *>(new TextTestChunk); });
    addChunkMapping(makeFourCC('N', 'O', 'N', 'E'), "EmptyChunk",
                    [](const char *) { return static_cast<ChunkObject *>(new EmptyTestChunk); });
    // A second mapping for a code that already has one. Its creator yields null, so the tests that
    // load TEXT chunks depend on the chunk coming from the earlier mapping.
    addChunkMapping(TextTestChunk::Code, "Shadowed", [](const char *) { return static_cast<ChunkObject *>(nullptr); });
    setUnknownChunkCreate([] { return static_cast<ChunkObject *>(new UnknownTestChunk); });
    setChunkFileRootHandler([](ChunkObject *root) { gAdopted.push_back(root); });
    gAdopted.clear();
    TextTestChunk::refuseRegistration = false;
  }
  void TearDown() override
  {
    // Adopted trees go first, while the ResManager still exists and before live is compared with
    // 0. That comparison also needs each test to have deleted its own trees.
    for (ChunkObject *root : gAdopted)
      root->deleteChunk();
    gAdopted.clear();
    clearChunkMappings();
    setUnknownChunkCreate(nullptr);
    setChunkFileRootHandler(nullptr);
    ResManager::destroy();
    EXPECT_EQ(TextTestChunk::live, 0);
    ScratchFolder::TearDown();
  }

  // Returns the bytes of the saved file. The root stays the caller's: the local ChunkFile is gone
  // on return, yet tests go on using and then deleting the tree.
  std::string saveTree(ChunkObject *root, const std::string &rel = "tree.chunk")
  {
    ChunkFile file;
    file.setRoot(root);
    EXPECT_TRUE(file.save(path(rel).c_str()));
    return readFile(path(rel));
  }

  // Loads bytes; the root (kept by the root handler) or null.
  TextTestChunk *loadBytes(const std::string &bytes)
  {
    // A writable copy, as the stream is given a non-const pointer. It is declared before the
    // stream and so outlives it.
    std::string copy = bytes;
    MemStream in(static_cast<U32>(copy.size()), copy.data(), true, false);
    ChunkFile file;
    if (!file.load(in))
      return nullptr;
    // The handler must have received this very root by the time load returns true.
    EXPECT_EQ(gAdopted.back(), file.getRoot());
    return dynamic_cast<TextTestChunk *>(file.getRoot());
  }
};

// Flattens a tree to one line so that two trees can be compared as strings: a root "r" with one
// child "a" gives TEXT:r(TEXT:a(),). Null children are skipped and ids left out, so neither makes
// a saved tree differ from its loaded copy.
std::string describe(const ChunkObject *c)
{
  const TextTestChunk *t = dynamic_cast<const TextTestChunk *>(c);
  std::string s = std::string(fourCCString(c->getChunkFourCC())) + ":" + (t ? t->text : "?") + "(";
  for (U32 i = 0; i < c->getChunkChildCount(); ++i)
    if (c->getChunkChild(i))
      s += describe(c->getChunkChild(i)) + ",";
  return s + ")";
}

// Reads the lowest byte first: 02 00 00 00 gives 2. The cast to U8 comes before widening, since a
// negative char would otherwise fill the upper bits with ones.
U32 readU32(const std::string &b, size_t at)
{
  return U32(U8(b[at])) | U32(U8(b[at + 1])) << 8 | U32(U8(b[at + 2])) << 16 | U32(U8(b[at + 3])) << 24;
}

// The fields of the record at `at`: header length, version, data length,
// code, child count, CRC.
struct Record {
  U32 headerLength, version, length, children, crc;
  std::string code;
};
// One byte gives the header length, and that many bytes follow as a bit stream. The compressed
// fields vary in width, so none has a fixed offset and they must be read in this order. The data
// begins at at + 1 + headerLength, and the next record right after it.
Record parseRecord(const std::string &b, size_t at)
{
  Record r;
  r.headerLength = U8(b[at]);
  std::string bytes = b.substr(at + 1, r.headerLength);
  BitStream h(bytes.data(), static_cast<S32>(bytes.size()));
  r.version = readCompressedU32(h);
  r.length = readCompressedU32(h);
  char code[256];
  h.readString(code);
  r.code = code;
  r.children = readCompressedU32(h);
  r.crc = static_cast<U32>(h.readInt(32));
  EXPECT_FALSE(h.getErrorFlag());
  return r;
}

} // namespace

// A text chunk with two text children: signature, version, three records in
// depth-first order; it loads back as the same tree.
TEST_F(ChunkFileFixture, TreeSavesAndLoadsBackEqual)
{
  TextTestChunk *root = new TextTestChunk("root text");
  root->add(new TextTestChunk("first child"))->add(new TextTestChunk(""));
  // Nested below the first child, so depth-first order puts it before the empty sibling, where an
  // order by levels would put it last.
  static_cast<TextTestChunk *>(root->children[0])->add(new TextTestChunk("grandchild"));
  std::string bytes = saveTree(root);

  EXPECT_EQ(bytes.substr(0, 4), "TCHK");
  EXPECT_EQ(readU32(bytes, 4), 2u);
  // The first record follows 4 bytes of signature and 4 of version.
  size_t at = 8;
  const struct {
    const char *text;
    U32 children;
  } order[] = {{"root text", 2}, {"first child", 1}, {"grandchild", 0}, {"", 0}};
  for (const auto &expected : order) {
    Record r = parseRecord(bytes, at);
    EXPECT_EQ(r.code, "TEXT");
    EXPECT_EQ(r.version, 2u);
    EXPECT_EQ(r.children, expected.children);
    size_t textLength = std::string(expected.text).size();
    // Ends the test on a mismatch, because the offsets of the data and of the next record follow
    // from this length. For "root text" it is 8 + 9 = 17.
    ASSERT_EQ(r.length, 8 + textLength);
    size_t data = at + 1 + r.headerLength;
    EXPECT_EQ(readU32(bytes, data), textLength); // the length, twice
    EXPECT_EQ(readU32(bytes, data + 4), textLength);
    EXPECT_EQ(bytes.substr(data + 8, textLength), expected.text);
    // The CRC covers the data only, not the header in front of it.
    EXPECT_EQ(r.crc, calculateCrc(bytes.data() + data, static_cast<S32>(r.length)));
    at = data + r.length;
  }
  EXPECT_EQ(at, bytes.size());

  TextTestChunk *loaded = loadBytes(bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(describe(loaded), describe(root));
  EXPECT_NE(loaded->id, 0u);
  // The originals still have id 0 while the loaded root has been given one, so equal bytes also
  // show that ids are not saved.
  EXPECT_EQ(saveTree(loaded, "again.chunk"), bytes);
  root->deleteChunk();
}

TEST_F(ChunkFileFixture, ChunkWithoutDataWritesLengthZero)
{
  EmptyTestChunk *root = new EmptyTestChunk;
  std::string bytes = saveTree(root);
  Record r = parseRecord(bytes, 8);
  EXPECT_EQ(r.length, 0u);
  // With no data to run over, the CRC stays at its starting value.
  EXPECT_EQ(r.crc, InitialCRC);
  EXPECT_EQ(bytes.size(), 8 + 1 + r.headerLength); // no data bytes
  ASSERT_NE(loadBytes(bytes), nullptr);
  root->deleteChunk();
}

TEST_F(ChunkFileFixture, RefusesOtherSignaturesAndVersions)
{
  TextTestChunk *root = new TextTestChunk("x");
  std::string good = saveTree(root);
  root->deleteChunk();
  // Patches the lowest byte of the little-endian version. The other three are 0 in a version 2
  // file, so the file then claims version v exactly.
  auto withVersion = [&](U32 v) {
    std::string b = good;
    b[4] = static_cast<char>(v);
    return b;
  };
  const struct {
    std::string bytes;
    const char *message;
  } cases[] = {
      {withVersion(0), "ChunkFile::load - encountered file header version from the past!"},
      {withVersion(1), "ChunkFile::load - encountered file header version from the past!"},
      {withVersion(3), "ChunkFile::load - encountered file header version from the future!"},
      {withVersion(7), "ChunkFile::load - encountered file header version from the future!"},
      {"TCHX" + good.substr(4), "ChunkFile::load - unexpected header value!"},
      {"TCH", "ChunkFile::load - unexpected header value!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh capture for each case, so the message has to come from this load.
    ConsoleCapture console;
    EXPECT_EQ(loadBytes(c.bytes), nullptr);
    EXPECT_TRUE(console.contains(c.message));
  }
}

// Damaged data, truncation anywhere and bytes after the tree are refused, and
// whatever was built is deleted again.
TEST_F(ChunkFileFixture, CorruptedFilesAreRefused)
{
  TextTestChunk *root = new TextTestChunk("root");
  root->add(new TextTestChunk("child one"))->add(new TextTestChunk("child two"));
  std::string good = saveTree(root);
  root->deleteChunk();

  // every data byte of every record
  size_t at = 8;
  // Offsets of data bytes only, as damage to a header need not end in a CRC mismatch. The three
  // records hold 12 + 17 + 17 = 46 of them.
  std::vector<size_t> dataBytes;
  while (at < good.size()) {
    Record r = parseRecord(good, at);
    size_t data = at + 1 + r.headerLength;
    for (size_t i = 0; i < r.length; ++i)
      dataBytes.push_back(data + i);
    at = data + r.length;
  }
  ASSERT_FALSE(dataBytes.empty());
  for (size_t i : dataBytes) {
    SCOPED_TRACE(i);
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    ConsoleCapture console;
    EXPECT_EQ(loadBytes(bad), nullptr);
    EXPECT_TRUE(console.contains("CRC mismatch"));
  }
  // Stops one byte short of the full, valid file. A cut exactly between two records must fail as
  // well, since the root's header still announces two children.
  for (size_t keep = 0; keep < good.size(); ++keep) {
    SCOPED_TRACE(keep);
    ConsoleCapture console;
    EXPECT_EQ(loadBytes(good.substr(0, keep)), nullptr);
  }
  std::string headerless = good;
  headerless[8] = 0; // a header of no bytes
  EXPECT_EQ(loadBytes(headerless), nullptr);
  {
    ConsoleCapture console;
    EXPECT_EQ(loadBytes(good + "junk"), nullptr);
    EXPECT_TRUE(console.contains("4 unexpected bytes after the last chunk"));
  }
  // Checked here and not left to TearDown, which would delete an adopted root first and so hide
  // that one had got through.
  EXPECT_EQ(TextTestChunk::live, 0);
  EXPECT_TRUE(gAdopted.empty());
}

// An unknown code keeps its bytes, code and version: saved again, the file is
// the same.
TEST_F(ChunkFileFixture, UnknownChunksRoundTripWithTheirCodeAndVersion)
{
  // Filled as if it had been loaded from a file with version 5. No creator is mapped for its code,
  // so loading has to fall back on the one for unknown chunks.
  struct AbcdChunk : UnknownTestChunk {
    AbcdChunk()
    {
      std::string payload = "opaque payload";
      MemStream s(static_cast<U32>(payload.size()), payload.data());
      raw.read(s, static_cast<U32>(payload.size()), 5, makeFourCC('A', 'B', 'C', 'D'));
    }
  };
  TextTestChunk *root = new TextTestChunk("root");
  root->add(new AbcdChunk);
  root->add(new TextTestChunk("newer")); // its version is patched to 9 below
  std::string bytes = saveTree(root);
  root->deleteChunk();

  // The second child's header: version 2 → 9 (both are 4-bit values, same width).
  size_t at = 8;
  Record r0 = parseRecord(bytes, at);
  at += 1 + r0.headerLength + r0.length;
  Record r1 = parseRecord(bytes, at);
  at += 1 + r1.headerLength + r1.length;
  // The CRC does not cover the header, so the patch needs no new checksum. The mask ~0x3C clears
  // bits 2 to 5, and 9 << 2 = 0x24 puts the new version there.
  ASSERT_EQ(parseRecord(bytes, at).version, 2u);
  // version 2 is flag 0, flag 1, then 4 bits: 0100 from bit 2 on.
  bytes[at + 1] = static_cast<char>((bytes[at + 1] & ~0x3C) | (9 << 2));
  ASSERT_EQ(parseRecord(bytes, at).version, 9u);

  ConsoleCapture console;
  TextTestChunk *loaded = loadBytes(bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(console.contains("SimChunk::createChunkFromFourCC - encountered unknown fourCC 'DCBA'"));
  EXPECT_TRUE(console.contains("ChunkFile::loadInner - found a 'TEXT' chunk with version 9; highest supported "
                               "version is 2. Treating as unknown chunk..."));
  ASSERT_EQ(loaded->children.size(), 2u);
  UnknownTestChunk *abcd = dynamic_cast<UnknownTestChunk *>(loaded->children[0]);
  // Its code is mapped, but version 9 is above the 2 that TextTestChunk supports, so it too
  // arrives as an unknown chunk.
  UnknownTestChunk *newer = dynamic_cast<UnknownTestChunk *>(loaded->children[1]);
  ASSERT_TRUE(abcd && newer);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(abcd->raw.getData()), abcd->raw.getLength()),
            "opaque payload");
  // Compares addresses, not characters, so the chunk must return the string table's own entry.
  EXPECT_EQ(abcd->getChunkFourCCString(), StringTable->insert("ABCD", true));
  EXPECT_EQ(newer->raw.getVersion(), 9u);
  EXPECT_EQ(saveTree(loaded, "again.chunk"), bytes);
}

// A child that is not a chunk is reported, and neither counted nor written.
TEST_F(ChunkFileFixture, ChildrenThatAreNotChunksAreLeftOut)
{
  TextTestChunk *root = new TextTestChunk("root");
  // Set by hand, because a chunk built by a test is never registered and the message names the
  // parent by its id.
  root->id = 4242;
  root->add(new TextTestChunk("a"))->add(nullptr, "ScriptObject")->add(new TextTestChunk("b"));
  ConsoleCapture console;
  std::string bytes = saveTree(root);
  EXPECT_TRUE(console.contains("ChunkFile::saveInner - got unexpected class 'ScriptObject' as child of object 4242!"));
  // getChunkChildCount says 3 here; the header must count only the two that are written, or the
  // loader would expect a third record.
  EXPECT_EQ(parseRecord(bytes, 8).children, 2u);
  TextTestChunk *loaded = loadBytes(bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(describe(loaded), "TEXT:root(TEXT:a(),TEXT:b(),)");
  root->deleteChunk();
}

TEST_F(ChunkFileFixture, RefusedRegistrationFailsTheLoad)
{
  TextTestChunk *root = new TextTestChunk("root");
  root->add(new TextTestChunk("child"));
  std::string bytes = saveTree(root);
  root->deleteChunk();
  // Set after the save, and in force for every chunk from here on. The live check in TearDown then
  // catches a chunk that the failed load neither deleted nor handed over.
  TextTestChunk::refuseRegistration = true;
  ConsoleCapture console;
  EXPECT_EQ(loadBytes(bytes), nullptr);
  EXPECT_TRUE(console.contains("cannot register"));
}

TEST_F(ChunkFileFixture, DeepTreesLoad)
{
  TextTestChunk *root = new TextTestChunk("0");
  TextTestChunk *walk = root;
  // Builds a single chain, "0" down to "2999". Saving, loading and the recursive deletion all have
  // to cope with 3000 levels.
  for (int i = 1; i < 3000; ++i) {
    TextTestChunk *c = new TextTestChunk(std::to_string(i));
    walk->add(c);
    walk = c;
  }
  std::string bytes = saveTree(root);
  root->deleteChunk();
  TextTestChunk *loaded = loadBytes(bytes);
  ASSERT_NE(loaded, nullptr);
  int depth = 0;
  for (ChunkObject *c = loaded; c; c = c->getChunkChildCount() ? c->getChunkChild(0) : nullptr)
    ++depth;
  EXPECT_EQ(depth, 3000);
}

TEST_F(ChunkFileFixture, LoadsAsAResourceAndReportsFailedSaves)
{
  TextTestChunk *root = new TextTestChunk("resource");
  saveTree(root, "res/tree.chunk");
  root->deleteChunk();
  ResourceObject *obj = ResourceManager->load(path("res/tree.chunk").c_str());
  ASSERT_NE(obj, nullptr);
  ChunkFile *file = dynamic_cast<ChunkFile *>(obj->mInstance);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(describe(file->getRoot()), "TEXT:resource()");
  // Gives back the resource after the last use of file, which must not be touched from here on.
  ResourceManager->unlock(obj);

  // A signature with no version behind it, so the resource load has to yield null.
  writeFile(path("res/bad.chunk"), "TCHK");
  EXPECT_EQ(ResourceManager->load(path("res/bad.chunk").c_str()), nullptr);

  ChunkFile failing;
  // On the stack, which works only because ChunkFile does not delete its root. It is destroyed
  // when the test body ends, before TearDown checks live.
  TextTestChunk chunk("x");
  failing.setRoot(&chunk);
  ConsoleCapture console;
  // A folder stands where the file would go.
  const std::string taken = path("res");
  EXPECT_FALSE(failing.save(taken.c_str()));
  EXPECT_TRUE(console.contains("ChunkFile::save - cannot open '" + taken + "' for write."));
}

// ---- the header's compressed values ------------------------------------------------------------

TEST(ChunkFileHeader, CompressedValuesTakeTheirWidths)
{
  // The values sit on both sides of each change of width. A zero takes a single flag; the others
  // take 2 to 5 flags and then 4, 8, 16, 24 or 31 bits, so 255 needs 3 + 8 = 11 and 65536 needs 5
  // + 24 = 29. With 31 bits at most, 0x80000005 comes back as 5.
  const struct {
    U32 value, bits, back;
  } cases[] = {
      {0, 1, 0},
      {1, 6, 1},
      {15, 6, 15},
      {16, 11, 16},
      {255, 11, 255},
      {256, 20, 256},
      {65535, 20, 65535},
      {65536, 29, 65536},
      {16777215, 29, 16777215},
      {16777216, 36, 16777216},
      {0x80000005u, 36, 5}, // the top bit is lost
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    InfiniteBitStream out;
    writeCompressedU32(out, c.value);
    EXPECT_EQ(out.getBitPosition(), static_cast<S32>(c.bits));
    // The reader is given a size in whole bytes, whereas getBitPosition above counts bits.
    BitStream in(out.getBuffer(), static_cast<S32>(out.getPosition()));
    EXPECT_EQ(readCompressedU32(in), c.back);
    EXPECT_FALSE(in.getErrorFlag());
  }
}
