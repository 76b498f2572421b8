// Fuzz target over the object records of a saved game: built with
// KV_FUZZ_COMPONENTS the bytes are read as the object manager's component
// section (the character and AI components of three saved settlers, made
// again from their data block when missing), otherwise as one game
// object's record (its server form).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "game/AI/aiMan.h"
#include "game/Message/kvMsgRouter.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "src/kvg/FileStream.h"
#include "tests/gameAI/xmlTestSupport.h"

// Turns each fuzz input into a temporary file and loads it into a small game world. The first call
// builds that world through setUp(): console, sim, managers, settings, data blocks and three
// settlers in CharacterGroup. Later calls reuse it, so whatever one input changes in the settlers
// is still there for the next.
class FuzzSettler : public KVG::KVGameObj {
public:
  typedef KVG::KVGameObj Parent;
  DECLARE_CONOBJECT(FuzzSettler);
};
IMPLEMENT_CO_NETOBJECT_V1(FuzzSettler);

namespace {

void discard(ConsoleLogEntry::Level, const char *) {}

// The element com_fuzz is the one that FuzzAI's aicmp field names in kScripts, so the two texts
// must change together.
const char *kSettings =
  "<ai_manager><states><Rec/></states><state_machines>"
  "<m_walk><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_walk>"
  "<wander><state node=\"Rec\" exit=\"STATE COMPLETE\"/></wander>"
  "</state_machines><pathing_grids><g>land</g></pathing_grids>"
  "<actions><walk><priority>5</priority></walk></actions><components>"
  "<com_fuzz><behavior><wander><weight>1</weight></wander></behavior><actions><walk>m_walk</walk></actions>"
  "</com_fuzz><com_other><actions><walk>m_walk</walk></actions></com_other></components></ai_manager>";

const char *kScripts =
  "datablock CCmpCharacterData(FuzzChar) { canWork = true;"
  "  skillUpgradeConstraint = \"farming 1.0 3 3 4 4 1 1 Farm\"; maxExperienceLevel = 2; };"
  "datablock CCmpAIData(FuzzAI) { aicmp = \"com_fuzz\"; };"
  "datablock KVGameObjData(FuzzSettlerData) { healthMax = 80; addHotSpot = \"1 0 0 door\";"
  "  addCmpData = \"FuzzAI\"; addCmpData = \"FuzzChar\"; };";

// Filled once by setUp() and indexed by the input's size, so it must not be empty when an input is
// loaded.
std::vector<FuzzSettler *> gSettlers;

bool setUp()
{
  Con::init();
  // Keeps console lines from piling up in memory over a long run.
  Con::setBoolVariable("Con::logBufferEnabled", false);
  Con::addConsumer(discard);
  NetConnection::consoleInit();
  NetStringTable::create();
  ResManager::create();
  Sim::init();
  (new KVG::KVMsgRouter)->Init();
  new KVG::AIMan;
  (new KVG::ObjectMan)->Init();
  RecordingSink sink;
  auto document = ParseText(kSettings, sink);
  KVG::AIMan::GetSingleton()->LoadFromXML(document->GetTopElement());
  Con::evaluate(kScripts);
  SimGroup *group = new SimGroup;
  group->registerObjectWithName("CharacterGroup");
  Sim::getRootGroup()->addObject(group);
  for (int i = 0; i < 3; i++) {
    FuzzSettler *settler = new FuzzSettler;
    settler->setDataBlock(dynamic_cast<KVG::KVGameObjData *>(Sim::findObject("FuzzSettlerData")));
    settler->setPosition(Point3F(10.0f + i, 10.0f, 0.0f));
    // A failure here leaves the target idle: every later input returns at once.
    if (!settler->registerObject())
      return false;
    group->addObject(settler);
    gSettlers.push_back(settler);
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A static local, so setUp() runs on the first input only and its result is kept.
  static const bool ready = setUp();
  if (!ready)
    return 0;
  // The process id keeps fuzzers running side by side in one directory from overwriting each
  // other's file.
  static const std::string path = "fuzzObjects" + std::to_string(getpid()) + ".dat";
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  {
    // The inner block closes the stream before the file is removed.
    KVG::FileStream stream(path.c_str(), KVG::FileStream::Read);
#ifdef KV_FUZZ_COMPONENTS
    // The result is ignored, since a refused section is an ordinary outcome for random bytes.
    KVG::ObjectMan::Find()->LoadComponents(stream);
#else
    KVG::SavedGameStream engineStream(stream);
    // The input's length picks the settler: of three, 10 bytes choose index 1 and an empty input
    // index 0.
    gSettlers[size % gSettlers.size()]->loadState(engineStream);
#endif
  }
  std::remove(path.c_str());
  return 0;
}
