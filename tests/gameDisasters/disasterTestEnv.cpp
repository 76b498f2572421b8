/*
 * Sets up the engine once for the test binary and gives each disaster test a clean slate. The
 * global environment brings up the console, sim, string table and resource manager. The fixture
 * saves the registered disaster kinds, installs its own timers and progress hook, and in TearDown
 * deletes leftover objects and puts the kinds back. In between, a test may swap in TestDisaster
 * for the real kinds.
 */
#include "disasterTestEnv.h"

#include <fstream>
#include <vector>
#include <sstream>
#include <unistd.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "game/AI/aiMan.h"
#include "game/Message/kvMsgRouter.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netStringTable.h"
#include "src/kvg/FileStream.h"

using namespace KVG;

IMPLEMENT_CO_NETOBJECT_V1(TestDisaster);
S32 TestDisaster::sNextType = DT_NONE;
F32 DisasterTest::sProgress = 0.0f;

namespace {
class Environment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    Sim::init();
    NetStringTable::create();
    ResManager::create();
  }
  void TearDown() override
  {
    ResManager::destroy();
    NetStringTable::destroy();
    Sim::shutdown();
    Con::shutdown();
  }
};
// Registered during static initialization, before the tests run. Googletest takes ownership of the
// environment, so nothing here deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// The type is a template argument because the create function in the kind table takes no
// parameters and could not be told which type to make.
template <S32 Type> KVDisaster *CreateKind()
{
  TestDisaster *d = new TestDisaster;
  d->mType = Type;
  return d;
}

template <S32 Type> KVDisaster *LoadKind(KVG::FileStream &stream, KVDisasterData *data)
{
  KVDisaster *d = CreateKind<Type>();
  d->setDataBlock(data);
  // Until it is registered the object is freed with delete; after that the sim knows it and it
  // must go through deleteObject.
  if (!d->registerObject()) {
    delete d;
    return nullptr;
  }
  if (!d->LoadFromFile(stream)) {
    d->deleteObject();
    return nullptr;
  }
  return d;
}

template <S32... Types> void SetKinds(std::integer_sequence<S32, Types...>)
{
  (SetDisasterKind(Types, KVDisasterKind{CreateKind<Types>, LoadKind<Types>}), ...);
}
} // namespace

namespace {
KVDisasterKind gSavedKinds[DT_COUNT];
}

void DisasterTest::SetUp()
{
  for (S32 t = 0; t < DT_COUNT; t++)
    gSavedKinds[t] = GetDisasterKind(t);
  mSimOwn.clear();
#define KV_SIM_OWN(type, name) mSimOwn.insert(Sim::get##name());
  KV_SIM_NAMED_OBJECTS(KV_SIM_OWN)
#undef KV_SIM_OWN
  mTimers = std::make_unique<KVTimerManager>();
  sProgress = 0.0f;
  DisasterWorld().progress = [] { return sProgress; };
  KVDisasterGlobal::GetSingleton()->SetMaxCount(100);
}

void DisasterTest::TearDown()
{
  Eval("if (isObject(MissionCleanup)) MissionCleanup.delete();");
  // Everything the test made goes (the sim's own sets stay), then the
  // timers it left.
  SimGroup *root = Sim::getRootGroup();
  // Weak pointers, gathered before anything is deleted: a deletion changes the root group, and an
  // object that went along with another reads as null in the second loop.
  std::vector<SimObjectPtr<SimObject>> made;
  for (U32 i = 0; i < root->size(); i++) {
    SimObject *object = root->at(i);
    if (!dynamic_cast<SimGroup *>(object) && !dynamic_cast<SimDataBlock *>(object) && !mSimOwn.count(object))
      made.emplace_back(object);
  }
  // Deleting one may delete others (a manager its disasters).
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (SimObject *object = *it)
      object->deleteObject();
  mTimers.reset();
  DisasterWorld() = DisasterWorldHooks();
  for (S32 t = 0; t < DT_COUNT; t++)
    SetDisasterKind(t, gSavedKinds[t]);
  KVDisasterGlobal::GetSingleton()->SetMaxCount(1);
}

void DisasterTest::UseTestKinds() { SetKinds(std::make_integer_sequence<S32, DT_COUNT>()); }

std::string DisasterTest::Eval(const std::string &script) { return Con::evaluate(script.c_str()); }

// The timer manager takes milliseconds: 0.5 seconds arrive as 500 in both arguments.
void DisasterTest::Frame(F32 seconds) { mTimers->Update(seconds * 1000.0f, seconds * 1000.0f); }

std::string ReadFileBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id keeps test processes that run side by side out of each other's files.
std::string TempPath(const char *name)
{
  return std::string(::testing::TempDir()) + "kvdisaster_" + std::to_string(::getpid()) + "_" + name;
}

TestManagers::TestManagers()
{
  // A pointer stays empty when its manager already exists, so the destructor leaves a manager made
  // elsewhere alone.
  if (!KVG::KVMsgRouter::Find())
    router = std::make_unique<KVG::KVMsgRouter>();
  if (!KVG::ObjectMan::Find()) {
    objects = std::make_unique<KVG::ObjectMan>();
    objects->Init();
  }
  if (!KVG::AIMan::Find())
    ai = std::make_unique<KVG::AIMan>();
}

TestManagers::~TestManagers()
{
  ai.reset();
  objects.reset();
  router.reset();
}
