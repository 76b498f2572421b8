#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platformWindow.h"

namespace fs = std::filesystem;

namespace {

struct SingleInstance : ::testing::Test {
  std::string dir;
  std::string savedRuntime;
  bool hadRuntime = false;

  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "kvinstance-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    if (const char *r = std::getenv("XDG_RUNTIME_DIR")) {
      hadRuntime = true;
      savedRuntime = r;
    }
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void TearDown() override
  {
    Platform::closeSingleInstance();
    if (hadRuntime)
      setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(dir);
  }
};

// Whether another process gets the instance.
bool otherProcessGets(const char *name)
{
  const pid_t child = fork();
  if (child == 0)
    _exit(Platform::checkSingleInstance(name) ? 1 : 0);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

} // namespace

TEST_F(SingleInstance, TheFirstHolderKeepsOthersOutUntilItLetsGo)
{
  ASSERT_TRUE(Platform::checkSingleInstance("HalcorTest"));
  EXPECT_TRUE(fs::exists(dir + "/HalcorTest"));
  EXPECT_FALSE(otherProcessGets("HalcorTest"));
  EXPECT_FALSE(Platform::checkSingleInstance("HalcorTest")) << "a second check in the same run";

  Platform::closeSingleInstance();
  EXPECT_TRUE(otherProcessGets("HalcorTest"));
  EXPECT_TRUE(Platform::checkSingleInstance("HalcorTest"));
}

TEST_F(SingleInstance, WithoutARuntimeFolderTheLockLivesInTmp)
{
  unsetenv("XDG_RUNTIME_DIR");
  const std::string name = "kvinstance-test-" + std::to_string(getpid());
  EXPECT_TRUE(Platform::checkSingleInstance(name.c_str()));
  EXPECT_TRUE(fs::exists("/tmp/" + name));
  Platform::closeSingleInstance();
  fs::remove("/tmp/" + name);
}

TEST_F(SingleInstance, NamesThatAreNotOneFileAndLinksAreRefused)
{
  for (const char *name : {"", ".", "..", "a/b", "../HalcorTest"})
    EXPECT_FALSE(Platform::checkSingleInstance(name)) << name;
  EXPECT_FALSE(Platform::checkSingleInstance(nullptr));

  fs::create_symlink(dir + "/elsewhere", dir + "/Linked");
  EXPECT_FALSE(Platform::checkSingleInstance("Linked"));
  EXPECT_FALSE(fs::exists(dir + "/elsewhere"));
}
