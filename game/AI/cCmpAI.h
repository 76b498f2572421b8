// KVG::ICmpAI and KVG::CCmpAI: the AI component (component id 0) that gives
// a settler, animal or bandit its behaviour. Each tick it runs, in strict
// precedence, its monitors, its active reaction, the front action of its
// queue, or a weighted behaviour; each is an AIState bound to one of the AI
// manager's machines. Live components are copies of the prototypes that the
// AI manager reads from "ai_manager/components":
//
//   <com_settler>
//     <behavior><wander><weight>3</weight><anim>walk</anim></wander></behavior>
//     <protest>strike</protest>
//     <actions><move>walkto</move><initial>move</initial></actions>
//     <reactions>...</reactions>           (aiReactions.h)
//     <pathing>land<speed>4</speed></pathing>
//     <monitorlist><m>watch_hunger</m></monitorlist>
//   </com_settler>
//
// KVG::CCmpAIData is the data block ("aicmp" names the prototype). The
// component's record in a saved game is SaveToFile / LoadFromFile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/AI/Reactionary/aiReactions.h"
#include "game/AI/State/aiStructures.h"
#include "game/AI/aiObjectLinks.h"
#include "game/ObjectSystem/iComponent.h"
#include "math/mPoint.h"
#include "src/kvg/WeightedList.h"

namespace KVG {

class AIPathing;
class KVGameObj;
class ObjectMan;

extern const char *const kCCmpAIFile;

// One queued or template action.
struct CCmpAI_Action {
  virtual ~CCmpAI_Action() = default;
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  KVString machine;
  KVString action;
  U8 holdGround = 0;
  AIParams params;
};

class CCmpAIData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;

  DECLARE_CONOBJECT(CCmpAIData);
  static void initPersistFields();
  const char *GetComponentName() const override { return "AI"; }

  StringTableEntry aicmp = nullptr;
  S32 idleChance = 50;
  F32 speed = 10.0f;
  F32 dieTime = 5.0f;
};

class ICmpAI : public IDataComponent {
public:
  typedef IDataComponent Parent;

  ICmpAI();
  DECLARE_CONOBJECT(ICmpAI);

  virtual void ReleaseStates() {}
  virtual void SetReturnValue(S32 exit) {}
  virtual S32 GetReturnValue() { return -1; }
  virtual AIState *GetActiveState() { return nullptr; }
  virtual AIState *GetActiveMonitorState() { return nullptr; }
  virtual StateTracker *GetActiveTracker() { return nullptr; }
  virtual AIParams *GetActionParams() { return nullptr; }
  virtual void ResetPathingPosition() {}
  virtual AIPathing *GetPathing() { return nullptr; }
  virtual void GetPathPosition(Point2F &out) {}
  virtual F32 GetPathLength(const Point2F &point, bool flag) { return -1.0f; }
  virtual bool FindPath(const Point2F &point, bool accurate) { return false; }
  virtual bool MoveStraight(const Point2F &point) { return false; }
  virtual bool IsMoving() { return false; }
  virtual bool IsAtTarget() { return false; }
  virtual bool PathExists(const Point2F &point) { return false; }
  virtual bool PerformAction(const char *name, const AIParams *params) { return false; }
  virtual bool StartReaction(const char *name, F32 level) { return false; }
  virtual const char *GetCurrentActionName() { return ""; }
  virtual bool HasActionDefinition(const char *name) { return false; }
  virtual bool GetHoldGround() { return false; }
  virtual bool SetHoldGround(bool flag) { return false; }
  // Turns the owner about z to face the object.
  virtual void FaceObject(SceneObject *object);
  virtual bool CanPerformAction(const char *name) { return false; }
  virtual S32 GetActionTarget() { return -1; }
  virtual void SetActionTarget(S32 id) {}
  virtual const char *GetReactionStimulusKind() { return ""; }
  virtual Point2F GetReactionStimulusPosition(const Point2F &point) { return point; }
  virtual S32 GetReactionStimulusSource() { return 0; }

  // Prototype name, active flag, AI type tag.
  bool SaveToFile(FileStream &stream) override;

  S32 GetAIType() const { return mAIType; }
  const KVString &GetPrototypeName() const { return mPrototypeName; }
  bool IsActive() const { return mActive != 0; }
  void SetActive(bool active) { mActive = active ? 1 : 0; }
  S32 GetComponentId() const override { return CID_AI; }

  S32 hotspotIndex = -1;

protected:
  U8 mActive = 1;
  S32 mAIType = 0;
  KVString mPrototypeName;
};

