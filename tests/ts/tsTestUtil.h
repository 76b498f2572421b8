// Shared set-up of the shape tests: the console, the resource manager over
// a copy of the shapes the build made, and loading through it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "support/consoleRecorder.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "ts/tsShape.h"

namespace tstest {

inline std::string shapeFile(const std::string &name) { return std::string(KV_SHAPES_DIR) + "/" + name; }

inline std::vector<U8> readBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shape read straight from bytes (null when refused).
inline TSShape *readShape(std::vector<U8> bytes)
{
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  TSShape *shape = new TSShape;
  if (!shape->read(stream)) {
    delete shape;
    return nullptr;
  }
  return shape;
}

inline std::vector<U8> writeShape(const TSShape &shape)
{
  std::vector<U8> buffer(1 << 20);
  MemStream stream(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(shape.write(stream));
  buffer.resize(stream.getPosition());
  return buffer;
}

// The warning and error lines a recorder holds, and whether one of them
// holds the text.
inline std::vector<std::string> complaints(const ConsoleRecorder &console)
{
  return console.atLeast(ConsoleLogEntry::Warning);
}
inline bool complained(const ConsoleRecorder &console, const std::string &text)
{
  for (const std::string &line : complaints(console))
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

// The made shapes below the working directory as "shapes/...", loaded
// through the resource manager as the game loads them.
class ShapeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    Con::init();
    if (!StringTable)
      _StringTable::create();
  }
  // Each test process works in a folder of its own: CTest runs cases side by side.
  void SetUp() override
  {
    namespace fs = std::filesystem;
    mHome = fs::current_path();
    mScratch = mHome / ("ts_scratch_" + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch);
    fs::current_path(mScratch);
    fs::copy(KV_SHAPES_DIR, "shapes", fs::copy_options::recursive);
    ResManager::create();
    ResourceManager->registerExtension(".dts", TSShape::createFromStream);
    const char *paths[] = {"shapes"};
    ResourceManager->setModPaths(1, paths);
    TSShape::smNumSkipLoadDetails = 0;
  }
  void TearDown() override
  {
    ResManager::destroy();
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }
  std::filesystem::path mHome, mScratch;
  static Resource<TSShape> load(const char *path) { return Resource<TSShape>(ResourceManager->load(path)); }
};

} // namespace tstest
