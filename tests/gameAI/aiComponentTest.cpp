// The AI component on a game object made through the object manager: its
// action queue, reactions, swaps, saved record, the AI manager's run-time
// section, the stimuli and the script surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "aiTestSupport.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiFlocking.h"
#include "game/AI/aiLinkFill.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/cCmpAI.h"
#include "game/Message/kvGameObjMsgs.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/FileStream.h"
#include "support/consoleRecorder.h"
#include "xmlTestSupport.h"

using KVG::AIMan;
using KVG::AIState;
using KVG::CCmpAI;

namespace {

// Actions: A, B and Low are retained; names ending in "pf" push to the
// front. Each action has its own machine "m_<action>" of node "Rec".
std::string Settings(const std::string &components)
{
  // One row gives both the action's definition and its state machine, so the two cannot drift
  // apart. The field extra is XML placed as it stands inside the definition.
  struct Action {
    const char *name;
    int priority;
    bool retained, pushfront;
    const char *extra;
  };
  // A smaller priority number goes ahead of a larger one, so Low with 9 waits behind the actions
  // with 5, and scatter with 1 comes before them all. The tests of the queue rely on exactly these
  // numbers and flags.
  const Action actions[] = {{"A", 5, true, false, ""},       {"B", 5, true, false, ""},
                            {"Bpf", 5, true, true, ""},      {"Low", 9, true, false, ""},
                            {"Plain", 5, false, false, ""},  {"employ", 5, true, false, ""},
                            {"quitjob", 5, false, false, ""}, {"pickup", 5, false, false, ""},
                            {"Tool", 5, false, false, "<toolDisabled>1</toolDisabled>"},
                            {"Neutral", 5, false, false, "<neutral>1</neutral>"},
                            {"scatter", 1, false, false, ""}};
  std::string machines, defs;
  for (const Action &a : actions) {
    machines += std::string("<m_") + a.name + "><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_" + a.name + ">";
    defs += std::string("<") + a.name + "><priority>" + std::to_string(a.priority) + "</priority><retained>" +
            (a.retained ? "1" : "0") + "</retained><pushfront>" + (a.pushfront ? "1" : "0") + "</pushfront>" +
            a.extra + "</" + a.name + ">";
  }
  // These machines belong to no action. The prototypes use them as behaviours, monitors, protest
  // and reaction rungs, and they have to be defined here or loading reports them as unknown.
  for (const char *m : {"wander", "mon", "r1", "r5", "r10", "idle2"})
    machines += std::string("<") + m + "><state node=\"Rec\" exit=\"STATE COMPLETE\"/></" + m + ">";
  return "<ai_manager><states><Rec/></states><state_machines>" + machines +
         "</state_machines><pathing_grids><g>land</g></pathing_grids><actions>" + defs +
         "</actions><components>" + components + "</components></ai_manager>";
}

// Gives each action of the settings its machine, as in "<A>m_A</A>". The names have to match the
// table in Settings, since an action without a definition is reported on the console and left out.
std::string ActionList()
{
  std::string list;
  for (const char *a : {"A", "B", "Bpf", "Low", "Plain", "employ", "quitjob", "pickup", "Tool", "Neutral", "scatter"})
    list += std::string("<") + a + ">m_" + a + "</" + a + ">";
  return list;
}

// The rungs of "down" are listed from high to low on purpose, to show that the order in the file
// decides the search. The second "threat" block offers wander at level 1, and the expected results
// show that it does not displace the first.
const std::string kReactions = "<reactions><threat><action>r1<level>1</level></action>"
                               "<action>r5<level>5</level></action><action>r10<level>10</level></action></threat>"
                               "<down><action>r10<level>10</level></action><action>r5<level>5</level></action></down>"
                               "<threat><action>wander<level>1</level></action></threat></reactions>";

// Both forms carry the name com_test, so a record saved under one can be loaded under the other.
// The changed form has one behaviour more, a single reaction rung, and neither protest, pathing
// nor monitors.
std::string Prototypes(bool changed = false)
{
  const std::string test =
      changed ? "<com_test><behavior><wander><weight>1</weight></wander><idle2><weight>2</weight></idle2>"
                "<r1><weight>1</weight></r1></behavior><actions>" + ActionList() +
                    "</actions><reactions><threat><action>r1<level>1</level></action></threat></reactions>"
                    "</com_test>"
              : "<com_test><behavior><wander><weight>1</weight><anim>walk</anim></wander>"
                "<idle2><weight>1</weight></idle2></behavior><protest>idle2</protest><actions>" +
                    ActionList() + "</actions>" + kReactions +
                    "<pathing>land<speed>4</speed></pathing><monitorlist><a>mon</a><b>idle2</b></monitorlist>"
                    "</com_test>";
  // These two prototypes are the same in both forms. The first has no behaviours or monitors, and
  // the second starts with an initial action, which a swap to it must queue.
  return test + "<com_drunk><actions>" + ActionList() + "</actions><pathing>land</pathing></com_drunk>" +
         "<com_settler><actions><A>m_A</A><initial>A</initial></actions></com_settler>";
}

// The flags steer the single node: $finish makes it end its machine, otherwise -1 keeps it
// running, and $kill deletes the owner once, from inside the update. OnExit logs the current
// action, so leaving a behaviour, with no action current, adds just ";".
const char *kScripts =
    "function AISMN_Rec::Update(%this, %ai) { $updates++; if ($kill) { $kill = 0; GetThisObject(%ai).delete(); }"
    " if ($finish) ReturnValue(%ai, EndStateMachine());"
    " else ReturnValue(%ai, -1); }"
    "function AISMN_Rec::OnExit(%this, %ai) { $log = $log @ %ai.getCurrAction() @ \";\"; }"
    "function KVGameObj::OnAllActionPerformed(%this) { $allDone++; }"
    "function KVGameObj::onDestroy(%this) { $destroyed++; %this.delete(); }"
    "datablock CCmpAIData(TestAIData) { aicmp = \"com_test\"; speed = 6; };"
    "datablock CCmpAIData(DrunkAIData) { aicmp = \"com_drunk\"; };"
    "datablock CCmpAIData(NoSuchAIData) { aicmp = \"com_missing\"; };";

// The router and the object manager are shared by the whole suite, while settings, owner and
// component are made anew for each test. Script variables outlive a test, so those not reset in
// SetUp have to be set by the test that reads them.
class AIComponentTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    router = new KVG::KVMsgRouter;
    objects = new KVG::ObjectMan;
    objects->Init();
    Con::evaluate(kScripts);
  }
  static void TearDownTestSuite()
  {
    delete objects;
    objects = nullptr;
    delete router;
    router = nullptr;
  }

  void SetUp() override
  {
    // The settings have to be loaded before a component is made, because the component is a copy
    // of the prototype its data block names.
    LoadSettings(Settings(Prototypes()));
    Con::setVariable("$log", "");
    Con::setIntVariable("$allDone", 0);
    Con::setIntVariable("$finish", 0);
    Con::setIntVariable("$destroyed", 0);
    // The owner stands in the middle of cell (10, 10) of the grid, which many tests below use as
    // their starting cell and centre.
    owner = NewOwner(10.5f, 10.5f);
    ai = AddAI(owner, "TestAIData");
    ASSERT_NE(ai, nullptr);
  }
  void TearDown() override
  {
    // Ids are used instead of pointers because scripts in these tests delete owners themselves.
    // The objects go before the AI manager is emptied, so no component is left using its
    // prototypes or grids.
    for (SimObjectId id : made)
      if (SimObject *o = Sim::findObjectById(id))
        o->deleteObject();
    made.clear();
    AIMan::GetSingleton()->Destroy();
    AIMan::GetSingleton()->Clear();
    KVG::CCmpAI::sIsCollectableProp = nullptr;
  }

  // A load error is thrown as a pointer that the handler owns. It becomes a test failure with
  // message and call stack, and the test then continues with whatever was loaded.
  static void LoadSettings(const std::string &text)
  {
    RecordingSink sink;
    auto doc = ParseText(text, sink);
    try {
      AIMan::GetSingleton()->LoadFromXML(doc->GetTopElement());
    } catch (KVG::Exception *e) {
      ADD_FAILURE() << e->GetInnermostMessage().CStr() << " " << e->GetCallStack().CStr();
      delete e;
    }
  }

  // The id is remembered so that TearDown can delete the object, which is why tests can make
  // owners without cleaning up after them.
  KVG::KVGameObj *NewOwner(F32 x, F32 y, S32 team = KVG::OST_PLAYER)
  {
    auto *o = new KVG::KVGameObj;
    o->setDataBlock(OwnerData());
    o->setPosition(Point3F(x, y, 0));
    o->SetTeam(team);
    EXPECT_TRUE(o->registerObject());
    made.push_back(o->getId());
    return o;
  }

  // A game object is added only with its data block.
  static KVG::KVGameObjData *OwnerData()
  {
    if (auto *data = dynamic_cast<KVG::KVGameObjData *>(Sim::findObject("AIOwnerData")))
      return data;
    auto *data = new KVG::KVGameObjData;
    data->assignId();
    if (!data->registerObjectWithName("AIOwnerData")) {
      // An object that failed to register belongs to nobody else, so it is deleted here.
      delete data;
      return nullptr;
    }
    return data;
  }

  // Gives null when the data block names an unknown prototype: the exception is dropped on
  // purpose, because one test expects that outcome, and other callers check the pointer. The
  // object manager attaches the component to the owner by id.
  static CCmpAI *AddAI(KVG::KVGameObj *to, const char *data)
  {
    auto *block = dynamic_cast<KVG::IDataComponentData *>(Sim::findObject(data));
    KVG::IComponent *component = nullptr;
    try {
      component = objects->CreateComponentFromData(block);
    } catch (KVG::Exception *e) {
      delete e;
    }
    if (!component)
      return nullptr;
    objects->AddComponentToObject(to->getId(), component);
    return dynamic_cast<CCmpAI *>(component);
  }

  // Lists the action names from front to back, so "A B" means that A runs and B waits. Without an
  // argument it reads the fixture's own component.
  std::string Queue(CCmpAI *of = nullptr) const
  {
    std::string text;
    for (const KVG::CCmpAI_Action &a : (of ? of : ai)->GetActionList())
      text += std::string(text.empty() ? "" : " ") + a.action.CStr();
    return text;
  }

  static KVG::AIParams Target(S32 id)
  {
    KVG::AIParams p;
    p.target = id;
    return p;
  }

  static std::string FileBytes(const std::string &path)
  {
    // The file is opened in binary mode and read up to the default iterator, which marks the end
    // of the stream, so zero bytes and line ends are kept for the comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

public:
  // These members are public because the queue test reaches them through a reference to this base
  // class, and a derived test may not use protected members that way.
  static inline KVG::KVMsgRouter *router = nullptr;
  static inline KVG::ObjectMan *objects = nullptr;
  KVG::KVGameObj *owner = nullptr;
  CCmpAI *ai = nullptr;
  std::vector<SimObjectId> made;
};

