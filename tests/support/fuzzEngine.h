// The engine a fuzz target of the game's wire and file forms runs in: the
// console (its log buffer off, its lines discarded), the network string
// table, the resource manager, the game's console functions and the sim;
// with moves, the move variables too.
#pragma once

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "game/game.h"
#include "game/moveManager.h"
#include "sim/netStringTable.h"

inline void startFuzzEngine(bool moves)
{
  Con::init();
  Con::setBoolVariable("Con::logBufferEnabled", false);
  Con::addConsumer([](ConsoleLogEntry::Level, const char *) {});
  NetStringTable::create();
  ResManager::create();
  GameInit::consoleInit();
  if (moves)
    initMoveVariables();
  Sim::init();
}
