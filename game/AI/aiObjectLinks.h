// What the AI asks of the game objects and of the object manager, in one
// place: save ids of objects and the pathing agent of a character (the
// object's position, its moves, and the AI component's answers about
// actions and displacement).
#pragma once

#include <vector>

#include "console/sim/simObject.h"
#include "math/mPoint.h"
#include "src/kvg/KVString.h"

namespace KVG {

class AIPathing;

// The save id of a game object (a chain by its first piece); 0 for an id
// that names no game object.
S32 SaveIdOfObject(S32 objectId);
// The object id restored for a save id; 0 when it resolves to nothing.
S32 ObjectOfSaveId(S32 saveId);

// A character that follows paths.
class AIPathingAgent {
public:
  virtual ~AIPathingAgent() = default;
  virtual SimObjectId GetAgentId() const = 0;
  virtual Point2F GetPosition() const = 0;
  // Starts walking at the point with the speed.
  virtual void MoveToDestination(const Point2F &point, F32 speed) = 0;
  // Forgets the stored move.
  virtual void ClearMove() = 0;
  // Stands where it is.
  virtual void HoldPosition() = 0;
  // The path follower of the AI component; null without one.
  virtual AIPathing *GetPathing() = 0;
  // Performs the AI action "move" toward the point (and target object).
  virtual void PerformMove(const Point2F &point, S32 target) = 0;
  // May another character's arrival send it to a free spot: team 1, its
  // current action allows displacement, not holding ground, "move" known
  // and not disabled, not at work.
  virtual bool MayBeDisplaced() const { return false; }
  // May it step aside itself when its arrival spot is taken.
  virtual bool MayStepAside() const { return false; }
  // Told the zones it entered (the zone message of the object).
  virtual void OnZonesChanged(const std::vector<S32> &zones) {}
};

// The agent of an object id, or null: the AI component's (with a pathing
// object), else one listed for an id without an AI component (a stand-in,
// or an agent its owner lists and keeps).
AIPathingAgent *FindPathingAgent(SimObjectId id);
AIPathingAgent *FindComponentAgent(SimObjectId id);
void ListPathingAgent(AIPathingAgent *agent);
void UnlistPathingAgent(SimObjectId id);

// A scene object without an AI component (the least character there is)
// gets a stand-in agent that walks it over the ground at its follower's
// speed. Made on first use by the AI's script functions (an object with
// an AI component answers its own); advanced by the AI manager's update;
// dropped with its object.
AIPathingAgent *MakeStandInAgent(SimObjectId id);
void AdvanceStandInAgents(F32 seconds);
void ClearStandInAgents();

// After a rectangle of grid "land" changed: every AI component's character
// re-checks its path against it (the object manager's walk).
void RepathAroundRect(S32 column, S32 row, S32 width, S32 height);

// What the AI asks of characters and buildings, filled by their components;
// without them no character or building is known.
struct AICharacterInfo {
  S32 work = 0;
  S32 home = 0;
  F32 hunger = 0.0f;
};
extern bool (*gCharacterInfo)(U32 ownerId, AICharacterInfo &out);

struct AIBuildingInfo {
  S32 id = 0;
  KVString dataBlockName;
  S32 state = 0;
  Point2F door{0, 0};
  bool vulnerable = true;
  bool onFire = false;
};
// The server buildings of a side (every side for OST_NONE) with a building
// interface, in list order.
extern void (*gServerBuildings)(S32 side, std::vector<AIBuildingInfo> &out);

} // namespace KVG
