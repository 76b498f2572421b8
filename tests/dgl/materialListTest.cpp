// Material lists: both stream forms, the ".dml" loader, damaged lists,
// loading the textures; the material property map and addMaterialMapping.
#include <filesystem>
#include <memory>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "dglTestUtil.h"
#include "texTestUtil.h"

namespace {

// Copies by iterator, so zero bytes inside the text are kept, which the binary lists and the
// damaged cases need.
std::vector<U8> bytes(const std::string &text) { return std::vector<U8>(text.begin(), text.end()); }

// Builds the binary form by hand: byte 1, the count as four bytes with the lowest first, then each
// name behind one length byte. The count is given apart from the names so that a test can declare
// more than it supplies. The single length byte limits a name to 255 characters.
std::string binaryList(const std::vector<std::string> &names, U32 count)
{
  std::string s(1, '\x01');
  for (int i = 0; i < 4; i++)
    s += char((count >> (8 * i)) & 0xFF);
  for (const std::string &n : names)
    s += char(n.size()) + n;
  return s;
}

// A null name becomes "(null)", since a std::string cannot be made from a null pointer.
std::vector<std::string> namesOf(const MaterialList &list)
{
  std::vector<std::string> out;
  for (U32 i = 0; i < list.size(); i++)
    out.push_back(list.getMaterialName(i) ? list.getMaterialName(i) : "(null)");
  return out;
}

// Returns null when the loader refuses the text; otherwise the caller owns the list. The bytes and
// the stream are gone by then, so the list must hold its names by itself.
MaterialList *loadDml(const std::string &text)
{
  std::vector<U8> data = bytes(text);
  ByteStream stream(data);
  return static_cast<MaterialList *>(materialListLoader(stream));
}

// The names are those the list must hold after the read, whether or not it succeeded.
struct ReadCase {
  const char *what;
  std::string input;
  bool ok;
  std::vector<std::string> names;
};

TEST(MaterialListRead, BothFormsKeepNamesWithoutTheirFolders)
{
  // The cut case is 14 bytes whole: five of header, six for "grass", three for "ro". Keeping 13
  // leaves a length byte of 2 with one character behind it, so the read fails but "grass" stays.
  const ReadCase cases[] = {
      {"binary", binaryList({"a/b/grass", "rock"}, 2), true, {"grass", "rock"}},
      {"binary, backslashes", binaryList({"art\\tex\\stone"}, 1), true, {"stone"}},
      {"text", "art\\tex\\stone\r\nrock\n", true, {"stone", "rock"}},
      {"text ends at an empty line", "grass\n\nrock\n", true, {"grass"}},
      {"text without a last line feed", "a/grass\nb/rock", true, {"grass", "rock"}},
      {"binary, an empty name stops it", binaryList({"grass", ""}, 2), false, {"grass"}},
      {"binary, cut short", binaryList({"grass", "ro"}, 2).substr(0, 13), false, {"grass"}},
      {"binary, a count no stream could hold", binaryList({"grass"}, 0xFFFFFFF0u), false, {}},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<U8> data = bytes(c.input);
    ByteStream stream(data);
    MaterialList list;
    // No case expects "old" afterwards, so a read must drop the earlier contents even when it
    // fails, as with the impossible count that leaves the list empty.
    list.addMaterial("old");
    EXPECT_EQ(list.read(stream), c.ok);
    EXPECT_EQ(namesOf(list), c.names);
  }
}

TEST(MaterialListRead, TheLoaderAlwaysReadsText)
{
  // The hex escape ends at the 'g', which is not a hex digit, so the text starts with byte 1
  // followed by "grass". The stream read would take that byte as the mark of the binary form.
  std::unique_ptr<MaterialList> list(loadDml("\x01grass\nrock\n"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(namesOf(*list), (std::vector<std::string>{"\x01grass", "rock"})) << "byte 1 starts the first name";
  // A list in the binary form holds zero bytes: no text list.
  ConsoleCapture console;
  EXPECT_EQ(loadDml(binaryList({"grass"}, 1)), nullptr);
  EXPECT_TRUE(console.hasError());

  // Empty input is a valid list without materials, not a failure.
  std::unique_ptr<MaterialList> empty(loadDml(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 0u);
}

TEST(MaterialListRead, ADamagedDmlIsRefused)
{
  // The lengths are spelled out because a string made from a bare literal would end at its first
  // zero byte. The first case is six bytes for "grass" and its line feed, then six more with the
  // zero in the middle.
  const std::string cases[] = {
      std::string("grass\nro\0ck\n", 12),
      std::string("\0\0\0\0", 4),
      "grass\n" + std::string(MaterialList::c_maxLineLength + 1, 'x') + "\n",
  };
  for (const std::string &text : cases) {
    // A fresh capture for each case, so that the error of one cannot satisfy the check of the
    // next.
    ConsoleCapture console;
    EXPECT_EQ(loadDml(text), nullptr);
    EXPECT_TRUE(console.hasError());
  }
  // The longest line still fits.
  std::unique_ptr<MaterialList> longest(loadDml(std::string(MaterialList::c_maxLineLength, 'x') + "\n"));
  ASSERT_NE(longest, nullptr);
  EXPECT_EQ(dStrlen(longest->getMaterialName(0)), MaterialList::c_maxLineLength);
}

TEST(MaterialListRead, WrittenListsReadBackInBothForms)
{
  const char *names[] = {"grass", "rock", "lm_bark.png"};
  MaterialList list(3, names);
  U8 buffer[1024];
  {
    MemStream out(sizeof(buffer), buffer, false, true);
    ASSERT_TRUE(list.write(out));
    // The reading stream ends where the writing stopped, so a reader that asks for more than was
    // written fails instead of taking the unused rest of the buffer.
    MemStream in(out.getPosition(), buffer, true, false);
    MaterialList back;
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(namesOf(back), namesOf(list));
  }
  {
    MemStream out(sizeof(buffer), buffer, false, true);
    ASSERT_TRUE(list.writeText(out));
    std::vector<U8> text(buffer, buffer + out.getPosition());
    ByteStream in(text);
    // The text form goes back through the loader, which takes only text.
    std::unique_ptr<MaterialList> back(static_cast<MaterialList *>(materialListLoader(in)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(namesOf(*back), namesOf(list));
  }
  // Names the forms cannot hold are refused, not written wrongly.
  const char *withEmpty[] = {"grass", ""};
  MaterialList bad(2, withEmpty);
  MemStream out(sizeof(buffer), buffer, false, true);
  EXPECT_FALSE(bad.write(out));
  EXPECT_FALSE(bad.writeText(out));
}

using MaterialListTextures = TextureTest;

TEST_F(MaterialListTextures, LoadFindsEachTextureInTheFolderWithTheListsKindAndClamp)
{
  copyFixture("png_rgb.png", "shape/bark.png");
  copyFixture("png_rgba.png", "shape/leaf.png");
  // Two names with a file, one without, then a null and an empty name, which load has to get past.
  const char *names[] = {"bark", "leaf", "missing", nullptr, ""};
  MaterialList list(5, names);
  // Kind and clamp are set before load because the texture records made there take them over.
  list.setTextureKind(TexKeepBitmap);
  list.setClamp(true);
  // One missing texture makes the result false, yet the others are loaded all the same.
  EXPECT_FALSE(list.load(path("shape").c_str()));
  ASSERT_TRUE(list.getMaterial(0).isValid());
  EXPECT_TRUE(list.getMaterial(1).isValid());
  EXPECT_FALSE(list.getMaterial(2).isValid());
  TextureRecord *bark = list.getMaterial(0).getRecord();
  EXPECT_EQ(bark->kind, U32(TexKeepBitmap));
  EXPECT_TRUE(bark->clamp);
  // The record is named by the path without ".png". The check compares pointers, which works
  // because the string table gives equal strings one address.
  EXPECT_EQ(bark->name, StringTable->insert(path("shape/bark").c_str()));

  // A texture that keeps its bitmap is not loaded again.
  removeFile("shape/bark.png");
  list.loadMaterial(0, "elsewhere");
  EXPECT_EQ(list.getMaterial(0).getRecord(), bark);
  // Index 9 is past the five materials; the call must simply do nothing harmful.
  list.loadMaterial(9, nullptr);

  // Copies share the textures; the last list to go frees them.
  {
    MaterialList copy(list);
    EXPECT_EQ(namesOf(copy), namesOf(list));
    // One reference from the list and one from its copy.
    EXPECT_EQ(bark->refCount, 2);
    EXPECT_TRUE(copy.getClamp());
  }
  EXPECT_EQ(bark->refCount, 1);
  list.free();
  EXPECT_EQ(list.size(), 0u);
  // Looked up by name, kind and clamp, because bark may no longer be used once the last reference
  // is dropped.
  EXPECT_EQ(TextureManager::findTexture(StringTable->insert(path("shape/bark").c_str()), TexKeepBitmap, true), nullptr);
}

TEST_F(MaterialListTextures, DmlFilesLoadThroughTheResourceManager)
{
  // The extension has to be registered before the file is asked for, as it selects the loader.
  ResourceManager->registerExtension(".dml", materialListLoader);
  const std::string file = path("shape/tree.dml");
  std::filesystem::create_directories(path("shape"));
  writeWholeFile(file, bytes("data/bark\nleaf\n"));
  std::unique_ptr<ResourceInstance> instance(ResourceManager->loadInstance(file.c_str()));
  // Only a view for the checks; the instance keeps ownership.
  MaterialList *list = dynamic_cast<MaterialList *>(instance.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(namesOf(*list), (std::vector<std::string>{"bark", "leaf"}));
}

class MaterialMap : public ::testing::Test {
protected:
  void SetUp() override
  {
    Sim::init();
    mMap = new MaterialPropertyMap;
    // addMaterialMapping finds the map by this global name, so the object must be registered
    // before any call.
    ASSERT_TRUE(mMap->registerObjectWithName("MaterialPropertyMap"));
    Sim::getRootGroup()->addObject(mMap);
  }
  void TearDown() override { Sim::shutdown(); }
  MaterialPropertyMap *mMap = nullptr;
};

// TextureTest::call is protected; reach it through a derived helper.
struct Caller : TextureTest {
  using TextureTest::call;
};

TEST_F(MaterialMap, PropertiesAreParsedIntoTheEntry)
{
  ConsoleCapture console;
  // The five colour numbers fill two colours: 0.5 0.4 0.3 is shared, the fourth number is the
  // alpha of the first and the fifth the alpha of the second. The tab after "detail:" must not end
  // up in the name.
  EXPECT_EQ(Caller::call({"addMaterialMapping", "grass", "sound: 3", "color: 0.5 0.4 0.3 1 0",
                          "detail:\t details/grass", "environment: env/sky 0.25"}),
            "1");
  // Lookup ignores case: the entry was added as "grass".
  const MaterialPropertyMap::MaterialPropertyEntry *e = mMap->getMapEntry("GRASS");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sound, 3);
  EXPECT_EQ(e->colors[0], ColorF(0.5f, 0.4f, 0.3f, 1.0f));
  EXPECT_EQ(e->colors[1], ColorF(0.5f, 0.4f, 0.3f, 0.0f));
  EXPECT_STREQ(e->detailMapName, "details/grass");
  EXPECT_STREQ(e->environMapName, "env/sky");
  EXPECT_FLOAT_EQ(e->environFactor, 0.25f);
  EXPECT_FALSE(console.hasError());

  // Short and unknown properties: missing colour numbers and a missing environment factor become
  // 0, a sound never given stays -1, and an unknown property only warns.
  Caller::call({"addMaterialMapping", "rock", "color: 1 2", "environment: env/rock", "shininess: 4", ""});
  const MaterialPropertyMap::MaterialPropertyEntry *r = mMap->getMapEntry("rock");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->colors[0], ColorF(1, 2, 0, 0));
  EXPECT_EQ(r->sound, -1);
  EXPECT_EQ(r->environFactor, 0.0f);
  EXPECT_EQ(r->detailMapName, nullptr);
  EXPECT_TRUE(console.contains("Warning, misunderstood material parameter: shininess: 4 in materialEntry rock"));
}

TEST_F(MaterialMap, AddingAMaterialAgainWarnsAndKeepsOneEntry)
{
  // Added before the capture starts, so the warning checked below can only come from the second
  // call.
  Caller::call({"addMaterialMapping", "grass", "sound: 3", "detail: d/grass"});
  ConsoleCapture console;
  Caller::call({"addMaterialMapping", "Grass", "color: 1 1 1 1 1"});
  EXPECT_TRUE(console.contains("Warning, overwriting material properties for: grass"));
  EXPECT_EQ(mMap->getEntryCount(), 1u);
  const MaterialPropertyMap::MaterialPropertyEntry *e = mMap->getMapEntry("grass");
  // Adding again does not reset the whole entry: the sound survives a call that leaves it out,
  // while the detail map does not.
  EXPECT_EQ(e->sound, 3) << "kept";
  EXPECT_EQ(e->detailMapName, nullptr) << "cleared";
  EXPECT_EQ(mMap->getIndexFromName("GRASS"), 0);
  EXPECT_EQ(mMap->getIndexFromName("sand"), -1);
  EXPECT_EQ(mMap->getMapEntry("sand"), nullptr);
}

TEST_F(MaterialMap, WithoutTheGlobalObjectNothingIsAdded)
{
  // mMap dangles from here on and must not be used again in this test.
  mMap->deleteObject();
  ConsoleCapture console;
  EXPECT_EQ(Caller::call({"addMaterialMapping", "grass", "sound: 1"}), "0");
  EXPECT_TRUE(console.contains("Error, cannot find the global material map object"));
}

} // namespace
