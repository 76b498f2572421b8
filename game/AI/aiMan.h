// KVG::AIMan: the AI manager. It owns the shared vocabulary of every AI,
// read once from the settings node "ai_manager": the state machine nodes,
// the AI state machines, the AI component prototypes, the action
// definitions and the named pathing grids ("land" for every character).
//
//   <ai_manager>
//     <states><Idle/><Walk><name>Walking</name></Walk></states>
//     <state_machines><wander><state node="Idle" exit="STATE COMPLETE"/></wander></state_machines>
//     <pathing_grids><grid>land</grid></pathing_grids>
//     <actions><move><priority>2</priority></move></actions>
//     <components><settler/></components>
//     <happy_interval>10</happy_interval>
//   </ai_manager>
//
// Every block is required. Failures are KVG::Exception records (codes 1
// empty name, 2 missing block, 6 memory, 14 wrong element, 16/17 bad
// prototype, 18 no root) wrapped at each layer; the script functions that
// build the system report them on the console.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/singleton.h"

namespace KVG {

struct AIActionDef;
class AIPathingGrid;
class AIStateMachine;
class AIStateMachineNode;
class AI_Flock;
class CCmpAI;
class FileStream;
class KVGameObjList;
class KVMsg;
class XMLElement;

extern const char *const kAIManagerNode;

class AIMan : public Singleton<AIMan>, public KVMsgHandler {
public:
  AIMan();
  ~AIMan() override;

  // The manager, or null where none was made (tools, some tests).
  static AIMan *Find() { return sInstance; }

  // The per-tick upkeep of the AI; step in seconds.
  virtual void Update(F32 step);
  // Game shutdown: empties the machines, nodes, components, pathing grids
  // and actions (before the script's "onExit").
  virtual void Clear();
  // Game shutdown: empties the run-time lists; the tables stay.
  virtual void Destroy();

  // Loads "ai_manager" from the global settings when it has not been, and
  // registers for the selection message.
  void Init();
  // The selection message (type 3): "OnSelect" on each object of its list,
  // in list order, when the update drains the queue.
  bool RegisterForMsgs() override;
  S32 HandleMsg(KVMsg *msg) override;
  void NotifySelected(const KVGameObjList *list);
  void LoadFromXML(const XMLElement *root);
  bool IsLoaded() const { return mLoaded; }

  AIStateMachineNode *GetState(const char *name) const;
  AIStateMachine *GetStateMachine(const char *name) const;
  // The AI component prototypes by name; an empty name throws code 1.
  bool HasComponent(const char *name) const;
  CCmpAI *GetComponent(const char *name) const;
  // A new component copied from the prototype; the caller owns it. Code 17
  // without the prototype, 16 for one of another AI type.
  CCmpAI *CloneComponent(const char *name) const;
  CCmpAI *GetSimulationComponent() const { return mSimulation.get(); }
  AIActionDef *GetAction(const char *name) const;
  AIPathingGrid *GetPathingGrid(const char *name) const;
  // Moves on whenever a grid may have been made, replaced or deleted (and
  // whenever a manager comes or goes): a grid found under an older count
  // is to be looked up again.
  static U32 GetGridGeneration() { return sGridGeneration; }
  bool PathingGridExists(const char *name) const { return GetPathingGrid(name) != nullptr; }
  void ResizePathingGrids(S32 sizeX, S32 sizeY);
  // Every grid's cell edge, in world units.
  void SetPathingCellSize(F32 size);

  F32 GetHappyInterval() const { return mHappyInterval; }
  bool GetRunSimulation() const { return mRunSimulation; }
  const std::string &GetSimulationPrototype() const { return mSimulationPrototype; }

  // A flock with an id unique among the live ones (0 to 9999); null when
  // 10000 are alive. Later creations may move it: use it at once.
  AI_Flock *CreateFlock();
  S32 NewFlockId() const;
  S32 GetFlockCount() const { return S32(mFlocks.size()); }
  AI_Flock *GetFlock(S32 index) const { return mFlocks[size_t(index)].get(); }

