// The program's static objects: the game object, its network interface and
// the game's single-instance managers. They exist before the entry point runs and live until
// the process ends. Only the program has them; tests make their own.
#include "game/AI/aiMan.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/combatMan.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Task/taskManager.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerManager.h"
#include "game/Trains/trainMan.h"
#include "game/demoGame.h"
#include "game/net/serverQuery.h"
#include "terrain/fogScene.h"

namespace {

KVG::KVMsgRouter gMsgRouter;
KVG::ObjectMan gObjectMan;
KVG::KVObjectDatabase gObjectDatabase;
KVG::KVEffectManager gEffectManager;
KVG::KVLightManager gLightManager;
KVG::TaskManager gTaskManager;
KVG::CmdManager gCmdManager;
KVG::AIMan gAIMan;
KVG::CombatMan gCombatMan;
KVG::AIStimulusList gStimulusList;
KVG::TrainMan gTrainMan;
KVG::KVTimerManager gTimerManager;
// The world render draws its fog bands each frame.
FogScene gFogScene;

DemoGame gDemoGame;
DemoNetInterface gDemoNetInterface;

} // namespace