// Builds a queue entry for SetActionList, which puts it in place without the checks and reordering
// of PerformAction. The machine name has to follow the same "m_" pattern as ActionList.
KVG::CCmpAI_Action Queued(const char *action, S32 target = 0)
{
  KVG::CCmpAI_Action a;
  a.action = action;
  a.machine = KVG::KVString("m_") + action;
  a.params.target = target;
  return a;
}

} // namespace

TEST_F(AIComponentTest, MadeFromItsDataBlock)
{
  EXPECT_STREQ(ai->GetPrototypeName().CStr(), "com_test");
  EXPECT_EQ(ai->GetOwnerId(), owner->getId());
  ASSERT_NE(ai->GetPathing(), nullptr);
  // The data block's speed wins over the prototype's.
  EXPECT_FLOAT_EQ(ai->GetPathing()->GetBaseSpeed(), 6.0f);
  // The counts come from the prototype: wander and idle2 as behaviours, and the two entries of its
  // monitor list.
  EXPECT_EQ(ai->GetBehaviourCount(), 2);
  EXPECT_EQ(ai->GetMonitorCount(), 2);
  EXPECT_TRUE(ai->HasActionDefinition("Plain"));
  // The pathing agent can be found through the owner's id, so other code can reach it without
  // knowing the component.
  EXPECT_EQ(KVG::FindPathingAgent(owner->getId()), ai->GetAgent());
  // Scripts ask the owner for its AI by the prototype's name.
  EXPECT_STREQ(Con::evaluateFormatted("return %d.GetAIName();", owner->getId()), "com_test");
  // An unknown prototype is a console line and no component.
  ConsoleRecorder recorder;
  KVG::KVGameObj *other = NewOwner(20, 20);
  EXPECT_EQ(AddAI(other, "NoSuchAIData"), nullptr);
  EXPECT_TRUE(recorder.mentions("com_missing"));
  EXPECT_STREQ(Con::evaluateFormatted("return %d.GetAIName();", other->getId()), "Object has no AI");
}

TEST_F(AIComponentTest, UnknownMachinesAreConsoleLines)
{
  ConsoleRecorder recorder;
  // One prototype holds an unknown behaviour machine, action and monitor, and each has to be named
  // on the console. The word "initial" sits among the actions but selects the first one, so it
  // must not be reported as an unknown action.
  LoadSettings(Settings("<com_bad><behavior><nosuchmachine><weight>1</weight></nosuchmachine></behavior>"
                        "<actions><nosuchaction>m_A</nosuchaction><A>m_A</A><initial>A</initial></actions>"
                        "<monitorlist><m>nosuchmonitor</m></monitorlist></com_bad>"));
  EXPECT_TRUE(recorder.mentions("nosuchmachine"));
  EXPECT_TRUE(recorder.mentions("nosuchmonitor"));
  EXPECT_TRUE(recorder.mentions("nosuchaction"));
  EXPECT_FALSE(recorder.mentions("\"initial\""));
  // Such states finish at once: a copy runs its tick without harm.
  CCmpAI *bad = AIMan::GetSingleton()->CloneComponent("com_bad");
  ASSERT_NE(bad, nullptr);
  // The unknown action is left out while the valid one beside it is kept, so one bad entry does
  // not cost the rest of the list.
  EXPECT_FALSE(bad->HasActionDefinition("nosuchaction"));
  EXPECT_TRUE(bad->HasActionDefinition("A"));
  bad->Update(0.1f, 0);
  // The copy was made without an owner and added to no object, so the test has to delete it.
  delete bad;
}

TEST_F(AIComponentTest, QueueRules)
{
  struct Case {
    const char *what;
    // The steps take the fixture as an argument, so the table can hold them as plain functions
    // that act on whichever test runs them.
    std::function<void(AIComponentTest &)> steps;
    const char *queue;
    const char *exits;
    int allDone;
  };
  // A target of 0 means that no parameters are passed at all, which is a different call from one
  // with a target and is treated differently when the same action is queued twice.
  auto perform = [](AIComponentTest &t, const char *name, S32 target = 0) {
    KVG::AIParams p = Target(target);
    return t.ai->PerformAction(name, target ? &p : nullptr);
  };
  // In the first case Plain is running and not retained, so A drops it: its exit is logged and, as
  // the queue was empty for a moment, the finished count goes to 1. In the pickup cases A stays at
  // the front and only waiting entries go, so no exit is logged. An object's id decides whether
  // employ goes along with its pickup.
  const Case cases[] = {
      {"a new action drops what is not retained", [&](auto &t) { perform(t, "Plain"), perform(t, "A"); }, "A",
       "Plain;", 1},
      {"equal priority queues behind", [&](auto &t) { perform(t, "A"), perform(t, "B"); }, "A B", "", 0},
      {"pushfront pre-empts the running one", [&](auto &t) { perform(t, "A"), perform(t, "Bpf"); }, "Bpf A", "A;",
       0},
      {"a larger number goes last", [&](auto &t) { perform(t, "A"), perform(t, "B"), perform(t, "Low"); }, "A B Low",
       "", 0},
      {"a smaller number pre-empts", [&](auto &t) { perform(t, "Low"), perform(t, "A"); }, "A Low", "Low;", 0},
      {"quitjob removes a retained employ", [&](auto &t) { perform(t, "employ"), perform(t, "A"), perform(t, "quitjob"); },
       "A quitjob", "employ;", 0},
      {"a dropped collectable pickup takes employ with it",
       [&](auto &t) {
         KVG::CCmpAI::sIsCollectableProp = [](S32 id) { return id == 77; };
         t.ai->SetActionList({Queued("A"), Queued("pickup", 77), Queued("employ")});
         perform(t, "B");
       },
       "A B", "", 0},
      {"a pickup of anything else leaves employ",
       [&](auto &t) {
         KVG::CCmpAI::sIsCollectableProp = [](S32 id) { return id == 77; };
         t.ai->SetActionList({Queued("A"), Queued("pickup", 78), Queued("employ")});
         perform(t, "B");
       },
       "A employ B", "", 0},
      {"one target is queued once",
       [&](auto &t) {
         EXPECT_TRUE(perform(t, "A", 5));
         EXPECT_FALSE(perform(t, "A", 5));
       },
       "A", "", 0},
      {"no target queues twice", [&](auto &t) { perform(t, "A"), perform(t, "A"); }, "A A", "", 0},
      {"tool actions pass while the queue is empty",
       [&](auto &t) {
         t.ai->toolsDisabled = 1;
         EXPECT_TRUE(perform(t, "Tool"));
         EXPECT_FALSE(perform(t, "Tool"));
       },
       "Tool", "", 0},
      {"an unknown action is refused", [&](auto &t) { EXPECT_FALSE(perform(t, "Nonesuch")); }, "", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The queue is emptied before the log and the counter are cleared, because dropping a running
    // action of the previous case can itself write to both.
    ai->SetActionList({});
    Con::setVariable("$log", "");
    Con::setIntVariable("$allDone", 0);
    ai->toolsDisabled = 0;
    c.steps(*this);
    EXPECT_EQ(Queue(), c.queue);
    EXPECT_STREQ(Con::getVariable("$log"), c.exits);
    EXPECT_EQ(Con::getIntVariable("$allDone"), c.allDone);
  }
}

TEST_F(AIComponentTest, TheTickRunsTheFrontActionThenBehaviours)
{
  ai->PerformAction("A", nullptr);
  ai->PerformAction("B", nullptr);
  // With $finish at 0 the node keeps running, so a tick starts A and leaves the queue alone.
  ai->Update(0.1f, 0);
  EXPECT_EQ(Queue(), "A B");
  Con::setIntVariable("$finish", 1);
  // One tick ends one action: A leaves, and B stays in the queue although its node would finish at
  // once too. The callback for an empty queue therefore comes only with the next tick.
  ai->Update(0.1f, 0);
  EXPECT_EQ(Queue(), "B");
  EXPECT_EQ(Con::getIntVariable("$allDone"), 0);
  ai->Update(0.1f, 0);
  EXPECT_EQ(Queue(), "");
  EXPECT_EQ(Con::getIntVariable("$allDone"), 1);
  // Then a behaviour is picked and runs.
  Con::setIntVariable("$finish", 0);
  // The queue is empty now, so this tick turns to the behaviours. The node has to keep running
  // again, or the chosen behaviour could be over before the test looks at it.
  ai->Update(0.1f, 0);
  ASSERT_NE(ai->GetCurrentBehaviour(), nullptr);
  // A neutral owner runs only neutral actions; others leave one per tick.
  owner->SetTeam(KVG::OST_NEUTRAL);
  // The tick removes A without putting anything else in motion, and the second tick shows that the
  // neutral action stays once it has reached the front.
  ai->SetActionList({Queued("A"), Queued("Neutral")});
  ai->Update(0.1f, 0);
  EXPECT_EQ(Queue(), "Neutral");
  ai->Update(0.1f, 0);
  EXPECT_EQ(Queue(), "Neutral");
}

TEST_F(AIComponentTest, AnOwnerDeletedByANodeTakesItsAIWithIt)
{
  ai->PerformAction("A", nullptr);
  ai->PerformAction("B", nullptr);
  // The ids are taken now because the owner's pointer is dead after the update, and looking up an
  // id is then the way to ask whether an object still exists.
  const SimObjectId aiId = ai->getId(), ownerId = owner->getId();
  // The node deletes the owner and then also reports its machine as finished. The component has to
  // notice the deletion when the callback returns, before it acts on that result.
  Con::setIntVariable("$kill", 1);
  Con::setIntVariable("$finish", 1);
  Con::setIntVariable("$updates", 0);
  ai->Update(0.1f, 0);
  EXPECT_EQ(Sim::findObjectById(ownerId), nullptr);
  // Nothing ran after the callback: the finished front action stayed.
  EXPECT_EQ(Con::getIntVariable("$updates"), 1);
  EXPECT_EQ(Con::getIntVariable("$allDone"), 0);
  // The component cannot be freed while its own update is still on the stack, so it is only
  // marked. A further tick must do nothing, and the deletion takes place when simulation time
  // moves on.
  ASSERT_EQ(Sim::findObjectById(aiId), ai);
  EXPECT_TRUE(ai->isDeletePending());
  ai->Update(0.1f, 0);
  EXPECT_EQ(Con::getIntVariable("$updates"), 1);
  Sim::advanceTime(1);
  EXPECT_EQ(Sim::findObjectById(aiId), nullptr);
  Con::setIntVariable("$finish", 0);
}

TEST_F(AIComponentTest, ASelectedOwnerPausesBehavioursNotActions)
{
  // The object database's selected group, as the play view fills it.
  KVG::KVObjectDatabase database;
  KVG::KVGameObjList *selection = new KVG::KVGameObjList;
  ASSERT_TRUE(selection->registerObject());
  Sim::getRootGroup()->addObject(selection);
  database.SetSelectedGroup(selection->getId());
  // A behaviour is started before the owner is selected, so that the test can see a running one
  // being stopped and not merely none being chosen.
  ai->Update(0.1f, 0);
  AIState *behaviour = ai->GetCurrentBehaviour();
  ASSERT_NE(behaviour, nullptr);
  selection->AddObject(ai->GetOwnerId());
  Con::setVariable("$log", "");
  ai->Update(0.1f, 0);
  EXPECT_EQ(ai->GetCurrentBehaviour(), nullptr);
  EXPECT_EQ(ai->aiActive, 0);
  // The single ";" is the behaviour's exit, logged with an empty action name. The second tick must
  // not add another, since there is nothing left to leave.
  EXPECT_STREQ(Con::getVariable("$log"), ";");
  ai->Update(0.1f, 0);
  EXPECT_STREQ(Con::getVariable("$log"), ";");
  // Actions still run.
  ai->PerformAction("A", nullptr);
  Con::setIntVariable("$finish", 1);
  ai->Update(0.1f, 0);
  EXPECT_EQ(Queue(), "");
  Con::setIntVariable("$finish", 0);
}

TEST_F(AIComponentTest, ReactionLadders)
{
  KVG::ReactionDesc &set = ai->GetReactions();
  struct Case {
    const char *reaction;
    F32 level;
    const char *machine;
  };
  // The results fit one rule: the last rung whose level is below the value, or the first rung if
  // there is none. A threat of 7 passes 1 and 5 but not 10, which gives r5. For "down", 5 is not
  // above the rung at 5 and falls back to the first, r10, while 6 gives r5. A level of 0 gives
  // nothing.
  const Case cases[] = {{"threat", 0.5f, "r1"}, {"threat", 3, "r1"},  {"threat", 7, "r5"}, {"threat", 50, "r10"},
                        {"threat", 0, nullptr}, {"down", 1, "r10"},   {"down", 5, "r10"}, {"down", 6, "r5"},
                        {"none", 1, nullptr},   {"", 1, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.reaction) + " " + std::to_string(c.level));
    KVG::ReactionState *state = set.FindReactionState(c.reaction, c.level);
    // No matching rung gives a null state, and the string comparison accepts null on both sides,
    // so such cases need no branch of their own.
    const char *machine = state ? state->GetStateMachineName() : nullptr;
    EXPECT_STREQ(machine, c.machine);
  }
  // Starting drops the running action and keeps the rest; starting it
  // again changes nothing; stopping lets the next action run from state 0.
  ai->PerformAction("A", nullptr);
  ai->PerformAction("B", nullptr);
  EXPECT_TRUE(ai->StartReaction("threat", 7));
  EXPECT_EQ(Queue(), "B");
  EXPECT_TRUE(ai->IsInReaction());
  // The time of 3 seconds is a mark: had the second call started the reaction afresh, the tracker
  // would no longer hold it.
  ai->GetActiveState()->GetTracker().SetTimeInState(3.0f);
  EXPECT_TRUE(ai->StartReaction("threat", 7));
  EXPECT_FLOAT_EQ(ai->GetActiveState()->GetTracker().GetTimeInState(), 3.0f);
  // A level of 0 matches no rung, so the call is refused. The reaction already running has to be
  // ended by StopReaction.
  EXPECT_FALSE(ai->StartReaction("threat", 0));
  ai->StopReaction();
  EXPECT_FALSE(ai->IsInReaction());
  EXPECT_EQ(ai->GetActionState("m_B")->GetTracker().GetStateIndex(), 0);
}

