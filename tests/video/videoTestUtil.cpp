/*
 * Registers a global test environment that starts the console before the first test and shuts it
 * down after the last, and gives the tests helpers that call scripts, empty variables and slice
 * recorded lines.
 */
#include "videoTestUtil.h"

namespace {
class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);
} // namespace

std::vector<std::string> linesBetween(const ConsoleRecorder &console, const std::string &from, const std::string &to)
{
  std::vector<std::string> out;
  bool in = false;
  for (const std::string &l : console.lines()) {
    if (!in && l == from) {
      in = true;
      continue;
    }
    if (in && l == to)
      break;
    if (in)
      out.push_back(l);
  }
  return out;
}

std::string call(std::vector<std::string> args)
{
  std::vector<const char *> argv;
  // The pointers borrow from args, which is held by value and so outlives the script call.
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}

void clearVariables(std::initializer_list<const char *> names)
{
  for (const char *name : names)
    Con::setVariable(name, "");
}
