/*
 * Passes saved state through a real temporary file, so that tests can compare, count or cut the
 * bytes. Both helpers remove their file before they return.
 */
#include "componentTestEnv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

std::string pathOf(const std::string &name)
{
  // The process id and the test name keep parallel runs apart. There is a current test only while
  // one runs, so call this from inside a test.
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "components_" + std::to_string(getpid()) + "_" + info->name() + "_" + name;
}

} // namespace

std::vector<U8> savedBytes(const std::string &name, const std::function<bool(KVG::FileStream &)> &save)
{
  const std::string path = pathOf(name);
  {
    KVG::FileStream stream(KVG::KVString(path.c_str()), KVG::FileStream::Write);
    EXPECT_TRUE(save(stream));
    EXPECT_TRUE(stream.Close());
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<U8> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::remove(path.c_str());
  return bytes;
}

bool loadBytes(const std::string &name, const std::vector<U8> &bytes,
               const std::function<bool(KVG::FileStream &)> &load)
{
  const std::string path = pathOf(name);
  {
    std::ofstream file(path, std::ios::binary);
    // The inner block ends before the read, which flushes and closes the file.
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  bool ok = false;
  {
    KVG::FileStream stream(KVG::KVString(path.c_str()), KVG::FileStream::Read);
    ok = load(stream);
  }
  std::remove(path.c_str());
  return ok;
}
