// The object manager's component walk and the message router.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Message/kvMsgTypes.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netStringTable.h"

// A component with nothing to do, and one whose update is a script method.
class BenchCmp : public KVG::INetComponent {
public:
  typedef KVG::INetComponent Parent;
  DECLARE_CONOBJECT(BenchCmp);
  // One existing id serves every BenchCmp. They do not clash, since walk attaches each to an
  // object id of its own.
  S32 GetComponentId() const override { return KVG::CID_MINIMAPCAM; }
  // The native branch only bumps a counter, so its row is almost purely the cost of the walk; the
  // scripted branch adds the call into the console.
  void Update(F32 dt, S32) override
  {
    if (scripted)
      ScriptOnUpdate(dt);
    else
      ++updates;
  }
  bool scripted = false;
  U64 updates = 0;
};
IMPLEMENT_CO_NETOBJECT_V1(BenchCmp);

namespace {

// Counts what reaches it. RegisterForMsgs has nothing to do because the benchmark registers the
// handler with the router itself.
class BenchHandler : public KVG::KVMsgHandler {
public:
  bool RegisterForMsgs() override { return true; }
  S32 HandleMsg(KVG::KVMsg *) override
  {
    ++handled;
    return 0;
  }
  U64 handled = 0;
};

// The deadline never comes: every call walks the whole ring.
U64 stoppedClock() { return 0; }

void setUp()
{
  static bool ready = [] {
    Con::init();
    NetStringTable::create();
    Sim::init();
    (new KVG::KVMsgRouter)->Init();
    (new KVG::ObjectMan)->Init();
    KVG::KVGameObjDB::SetCounter(stoppedClock, 1000000);
    // The body is empty, so the scripted row measures the call and not any script work.
    Con::evaluate("function BenchCmp::onUpdate(%this, %dt) { }", false, nullptr);
    return true;
  }();
  (void)ready;
}

// Shared body of both component benchmarks; only the scripted flag differs, so the gap between
// their rows is the price of the script call.
void walk(benchmark::State &state, bool scripted)
{
  setUp();
  KVG::ObjectMan *manager = KVG::ObjectMan::GetSingleton();
  std::vector<BenchCmp *> components;
  for (S64 i = 0; i < state.range(0); ++i) {
    BenchCmp *component = new BenchCmp;
    component->scripted = scripted;
    component->registerObject();
    // Ids from 1000000 up are bare numbers with no game object made for them here.
    manager->AddComponentToObject(U32(1000000 + i), component);
    components.push_back(component);
  }
  for (auto _ : state)
    manager->GetDatabase()->Update(0.016f);
  const double updated = double(state.iterations()) * double(state.range(0));
  state.SetItemsProcessed(S64(updated));
  // kIsRate divides by the elapsed seconds, so dividing by 1000 first gives updates per
  // millisecond: 10,000,000 updates in 2 s show as 5,000.
  state.counters["per_ms"] = benchmark::Counter(updated / 1000.0, benchmark::Counter::kIsRate);
  // Emptying the manager again matters because it outlives the run: leftovers would be walked, and
  // timed, in the next one.
  for (BenchCmp *component : components) {
    manager->RemoveComponentFromObject(component);
    component->deleteObject();
  }
}

void BM_NativeComponentUpdates(benchmark::State &state) { walk(state, false); }
void BM_ScriptedComponentUpdates(benchmark::State &state) { walk(state, true); }

void BM_MessagesPostedAndDelivered(benchmark::State &state)
{
  setUp();
  KVG::KVMsgRouter *router = KVG::KVMsgRouter::GetSingleton();
  BenchHandler handler;
  // The type number must be the one KVToolPurchaseMsg carries, or nothing reaches the handler.
  router->RegisterHandler(&handler, 28);
  const S64 batch = state.range(0);
  for (auto _ : state) {
    for (S64 i = 0; i < batch; ++i) {
      KVG::KVToolPurchaseMsg *msg = new KVG::KVToolPurchaseMsg;
      msg->SetToolId(U32(i));
      router->PostMsg(msg, KVG::MRT_LOCAL);
    }
    // Delivery takes two steps: the router hands the posted batch to its handlers, then the
    // handler works off its own queue. Both are inside the timing.
    router->DispatchPostedMsgs();
    handler.ProcessQueue();
  }
  // The handler lives on this stack frame, so the router must let go of it before the function
  // returns.
  router->UnregisterHandlerFromAll(&handler);
  const double delivered = double(state.iterations()) * double(batch);
  state.SetItemsProcessed(S64(delivered));
  state.counters["per_ms"] = benchmark::Counter(delivered / 1000.0, benchmark::Counter::kIsRate);
}

} // namespace

// The console, sim, router and object manager, once per run (shared with worldBench.cpp).
void benchSetUp() { setUp(); }

BENCHMARK(BM_NativeComponentUpdates)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptedComponentUpdates)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessagesPostedAndDelivered)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
