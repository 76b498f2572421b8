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
#include <unordered_map>
#include <vector>

#include "game/Utilities/singleton.h"

namespace KVG {

struct AIActionDef;
class AIPathingGrid;
class AIStateMachine;
class AIStateMachineNode;
class AI_Flock;
class XMLElement;

extern const char *const kAIManagerNode;

class AIMan : public Singleton<AIMan> {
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

  // Loads "ai_manager" from the global settings when it has not been.
  void Init();
  void LoadFromXML(const XMLElement *root);
  bool IsLoaded() const { return mLoaded; }

  AIStateMachineNode *GetState(const char *name) const;
  AIStateMachine *GetStateMachine(const char *name) const;
  // Prototypes are recorded by name; the AI component fills them.
  bool HasComponent(const char *name) const;
  AIActionDef *GetAction(const char *name) const;
  AIPathingGrid *GetPathingGrid(const char *name) const;
  bool PathingGridExists(const char *name) const { return GetPathingGrid(name) != nullptr; }
  void ResizePathingGrids(S32 sizeX, S32 sizeY);

  F32 GetHappyInterval() const { return mHappyInterval; }
  bool GetRunSimulation() const { return mRunSimulation; }
  const std::string &GetSimulationPrototype() const { return mSimulationPrototype; }

  // The flocks; an id is handed out per creation.
  AI_Flock *CreateFlock();
  S32 GetFlockCount() const { return S32(mFlocks.size()); }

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
  std::unordered_map<std::string, bool> mComponents;
  std::unordered_map<std::string, std::unique_ptr<AIActionDef>> mActions;
  std::unordered_map<std::string, std::unique_ptr<AIPathingGrid>> mGrids;
  std::vector<std::unique_ptr<AI_Flock>> mFlocks;
  S32 mNextFlockId;
  bool mRunSimulation;
  std::string mSimulationPrototype;
  bool mLoaded;
  F32 mHappyInterval;
  static inline AIMan *sInstance = nullptr;
};

} // namespace KVG
