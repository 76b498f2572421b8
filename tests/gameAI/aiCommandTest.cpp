// Orders through the dispatcher to real AI components: a move order becomes
// each settler's "move" action; an attack on a neutral object is refused.
#include <gtest/gtest.h>

#include "aiTestSupport.h"
#include "game/AI/Commands/aiCommands.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/Exception.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "xmlTestSupport.h"

using namespace KVG;

namespace {
// Both orders have a state machine of the single node Rec, and com_orders maps each action to its
// machine. With retained and pushfront at 0 and equal priorities, neither action has any advantage
// in the queue.
const char *const kSettings =
    "<ai_manager><states><Rec/></states><state_machines>"
    "<m_move><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_move>"
    "<m_attack><state node=\"Rec\" exit=\"STATE COMPLETE\"/></m_attack></state_machines>"
    "<pathing_grids><g>land</g></pathing_grids><actions>"
    "<move><priority>5</priority><retained>0</retained><pushfront>0</pushfront></move>"
    "<attack><priority>5</priority><retained>0</retained><pushfront>0</pushfront></attack></actions>"
    "<components><com_orders><actions><move>m_move</move><attack>m_attack</attack></actions>"
    "<pathing>land<speed>4</speed></pathing></com_orders></components></ai_manager>";

} // namespace

// The router, object manager and command manager are made anew for each test, while the AI manager
// is a singleton that has to be loaded and emptied around them.
class AICommandOrderTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    mRouter = new KVMsgRouter;
    mObjects = new ObjectMan;
    mObjects->Init();
    mCommands = new CmdManager;
    // The node returns -1, which keeps it running, so an accepted order stays in the queue where
    // the test can read it. The data block names the component prototype that the settings loaded
    // below define.
    Con::evaluate("function AISMN_Rec::Update(%this, %ai) { ReturnValue(%ai, -1); }"
                  "datablock CCmpAIData(OrderAIData) { aicmp = \"com_orders\"; speed = 4; };");
    RecordingSink sink;
    auto doc = ParseText(kSettings, sink);
    try {
      // Errors are thrown as pointers, so the handler has to delete them. A failure is recorded
      // without stopping here, and the rest of the set-up still runs.
      AIMan::GetSingleton()->LoadFromXML(doc->GetTopElement());
    } catch (Exception *e) {
      ADD_FAILURE() << e->GetInnermostMessage().CStr();
      delete e;
    }
    // The command manager has to be initialised before the AI registers, since registration adds
    // its listeners to this manager's dispatcher.
    mCommands->Init(true);
    Con::evaluate("kvgAIRegisterCommands();");
    // The settlers' vocal lists, each clip naming its list, play into $vocals.
    Con::evaluate("$vocals = \"\"; function AudioPlayVocal(%clip) { $vocals = $vocals @ %clip @ \" \"; return 1; }");
  }

  void TearDown() override
  {
    // Objects are looked up by id because one may be gone already. They go before the managers
    // that their components belong to, and the singleton is emptied so the next test can load its
    // settings afresh.
    for (SimObjectId id : mMade)
      if (SimObject *o = Sim::findObjectById(id))
        o->deleteObject();
    mCommands->Shutdown();
    delete mCommands;
    AIMan::GetSingleton()->Destroy();
    AIMan::GetSingleton()->Clear();
    delete mObjects;
    delete mRouter;
  }

  // A game object is added only with its data block.
  static KVGameObjData *settlerData()
  {
    // The data block stays registered from one call to the next, so it is made by the first call
    // and found by later ones.
    if (auto *data = dynamic_cast<KVGameObjData *>(Sim::findObject("OrderSettlerData")))
      return data;
    Con::evaluate("datablock KVGameObjData(OrderSettlerData) { audioList = \"DNY 100 : DNY\"; };");
    return dynamic_cast<KVGameObjData *>(Sim::findObject("OrderSettlerData"));
  }

  // The data block, position and team are set before registration. With ai false the object gets
  // no component and stands for something that cannot take orders, such as the neutral target.
  KVGameObj *settler(F32 x, F32 y, bool ai = true, S32 team = OST_PLAYER)
  {
    KVGameObj *o = new KVGameObj;
    o->setDataBlock(settlerData());
    o->setPosition(Point3F(x, y, 0));
    o->SetTeam(team);
    EXPECT_TRUE(o->registerObject());
    mMade.push_back(o->getId());
    if (ai) {
      IComponent *component = nullptr;
      try {
        component = mObjects->CreateComponentFromData(
            dynamic_cast<IDataComponentData *>(Sim::findObject("OrderAIData")));
      } catch (Exception *e) {
        delete e;
      }
      EXPECT_TRUE(component && mObjects->AddComponentToObject(o->getId(), component));
    }
    return o;
  }

  std::string queue(KVGameObj *o)
  {
    CCmpAI *ai = dynamic_cast<CCmpAI *>(mObjects->GetInterface(o->getId(), IID_AI));
    std::string text;
    for (const CCmpAI_Action &a : ai->GetActionList())
      text += std::string(text.empty() ? "" : " ") + a.action.CStr();
    return text;
  }

  // Without a target the order goes to the fixed spot (12, 14). The result is the listener's own
  // answer: true when the order was taken, false when it was refused.
  bool dispatch(S32 command, const std::vector<KVGameObj *> &selection, KVGameObj *target)
  {
    CmdStateData data;
    data.SetCommand(U32(command));
    Point3F to(12, 14, 0);
    if (target)
      data.SetObjTarget(target->getId());
    else
      data.SetLocTarget(&to);
    for (KVGameObj *o : selection)
      data.GetSelection()->AddObject(o->getId());
    // The listeners kvgAIRegisterCommands gave the dispatcher.
    return command == CSC_MOVE ? AICmd_Move(&data, nullptr) : AICmd_Attack(&data, nullptr);
  }

  KVMsgRouter *mRouter = nullptr;
  ObjectMan *mObjects = nullptr;
  CmdManager *mCommands = nullptr;
  std::vector<SimObjectId> mMade;
};

TEST_F(AICommandOrderTest, SettlersTakeTheMoveAndANeutralTargetIsRefused)
{
  EXPECT_EQ(mCommands->GetDispatcher()->GetListenerCount(CSC_MOVE), 1);
  EXPECT_EQ(mCommands->GetDispatcher()->GetListenerCount(CSC_ATTACK), 1);
  KVGameObj *a = settler(2, 2);
  KVGameObj *b = settler(4, 2);
  EXPECT_TRUE(dispatch(CSC_MOVE, {a, b}, nullptr));
  EXPECT_EQ(queue(a), "move");
  EXPECT_EQ(queue(b), "move");

  KVGameObj *neutral = settler(20, 20, false, OST_NEUTRAL);
  // The refusal must leave the queues as they were, so both still hold only the earlier move. The
  // log of vocals holds a single "DNY " after both orders: the two settlers give one refusal sound
  // between them, and the accepted move gave none.
  EXPECT_FALSE(dispatch(CSC_ATTACK, {a, b}, neutral));
  EXPECT_EQ(queue(a), "move");
  EXPECT_STREQ(Con::getVariable("$vocals"), "DNY ");

  // Without an AI component a move is refused.
  KVGameObj *plain = settler(6, 6, false);
  EXPECT_FALSE(dispatch(CSC_MOVE, {plain}, nullptr));
}
