// Shared set-up of the interior cases: the console and string table, the
// resource manager over a scratch folder holding the build's interiors, and
// helpers that compile brush-map text and move resources through bytes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "kvinterior/interiorCompiler.h"
#include "support/consoleRecorder.h"

namespace interiortest {

inline void initCore()
{
  static bool once = [] {
    Con::init();
    if (!StringTable)
      _StringTable::create();
    return true;
  }();
  (void)once;
}

inline std::vector<U8> toBytes(const InteriorResource &res)
{
  std::vector<U8> buffer(8 << 20);
  MemStream out(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(res.write(out));
  buffer.resize(out.getPosition());
  return buffer;
}

inline std::unique_ptr<InteriorResource> fromBytes(const std::vector<U8> &bytes)
{
  MemStream in(U32(bytes.size()), const_cast<U8 *>(bytes.data()), true, false);
  auto res = std::make_unique<InteriorResource>();
  if (!res->read(in))
    return nullptr;
  return res;
}

inline std::unique_ptr<InteriorMapResource> readMap(const std::string &text)
{
  auto map = std::make_unique<InteriorMapResource>();
  if (!map->readText(text.data(), U32(text.size())))
    return nullptr;
  return map;
}

inline std::unique_ptr<InteriorResource> compile(const std::string &text)
{
  auto map = readMap(text);
  if (!map)
    return nullptr;
  std::string error;
  auto res = compileInterior(*map, {}, error);
  EXPECT_TRUE(res) << error;
  return res;
}

// A box brush in the standard notation, outward planes.
std::string boxBrush(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1, const char *texture = "wall");

// Brushes inside a worldspawn entity.
inline std::string worldspawn(const std::string &brushes, const std::string &properties = "")
{
  return "{\n\"classname\" \"worldspawn\"\n" + properties + brushes + "}\n";
}

// The resource manager over a scratch copy of the build's interiors.
class InteriorFiles : public ::testing::Test {
protected:
  static void SetUpTestSuite() { initCore(); }
  void SetUp() override
  {
    namespace fs = std::filesystem;
    mHome = fs::current_path();
    mScratch = mHome / ("interior_scratch_" + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch);
    fs::current_path(mScratch);
    fs::copy(KV_INTERIORS_DIR, "interiors", fs::copy_options::recursive);
    fs::copy(KV_INTERIOR_SOURCES_DIR "/room.map", "interiors/room.map", fs::copy_options::overwrite_existing);
    ResManager::create();
    ResourceManager->registerExtension(".dif", interiorResourceLoader);
    ResourceManager->registerExtension(".map", brushMapLoader);
    const char *paths[] = {"interiors"};
    ResourceManager->setModPaths(1, paths);
  }
  void TearDown() override
  {
    ResManager::destroy();
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }
  static Resource<InteriorResource> loadDif(const char *path)
  {
    return Resource<InteriorResource>(ResourceManager->load(path));
  }
  std::filesystem::path mHome, mScratch;
};

} // namespace interiortest