class CCmpAI : public ICmpAI {
public:
  typedef ICmpAI Parent;

  // The component's dirty bit for the tool flag.
  enum { ToolMask = 0x40 };

  CCmpAI();
  ~CCmpAI() override;
  DECLARE_CONOBJECT(CCmpAI);
  static void initPersistFields();

  // ---- prototypes and creation ----
  void LoadFromXML(const XMLElement *element);
  CCmpAI &operator=(const CCmpAI &prototype);
  static IComponent *CreateMe(IDataComponentData *dataBlock);
  static void DestroyMe(IComponent *component);
  static void RegisterComponent(ObjectMan *manager);

  bool onAdd() override;
  void onRemove() override;
  void Attach(U32 ownerId) override;
  void OnAttach() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  // ---- the tick ----
  // Tick with its failures reported on the console.
  void Update(F32 dt, S32 flag) override;
  // Monitors, reaction, then the front action or a behaviour (the owner
  // walks by its own straight moves); failures come out wrapped with
  // "KVG::CCmpAI::Update".
  void Tick(F32 dt);

  // ---- the interface ----
  void ReleaseStates() override;
  void SetReturnValue(S32 exit) override;
  S32 GetReturnValue() override;
  AIState *GetActiveState() override;
  AIState *GetActiveMonitorState() override;
  StateTracker *GetActiveTracker() override;
  AIParams *GetActionParams() override;
  void ResetPathingPosition() override;
  AIPathing *GetPathing() override { return mPathing.get(); }
  void RepathAroundRect(const RectI &cells) override;
  void GetPathPosition(Point2F &out) override;
  F32 GetPathLength(const Point2F &point, bool flag) override;
  bool FindPath(const Point2F &point, bool accurate) override;
  bool MoveStraight(const Point2F &point) override;
  bool IsMoving() override;
  bool IsAtTarget() override;
  bool PathExists(const Point2F &point) override;
  // False when blocked or unknown, and when the queue dropped the copy.
  bool PerformAction(const char *name, const AIParams *params) override;
  bool StartReaction(const char *name, F32 level) override;
  void StopReaction();
  const char *GetCurrentActionName() override;
  bool HasActionDefinition(const char *name) override;
  bool GetHoldGround() override;
  bool SetHoldGround(bool flag) override;
  bool CanPerformAction(const char *name) override;
  S32 GetActionTarget() override;
  void SetActionTarget(S32 id) override;
  const char *GetReactionStimulusKind() override;
  Point2F GetReactionStimulusPosition(const Point2F &point) override;
  S32 GetReactionStimulusSource() override;

  // Called by the game object as its owner moves.
  void UpdatePathPosition(const Point2F &position);
  // Asks the object's head and path-following pointer (stage 0), the path
  // following that UpdatePathPosition reads (stage 1) or the grid entries of
  // its cells (stage 2, with the path following already in the cache) into
  // the cache.
  void PrefetchPathing(S32 stage) const;
  void StopPathing();
  void ContinuePath();
  void RemoveFromTile();
  bool IsPathConnected(const Point2F &point);

  // ---- the queue ----
  bool IsActionBlocked(const char *name);
  bool IsActionDisabled(const char *name);
  void PopAllActions();
  void PopCurrentAction();
  void EndBehaviour();
  void BackupRetainedActionList();
  void RestoreRetainedActionList();
  void DisableAction(const char *name);
  void EnableAction(const char *name);
  void SetMonitorEnabled(const char *name, bool enabled);
  void AbandonActiveState();
  void EndActiveState();
  std::vector<CCmpAI_Action> &GetActionList() { return mQueue; }
  void SetActionList(const std::vector<CCmpAI_Action> &list) { mQueue = list; }
  bool GetRestoreRetained() const { return mRestoreRetained != 0; }
  void SetRestoreRetained(bool on) { mRestoreRetained = on ? 1 : 0; }
  AIState *GetActionState(const char *machine);
  bool IsInReaction() const { return mActiveReaction != nullptr; }

  // ---- saved record ----
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  // ---- what scripts and the manager read ----
  AIState *GetCurrentBehaviour() const { return mCurrentBehaviour; }
  S32 GetBehaviourCount() const { return S32(mBehaviours.size()); }
  AIState *GetBehaviour(S32 index) const;
  AIState *GetProtestState() const { return mProtest.get(); }
  S32 GetMonitorCount() const { return S32(mMonitors.size()); }
  AIState &GetMonitor(S32 index) { return mMonitors[size_t(index)]; }
  ReactionDesc &GetReactions() { return mReactions; }
  const std::vector<CCmpAI_Action> &GetTemplates() const { return mTemplates; }
  const KVString &GetInitialAction() const { return mInitialAction; }

