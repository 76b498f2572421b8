/*
 * Turns a short name into a path that carries the running test's name, so saved and loaded meet at
 * the same file when one test gives both the same name. saved returns the bytes its callback
 * wrote; loaded passes on what its callback answers.
 */
#include "economyTestEnv.h"

#include <filesystem>
#include <fstream>
#include <iterator>

std::string tempPath(const std::string &name)
{
  // The info is null outside a running test, so call these helpers only from within one.
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Below the working folder: the game writes only inside its own folders.
  return std::filesystem::current_path().string() + "/economy_" + info->name() + "_" + name;
}

std::vector<U8> fileBytes(const std::string &path)
{
  std::ifstream file(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<U8> saved(const std::string &name, const std::function<bool(KVG::FileStream &)> &save)
{
  const std::string path = tempPath(name);
  {
    KVG::FileStream stream(KVG::KVString(path.c_str()), KVG::FileStream::Write);
    EXPECT_TRUE(save(stream));
    EXPECT_TRUE(stream.Close());
  }
  return fileBytes(path);
}

bool loaded(const std::string &name, const std::function<bool(KVG::FileStream &)> &load)
{
  KVG::FileStream stream(KVG::KVString(tempPath(name).c_str()), KVG::FileStream::Read);
  return load(stream);
}