TEST_F(AIComponentTest, SwapsAreSeenTheTickTheyAreQueued)
{
  AIMan *manager = AIMan::GetSingleton();
  // The question is asked through the script, since scripts are what must see a swap before it has
  // been carried out.
  auto isDrunk = [&] {
    return dAtob(Con::evaluateFormatted("return %d.isDrunk();", ai->getId()));
  };
  EXPECT_FALSE(isDrunk());
  manager->QueueComponentSwap(S32(owner->getId()), "com_drunk");
  // The answer already follows the queued swap while the component still has its old prototype.
  // The exchange itself waits for the manager's update.
  EXPECT_TRUE(isDrunk());
  EXPECT_STREQ(ai->GetPrototypeName().CStr(), "com_test");
  ai->PerformAction("A", nullptr);
  // Plain is not retained, yet it survives the swap: the queue is put back as it stood, without
  // going through the rules for a new action.
  ai->PerformAction("Plain", nullptr);
  manager->Update(0.1f);
  EXPECT_STREQ(ai->GetPrototypeName().CStr(), "com_drunk");
  EXPECT_TRUE(isDrunk());
  EXPECT_EQ(manager->GetSwapCount(), 0);
  // The queue as it was comes back after the copy.
  EXPECT_EQ(Queue(), "A Plain");
  manager->QueueComponentSwap(S32(owner->getId()), "com_settler");
  EXPECT_FALSE(isDrunk());
  // A swap for an object without AI goes without effect; the new
  // prototype's initial action is queued.
  manager->QueueComponentSwap(12345678, "com_drunk");
  manager->Update(0.1f);
  EXPECT_STREQ(ai->GetPrototypeName().CStr(), "com_settler");
  EXPECT_EQ(manager->GetSwapCount(), 0);
}

// A reset behaviour holds its prototype's strings again, whatever the run
// changed, added or removed.
TEST_F(AIComponentTest, ResetBehaviourTakesThePrototypesStrings)
{
  // The behaviour is looked up by its machine name, because its position in the list is no part of
  // what is tested. It is the one whose prototype has an "anim" string.
  KVG::AIState *wander = nullptr;
  for (S32 i = 0; i < ai->GetBehaviourCount(); i++)
    if (std::string(ai->GetBehaviour(i)->GetStateMachineName()) == "wander")
      wander = ai->GetBehaviour(i);
  ASSERT_NE(wander, nullptr);
  KVG::KVStringTable &strings = wander->GetStringVariables();
  // The first reset sets the baseline for the count. The prototype has to hold more than one
  // string, so that a reset that restored just "anim" would be noticed.
  wander->Reset();
  const S32 count = strings.GetCount();
  ASSERT_GT(count, 1);
  // The values are chosen to defeat shortcuts: "walks" begins with the right value, "pace" is an
  // extra name, and the last change keeps the value and the count but writes the name in capitals.
  // All of them work on the same table, each starting from the reset before it.
  const std::function<void()> changes[] = {
      [] {},
      [&] { wander->SetStringVariable("anim", "run"); },
      [&] { wander->SetStringVariable("anim", "walks"); },
      [&] { wander->SetStringVariable("pace", "slow"); },
      [&] { strings.RemoveByName("anim"); },
      [&] {
        strings.RemoveByName("anim");
        strings.InsertKey("ANIM", "walk");
      },
  };
  for (size_t i = 0; i < std::size(changes); i++) {
    changes[i]();
    wander->Reset();
    const char *name = nullptr;
    EXPECT_EQ(strings.GetCount(), count) << "change " << i;
    EXPECT_STREQ(wander->GetStringVariable("anim"), "walk") << "change " << i;
    // The value alone would not show the last change undone, so the stored spelling of the name is
    // read back as well.
    ASSERT_TRUE(strings.GetKeyName(KVG::HashString("anim"), name));
    EXPECT_STREQ(name, "anim") << "change " << i;
  }
}