  // Flags (the script methods set them).
  U8 actionsEnabled = 1, monitorsEnabled = 1, reactionsEnabled = 1, behavioursEnabled = 1;
  U8 monitorPass = 0, ignoreHigherPriority = 0, endingState = 0, toolsDisabled = 0, aiActive = 1;
  S32 runningMonitor = 0;

  // The owner's character state ($CharacterState bits), -1 without a
  // character; filled by the character component.
  static S32 (*sCharacterStateOf)(U32 ownerId);
  // Is the owner in the object database's selected group; the player
  // selects client objects, so a server object counts as selected when its
  // ghost on the local connection is.
  static bool IsSelected(U32 ownerId);
  // Is the object a prop that can be collected; filled by the props.
  static bool (*sIsCollectableProp)(S32 objectId);

  // ---- built-in node updates (aiBuiltInNodes.cpp) ----
  // Each answers its node's exit: -1 stays, 0 to 3 pick an exit.
  S32 NodeWork();
  S32 NodeGatherWorkObject();
  S32 NodeIdleTime();
  S32 NodeCitizenLookForThreat();
  S32 NodeMonitorHungerNormal();
  S32 NodeMonitorHomeNormal();
  S32 NodeMonitorJobNormal();
  S32 NodeMonitorHealth();
  S32 NodeMonitorThreats();
  S32 NodeDefault() { return -1; }
  // Runs the built-in update of that index and sets the exit it answers.
  void RunBuiltInNode(S32 builtIn);
  // The behaviour state of the owner's prototype at the owner's index of the
  // state, whose string variables a reset reloads; null when there is none.
  static AIState *PrototypeStateOf(AIState *state);

  // ---- perception (aiPerception.cpp) ----
  // The hostile server characters the owner (a living, visible settler)
  // sees; empty for any other owner.
  void FindThreats(std::vector<KVGameObj *> &out);
  bool AllyIsUnderAttack() { return GetAllyUnderAttack() != 0; }
  S32 GetAllyUnderAttack();
  bool AllyIsAttacking() { return GetAttackingAlly() != 0; }
  S32 GetAttackingAlly();
  bool EnemyIsThreat();
  S32 GetThreatEnemy();
  bool CanSeeEnemy();
  S32 GetSeenEnemy();
  bool CanReactToThreat();
  // The offset from the owner's position that leads away from the threats.
  bool ComputeRunFromThreatVector(const Point3F &direction, F32 distance, Point3F &out);
  enum { kHomeBuilding = 64, kWorkBuilding = 128 };
  // Performs "fightfire" at the home or work building when it burns.
  void CheckBuildingFire(S32 which);

  // The owner as a pathing agent; null without pathing.
  AIPathingAgent *GetAgent();

private:
  friend class CCmpAIAgent;
  enum GridQuery { kAllyUnderAttack, kAttackingAlly, kEnemyThreat, kThreatEnemy, kSeeEnemy, kSeenEnemy };
  // The first occupant of the grid around the owner that passes the query,
  // then the query's building fallback; 0 when none.
  S32 SearchGrid(GridQuery query);
  void PushAction(const CCmpAI_Action &action);
  AIState *ChooseBehaviour();
  bool IsActionQueued(const CCmpAI_Action &action) const;
  AIState *NewState(const char *machine);
  void CallOwner(const char *method);
  // The state a return value addresses.
  AIState *ReturnState();
  void ClearBehaviours();
  void MakePathing(const KVString &grid, F32 speed);

  StringTableEntry mInternedName = nullptr;
  std::vector<std::unique_ptr<AIState>> mBehaviours;
  WeightedList mWeights;
  std::vector<std::pair<std::string, std::unique_ptr<AIState>>> mActionStates;
  std::vector<CCmpAI_Action> mQueue;
  std::vector<CCmpAI_Action> mRetained;
  U8 mRestoreRetained = 0;
  std::vector<CCmpAI_Action> mTemplates;
  KVString mInitialAction;
  AIState *mCurrentBehaviour = nullptr;
  std::unique_ptr<AIState> mProtest;
  std::vector<AIState> mMonitors;
  std::unique_ptr<AIPathing> mPathing;
  ReactionDesc mReactions;
  AIState *mActiveReaction = nullptr;
  std::vector<std::string> mDisabled;
  std::unique_ptr<AIPathingAgent> mAgent;
};

} // namespace KVG
