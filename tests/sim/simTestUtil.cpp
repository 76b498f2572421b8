/*
 * Runs the console once around the whole test binary and the sim around each test, and gives the
 * tests script calls and temporary files. Script calls turn their strings into an argv array for
 * the console. The temporary folder is made on first use and removed when the binary ends.
 */
#include "simTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
std::string gTempDir;

// The console comes up once for the whole test binary.
class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override
  {
    Con::shutdown();
    if (!gTempDir.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(gTempDir, ignored);
    }
  }
};
// Initialised before main, so the environment is registered before any test runs. GoogleTest takes
// ownership of it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// The result points into the strings of args, which must stay alive and unchanged while it is
// used.
std::vector<const char *> pointers(const std::vector<std::string> &args)
{
  std::vector<const char *> out;
  for (const std::string &a : args)
    out.push_back(a.c_str());
  return out;
}
} // namespace

void SimTest::SetUp() { Sim::init(); }
void SimTest::TearDown() { Sim::shutdown(); }

std::string callMethod(SimObject *obj, std::vector<std::string> args)
{
  // [method, id slot, arguments...]
  args.insert(args.begin() + 1, "");
  // Taken after the insert, which moves the strings. {"add", "Apple"} has become {"add", "",
  // "Apple"}; args must hold at least the method name.
  std::vector<const char *> argv = pointers(args);
  return Con::execute(obj, static_cast<S32>(argv.size()), argv.data());
}

std::string callFunction(std::vector<std::string> args)
{
  std::vector<const char *> argv = pointers(args);
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}

std::string tempPath(const std::string &name)
{
  if (gTempDir.empty()) {
    // Below the working directory: saves write only inside the game folder.
    char pattern[] = "kv_sim_test_XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array.
    const char *made = mkdtemp(pattern);
    gTempDir = made ? made : "";
  }
  return gTempDir + "/" + name;
}

std::string readFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string &path, const std::string &text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}
