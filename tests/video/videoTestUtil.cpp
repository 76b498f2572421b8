#include "videoTestUtil.h"

namespace {
std::vector<std::string> gLines;
void keep(ConsoleLogEntry::Level, const char *line) { gLines.push_back(line); }

class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);
} // namespace

LineCapture::LineCapture()
{
  gLines.clear();
  Con::addConsumer(keep);
}
LineCapture::~LineCapture() { Con::removeConsumer(keep); }
const std::vector<std::string> &LineCapture::lines() const { return gLines; }
bool LineCapture::contains(const std::string &line) const
{
  for (const std::string &l : gLines)
    if (l == line)
      return true;
  return false;
}
std::vector<std::string> LineCapture::between(const std::string &from, const std::string &to) const
{
  std::vector<std::string> out;
  bool in = false;
  for (const std::string &l : gLines) {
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
void LineCapture::clear() { gLines.clear(); }

std::string call(std::vector<std::string> args)
{
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}

void clearVariables(std::initializer_list<const char *> names)
{
  for (const char *name : names)
    Con::setVariable(name, "");
}
