/*
 * Implements the fixtures for tests that need a private folder, a settings tree made from text, or
 * a script call. TempFolder makes its folder current, so code that opens files by relative name
 * works inside it until the destructor switches back.
 */
#include "gameTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "console/core/console.h"

TempFolder::TempFolder() : mPrevious(std::filesystem::current_path())
{
  // Below the working folder: the game writes only inside its own folders.
  std::string pattern = (mPrevious / "kv_game_test_XXXXXX").string();
  const char *made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  mPath = made ? made : std::filesystem::temp_directory_path();
  std::filesystem::current_path(mPath);
}

TempFolder::~TempFolder()
{
  // The working folder must change back before the removal, which would otherwise delete the
  // current folder.
  std::filesystem::current_path(mPrevious);
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}

std::string TempFolder::read(const std::string &name) const
{
  std::ifstream in(mPath / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TempFolder::write(const std::string &name, const std::string &bytes) const
{
  std::ofstream out(mPath / name, std::ios::binary);
  out << bytes;
}

bool TempFolder::exists(const std::string &name) const { return std::filesystem::exists(mPath / name); }

TextSettings::TextSettings(const std::vector<std::string> &files)
{
  for (const std::string &text : files) {
    auto doc = ParseText(text, sink);
    EXPECT_TRUE(settings.AddDocument(*doc));
  }
  // A mistake in a test's own XML text fails here, not later as a puzzling missing value.
  EXPECT_TRUE(sink.alerts.empty() && sink.errors.empty());
}

std::string CallFunction(std::vector<std::string> args)
{
  // The pointers refer into args, which must stay unchanged until the call returns.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}
