#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/stringTable.h"
#include "platform/platformFile.h"
#include "platform/platformWindow.h"
#include "support/consoleRecorder.h"

namespace fs = std::filesystem;

namespace {

// The user data folder is dir/<executable>, through XDG_DATA_HOME.
struct SingleInstance : ::testing::Test {
  std::string base, dir;
  std::string savedData, savedHome;
  bool hadData = false, hadHome = false;

  void SetUp() override
  {
    _StringTable::create();
    std::string pattern = (fs::temp_directory_path() / "kvinstance-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base = pattern;
    dir = base + "/" + Platform::getExecutableName();
    if (const char *d = std::getenv("XDG_DATA_HOME")) {
      hadData = true;
      savedData = d;
    }
    if (const char *h = std::getenv("HOME")) {
      hadHome = true;
      savedHome = h;
    }
    setenv("XDG_DATA_HOME", base.c_str(), 1);
  }
  void TearDown() override
  {
    Platform::closeSingleInstance();
    if (hadData)
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    if (hadHome)
      setenv("HOME", savedHome.c_str(), 1);
    else
      unsetenv("HOME");
    fs::remove_all(base);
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
  EXPECT_TRUE(fs::exists(dir + "/HalcorTest")) << "made in the user data folder, which did not exist";
  EXPECT_FALSE(otherProcessGets("HalcorTest"));
  {
    Con::init();
    ConsoleRecorder console;
    EXPECT_FALSE(Platform::checkSingleInstance("HalcorTest")) << "a second check in the same run";
    // The refusal says why and how to start a second copy.
    const std::vector<std::string> refusal = console.containing(dir);
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_NE(refusal[0].find("already runs"), std::string::npos) << refusal[0];
    EXPECT_NE(refusal[0].find("XDG_DATA_HOME="), std::string::npos) << refusal[0];
  }

  Platform::closeSingleInstance();
  EXPECT_TRUE(otherProcessGets("HalcorTest"));
  EXPECT_TRUE(Platform::checkSingleInstance("HalcorTest"));
}

// One copy per user data folder: a copy with a folder of its own runs beside
// the first, and nothing of it lands in the runtime or temporary folder.
TEST_F(SingleInstance, EachUserDataFolderHasALockOfItsOwn)
{
  const std::string runtime = base + "/runtime";
  fs::create_directory(runtime);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ASSERT_TRUE(Platform::checkSingleInstance("HalcorTest"));
  EXPECT_FALSE(otherProcessGets("HalcorTest"));

  const std::string second = base + "/second";
  setenv("XDG_DATA_HOME", second.c_str(), 1);
  EXPECT_TRUE(otherProcessGets("HalcorTest"));
  EXPECT_TRUE(fs::exists(second + "/" + Platform::getExecutableName() + "/HalcorTest"));
  EXPECT_TRUE(fs::is_empty(runtime));

  // Without XDG_DATA_HOME the folder is under HOME.
  unsetenv("XDG_DATA_HOME");
  const std::string home = base + "/home";
  setenv("HOME", home.c_str(), 1);
  EXPECT_TRUE(otherProcessGets("HalcorTest"));
  EXPECT_TRUE(fs::exists(home + "/.local/share/" + Platform::getExecutableName() + "/HalcorTest"));

  // With no user data folder at all there is no lock to take.
  unsetenv("HOME");
  EXPECT_FALSE(otherProcessGets("HalcorTest"));
}

TEST_F(SingleInstance, NamesThatAreNotOneFileAndLinksAreRefused)
{
  for (const char *name : {"", ".", "..", "a/b", "../HalcorTest"})
    EXPECT_FALSE(Platform::checkSingleInstance(name)) << name;
  EXPECT_FALSE(Platform::checkSingleInstance(nullptr));

  fs::create_directories(dir);
  fs::create_symlink(dir + "/elsewhere", dir + "/Linked");
  EXPECT_FALSE(Platform::checkSingleInstance("Linked"));
  EXPECT_FALSE(fs::exists(dir + "/elsewhere"));
}
