#include "builtinTestUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformFile.h"

namespace fs = std::filesystem;

namespace {
// The test binary runs inside a folder of its own, so that files, logs and
// the log folder of one run never meet those of another.
struct ScratchWorkingFolder {
  std::string dir;
  ScratchWorkingFolder()
  {
    char pattern[] = "/tmp/kvbuiltinsXXXXXX";
    if (mkdtemp(pattern) && chdir(pattern) == 0)
      dir = pattern;
  }
  ~ScratchWorkingFolder()
  {
    if (!dir.empty()) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  }
};
ScratchWorkingFolder gScratch;

// The platform keeps the first working directory it reads for the whole
// run: read it before any test can move elsewhere for a while.
class WorkingFolderEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    _StringTable::create();
    Platform::getCurrentDirectory();
  }
};
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new WorkingFolderEnvironment);
} // namespace

std::string call(const std::vector<std::string> &args)
{
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}

std::string evalScript(const std::string &text) { return Con::evaluate(text.c_str(), false, nullptr); }

const std::string &workDir() { return gScratch.dir; }

void writeFile(const std::string &rel, const std::string &bytes)
{
  fs::path p(rel);
  if (p.has_parent_path())
    fs::create_directories(p.parent_path());
  std::ofstream(rel, std::ios::binary) << bytes;
}

std::string readFile(const std::string &rel)
{
  std::ifstream in(rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string &rel) { return fs::exists(rel); }

void removeAll(const std::string &rel)
{
  std::error_code ignored;
  fs::remove_all(rel, ignored);
}

void setModifyTime(const std::string &rel, long long seconds)
{
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  EXPECT_EQ(utimensat(AT_FDCWD, rel.c_str(), times, 0), 0) << rel;
}

ResourceScope::ResourceScope() { ResManager::create(); }
ResourceScope::~ResourceScope() { ResManager::destroy(); }

SimScope::SimScope() { Sim::init(); }
SimScope::~SimScope() { Sim::shutdown(); }
