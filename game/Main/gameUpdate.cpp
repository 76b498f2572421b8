/*
 * Runs one game tick: posted messages go out first, the managers then step in turn, and the timers
 * come last.
 */
#include "game/Main/gameUpdate.h"

#include "game/AI/aiMan.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/combatMan.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Task/taskManager.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerManager.h"
#include "game/Timer/kvgPause.h"
#include "game/Trains/trainMan.h"

namespace KVG {

void UpdateGameManagers(F32 gameStep, F32 frameStep)
{
  // A zero step, rather than an early return, still lets posted messages go out and the cells be
  // rebuilt during a wait.
  if (gWaitFlag == 1)
    gameStep = 0.0f;
  // Tasks, commands and timers take milliseconds and the others seconds: a 50 ms step reaches them
  // as 50 or 0.05.
  const F32 seconds = gameStep * 0.001f;

  KVMsgRouter::GetSingleton()->DispatchPostedMsgs();
  ObjectMan::GetSingleton()->Update(seconds);
  KVObjectDatabase::GetSingleton()->Update(seconds);
  TaskManager::GetSingleton()->Update(gameStep);
  CmdManager::GetSingleton()->Update(gameStep);
  AIMan::GetSingleton()->Update(seconds);
  CombatMan::GetSingleton()->Update(seconds);
  AIStimulusList::GetSingleton()->Update(seconds);
  TrainMan::GetSingleton()->Update(seconds);
  // The cells follow the objects after everything that moves them.
  KVObjectDatabase::GetSingleton()->RebuildObjectCells();

  // No timer advances while the game waits.
  if (gWaitFlag)
    return;
  KVTimerManager::GetSingleton()->Update(gameStep, frameStep);
}

} // namespace KVG
