/*
 * Turns terrain files into bytes and back in memory, and gives each terrain test a fresh sim and
 * resource manager. The console, string table and recorder start once per binary, while the
 * fixture clears the recorder and rebuilds the rest around each case. Terrain blocks are made the
 * long way: a file is built, saved to the process's own folder, then loaded by path when the block
 * registers.
 */
#include "terrainTestUtil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "console/sim/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

std::unique_ptr<TerrainFile> loadBytes(const std::vector<U8> &bytes)
{
  // The stream wants a writable pointer, so the const input is copied; the copy must outlive the
  // load.
  std::vector<U8> copy = bytes;
  MemStream stream(U32(copy.size()), copy.data(), true, false);
  return std::unique_ptr<TerrainFile>(static_cast<TerrainFile *>(loadTerrainFile(stream)));
}

std::vector<U8> writeBytes(TerrainFile &file)
{
  // One MiB is the ceiling for a written file; the stream position then trims the buffer to the
  // bytes really written.
  std::vector<U8> buffer(1 << 20);
  MemStream stream(U32(buffer.size()), buffer.data(), false, true);
  EXPECT_TRUE(file.write(stream));
  buffer.resize(stream.getPosition());
  return buffer;
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<U8> readWholeFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
std::unique_ptr<ConsoleRecorder> gConsole;
} // namespace

// The console and the tagged-string table come up once for the whole binary.
class TerrainEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    NetConnection::consoleInit();
    NetStringTable::create();
    gConsole = std::make_unique<ConsoleRecorder>();
  }
  void TearDown() override
  {
    gConsole.reset();
    NetStringTable::destroy();
  }
};
// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new TerrainEnvironment);

void TerrainTest::SetUpTestSuite() {}

void TerrainTest::SetUp()
{
  console().clear();
  Sim::init();
  ResManager::destroy();
  ResManager::create();
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  std::filesystem::create_directories(outDir());
}

void TerrainTest::TearDown()
{
  Sim::shutdown(); // the blocks hold their files
  ResManager::destroy();
  // The error code overload keeps a failed delete from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(outDir(), ignored);
}

ConsoleRecorder &TerrainTest::console() { return *gConsole; }

bool TerrainTest::printed(const std::string &text, ConsoleLogEntry::Level level)
{
  const ConsoleRecorder &c = console();
  // Lines and levels are parallel lists, and the whole line must match, not a part of it.
  for (size_t i = 0; i < c.lines().size(); ++i)
    if (c.levels()[i] == level && c.lines()[i] == text)
      return true;
  return false;
}

size_t TerrainTest::countPrinted(const std::string &text)
{
  return size_t(std::count(console().lines().begin(), console().lines().end(), text));
}

// One folder per process: CTest runs the cases of this binary side by side.
std::string TerrainTest::outDir() { return "terrainOut/" + std::to_string(getpid()); }


TerrainBlock *TerrainTest::addTerrain(const std::function<void(TerrainFile &)> &edit, const char *name)
{
  TerrainFile file;
  file.zones = new ZoneList;
  file.sizeX = file.sizeY = 255;
  file.materialNames[0] = StringTable->insert("grass");
  dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
  // Edits come before the square tree so that it is built from the changed data.
  edit(file);
  file.buildSquareTree();
  // The counter gives a second terrain in the same test its own file.
  const std::string path = outDir() + "/terrain" + std::to_string(mTerrainFiles++) + ".ter";
  EXPECT_TRUE(file.save(path.c_str()));
  TerrainBlock *block = new TerrainBlock;
  if (name)
    block->assignName(name);
  block->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
  if (!block->registerObject()) {
    delete block;
    return nullptr;
  }
  Sim::getRootGroup()->addObject(block);
  return block;
}
