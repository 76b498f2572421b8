/*
 * Brings the console up once for the test binary and lets it work on fake sim objects.
 * Constructing a FakeSim publishes it through gSim and installs hooks that cast the console's
 * SimObject pointers back to FakeObject; destroying it takes the hooks away before the objects are
 * deleted. There is a single gSim, so only one FakeSim may live at a time. ConsoleStateGuard saves
 * two settings when built and, when destroyed, restores them and clears leftover evaluation state.
 */
#include "consoleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/stringTable.h"
#include "platform/platform.h"

namespace {
FakeSim *gSim = nullptr;

std::string lower(const char *s)
{
  std::string out(s ? s : "");
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Undoes the cast of FakeSim::asSim. The pointer must come from a FakeSim, as a real SimObject has
// another layout.
FakeObject *fake(SimObject *obj) { return reinterpret_cast<FakeObject *>(obj); }

SimObject *hookFind(const char *path);
U32 hookId(SimObject *obj) { return fake(obj)->id; }
StringTableEntry hookName(SimObject *obj) { return fake(obj)->name; }
Namespace *hookNamespace(SimObject *obj) { return fake(obj)->ns; }
AbstractClassRep *hookClassRep(SimObject *obj) { return fake(obj)->rep; }
const char *hookField(SimObject *obj, StringTableEntry field, const char *)
{
  // The name is lowered before the lookup, so a key stored with capitals would never be found.
  auto it = fake(obj)->fields.find(lower(field));
  return it == fake(obj)->fields.end() ? nullptr : it->second.c_str();
}
const char *hookThreadCall(S32 argc, const char **argv)
{
  std::string call;
  for (S32 i = 0; i < argc; ++i)
    call += (i ? " " : "") + std::string(argv[i]);
  FakeSim::threadCalls.push_back(call);
  return "posted";
}

// The console comes up once for the whole test binary.
class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
// Registered during static initialization, before the tests run; googletest takes ownership of the
// object.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);
} // namespace

std::vector<std::string> FakeSim::threadCalls;

namespace {
SimObject *hookFind(const char *path)
{
  if (!gSim)
    return nullptr;
  return gSim->find(path);
}
} // namespace

FakeSim::FakeSim()
{
  gSim = this;
  Con::SimHooks hooks;
  hooks.findObject = hookFind;
  hooks.getId = hookId;
  hooks.getName = hookName;
  hooks.getNamespace = hookNamespace;
  hooks.getClassRep = hookClassRep;
  hooks.getDataField = hookField;
  hooks.executeOnMainThread = hookThreadCall;
  Con::setSimHooks(hooks);
  threadCalls.clear();
}

FakeSim::~FakeSim()
{
  Con::setSimHooks(Con::SimHooks());
  gSim = nullptr;
  for (FakeObject *obj : mObjects)
    delete obj;
}

FakeObject &FakeSim::add(U32 id, const char *name, const char *nsName)
{
  FakeObject *obj = new FakeObject;
  obj->id = id;
  obj->name = name ? StringTable->insert(name) : nullptr;
  obj->ns = nsName ? Con::lookupNamespace(nsName) : nullptr;
  // The list holds pointers, so references returned earlier stay valid when it grows.
  mObjects.push_back(obj);
  return *obj;
}

SimObject *FakeSim::find(const char *path) const
{
  // Walking backwards lets a newer object hide an older one of the same name. Names ignore case,
  // while ids must match as text: "12" finds id 12, "012" does not.
  for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it) {
    FakeObject *obj = *it;
    if ((obj->name && !dStricmp(obj->name, path)) || std::to_string(obj->id) == path)
      return asSim(*obj);
  }
  return nullptr;
}

ConsoleStateGuard::ConsoleStateGuard() : mWarnUndefined(Con::gWarnUndefinedVariables), mLogMode(Con::getLogMode()) {}

ConsoleStateGuard::~ConsoleStateGuard()
{
  // A test that stopped halfway may have left frames on the stack.
  while (!gEvalState.stack.empty())
    gEvalState.popFrame();
  gEvalState.setTrace(false);
  gEvalState.thisObject = nullptr;
  Con::gWarnUndefinedVariables = mWarnUndefined;
  Con::setLogMode(mLogMode);
}