TEST_F(AIComponentTest, RecordRoundTripsByteForByte)
{
  const std::string a = testing::TempDir() + "ai_record_a.bin", b = testing::TempDir() + "ai_record_b.bin";
  // The steps below give the parts of the record values that differ from a new component: a
  // running and a waiting action, parameters, a disabled action, a backup list, flags, a state
  // variable and a monitor's string. A field left at its default could be lost without the
  // comparison showing it.
  ai->PerformAction("A", nullptr);
  KVG::AIParams at;
  at.x = 3;
  at.y = 4;
  ai->PerformAction("Low", &at);
  ai->Update(0.25f, 0);
  ai->DisableAction("Plain");
  ai->BackupRetainedActionList();
  ai->SetRestoreRetained(true);
  ai->ignoreHigherPriority = 1;
  ai->GetActionState("m_A")->SetStateVariable(2, 1.5f);
  ai->GetMonitor(1).SetStringVariable("seen", "yes");
  {
    KVG::FileStream out(a.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(ai->SaveToFile(out));
    // The number after the record is a marker. Reading it back in the right place proves that
    // loading took exactly as many bytes as saving wrote, even where a wrong length would do no
    // visible harm.
    out.WriteInt(0x5a5a);
    ASSERT_TRUE(out.Close());
  }
  // The copy's owner stands elsewhere on purpose, so anything the load failed to overwrite would
  // make the second file differ.
  CCmpAI *copy = AddAI(NewOwner(30.5f, 30.5f), "TestAIData");
  ASSERT_NE(copy, nullptr);
  {
    KVG::FileStream in(a.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(copy->LoadFromFile(in));
    EXPECT_EQ(in.ReadInt(), 0x5a5a);
  }
  EXPECT_EQ(copy->GetActionList().size(), 2u);
  // The action was disabled as "Plain", and the lookup ignores the case of the name.
  EXPECT_TRUE(copy->IsActionDisabled("plain"));
  {
    KVG::FileStream out(b.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(copy->SaveToFile(out));
    out.WriteInt(0x5a5a);
    ASSERT_TRUE(out.Close());
  }
  // The owner's position travels in the pathing record: put it back.
  EXPECT_EQ(FileBytes(a), FileBytes(b));
  std::remove(a.c_str());
  std::remove(b.c_str());
}

TEST_F(AIComponentTest, RecordLoadsIntoAChangedPrototype)
{
  const std::string path = testing::TempDir() + "ai_record_changed.bin";
  ai->PerformAction("A", nullptr);
  ai->Update(0.25f, 0);
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(ai->SaveToFile(out));
    out.WriteInt(0x5a5a);
    ASSERT_TRUE(out.Close());
  }
  // The old component has to go before the settings are replaced, because its prototype is about
  // to change. After this the fixture's owner and ai must not be used, and only the file carries
  // the saved state on.
  for (SimObjectId id : made)
    if (SimObject *o = Sim::findObjectById(id))
      o->deleteObject();
  made.clear();
  // Now "com_test" has three behaviours, one reaction rung, no monitors
  // and no pathing: the saved counts hold and nothing else moves.
  LoadSettings(Settings(Prototypes(true)));
  CCmpAI *loaded = AddAI(NewOwner(5.5f, 5.5f), "TestAIData");
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetPathing(), nullptr);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    // The record holds monitors, reactions and pathing that this component lacks. The load still
    // has to read past them, and the marker after it shows whether it did.
    ASSERT_TRUE(loaded->LoadFromFile(in));
    EXPECT_EQ(in.ReadInt(), 0x5a5a);
  }
  EXPECT_EQ(loaded->GetBehaviourCount(), 3);
  EXPECT_EQ(loaded->GetMonitorCount(), 0);
  EXPECT_EQ(loaded->GetActionList().size(), 1u);
  // And a component without pathing writes a whole record.
  {
    // The same file is written again, now from the component without pathing, so the record that
    // follows is read from a new start.
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    EXPECT_TRUE(loaded->SaveToFile(out));
    out.WriteInt(0x5a5a);
    ASSERT_TRUE(out.Close());
  }
  CCmpAI *again = AddAI(NewOwner(6.5f, 6.5f), "TestAIData");
  KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
  ASSERT_TRUE(again->LoadFromFile(in));
  EXPECT_EQ(in.ReadInt(), 0x5a5a);
  std::remove(path.c_str());
}

// A component saved while swapped to another prototype ("com_drunk") comes
// back as that prototype into one made as "com_test", and saves the same
// bytes again.
TEST_F(AIComponentTest, RecordOfASwappedComponentRoundTripsByteForByte)
{
  const std::string a = testing::TempDir() + "ai_swapped_a.bin", b = testing::TempDir() + "ai_swapped_b.bin";
  // The swap is carried out by the update, so the record is saved under the name of the second
  // prototype while the owner's data block still names the first.
  AIMan::GetSingleton()->QueueComponentSwap(S32(owner->getId()), "com_drunk");
  AIMan::GetSingleton()->Update(0.1f);
  ASSERT_STREQ(ai->GetPrototypeName().CStr(), "com_drunk");
  ai->PerformAction("Low", nullptr);
  ai->Update(0.25f, 0);
  auto save = [](CCmpAI *from, const std::string &path) {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    EXPECT_TRUE(from->SaveToFile(out));
    out.WriteInt(0x5a5a);
    EXPECT_TRUE(out.Close());
  };
  save(ai, a);
  // The new owner stands where the first one stood, and the component starts as com_test, so
  // loading has to change the prototype before it can place the saved values.
  CCmpAI *copy = AddAI(NewOwner(10.5f, 10.5f), "TestAIData");
  ASSERT_NE(copy, nullptr);
  ASSERT_STREQ(copy->GetPrototypeName().CStr(), "com_test");
  {
    KVG::FileStream in(a.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(copy->LoadFromFile(in));
    EXPECT_EQ(in.ReadInt(), 0x5a5a);
  }
  EXPECT_STREQ(copy->GetPrototypeName().CStr(), "com_drunk");
  // The second prototype defines no behaviours or monitors, so counts of 0 show that those of
  // com_test did not stay behind after the load.
  EXPECT_EQ(copy->GetBehaviourCount(), 0);
  EXPECT_EQ(copy->GetMonitorCount(), 0);
  save(copy, b);
  EXPECT_EQ(FileBytes(a), FileBytes(b));
  std::remove(a.c_str());
  std::remove(b.c_str());
}

// The other way round: a save of the smaller "com_test" (three behaviours,
// one reaction rung, no protest, monitors or pathing) into the larger one.
TEST_F(AIComponentTest, RecordOfTheChangedPrototypeLoadsIntoTheFirst)
{
  const std::string path = testing::TempDir() + "ai_record_back.bin";
  // Deletes all objects, loads the chosen form of the settings and makes a new component. Pointers
  // from before the call are dead afterwards, including saved after the second call.
  auto restart = [this](bool changed) {
    for (SimObjectId id : made)
      if (SimObject *o = Sim::findObjectById(id))
        o->deleteObject();
    made.clear();
    LoadSettings(Settings(Prototypes(changed)));
    return AddAI(NewOwner(7.5f, 7.5f), "TestAIData");
  };
  CCmpAI *saved = restart(true);
  ASSERT_NE(saved, nullptr);
  saved->PerformAction("A", nullptr);
  saved->PerformAction("B", nullptr);
  saved->Update(0.25f, 0);
  saved->DisableAction("Plain");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(saved->SaveToFile(out));
    out.WriteInt(0x5a5a);
    ASSERT_TRUE(out.Close());
  }
  CCmpAI *loaded = restart(false);
  ASSERT_NE(loaded, nullptr);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(loaded->LoadFromFile(in));
    EXPECT_EQ(in.ReadInt(), 0x5a5a);
  }
  EXPECT_EQ(loaded->GetBehaviourCount(), 2);
  EXPECT_EQ(loaded->GetMonitorCount(), 2);
  EXPECT_NE(loaded->GetPathing(), nullptr);
  // The component is passed by name, because the fixture's own one was deleted by the restart.
  EXPECT_EQ(Queue(loaded), "A B");
  EXPECT_TRUE(loaded->IsActionDisabled("plain"));
  std::remove(path.c_str());
}

TEST_F(AIComponentTest, RecordWithAnUnknownPrototypeFails)
{
  const std::string path = testing::TempDir() + "ai_record_unknown.bin";
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    // The record begins with the prototype's name, and an unknown one has to stop the load there.
    // The two values after it are just enough to let the stream go on.
    out.WriteString("com_gone");
    out.WriteByte(1);
    out.WriteInt(0);
    ASSERT_TRUE(out.Close());
  }
  ConsoleRecorder recorder;
  KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
  EXPECT_FALSE(ai->LoadFromFile(in));
  EXPECT_TRUE(recorder.mentions("com_gone"));
  std::remove(path.c_str());
}

