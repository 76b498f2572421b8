// AI component updates per millisecond: 1,000 and 5,000 characters on a
// 256 x 256 grid "land" with 10% blocked cells. Each character has a
// monitor and a weighted behaviour on native nodes and walks to random
// spots; an iteration is one tick of every component, the AI manager's
// update (which serves the queued path searches) and the characters' steps
// along their paths, as the object database makes them. The rate is
// items_per_second / 1000; the counters split the tick's time by system
// (us a character) and give the share of characters that walked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiLinkFill.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLDocument.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netStringTable.h"

namespace {

const char *kSettings =
    "<ai_manager><states><Stand/><Look/></states>"
    "<state_machines><wander><state node=\"Stand\" exit=\"STATE COMPLETE\"/></wander>"
    "<watch><state node=\"Look\" exit=\"STATE COMPLETE\"/></watch></state_machines>"
    "<pathing_grids><g>land</g></pathing_grids><actions><move><priority>2</priority></move></actions>"
    "<components><com_settler><behavior><wander><weight>1</weight></wander></behavior>"
    "<actions><move>wander</move></actions><pathing>land<speed>4</speed></pathing>"
    "<monitorlist><m>watch</m></monitorlist></com_settler></components></ai_manager>";

class Quiet : public KVG::ErrorHandler {
public:
  void Error(const KVG::KVString &) override {}
  void Alert(const KVG::KVString &) override {}
  void OnFatalError() override {}
};

struct Town {
  std::vector<KVG::CCmpAI *> ais;
  std::vector<SimObject *> owners;
  std::vector<Point3F> starts;
  std::mt19937 random{7};
};

void SetUp()
{
  static bool ready = [] {
    Con::init();
    NetStringTable::create();
    Sim::init();
    (new KVG::KVMsgRouter)->Init();
    (new KVG::ObjectMan)->Init();
    new KVG::AIMan;
    // The moves' way back to the AI (waypoints reached, position followed).
    KVG::FillAILinks();
    Quiet quiet;
    const std::string text = kSettings;
    KVG::XMLDocument document;
    KVG::DataStream *stream = KVG::OpenMemoryStream(text.data(), S32(text.size()));
    document.Load("bench.xml", stream, &quiet);
    stream->Close();
    KVG::AIMan::GetSingleton()->LoadFromXML(document.GetTopElement());
    KVG::AIMan::GetSingleton()->ResizePathingGrids(256, 256);
    KVG::AIPathingGrid *land = KVG::AIMan::GetSingleton()->GetPathingGrid("land");
    std::mt19937 random(3);
    for (S32 r = 0; r < 256; r++)
      for (S32 c = 0; c < 256; c++)
        if (random() % 10 == 0)
          land->SetCellBlocked(c, r, true);
    land->BuildRegions();
    Con::evaluate("datablock CCmpAIData(BenchSettler) { aicmp = \"com_settler\"; speed = 4; };"
                  "datablock KVGameObjData(BenchOwner) { category = \"settlers\"; };");
    return true;
  }();
  (void)ready;
}

Point2F FreeSpot(std::mt19937 &random)
{
  KVG::AIPathingGrid *land = KVG::AIMan::GetSingleton()->GetPathingGrid("land");
  for (;;) {
    const S32 c = S32(random() % 256), r = S32(random() % 256);
    if (!land->IsCellBlocked(c, r))
      return Point2F(F32(c) + 0.5f, F32(r) + 0.5f);
  }
}

void BM_AIUpdates(benchmark::State &state)
{
  SetUp();
  KVG::ObjectMan *objects = KVG::ObjectMan::Find();
  auto *data = dynamic_cast<KVG::IDataComponentData *>(Sim::findObject("BenchSettler"));
  auto *ownerData = dynamic_cast<KVG::KVGameObjData *>(Sim::findObject("BenchOwner"));
  Town town;
  for (S64 i = 0; i < state.range(0); i++) {
    auto *owner = new KVG::KVGameObj;
    const Point2F at = FreeSpot(town.random);
    owner->setDataBlock(ownerData);
    owner->setPosition(Point3F(at.x, at.y, 0));
    owner->SetTeam(KVG::OST_PLAYER);
    // An owner that is not in the sim leaves its AI idle: nothing to measure.
    if (!ownerData || !owner->registerObject()) {
      delete owner;
      state.SkipWithError("a character could not be made");
      return;
    }
    auto *ai = dynamic_cast<KVG::CCmpAI *>(objects->CreateComponentFromData(data));
    objects->AddComponentToObject(owner->getId(), ai);
    ai->FindPath(FreeSpot(town.random), false);
    town.ais.push_back(ai);
    town.owners.push_back(owner);
    town.starts.push_back(owner->getPosition());
  }
  KVG::AIMan *manager = KVG::AIMan::GetSingleton();
  using Clock = std::chrono::steady_clock;
  Clock::duration ai = {}, searches = {}, moves = {};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (KVG::CCmpAI *component : town.ais) {
      component->Update(0.05f, 0);
      if (!component->IsMoving())
        component->FindPath(FreeSpot(town.random), false);
    }
    const auto t1 = Clock::now();
    manager->Update(0.05f);
    const auto t2 = Clock::now();
    for (SimObject *owner : town.owners)
      static_cast<KVG::KVGameObj *>(owner)->StepFrame(0.05f);
    const auto t3 = Clock::now();
    ai += t1 - t0;
    searches += t2 - t1;
    moves += t3 - t2;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  const double perCharacter = 1e6 / double(state.iterations() * state.range(0));
  state.counters["aiUs"] = std::chrono::duration<double>(ai).count() * perCharacter;
  state.counters["searchUs"] = std::chrono::duration<double>(searches).count() * perCharacter;
  state.counters["moveUs"] = std::chrono::duration<double>(moves).count() * perCharacter;
  // The share of characters that walked: a town standing still measured nothing.
  S64 moved = 0;
  for (size_t i = 0; i < town.owners.size(); i++)
    moved += static_cast<KVG::KVGameObj *>(town.owners[i])->getPosition() != town.starts[i] ? 1 : 0;
  state.counters["walked"] = F64(moved) / F64(town.owners.size());
  for (SimObject *owner : town.owners)
    owner->deleteObject();
}
BENCHMARK(BM_AIUpdates)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
