/*
 * Builds and tears down the world the train tests run in. A global environment brings up the
 * console, sim, string table and resource manager once for the whole run; each TrainTest then
 * makes its own manager, router and recorder and evaluates the world script. Tests feed in track
 * pieces through script and settings through the XML reader, and read the resulting messages back
 * from the recorder's queue. The router has to exist before the recorder registers with it.
 */
#include "trainTestEnv.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"
#include "sim/netStringTable.h"

using namespace KVG;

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
  // Undoes SetUp in reverse, so what was built on the console and sim goes before they do.
  void TearDown() override
  {
    ResManager::destroy();
    NetStringTable::destroy();
    Sim::shutdown();
    Con::shutdown();
  }
};
// The static initialiser registers the environment before main runs the tests. Googletest takes
// ownership of it and deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Turns a parse error into a test failure at this spot. The failure is non-fatal, so reading goes
// on; alerts are dropped.
class QuietSink : public ErrorHandler {
public:
  void Error(const KVString &text) override { ADD_FAILURE() << text.CStr(); }
  void Alert(const KVString &) override {}
  void OnFatalError() override {}
};

// A file that can't be opened gives an empty string, the same as an empty file, so callers assert
// on empty() before they use the text.
std::string ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
} // namespace

bool TrainMsgRecorder::RegisterForMsgs()
{
  KVMsgRouter *router = KVMsgRouter::Find();
  // Fails without a router, and also when either of the two message types is refused.
  return router && router->RegisterHandler(this, 30) && router->RegisterHandler(this, 31);
}

S32 TrainMsgRecorder::HandleMsg(KVMsg *msg)
{
  KVTrainMsg *train = dynamic_cast<KVTrainMsg *>(msg);
  if (!train)
    return 0;
  KVGameObj *object = train->GetObject();
  // Null names become empty strings, because a std::string must not be built from null. The object
  // is kept by id, with 0 for none, so a record stays readable after the object is deleted.
  seen.push_back({msg->GetType(), train->GetTrainName() ? train->GetTrainName() : "",
                  train->GetTexture() ? train->GetTexture() : "", train->GetTrail() ? train->GetTrail() : "",
                  train->IsRegistered(), object ? S32(object->getId()) : 0, train->GetX(), train->GetY()});
  return 0;
}

const std::vector<TrainMsgRecorder::Seen> &TrainMsgRecorder::Drain()
{
  // The queue is added to what was seen before; nothing is cleared here, so the result is the
  // whole history and not just the new messages.
  ProcessQueue();
  return seen;
}

S32 TrainMsgRecorder::Count(S32 type)
{
  Drain();
  S32 n = 0;
  for (const Seen &s : seen)
    n += s.type == type;
  return n;
}

void TrainTest::SetUp()
{
  mMan = std::make_unique<TrainMan>();
  mRouter = std::make_unique<KVMsgRouter>();
  mRouter->Init();
  mMessages = std::make_unique<TrainMsgRecorder>();
  ASSERT_TRUE(mMessages->RegisterForMsgs());
  // Console variables outlive a test, as the console is set up once per run, so the counters start
  // again from zero here.
  Eval("$created = 0; $idle = 0; $idleStop = 0; $start = 0; $stop = 0; $answerStart = 0; $answerStop = 0;");
  const std::string world = ReadFile(std::string(KV_TEST_DATA_DIR) + "/trainWorld.cs");
  ASSERT_FALSE(world.empty());
  Con::evaluate(world.c_str(), false, "trainWorld.cs");
}

void TrainTest::TearDown()
{
  mMan->Clear();
  SimGroup *root = Sim::getRootGroup();
  // The objects are gathered first, because deleting while walking the group would shift its
  // indices. The SimObjectPtr entries turn null if deleting one object takes another with it, and
  // the loop below skips those.
  std::vector<SimObjectPtr<SimObject>> made;
  for (U32 i = 0; i < root->size(); i++) {
    SimObject *object = root->at(i);
    if (dynamic_cast<KVGameObj *>(object))
      made.emplace_back(object);
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (SimObject *object = *it)
      object->deleteObject();
  KVSaveManager::ClearIdMaps();
  mMessages.reset();
  mRouter.reset();
  mMan.reset();
}

std::string TrainTest::Eval(const std::string &script) { return Con::evaluate(script.c_str()); }

KVGameObj *TrainTest::Piece(const char *name, S32 kind, F32 x1, F32 y1, F32 x2, F32 y2, F32 degrees)
{
  // Each piece has a data block of its own: a declared block keeps its lists.
  static S32 serial = 0;
  serial++;
  char script[1024];
  // Piece("MainTrack", 2, 0, 0, 20, 0) as the first call gives MainTrackData1 with trackInfo "2"
  // and the hot spots "0 0 0" and "20 0 0". Both ends get the same angle.
  dSprintf(script, sizeof(script),
           "datablock KVGameObjData(%sData%d) { trackInfo = \"%d\"; addHotSpot = \"%g %g %g\"; "
           "addHotSpot = \"%g %g %g\"; };"
           "return new KVGameObj(%s) { dataBlock = %sData%d; };",
           name, serial, kind, x1, y1, degrees, x2, y2, degrees, name, name, serial);
  // The script returns the new object's id as text, which is looked up again here. The result is
  // null if that isn't a KVGameObj.
  return dynamic_cast<KVGameObj *>(Sim::findObject(Eval(script).c_str()));
}

// Three pieces give MainTrack from 0 to 20, Main1 from 20 to 40 and Main2 from 40 to 60. The first
// piece is laid whatever the count, and is the only one of kind 2.
void TrainTest::StraightMain(S32 pieces)
{
  Piece("MainTrack", 2, 0, 0, 20, 0);
  for (S32 i = 1; i < pieces; i++) {
    char name[32];
    dSprintf(name, sizeof(name), "Main%d", i);
    Piece(name, 1, 20.0f * F32(i), 0, 20.0f * F32(i + 1), 0);
  }
}

void TrainTest::ReadSettingsFile(const char *file)
{
  const std::string text = ReadFile(std::string(KV_TEST_DATA_DIR) + "/" + file);
  ASSERT_FALSE(text.empty()) << file;
  ReadSettingsText(file, text);
}

void TrainTest::ReadSettingsText(const char *file, const std::string &text)
{
  QuietSink sink;
  XMLSettings settings(&sink);
  XMLDocument document;
  DataStream *stream = OpenMemoryStream(text.data(), S32(text.size()));
  document.Load(file, stream, &sink);
  stream->Close();
  ASSERT_TRUE(settings.AddDocument(document, file));
  mMan->LoadSettings();
}

KVGameObj *TrainTest::Object(const char *name) { return dynamic_cast<KVGameObj *>(Sim::findObject(name)); }

Train *TrainTest::TrailTrain(S32 index) const
{
  const auto &list = mMan->GetTrailTrains();
  // An index past the end gives null, so a test can ask for a train that hasn't come yet.
  return index < S32(list.size()) ? list[index].second.get() : nullptr;
}

std::string TempPath(const char *name)
{
  // The process id keeps test runs going on at the same time out of each other's files.
  return std::string(::testing::TempDir()) + "kvtrains_" + std::to_string(::getpid()) + "_" + name;
}
