// The AI commands: KVG::AICmd_Move and KVG::AICmd_Attack, the command
// dispatcher's listeners for $CSC_MOVE and $CSC_ATTACK, and the "AICmd_"
// script functions. Each ends in an action of the objects' AI components.
//
// What the commands ask of the game objects goes through
// KVG::AICommandLinks, filled by the areas that own them; an empty slot
// answers "not damageable", "no door" and the like, and for the AI slots
// the object's AI component (interface 0) answers.
// A command reports true only when an AI took the action.
#pragma once

#include "game/AI/State/aiStructures.h"
#include "math/mPoint.h"

class NetConnection;

namespace KVG {

class CmdStateData;
class KVGameObjList;

struct AICommandLinks {
  // The object's AI performs the action; false without AI or when it refuses.
  bool (*performAction)(U32 object, const char *action, const AIParams &params) = nullptr;
  // Its AI component defines an action of that name.
  bool (*hasActionDefinition)(U32 object, const char *action) = nullptr;
  // Clears the scattering flag of the object's path follower.
  void (*clearScattering)(U32 object) = nullptr;
  // The object can take damage.
  bool (*canBeDamaged)(U32 object) = nullptr;
  // The building's door; false for an object without a building.
  bool (*getDoor)(U32 object, Point3F *door) = nullptr;
  // The action an outside entity performs on the object ("aicmd_tar"), or null.
  const char *(*interactAction)(U32 object) = nullptr;
  // A building that takes workers and has none yet.
  bool (*isUnstaffedWorkplace)(U32 object) = nullptr;
  // The target point is reachable from the object's position (empty: its
  // path follower answers).
  bool (*pathConnected)(U32 object, const Point2F &point) = nullptr;
  // The object is an animal (ability isAnimal).
  bool (*isAnimal)(U32 object) = nullptr;
  // The character's data block has the ability bit (16 canQuickJob, 256 isAnimal).
  bool (*hasAbility)(U32 character, U32 ability) = nullptr;
  // The character's work object (0 for none); sets its assigned work building.
  U32 (*getWorkObject)(U32 character) = nullptr;
  void (*setWorkBuilding)(U32 character, U32 building) = nullptr;
  // Moves the objects as one flock; true when at least one took the move.
  bool (*moveGroup)(const std::vector<SimObjectId> &objects, const Point3F &target, S32 targetObject) = nullptr;
};

AICommandLinks &GetAICommandLinks();

bool AICmd_Move(CmdStateData *data, NetConnection *connection);
bool AICmd_Attack(CmdStateData *data, NetConnection *connection);
// Each character of the list that works at the building and has an AI is
// sent to its door; true when one took it.
bool AICmd_EmployWorkers(U32 building, KVGameObjList *list);

} // namespace KVG
