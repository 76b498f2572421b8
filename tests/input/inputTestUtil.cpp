/*
 * Runs the input tests on a live console, sim and SDL platform, and records the script calls that
 * events lead to. The console lasts for the whole test program, while the sim, platform and hooks
 * are set up anew for each test. Pushed events wait in SDL's queue until a round translates and
 * dispatches them to the action maps, whose bound functions append to one shared list.
 */
#include "inputTestUtil.h"

#include <cstdlib>
#include <cstring>

#include "console/core/consoleRegistration.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxWindow.h"

namespace {
std::vector<std::string> gCalls;

class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// The pointers refer into args, which must outlive them unchanged.
std::vector<const char *> pointers(const std::vector<std::string> &args)
{
  std::vector<const char *> out;
  for (const std::string &a : args)
    out.push_back(a.c_str());
  return out;
}
} // namespace

ConsoleFunction(onKey, void, 2, 2, "") { gCalls.push_back(std::string("onKey ") + argv[1]); }
ConsoleFunction(onAxis, void, 2, 2, "") { gCalls.push_back(std::string("onAxis ") + argv[1]); }
ConsoleFunction(onOther, void, 2, 2, "") { gCalls.push_back(std::string("onOther ") + argv[1]); }

std::vector<std::string> &calls() { return gCalls; }

void InputTest::SetUp()
{
  // SDL reads this when video starts, so it must precede Platform::init.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Sim::init();
  gCalls.clear();
  // Console variables outlive a test, so one that enabled input would affect the next.
  Con::setVariable("$enableDirectInput", "");
  Platform::windowHooks() = Platform::WindowHooks();
  Input::installWindowHooks();
  Platform::init();
  game.events.clear();
}

void InputTest::TearDown()
{
  Platform::shutdown();
  Platform::windowHooks() = Platform::WindowHooks();
  ActionMap::clearReleases();
  Sim::shutdown();
}

void InputTest::round()
{
  Platform::process();
  game.processEvents();
}

void InputTest::push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

ActionMap *InputTest::makeMap(const char *name)
{
  ActionMap *map = new ActionMap;
  map->assignName(name);
  EXPECT_TRUE(map->registerObject());
  Sim::getActiveActionMapSet()->pushObject(map);
  return map;
}

std::string callMethod(SimObject *object, std::vector<std::string> args)
{
  // Slot 1 is kept for the object, so a method's own arguments start at index 2. args must already
  // hold the method name.
  args.insert(args.begin() + 1, "");
  std::vector<const char *> argv = pointers(args);
  return Con::execute(object, static_cast<S32>(argv.size()), argv.data());
}

std::string callFunction(std::vector<std::string> args)
{
  std::vector<const char *> argv = pointers(args);
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}

SDL_Event sdlKey(bool down, SDL_Scancode scancode)
{
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  return e;
}
