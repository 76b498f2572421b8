#include "terrainTestUtil.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"

std::unique_ptr<TerrainFile> loadBytes(const std::vector<U8> &bytes)
{
  std::vector<U8> copy = bytes;
  MemStream stream(U32(copy.size()), copy.data(), true, false);
  return std::unique_ptr<TerrainFile>(static_cast<TerrainFile *>(loadTerrainFile(stream)));
}

std::vector<U8> writeBytes(TerrainFile &file)
{
  std::vector<U8> buffer(1 << 20);
  MemStream stream(U32(buffer.size()), buffer.data(), false, true);
  EXPECT_TRUE(file.write(stream));
  buffer.resize(stream.getPosition());
  return buffer;
}

std::vector<U8> readWholeFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
void capture(ConsoleLogEntry::Level level, const char *text)
{
  TerrainTestLines().push_back({level, text});
}
} // namespace

std::vector<ConsoleLine> &TerrainTestLines()
{
  static std::vector<ConsoleLine> lines;
  return lines;
}

void TerrainTest::SetUpTestSuite()
{
  static bool ready = [] {
    Con::init();
    Con::addConsumer(capture);
    return true;
  }();
  (void)ready;
}

void TerrainTest::SetUp()
{
  lines().clear();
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
}

std::vector<ConsoleLine> &TerrainTest::lines() { return TerrainTestLines(); }

bool TerrainTest::printed(const std::string &text, ConsoleLogEntry::Level level)
{
  for (const ConsoleLine &line : lines())
    if (line.level == level && line.text == text)
      return true;
  return false;
}

size_t TerrainTest::countPrinted(const std::string &text)
{
  size_t n = 0;
  for (const ConsoleLine &line : lines())
    n += line.text == text;
  return n;
}

std::string TerrainTest::outDir() { return "terrainOut"; }

std::string callMethod(SimObject *object, std::vector<std::string> args)
{
  args.insert(args.begin() + 1, "");
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::execute(object, S32(argv.size()), argv.data());
}

std::string callFunction(std::vector<std::string> args)
{
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(S32(argv.size()), argv.data());
}
