// Helpers shared by the resource, zip and chunk file tests: files, a scratch
// folder below the working directory and a console line capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "support/consoleRecorder.h"

namespace restest {

namespace fs = std::filesystem;

inline std::string zipData(const std::string &name) { return std::string(KV_TEST_DATA_DIR) + "/zip/" + name; }

inline std::string readFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const std::string &bytes)
{
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Records every console line while it lives; asks about the warning and
// error lines.
class ConsoleCapture : public ConsoleRecorder {
public:
  bool contains(const std::string &text) const
  {
    for (const std::string &line : atLeast(ConsoleLogEntry::Warning))
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  size_t count() const { return atLeast(ConsoleLogEntry::Warning).size(); }
};

// A fresh folder below the working directory (relative paths, as mod paths
// are), removed afterwards; the string table exists while it lives.
struct ScratchFolder : ::testing::Test {
  std::string dir;

  void SetUp() override
  {
    _StringTable::create();
    std::string pattern = "restest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string &rel) const { return dir + "/" + rel; }
};

} // namespace restest