TEST_F(AIComponentTest, ManagerSectionRoundTrips)
{
  AIMan *manager = AIMan::GetSingleton();
  const std::string a = testing::TempDir() + "ai_section_a.bin", b = testing::TempDir() + "ai_section_b.bin";
  // Each kind of run-time entry gets one member, so an entry lost in the section shows up as a
  // count of 0 after loading.
  manager->QueueRemoval(S32(owner->getId()));
  manager->QueueComponentSwap(S32(owner->getId()), "com_drunk");
  KVG::AI_Flock *flock = manager->CreateFlock();
  ASSERT_NE(flock, nullptr);
  flock->AddMember(owner->getId());
  // The hook stands in for the game's own test, so that an ordinary owner passes as a disaster. It
  // is taken away again at once, before anything else can ask it. AddDisaster answers false here
  // although the disaster is counted.
  AIMan::Disasters().isDisaster = [](S32) { return true; };
  EXPECT_FALSE(manager->AddDisaster(S32(owner->getId())));
  AIMan::Disasters().isDisaster = nullptr;
  EXPECT_EQ(manager->GetDisasterCount(), 1);
  {
    KVG::FileStream out(a.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(manager->Save(out));
    ASSERT_TRUE(out.Close());
  }
  // The manager is emptied first, so the counts checked after loading can come only from the file.
  manager->Destroy();
  {
    KVG::FileStream in(a.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(manager->Load(in));
  }
  EXPECT_EQ(manager->GetRemovalCount(), 1);
  EXPECT_EQ(manager->GetFlockCount(), 1);
  EXPECT_TRUE(manager->IsComponentSwapQueued(S32(owner->getId()), "com_drunk"));
  // A disaster no manager holds comes back as id 0.
  EXPECT_EQ(manager->GetDisasterCount(), 1);
  {
    KVG::FileStream out(b.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(manager->Save(out));
    ASSERT_TRUE(out.Close());
  }
  EXPECT_EQ(FileBytes(a), FileBytes(b));
  // A marker that does not match fails the load.
  std::string bytes = FileBytes(a);
  // Flipping one bit of the last byte is certain to change it whatever it was, and that byte
  // belongs to the marker at the end. The temporary stream closes at the end of its statement, so
  // the file is complete before it is read.
  bytes[bytes.size() - 1] ^= 0x40;
  std::ofstream(b, std::ios::binary) << bytes;
  KVG::FileStream in(b.c_str(), KVG::FileStream::Read);
  EXPECT_FALSE(manager->Load(in));
  std::remove(a.c_str());
  std::remove(b.c_str());
}

TEST_F(AIComponentTest, RemovalLeavesTheTileBeforeOnDestroy)
{
  AIMan *manager = AIMan::GetSingleton();
  KVG::AIPathingGrid *land = manager->GetPathingGrid("land");
  ASSERT_NE(land, nullptr);
  // The owner at (10.5, 10.5) is entered on cell (10, 10). Without this step the later check for
  // an empty cell would pass for the wrong reason.
  ai->ResetPathingPosition();
  ASSERT_TRUE(land->HasOccupants(10, 10));
  // The script's onDestroy deletes the owner during the update, so its id is taken beforehand for
  // the lookup.
  const SimObjectId id = owner->getId();
  manager->QueueRemoval(S32(id));
  manager->Update(0.1f);
  EXPECT_EQ(Con::getIntVariable("$destroyed"), 1);
  EXPECT_EQ(Sim::findObjectById(id), nullptr);
  EXPECT_FALSE(land->HasOccupants(10, 10));
  EXPECT_EQ(manager->GetRemovalCount(), 0);
}

TEST_F(AIComponentTest, ScatterSendsCharactersOffANewFootprint)
{
  AIMan *manager = AIMan::GetSingleton();
  KVG::AIPathingGrid *land = manager->GetPathingGrid("land");
  ai->ResetPathingPosition();
  KVG::KVGameObj *idle = NewOwner(11.5f, 10.5f, KVG::OST_NEUTRAL);
  CCmpAI *neutral = AddAI(idle, "TestAIData");
  ASSERT_NE(neutral, nullptr);
  neutral->ResetPathingPosition();
  // Blocks columns and rows 8 to 12, a square of 25 cells with the owner in its middle, as a new
  // building would. The regions are built after that, since the test below asks for a spot in the
  // same region as cell (20, 10).
  for (S32 r = 8; r <= 12; r++)
    for (S32 c = 8; c <= 12; c++)
      land->SetCellBlocked(c, r, true);
  land->BuildRegions();
  manager->ScatterFromRect(8, 8, 12, 12, 20, 10, false, false);
  ASSERT_EQ(Queue(), "scatter");
  const KVG::AIParams *to = ai->GetActionParams();
  const Point2I cell = land->WorldToCell(Point2F(to->x, to->y));
  EXPECT_FALSE(land->IsCellBlocked(cell.x, cell.y));
  EXPECT_TRUE(land->IsSameRegion(Point2F(to->x, to->y), land->CellToWorld(20, 10)));
  // From cell 10 the nearest column outside 8 to 12 is 7 or 13, which is 3 cells away, so no spot
  // further off than that is accepted.
  EXPECT_LE(std::fabs(to->x - 10.5f) + std::fabs(to->y - 10.5f), 3.0f);
  // The character stands inside the blocked square, so its search has to ignore blocking or it
  // could not find a way out.
  EXPECT_TRUE(ai->GetPathing()->GetSearchFlags() & KVG::kPathIgnoreBlocking);
  // Only the player's characters and animals are sent away.
  EXPECT_TRUE(neutral->GetActionList().empty());
}

TEST_F(AIComponentTest, HappinessEveryInterval)
{
  AIMan *manager = AIMan::GetSingleton();
  Con::evaluate("function AudioPlayHappiness() { $happy++; }");
  Con::setIntVariable("$happy", 0);
  int firstCall = 0;
  // The call is due after 10 seconds, which is 40 steps of 0.25. The limit of 80 ends the loop if
  // it never comes. The step size is an exact binary fraction, so the sum does not drift.
  for (int i = 1; i <= 80 && !firstCall; i++) {
    manager->Update(0.25f);
    if (Con::getIntVariable("$happy") == 1)
      firstCall = i;
  }
  EXPECT_EQ(firstCall, 40);
  EXPECT_FLOAT_EQ(manager->GetHappinessTimer(), 0.0f);
  // A step of 0 must neither move the timer nor bring the call again right after it.
  manager->Update(0.0f);
  EXPECT_FLOAT_EQ(manager->GetHappinessTimer(), 0.0f);
  Con::evaluate("function AudioPlayHappiness() {}");
}

// A selection reaches the manager through the router and is told to each
// object at the next update, whatever the step; a deleted object is skipped.
// With a step of 0 that is all the update does.
TEST_F(AIComponentTest, SelectionsAreToldAtTheNextUpdate)
{
  AIMan *manager = AIMan::GetSingleton();
  // The manager hears of selections only once it is registered with the router. It is a singleton
  // that outlives the test, so it is unregistered again at the end.
  ASSERT_TRUE(manager->RegisterForMsgs());
  // First deletes Second while the manager is still going through the selection, so the list has
  // to be walked by id and each object looked up just before it is told.
  Con::evaluate("function KVGameObj::OnSelect(%this) { $selected = $selected @ %this.getName() @ \";\";"
                " if (%this.getName() $= \"First\") Second.delete(); }");
  Con::setVariable("$selected", "");
  KVG::KVGameObj *first = NewOwner(1, 1), *second = NewOwner(2, 2), *third = NewOwner(3, 3);
  first->assignName("First");
  second->assignName("Second");
  third->assignName("Third");
  auto *select = new KVG::KVGameObjSelectMsg;
  for (KVG::KVGameObj *o : {first, second, third})
    select->AddObjectId(o->getId());
  // An unselect message about First follows, and First is expected to be told of its selection all
  // the same.
  auto *other = new KVG::KVGameObjUnselectMsg;
  other->AddObjectId(first->getId());
  router->SendMsg(select, 0);
  router->SendMsg(other, 0);
  EXPECT_STREQ(Con::getVariable("$selected"), "");
  // A step of 0 (the game waits) does nothing else.
  manager->QueueComponentSwap(S32(owner->getId()), "com_drunk");
  manager->QueueRemoval(S32(third->getId()));
  manager->Update(0.0f);
  EXPECT_STREQ(Con::getVariable("$selected"), "First;Third;");
  EXPECT_EQ(manager->GetSwapCount(), 1);
  EXPECT_EQ(manager->GetRemovalCount(), 1);
  EXPECT_STREQ(ai->GetPrototypeName().CStr(), "com_test");
  // The second update tells nobody again: the list of selected objects is used up by the first.
  manager->Update(0.0f);
  EXPECT_STREQ(Con::getVariable("$selected"), "First;Third;");
  router->UnregisterHandlerFromAll(manager);
  Con::evaluate("function KVGameObj::OnSelect(%this) {}");
}

// Facing turns the owner about z so that its forward axis points at the
// object; an object straight above or below leaves it as it was.
TEST_F(AIComponentTest, FacingTurnsTheOwnerTowardTheObject)
{
  struct Case {
    F32 x, y;
  };
  // The first four points lie along the axes, one in each direction. The last is 3 and 4 away,
  // which normalises to the uneven direction (0.6, 0.8) and would expose swapped axes.
  for (const Case &c : {Case{20.5f, 10.5f}, Case{0.5f, 10.5f}, Case{10.5f, 30.5f}, Case{10.5f, 0.5f}, Case{13.5f, 14.5f}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ai->FaceObject(NewOwner(c.x, c.y));
    Point2F want(c.x - 10.5f, c.y - 10.5f);
    want.normalize();
    const MatrixF m = owner->getTransform();
    Point3F forward;
    // Column 1 of the transform is the owner's y axis, which is its forward direction.
    m.getColumn(1, forward);
    EXPECT_NEAR(forward.x, want.x, 1e-5f);
    EXPECT_NEAR(forward.y, want.y, 1e-5f);
    EXPECT_EQ(owner->getPosition(), Point3F(10.5f, 10.5f, 0));
  }
  const MatrixF before = owner->getTransform();
  ai->FaceObject(NewOwner(10.5f, 10.5f));
  // Exact equality is wanted here: with no direction to turn to, the transform must not even be
  // computed anew, which could bring rounding errors.
  for (S32 i = 0; i < 16; i++)
    EXPECT_EQ(owner->getTransform().m[i], before.m[i]);
  ai->FaceObject(nullptr);
}

// The AI sends its owner on straight moves with itself as the mover; the
// owner's own step walks it, waypoint after waypoint, and the AI's tick
// moves nothing.
TEST_F(AIComponentTest, TheOwnerWalksThePathByItsOwnStep)
{
  // Installs the links between the AI and the game objects that the walk needs, so that the
  // owner's own step and the AI's path can work together.
  KVG::FillAILinks();
  KVG::AIPathingGrid *land = AIMan::GetSingleton()->GetPathingGrid("land");
  // The wall fills column 15 for rows 0 to 19, between the owner and the goal in row 10. The way
  // round leads past row 20, so the path has to have at least one waypoint before the goal.
  for (S32 y = 0; y < 20; y++)
    land->SetCellBlocked(15, y, true);
  land->BuildRegions();
  ai->ResetPathingPosition();
  const Point2F goal(20.5f, 10.5f);
  ASSERT_TRUE(ai->GetPathing()->FindPathNow(goal));
  ASSERT_GE(ai->GetPathing()->GetWaypoints().size(), 2u);
  EXPECT_TRUE(owner->IsMoving());
  EXPECT_EQ(owner->GetDestination(), ai->GetPathing()->GetWaypoints().front());
  const Point3F before = owner->getPosition();
  ai->Update(0.5f, 0);
  EXPECT_EQ(owner->getPosition(), before);
  // The loop ends when the owner stands still and no waypoint is left. The limit of 2000 steps,
  // 200 seconds of game time, keeps a walk that gets stuck from hanging the test.
  for (int i = 0; i < 2000 && (owner->IsMoving() || !ai->GetPathing()->GetWaypoints().empty()); i++)
    owner->StepFrame(0.1f);
  EXPECT_TRUE(ai->GetPathing()->GetWaypoints().empty());
  EXPECT_FALSE(ai->IsMoving());
  EXPECT_NEAR(owner->getPosition().x, goal.x, 0.5f);
  EXPECT_NEAR(owner->getPosition().y, goal.y, 0.5f);
  const Point2I cell = land->WorldToCell(goal);
  EXPECT_TRUE(land->HasOccupants(cell.x, cell.y));
}

// However long the frames, a walk covers its speed times the game time: a
// step that reaches a waypoint goes on toward the next with what is left.
TEST_F(AIComponentTest, LongAndShortStepsWalkTheSameGround)
{
  KVG::FillAILinks();
  KVG::AIPathingGrid *land = AIMan::GetSingleton()->GetPathingGrid("land");
  for (S32 y = 0; y < 20; y++)
    land->SetCellBlocked(15, y, true);
  land->BuildRegions();
  std::vector<Point2F> reached;
  // The same two seconds are cut into 100 steps of 0.02 and then 5 steps of 0.4. A long step that
  // stopped at each waypoint would lose its remainder and end up short of the other walk.
  for (S32 steps : {100, 5}) {
    // Both runs have to start alike, so the old move is cancelled before the owner is put back and
    // its cell on the grid is brought up to date.
    owner->ClearDestination();
    owner->setPosition(Point3F(10.5f, 10.5f, 0));
    ai->ResetPathingPosition();
    ASSERT_TRUE(ai->GetPathing()->FindPathNow(Point2F(20.5f, 10.5f)));
    ASSERT_GE(ai->GetPathing()->GetWaypoints().size(), 2u);
    // Two seconds: past the first waypoint, short of the goal.
    for (S32 i = 0; i < steps; i++)
      owner->StepFrame(2.0f / F32(steps));
    EXPECT_TRUE(owner->IsMoving()) << steps;
    reached.emplace_back(owner->getPosition().x, owner->getPosition().y);
  }
  EXPECT_LT((reached[0] - reached[1]).len(), 0.01f) << reached[0].x << " " << reached[0].y << " / " << reached[1].x
                                                    << " " << reached[1].y;
}

// A wall the grid gets across a walking character's path sends it round to
// the same goal, whether the grid's regions were labelled before or not.
TEST_F(AIComponentTest, AWallAcrossTheWalkersPathSendsItRound)
{
  KVG::FillAILinks();
  KVG::AIPathingGrid *land = AIMan::GetSingleton()->GetPathingGrid("land");
  const Point2F goal(20.5f, 10.5f);
  // True when a waypoint lies in row 20 or beyond, which the way round the wall needs and the
  // direct way along row 10 does not.
  auto detour = [&] {
    for (const Point2F &p : ai->GetPathing()->GetWaypoints())
      if (land->WorldToCell(p).y >= 20)
        return true;
    return false;
  };
  for (bool labelled : {false, true}) {
    // Takes down the wall that the first round left, so each round begins with an open path. In
    // the first round the regions have not been built yet.
    for (S32 y = 0; y < 20; y++)
      land->SetCellBlocked(15, y, false);
    if (labelled)
      land->BuildRegions();
    owner->ClearDestination();
    owner->setPosition(Point3F(10.5f, 10.5f, 0));
    ai->ResetPathingPosition();
    ASSERT_TRUE(ai->GetPathing()->FindPathNow(goal));
    ASSERT_FALSE(detour()) << labelled;
    for (S32 y = 0; y < 20; y++)
      land->SetCellBlocked(15, y, true);
    // Names the changed area by corner and size: column 15 from row 0, 1 wide and 20 high. The new
    // path has to come from this call alone, as neither the owner nor the AI is stepped before the
    // check.
    land->RebuildRegions(15, 0, 1, 20);
    EXPECT_TRUE(detour()) << labelled;
    EXPECT_EQ(ai->GetPathing()->GetWaypoints().back(), goal) << labelled;
  }
}

// What the game objects ask the AI: blocked cells and paths on grid "land",
// and whether and where a stuck character may be sent.
TEST_F(AIComponentTest, AnswersTheGameObjectsPathAndRescueQuestions)
{
  KVG::FillAILinks();
  KVG::AIPathingGrid *land = AIMan::GetSingleton()->GetPathingGrid("land");
  // The wall runs through 500 rows here, so unlike the short walls of the tests above it leaves no
  // way round and splits the two sides.
  for (S32 y = 0; y < 500; y++)
    land->SetCellBlocked(15, y, true);
  land->BuildRegions();
  KVG::GameObjHooks &hooks = KVG::gGameObjHooks;
  EXPECT_TRUE(hooks.isCellBlocked(15, 3));
  EXPECT_FALSE(hooks.isCellBlocked(14, 3));
  // The first pair lies on one side of the wall. The second lies on opposite sides, and the third
  // ends in the wall itself, which counts as not connected.
  EXPECT_TRUE(hooks.pathConnected(Point2F(10.5f, 10.5f), Point2F(3.5f, 40.5f)));
  EXPECT_FALSE(hooks.pathConnected(Point2F(10.5f, 10.5f), Point2F(20.5f, 10.5f)));
  EXPECT_FALSE(hooks.pathConnected(Point2F(10.5f, 10.5f), Point2F(15.5f, 10.5f)));

  EXPECT_TRUE(hooks.aiReadyForRescue(owner));
  // These settings define no action called "move", yet disabling it by name is enough to make the
  // character unavailable for a rescue.
  ai->DisableAction("move");
  EXPECT_FALSE(hooks.aiReadyForRescue(owner));
  ai->EnableAction("move");
  ai->PerformAction("A", nullptr);
  EXPECT_FALSE(hooks.aiReadyForRescue(owner));
  ai->PopAllActions();
  EXPECT_TRUE(hooks.aiReadyForRescue(owner));
  // An object without an AI component is not ready either, so the hook has to cope with finding
  // none.
  EXPECT_FALSE(hooks.aiReadyForRescue(NewOwner(30.5f, 30.5f)));

  ai->ResetPathingPosition();
  hooks.aiMoveTo(owner, Point2F(12.5f, 14.5f));
  EXPECT_TRUE(ai->IsMoving());
  EXPECT_EQ(owner->GetDestination(), Point2F(12.5f, 14.5f));
}

// A straight move takes the object off its cell on grid "land" and off the
// destination's; one to the origin leaves the cells there alone.
TEST_F(AIComponentTest, AMoveTakesTheObjectOffItsCellAndTheDestinations)
{
  KVG::FillAILinks();
  KVG::AIPathingGrid *land = AIMan::GetSingleton()->GetPathingGrid("land");
  const SimObjectId self = owner->getId(), other = NewOwner(30.5f, 30.5f)->getId();
  const Point2I here = land->WorldToCell(Point2F(10.5f, 10.5f));
  // The flag says whether the object must be gone from the destination's cell too. For a move to
  // (0, 0) it stays there, because that point is taken as no destination.
  struct Case {
    Point2F to;
    bool leavesDestination;
  } cases[] = {{Point2F(14.5f, 10.5f), true}, {Point2F(0.0f, 0.0f), false}};
  for (const Case &c : cases) {
    const Point2I there = land->WorldToCell(c.to);
    // The object is entered on both cells, and another one on the destination, so the test can
    // tell the removal of this object from the clearing of a whole cell.
    land->AddOccupant(here.x, here.y, self);
    land->AddOccupant(there.x, there.y, self);
    land->AddOccupant(there.x, there.y, other);
    owner->MoveToDestination(c.to, 2.0f, 0);
    EXPECT_FALSE(land->IsOccupiedBy(here.x, here.y, self)) << c.to.x;
    EXPECT_EQ(land->IsOccupiedBy(there.x, there.y, self), !c.leavesDestination) << c.to.x;
    EXPECT_TRUE(land->IsOccupiedBy(there.x, there.y, other)) << c.to.x;
    owner->ClearDestination();
    // The entries are removed again, since the case of the origin leaves the object on its cell
    // and the grid is shared by both cases.
    land->RemoveOccupant(there.x, there.y, self);
    land->RemoveOccupant(there.x, there.y, other);
  }
}

TEST(AIStimulusTest, IdsRemovalAndContains)
{
  KVG::AIStimulusList list;
  EXPECT_EQ(list.AddStimulus(KVG::AIStimulus(1, "threat", 2, 10, 10, true)), 0);
  EXPECT_EQ(list.AddStimulus(KVG::AIStimulus(2, "threat", 2, 10, 10, true)), 1);
  EXPECT_EQ(list.AddStimulus(KVG::AIStimulus(1, "noise", 2, 10, 10, true)), 2);
  list.RemoveStimuliOf(2);
  EXPECT_EQ(list.GetCount(), 2);
  // The id is 3 although only two entries are left: ids count on and are not used again after a
  // removal. Removing source 1 then takes two entries at once and leaves the default one.
  EXPECT_EQ(list.AddStimulus(KVG::AIStimulus()), 3);
  list.RemoveStimuliOf(1);
  EXPECT_EQ(list.GetCount(), 1);

  const KVG::AIStimulus circle(0, "threat", 2, 10, 10, true);
  struct Case {
    F32 x, y;
    bool inside;
  };
  // With a radius of 2 the squared limit is 4. The point (11, 11) gives 1 + 1 = 2 and lies inside,
  // (11.5, 11.5) gives 4.5 and lies outside. A point exactly on the rim, such as (12, 10), counts
  // as inside.
  for (const Case &c : {Case{11, 11, true}, Case{12, 10, true}, Case{11.5f, 11.5f, false}, Case{10, 12.01f, false},
                        Case{8, 10, true}})
    EXPECT_EQ(circle.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(AIComponentTest, StimuliFollowTheirSourceAndGoWithIt)
{
  KVG::AIStimulusList list;
  KVG::KVGameObj *source = NewOwner(4, 4);
  // The last argument decides whether the stimulus is fixed. With false it follows its source,
  // with true it keeps its own position, but both go when the source is deleted.
  list.AddStimulus(KVG::AIStimulus(S32(source->getId()), "threat", 3, 4, 4, false));
  list.AddStimulus(KVG::AIStimulus(S32(source->getId()), "noise", 3, 0, 0, true));
  // Refresh reports whether something changed, so it answers false while the source stands where
  // the stimulus was made.
  EXPECT_FALSE(list.Refresh());
  source->setPosition(Point3F(6, 7, 0));
  EXPECT_TRUE(list.Refresh());
  EXPECT_FLOAT_EQ(list.GetStimuli()[0].x, 6.0f);
  EXPECT_FLOAT_EQ(list.GetStimuli()[1].x, 0.0f);
  source->deleteObject();
  list.Refresh();
  EXPECT_EQ(list.GetCount(), 0);

  // The section: a source that no longer resolves loads as 0.
  const std::string path = testing::TempDir() + "ai_stimuli.bin";
  KVG::KVGameObj *gone = NewOwner(1, 1);
  list.AddStimulus(KVG::AIStimulus(S32(gone->getId()), "threat", 3, 1, 1, false));
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(list.Save(out));
    ASSERT_TRUE(out.Close());
  }
  // The source is deleted after saving, so the id in the file leads nowhere when the list is
  // loaded. The entry itself is kept, and the counter for new ids comes back from the file too.
  gone->deleteObject();
  const S32 next = list.GetNextId();
  list.Clear();
  KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
  ASSERT_TRUE(list.Load(in));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetStimuli()[0].source, 0);
  EXPECT_EQ(list.GetNextId(), next);
  std::remove(path.c_str());
}

namespace {

std::string Eval(const std::string &call, SimObjectId ai, SimObjectId owner)
{
  // Puts the real ids in place of @AI and @OWNER, as often as they occur. An id is all digits and
  // cannot contain a placeholder, so the search comes to an end.
  std::string text = call;
  for (auto [key, id] : {std::pair<const char *, SimObjectId>{"@AI", ai}, {"@OWNER", owner}})
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, std::strlen(key), std::to_string(id));
  return Con::evaluate(("return " + text + ";").c_str());
}

struct ScriptCase {
  const char *call;
  const char *result; // null: not checked
  // A text that must appear on the console during the call; null means that the console is not
  // checked.
  const char *console = nullptr;
};

} // namespace

TEST_F(AIComponentTest, EveryMethodWithGoodAndBadNames)
{
  // In queue order: the calls see what the ones before them did.
  const ScriptCase cases[] = {
      {"@AI.performAction(\"Low\", 3, 4)", "1"},
      {"@AI.performAction(\"A\", @OWNER)", "1"},
      {"@AI.performAction(\"A\", \"nobody\")", "0"},
      {"@AI.performAction(\"nosuch\")", "0", "nosuch"},
      {"@AI.getActionCount()", "2"},
      {"@AI.getNextAction()", "Low"},
      {"@AI.hasAction()", "1"},
      {"@AI.hasAction(\"LOW\")", "1"},
      {"@AI.hasAction(\"nosuch\")", "0"},
      {"@AI.getCurrAction()", "A"},
      {"@AI.getCurrentStateMachine()", "m_A"},
      {"@AI.HoldGround(1)", "1"},
      {"@AI.IsHoldingGround()", "1"},
      {"@AI.isAttacking()", "0"},
      {"@AI.CanPerformAction(\"B\")", "1"},
      {"@AI.CanPerformAction(\"nosuch\")", "0"},
      {"@AI.DisableAction(\"B\")", nullptr},
      {"@AI.IsActionDisabled(\"b\")", "1"},
      {"@AI.EnableAction(\"B\")", nullptr},
      {"@AI.IsActionDisabled(\"B\")", "0"},
      {"@AI.ignoreHigherPriorityActions(1)", nullptr},
      {"@AI.ignoreHigherPriorityActions(0)", nullptr},
      {"@AI.disableToolActions()", nullptr},
      {"@AI.toolActionsDisabled()", "1"},
      {"@AI.enableToolActions()", nullptr},
      {"@AI.toolActionsDisabled()", "0"},
      {"@AI.endingCurrentState()", "0"},
      {"@AI.isDrunk()", "0"},
      {"@AI.isPossessed()", "0"},
      {"@AI.isSick()", "0"},
      {"@AI.isCursed()", "0"},
      {"@AI.isCrowded()", "0"},
      {"@AI.pathingDistanceToLocation(12, 10)", nullptr},
      {"@AI.isDead()", "0"},
      {"@AI.getDefenderOf()", "0"},
      {"@AI.getAttackerOf(@OWNER)", "0"},
      {"@AI.isUnderAttack()", "0"},
      {"@AI.allyIsAttacking()", "0"},
      {"@AI.getAttackingAlly()", "0"},
      {"@AI.allyIsUnderAttack()", "0"},
      {"@AI.getAllyUnderAttack()", "0"},
      {"@AI.EnemyIsThreat()", "0"},
      {"@AI.GetThreatEnemy()", "0"},
      {"@AI.CanSeeEnemy()", "0"},
      {"@AI.getSeenEnemy()", "0"},
      {"@AI.CanReactToThreat()", "0"},
      {"@AI.GetRunFromThreatVector(\"0 0 0\", 5)", ""},
      {"@AI.BackupRetainedActionList()", nullptr},
      {"@AI.RestoreRetainedActionListOnNextUpdate()", nullptr},
      {"@AI.disableMonitors()", nullptr},
      {"@AI.enableMonitors()", nullptr},
      {"@AI.DisableMonitor(\"mon\")", nullptr},
      {"@AI.EnableMonitor(\"MON\")", nullptr},
      {"@AI.DisableMonitor(\"nosuch\")", nullptr, "nosuch"},
      {"@AI.DisableBehaviors()", nullptr},
      {"@AI.EnableBehaviors()", nullptr},
      {"@AI.DisableReactions()", nullptr},
      {"@AI.EnableReactions()", nullptr},
      {"@AI.DisableActions()", nullptr},
      {"@AI.performAction(\"B\")", "0"},
      {"@AI.EnableActions()", nullptr},
      {"@AI.EndBehavior()", nullptr},
      {"@AI.StartReaction(\"threat\", 3)", "1"},
      {"@AI.IsInReaction()", "1"},
      {"@AI.StartReaction(\"nosuch\", 3)", "0", "nosuch"},
      {"@AI.StopReaction()", nullptr},
      {"@AI.IsInReaction()", "0"},
      {"@AI.getActionCount()", "1"},
      {"@AI.RestoreRetainedActionList()", nullptr},
      {"@AI.getActionCount()", "3"},
      {"@AI.PopCurrentAction()", nullptr},
      {"@AI.getActionCount()", "2"},
      {"@AI.popAllActions()", nullptr},
      {"@AI.getActionCount()", "0"},
      {"@AI.getNextAction()", ""},
      // The node functions with a good AI ...
      {"@AI.performAction(\"Low\", 3, 4)", "1"},
      {"GetThisObject(@AI)", nullptr},
      {"GetParameterX(@AI)", "3"},
      {"GetParameterY(@AI)", "4"},
      {"SetParameterTarget(@AI, 42)", "1"},
      {"GetParameterTarget(@AI)", "42"},
      {"ReturnValue(@AI, 3)", "0"},
      {"GetReturnValue(@AI)", "3"},
      {"ReturnValue(@AI, -1)", "0"},
      {"EndStateMachine()", "10001"},
      {"SetStateVariable(@AI, 1, 2.5)", "1"},
      {"GetStateVariable(@AI, 1)", "2.5"},
      {"GetStateVariable(@AI, 7)", "-1"},
      {"SetStringVariable(@AI, \"mood\", \"calm\")", "1"},
      {"GetStringVariable(@AI, \"mood\")", "calm"},
      {"TimeInNode(@AI)", "0"},
      {"RandomNumber(5, 5)", "5"},
      {"RandomNumber(7, 3)", "7"},
      {"SetPathToSpot(@AI, 20.5, 10.5)", "1"},
      {"IsFollowingPath(@AI)", "1"},
      {"IsAtDestination(@AI)", "0"},
      {"PathDestX(@AI)", "20.5"},
      {"PathingPosX(@AI)", "10.5"},
      {"LastPathDestX(@AI)", "10.5"},
      {"SetPathToSpotAccurate(@AI, 20.5, 10.5)", nullptr},
      {"ForcePathToSpot(@AI, 12.5, 10.5)", nullptr},
      {"SetPathAwayFromObject(@AI, @OWNER)", "0"},
      {"SetPathForRandomLocation(@AI, 5, 5, 15, 15)", nullptr},
      {"SetPathForLastLocation(@AI)", "0"},
      {"SetPathForMapEdge(@AI)", "0"},
      {"SetPathForNearObject(@AI, @OWNER)", nullptr},
      {"SetPathForTeamBuilding(@AI)", "0"},
      {"SetPathForNearestTeamBuilding(@AI, \"farm\", 1)", "0"},
      {"IsSameRegion(@OWNER, 11, 11)", nullptr},
      {"GetSameRegionPosition(@OWNER, 2)", nullptr},
      {"SetSpeedScalar(@AI, 2)", nullptr},
      {"ContinueMoving(@AI)", nullptr},
      {"StopMoving(@AI)", nullptr},
      {"IsFollowingPath(@AI)", "0"},
      {"FaceObject(@AI, @OWNER)", nullptr},
      {"ThreatExists(@AI)", "0"},
      {"GetStimulus(@AI)", "0"},
      {"CreateStimulus(\"threat\", 3, 1, 2, 0, 0)", nullptr},
      {"GetNumStimuli()", "1"},
      {"TargetHasArrived(@AI, @OWNER)", "1"},
      {"GetWorkplace(@AI)", "0"},
      {"GetHome(@AI)", "0"},
      {"NeedsAreMet(@AI)", "1"},
      {"IsHungry(@AI)", "0"},
      {"IsHomeless(@AI)", "0"},
      {"IsJobless(@AI)", "0"},
      {"TeamBuildingExists(@AI, \"farm\")", "0"},
      {"GetBuildingDoorX(@OWNER)", "0"},
      {"GetBuildingDoorY(@OWNER)", "0"},
      {"SimAI_MoveOrder(1, 2)", "-1"},
      {"kvgAIManGetActionPriority(\"Low\")", "9"},
      {"kvgAIManGetActionPriority(\"nosuch\")", "0"},
      {"kvgAIManAddDisaster(@OWNER)", "0"},
      {"kvgCalculateDamage()", nullptr},
      {"kvgGetGhostIndex(@OWNER)", "-1"},
      {"kvgGetGhostIndex(nobody)", "-1"},
      {"kvgResolveGhost(-3)", "0"},
      {"kvgResolveGhost(5)", "0"},
      // ... and with a name that is no @AI.
      {"ReturnValue(nobody, 3)", "0"},
      {"GetReturnValue(nobody)", "-1"},
      {"TimeInNode(nobody)", "0"},
      {"SetStateVariable(nobody, 1, 2)", "0"},
      {"GetStateVariable(nobody, 1)", "-1"},
      {"SetStringVariable(nobody, \"a\", \"b\")", "0"},
      {"GetStringVariable(nobody, \"a\")", ""},
      {"GetThisObject(nobody)", "0"},
      {"GetParameterX(nobody)", "-1"},
      {"GetParameterY(nobody)", "-1"},
      {"SetParameterTarget(nobody, 3)", "0"},
      {"GetParameterTarget(nobody)", "-1"},
      {"PathingPosX(nobody)", "-1"},
      {"PathingPosY(nobody)", "-1"},
      {"PathDestX(nobody)", "-1"},
      {"PathDestY(nobody)", "-1"},
      {"LastPathDestX(nobody)", "-1"},
      {"LastPathDestY(nobody)", "-1"},
      {"IsFollowingPath(nobody)", "0"},
      {"IsAtDestination(nobody)", "1"},
      {"IsSameRegion(nobody, 1, 1)", "0"},
      {"GetSameRegionPosition(nobody, 2)", ""},
      {"SetPathToSpot(nobody, 1, 1)", "0", "nobody"},
      {"SetPathToSpotAccurate(nobody, 1, 1)", "0"},
      {"ForcePathToSpot(nobody, 1, 1)", "0"},
      {"SetPathForLastLocation(nobody)", "0"},
      {"SetPathForMapEdge(nobody)", "0"},
      {"SetPathAwayFromObject(nobody, @OWNER)", "0"},
      {"SetPathForNearObject(nobody, @OWNER)", "0"},
      {"SetPathForTeamBuilding(nobody)", "0"},
      {"SetPathForNearestTeamBuilding(nobody, \"farm\", 1)", "0"},
      {"SetPathForRandomLocation(nobody, 0, 0, 1, 1)", "0"},
      {"StopMoving(nobody)", nullptr},
      {"ContinueMoving(nobody)", nullptr},
      {"SetSpeedScalar(nobody, 2)", nullptr},
      {"FaceObject(nobody, @OWNER)", nullptr},
      {"CreateFlock(nobody)", nullptr},
      {"RemoveObjectFromPlay(nobody)", nullptr},
      {"ThreatExists(nobody)", "0"},
      {"GetStimulus(nobody)", "0"},
      {"TargetHasArrived(nobody, @OWNER)", "0"},
      {"GetWorkplace(nobody)", "0"},
      {"GetHome(nobody)", "0"},
      {"NeedsAreMet(nobody)", "1"},
      {"IsHungry(nobody)", "0"},
      {"IsHomeless(nobody)", "0"},
      {"IsJobless(nobody)", "0"},
      {"TeamBuildingExists(nobody, \"farm\")", "0"},
  };
  // No script call names this list, but it has to be alive while the stimulus functions run: after
  // one CreateStimulus, GetNumStimuli is expected to answer 1.
  KVG::AIStimulusList stimuli;
  for (const ScriptCase &c : cases) {
    SCOPED_TRACE(c.call);
    // A new recorder for each call keeps the messages of one row from satisfying the check of
    // another.
    ConsoleRecorder recorder;
    const std::string result = Eval(c.call, ai->getId(), owner->getId());
    if (c.result) {
      EXPECT_EQ(result, c.result);
    }
    if (c.console) {
      EXPECT_TRUE(recorder.mentions(c.console));
    }
    // When a result is wrong, the console lines of that call are added to the failure, since they
    // often name the cause.
    if (c.result && result != c.result)
      for (const std::string &line : recorder.lines())
        ADD_FAILURE() << line;
  }
  // The owner's id differs from run to run, so the table leaves this result unchecked and it is
  // compared here.
  EXPECT_EQ(Eval("GetThisObject(@AI)", ai->getId(), owner->getId()), std::to_string(owner->getId()));
}

TEST_F(AIComponentTest, NearestTeamBuildingMatchesWholeNames)
{
  KVG::gServerBuildings = [](S32 side, std::vector<KVG::AIBuildingInfo> &out) {
    auto add = [&](S32 id, const char *name, F32 x, S32 state = 2) {
      KVG::AIBuildingInfo b;
      b.id = id;
      b.dataBlockName = name;
      b.state = state;
      b.door = Point2F(x, 10.5f);
      out.push_back(b);
    };
    if (side != KVG::OST_PLAYER && side != KVG::OST_NONE)
      return;
    add(901, "farmhouse", 12.5f);
    add(902, "Farm", 20.5f);
    add(903, "mill", 14.5f, 1);
    add(904, "Mill", 30.5f);
  };
  struct Case {
    const char *names;
    const char *result;
    S32 target;
  };
  // "farm" must not match farmhouse, which is nearer, so the answer is 902 at distance 10. "farm
  // mill" also gives 902, because the mill at distance 4 is passed over for its state. Names are
  // separated by blanks or commas, and their case does not matter.
  const Case cases[] = {{"farm", "1", 902},      {"house", "0", 0},      {"farm mill", "1", 902},
                        {"mill,farmhouse", "1", 901}, {"FARMHOUSE", "1", 901}, {"", "0", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.names);
    // A new action with target 0 is set for each case, since the call writes the building it found
    // into the running action's target. A failed search has to leave the 0.
    ai->SetActionList({Queued("A")});
    const std::string call = std::string("SetPathForNearestTeamBuilding(@AI, \"") + c.names + "\", 1)";
    EXPECT_EQ(Eval(call, ai->getId(), owner->getId()), c.result);
    EXPECT_EQ(ai->GetActionTarget(), c.target);
  }
  EXPECT_EQ(Eval("TeamBuildingExists(@AI, \"MILL\")", ai->getId(), owner->getId()), "1");
  EXPECT_EQ(Eval("GetBuildingDoorX(902)", ai->getId(), owner->getId()), "20.5");
  // The hook is global, so it is cleared before another test can ask it for buildings.
  KVG::gServerBuildings = nullptr;
}

// The town's walk test answers true only where the script's own test
// (content/server/town/townAI.cs and town.cs, copied here with its number
// texts) answers true without planning; near a limit it leaves the answer
// to the script.
TEST_F(AIComponentTest, TheTownsSureWalkAgreesWithTheScript)
{
  // The copied test answers "plan" at the point where the script would go on to plan a path. This
  // separates an answer reached without planning from the plain yes and no.
  Con::evaluate("function refClockMs() { return ($Town::pausedAt !$= \"\" ? $Town::pausedAt : getSimTime()) - "
                "$Town::clockBase; }"
                "function refNow() { return refClockMs() / 1000; }"
                "function refDistance(%a, %b) { %dx = getWord(%a, 0) - getWord(%b, 0); "
                "%dy = getWord(%a, 1) - getWord(%b, 1); return mSqrt(%dx * %dx + %dy * %dy); }"
                "function refWalking(%ai) { %obj = GetThisObject(%ai); %now = refNow();"
                " if (%obj.goal $= \"\" || %now - %obj.walkStart > 120) return 0;"
                " if (refDistance(%obj.getPosition(), %obj.goal) < 4) return 0;"
                " if (IsFollowingPath(%ai) || %now - %obj.walkLast < 1) return 1;"
                " return \"plan\"; }");
  struct Case {
    const char *name;
    F32 x, y;
    const char *goal, *pausedAt, *start, *last;
    bool following;
    // Whether the built-in test must answer true. It may be false where the script says "1",
    // because the script is then simply asked, but it must not be true where the script says
    // anything else.
    bool sure;
    const char *script;
  };
  // With the clock at 50000 ms it is 50 s, so a start at 40 is 10 s ago and the goal is 19.5 away:
  // still walking. A start at -80 gives 130 s, over the limit of 120. A goal at 12 is 1.5 away,
  // under the reach of 4. A last plan at 49.5 is half a second old and counts, one at 48 does not.
  const Case cases[] = {
      {"on the way", 10.5f, 10.5f, "30 10.5", "50000", "40", "40", true, true, "1"},
      {"stopped, planned just now", 10.5f, 10.5f, "30 10.5", "50000", "40", "49.5", false, true, "1"},
      {"stopped, planned long ago", 10.5f, 10.5f, "30 10.5", "50000", "40", "48", false, false, "plan"},
      {"no goal", 10.5f, 10.5f, "", "50000", "40", "40", true, false, "0"},
      {"walked too long", 10.5f, 10.5f, "30 10.5", "50000", "-80", "40", true, false, "0"},
      {"arrived", 10.5f, 10.5f, "12 10.5", "50000", "40", "40", true, false, "0"},
      {"a goal of three words", 10.5f, 10.5f, "30 10.5 0", "50000", "40", "40", true, false, "1"},
      {"a goal with an exponent", 10.5f, 10.5f, "3e1 10.5", "50000", "40", "40", true, false, "1"},
      {"a goal across the origin", 10.5f, 10.5f, "-12 10.5", "50000", "40", "40", true, true, "1"},
      {"negative goal, fractional times", 10.5f, 10.5f, "-30.25 -0.5", "50000.5", "-69.5", "49.75", false, true, "1"},
      // 4.0002 away, but the position's text "100 0 0" is 3.9998 away.
      {"just beyond the reach", 100.0004f, 0.0f, "96.0002 0", "50000", "40", "40", true, false, "0"},
      // 119.9999 s, but the clock's text "1000" makes it 120.0003.
      {"just under the time", 10.5f, 10.5f, "30 10.5", "999999.6", "879.9997", "999", true, false, "0"},
  };
  Con::setVariable("$Town::clockBase", "0");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    owner->setPosition(Point3F(c.x, c.y, 0));
    Con::setVariable("$Town::pausedAt", c.pausedAt);
    // The values are stored as text in dynamic fields, the way the script keeps them. The field
    // name has to come from the string table, which gives one shared pointer for each name.
    owner->setDataField(StringTable->insert("goal"), nullptr, c.goal);
    owner->setDataField(StringTable->insert("walkStart"), nullptr, c.start);
    owner->setDataField(StringTable->insert("walkLast"), nullptr, c.last);
    Eval(c.following ? "SetPathToSpot(@AI, 30, 10.5)" : "StopMoving(@AI)", ai->getId(), owner->getId());
    // Checked before the two tests are compared, because a path that was not found would turn the
    // case into a different one without notice.
    ASSERT_EQ(Eval("IsFollowingPath(@AI)", ai->getId(), owner->getId()), c.following ? "1" : "0");
    EXPECT_EQ(Eval("refWalking(@AI)", ai->getId(), owner->getId()), c.script);
    EXPECT_EQ(Eval("townWalkingSure(@AI)", ai->getId(), owner->getId()), c.sure ? "1" : "0");
  }
  EXPECT_EQ(Eval("townWalkingSure(nobody)", ai->getId(), owner->getId()), "0");
  // An empty text makes the clock function fall back to the simulation time, so later tests do not
  // inherit the stopped clock.
  Con::setVariable("$Town::pausedAt", "");
  Con::setVariable("$Town::clockBase", "");
}