  // ---- the run-time lists ----
  // Applied at the next update; an empty name is not queued.
  void QueueComponentSwap(S32 objectId, const char *prototype);
  bool IsComponentSwapQueued(S32 objectId, const char *prototype) const;
  S32 GetSwapCount() const { return S32(mSwaps.size()); }
  // Taken out of play at the next update (RemoveObjectFromPlay).
  void QueueRemoval(S32 objectId) { mRemovals.push_back(objectId); }
  S32 GetRemovalCount() const { return S32(mRemovals.size()); }
  // Registered attack disasters; false for what is no disaster.
  bool AddDisaster(S32 objectId);
  S32 GetDisasterCount() const { return S32(mDisasters.size()); }
  // Sends the player's characters and animals standing on blocked cells of
  // the cell rectangle (inclusive) of grid "land" to the nearest spot in
  // the centre cell's region ("scatter"); the flags accept the ends of the
  // horizontal or vertical search arms as they are.
  void ScatterFromRect(S32 x0, S32 y0, S32 x1, S32 y1, S32 centreX, S32 centreY, bool horizontal, bool vertical);
  // The simulation AI component performs "cmd_move" to the point.
  void SimAI_MoveOrder(F32 x, F32 y);
  F32 GetHappinessTimer() const { return mHappyTimer; }

  // The bandit attack that has the object among its attackers; 0 for none.
  S32 FindBanditAttackOf(S32 objectId) const;

  // What the manager asks of the disasters, filled by them; without them
  // nothing is a disaster.
  struct DisasterLinks {
    bool (*isDisaster)(S32 id) = nullptr;
    // The target choice of an attack disaster, which sends its attackers
    // ("attackdisaster"); false when it found none.
    bool (*assignAttackTargets)(S32 id) = nullptr;
    // The attackers of an attack disaster; false for anything else.
    bool (*attackers)(S32 id, std::vector<S32> &out) = nullptr;
    bool (*isBanditAttack)(S32 id) = nullptr;
    // The attack takes its share (once for the whole attack).
    void (*steal)(S32 id) = nullptr;
    // The id of the disaster's data block, 0 without one.
    S32 (*dataBlockOf)(S32 id) = nullptr;
    // The first disaster manager that holds it and its index there.
    bool (*find)(S32 id, S32 *manager, S32 *index) = nullptr;
    // The disaster at that index of that manager; 0 when there is none.
    S32 (*disasterAt)(S32 manager, S32 index) = nullptr;
  };
  static DisasterLinks &Disasters();

  // The saved-game section; Load answers whether its end marker matched.
  bool Save(FileStream &stream);
  bool Load(FileStream &stream);

  void ClearStateMachines();
  void ClearNodes();
  void ClearComponents();
  void ClearPathingGrids();
  void ClearActions();

private:
  void LoadStateNodes(const XMLElement *block);
  void LoadStateMachines(const XMLElement *block);
  void LoadPathingGrids(const XMLElement *block);
  void LoadActions(const XMLElement *block);
  void LoadComponents(const XMLElement *block);

  std::unordered_map<std::string, AIStateMachineNode *> mNodes;
  std::unordered_map<std::string, std::unique_ptr<AIStateMachine>> mMachines;
  std::unordered_map<std::string, std::unique_ptr<CCmpAI>> mComponents;
  std::unique_ptr<CCmpAI> mSimulation;
  std::vector<S32> mRemovals;
  std::vector<S32> mDisasters;
  std::vector<std::pair<S32, std::string>> mSwaps;
  F32 mHappyTimer = 0.0f;
  std::unordered_map<std::string, std::unique_ptr<AIActionDef>> mActions;
  // Looked up by name on every step of a walk: found without a string copy
  // (the hash is std::string's, so the walk order is as before).
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  std::unordered_map<std::string, std::unique_ptr<AIPathingGrid>, NameHash, std::equal_to<>> mGrids;
  std::vector<std::unique_ptr<AI_Flock>> mFlocks;
  bool mRunSimulation;
  std::string mSimulationPrototype;
  bool mLoaded;
  F32 mHappyInterval;
  static inline AIMan *sInstance = nullptr;
  static inline U32 sGridGeneration = 1;
};

} // namespace KVG
