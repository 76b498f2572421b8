// What game objects ask of the game systems built beside or above the object
// system (AI pathing and actions, combat, buildings, the minimap, the random
// names, the fog and boosts, task dialogs). Each system fills its entries
// when it starts; an empty entry answers as a world without that system:
// paths connect, nothing is in combat, no AI takes a move.
#pragma once

#include <initializer_list>
#include <string>

#include "math/mPoint.h"
#include "platform/types.h"

class SimObject;

namespace KVG {

class KVGameObj;

struct GameObjHooks {
  // ---- AI pathing and actions ----
  // Whether the walkable grid connects the two points.
  bool (*pathConnected)(const Point2F &from, const Point2F &to) = nullptr;
  // Whether the walkable grid blocks the detail cell; without it a cell of
  // detail-grid weight 0 is blocked.
  bool (*isCellBlocked)(S32 x, S32 y) = nullptr;
  // The object's AI may take a rescue move: it has no queued action, "move"
  // is not disabled and it has its pathing object.
  bool (*aiReadyForRescue)(KVGameObj *object) = nullptr;
  // The object's AI paths to the point.
  void (*aiMoveTo)(KVGameObj *object, const Point2F &target) = nullptr;
  // The AI component (by id) that ordered a straight move: arrived, continue
  // the path; the object's new position.
  void (*aiContinuePath)(S32 mover) = nullptr;
  // The mover's AI component as the two below take it (null: none).
  void *(*aiMoverComponent)(SimObject *mover) = nullptr;
  void (*aiUpdatePathPosition)(void *component, const Point3F &position) = nullptr;
  // Asks the component's path-following pointer (stage 0), what it points
  // to (stage 1) or the grid entries its move reads (stage 2) into the
  // cache; changes nothing.
  void (*aiPrefetchMover)(const void *component, S32 stage) = nullptr;
  void (*aiStopPathing)(S32 mover) = nullptr;
  // A move starts: the walkable grid drops the object from the occupants of
  // the cell at `from` and, unless `to` is the origin, of the cell at `to`.
  void (*leaveCells)(KVGameObj *object, const Point2F &from, const Point2F &to) = nullptr;
  // The object's AI component (interface 0): perform or test the named
  // action, the path test to a point; false without one.
  bool (*aiPerformAction)(KVGameObj *object, const char *action) = nullptr;
  bool (*aiCanPerformAction)(KVGameObj *object, const char *action) = nullptr;
  bool (*aiCanPathTo)(KVGameObj *object, const Point2F &point) = nullptr;
  // ---- buildings, combat, minimap, names, fog ----
  bool (*doorPosition)(KVGameObj *building, Point3F &door) = nullptr;
  S32 (*tenantCount)(KVGameObj *building) = nullptr;
  void (*requestBuildingState)(KVGameObj *building, S32 state) = nullptr;
  // The combat manager holds the object as attacker or defender; as defender.
  bool (*inCombat)(KVGameObj *object) = nullptr;
  bool (*underAttack)(KVGameObj *object) = nullptr;
  // The character component has the animal ability.
  bool (*isAnimal)(KVGameObj *object) = nullptr;
  void (*minimapTrack)(KVGameObj *object, bool tracked) = nullptr;
  // After a team change: the fog reveal and the boosts of the object.
  void (*teamChanged)(KVGameObj *object) = nullptr;
  // Snap placement: the building's snap-placement count and the play
  // control's snap object.
  S32 (*snapPlacementCount)(KVGameObj *building) = nullptr;
  SimObject *(*snapObject)() = nullptr;
  // ---- task dialogs (the task area) ----
  // Whether the object is a task dialog, and its alert type.
  bool (*isTaskDialog)(SimObject *object) = nullptr;
  S32 (*taskDialogAlertType)(SimObject *dialog) = nullptr;
  // ---- trains ----
  // A server object of track kind 1 to 3 with a track point was added; one
  // of track kind 4 (a station) was added.
  void (*trackPieceAdded)(KVGameObj *object) = nullptr;
  void (*trackStationAdded)(KVGameObj *object) = nullptr;
};
extern GameObjHooks gGameObjHooks;

// A name from the random text generator's list of the name key; empty when
// the generator has no list of that name.
std::string GenerateObjectName(const char *nameKey);

// Calls the script method or function when scripts define it; the result
// text, empty when none ran.
std::string CallMethodIfDefined(SimObject *object, const char *method, std::initializer_list<const char *> args);
std::string CallFunctionIfDefined(const char *function, std::initializer_list<const char *> args);

} // namespace KVG
