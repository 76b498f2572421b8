// The AI commands: KVG::AICmd_Move and KVG::AICmd_Attack, the command
// dispatcher's listeners for $CSC_MOVE and $CSC_ATTACK, and the "AICmd_"
// script functions. Each ends in an action of the objects' AI components.
//
// The commands ask the objects' AI components, path followers and flocks
// and the game objects directly; what only the character and building
// components know goes through KVG::AICommandLinks, which game/Components
// fills at start-up (an empty slot answers "no door", "no ability" and the
// like). A command reports true only when an AI took the action.
#pragma once

#include "game/AI/State/aiStructures.h"
#include "math/mPoint.h"

class NetConnection;

namespace KVG {

class CmdStateData;
class KVGameObjList;

struct AICommandLinks {
  // The building's door; false for an object without a building.
  bool (*getDoor)(U32 object, Point3F *door) = nullptr;
  // A building that takes workers and has none yet.
  bool (*isUnstaffedWorkplace)(U32 object) = nullptr;
  // The object is an animal (ability isAnimal).
  bool (*isAnimal)(U32 object) = nullptr;
  // The character's data block has the ability bit (16 canQuickJob, 256 isAnimal).
  bool (*hasAbility)(U32 character, U32 ability) = nullptr;
  // The character's work object (0 for none); sets its assigned work building.
  U32 (*getWorkObject)(U32 character) = nullptr;
  void (*setWorkBuilding)(U32 character, U32 building) = nullptr;
};

AICommandLinks &GetAICommandLinks();

bool AICmd_Move(CmdStateData *data, NetConnection *connection);
bool AICmd_Attack(CmdStateData *data, NetConnection *connection);
// Each character of the list that works at the building and has an AI is
// sent to its door; true when one took it.
bool AICmd_EmployWorkers(U32 building, KVGameObjList *list);

} // namespace KVG
