// KVG::KVResourceStack: the handle through which scripts and native code
// reach the town's one resource object. It makes and deletes the server
// resource object, hands its ghost to the client, keeps the process-wide
// stack of saved resource states (push with a scenario, pop), holds the
// housing rule and saves the resource object with the states and the rule.
//
// Saved form: the resource object's saved form; the number of states; per
// state (top first) for each of the 21 caps count before, max before, limit
// before and count after (64-bit values, low then high 32 bits), happiness
// before and after (floats), for each of the six tool slots before and the
// second count (integers); the number of housing nodes and each node
// (happiness, seconds as floats); minHousingHappiness (float);
// serverStackCount (integer); a position marker.
#pragma once

#include "core/tVector.h"
#include "game/Economy/kvResource.h"
#include "game/gameBase.h"

namespace KVG {

class FileStream;

// What a scenario asks of the resource stack's push: per cap type (cap
// order) max, limit and start count (negative keeps the current value) and
// the carry-back flag; happiness start (negative keeps) and carry-back; per
// tool slot a start count (negative keeps) and carry-back.
struct ScenarioResources {
  S32 max[RESOURCE_CAP_COUNT];
  S32 limit[RESOURCE_CAP_COUNT];
  S32 forward[RESOURCE_CAP_COUNT];
  bool backward[RESOURCE_CAP_COUNT];
  F32 happiness;
  bool happinessBackward;
  S32 tool[ITEM_COUNT];
  bool toolBackward[ITEM_COUNT];
};

class KVResourceStack : public GameBase {
public:
  typedef GameBase Parent;

  enum { ResourceMask = 32 };

  struct SavedState {
    S64 countBefore[RESOURCE_CAP_COUNT];
    S64 maxBefore[RESOURCE_CAP_COUNT];
    S64 limitBefore[RESOURCE_CAP_COUNT];
    S64 countAfter[RESOURCE_CAP_COUNT];
    F32 happinessBefore;
    F32 happinessAfter;
    S32 toolBefore[ITEM_COUNT];
    S32 toolSecond[ITEM_COUNT];
  };
  struct HousingNode {
    F32 happiness;
    F32 seconds;
  };

  // Reads a scenario object's values; false when the object is no
  // scenario. Filled by the scenario's owner.
  typedef bool (*ScenarioHook)(SimObject *object, ScenarioResources *values);
  static void SetScenarioHook(ScenarioHook hook);

  KVResourceStack();
  ~KVResourceStack() override;
  DECLARE_CONOBJECT(KVResourceStack);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream, bool loadTown, bool loadExperience);

  // The client resource object on a ghost, the server one otherwise.
  KVResource *GetResourceObj() const;
  void Initialize();
  void Destroy();
  void Push(const ScenarioResources &scenario);
  void Pop();
  bool CanHouse() const;
  F32 GetHouseTime() const;

  // The housing fields' validators: process-wide, every stack sees them.
  static void AddHousingNode(F32 happiness, F32 seconds) { smHousingNodes.push_back({happiness, seconds}); }
  static void SetMinHousingHappiness(F32 value) { smMinHousingHappiness = value; }

  // ---- process-wide state ----
  static S32 GetStackCount() { return S32(smSavedStates.size()); }
  static const SavedState &GetSavedState(S32 index) { return smSavedStates[index]; }
  static S32 GetServerStackCount() { return smServerStackCount; }
  // The server stacks added and not yet removed, in the order they came.
  static const Vector<KVResourceStack *> &GetLiveServerStacks() { return smLiveServerStacks; }
  static F32 GetMinHousingHappiness() { return smMinHousingHappiness; }
  static S32 GetHousingNodeCount() { return S32(smHousingNodes.size()); }
  static KVResource *GetServerResource() { return smServerResource; }
  // The client's resource object once its ghost is known, else null.
  static KVResource *ClientResource();
  // What the HUD shows: the client's resource object, else the server's.
  static KVResource *GetTeamResource()
  {
    KVResource *client = ClientResource();
    return client ? client : GetServerResource();
  }
  // Deletes the server resource object and forgets every state, node and
  // count (game shutdown, tests).
  static void ResetAll();

  Vector<F32> mHousingInput;
  F32 mMinHousingInput = 0.0f;

private:
  static void DeleteServerResource();

  bool mCounted = false;

  static SimObjectPtr<KVResource> smServerResource;
  static SimObjectPtr<KVResource> smClientResource;
  // A resource ghost that had not arrived with the stack's update.
  static S32 smClientResourceIndex;
  static SimObjectPtr<NetConnection> smClientConnection;
  static Vector<SavedState> smSavedStates;
  static Vector<HousingNode> smHousingNodes;
  static F32 smMinHousingHappiness;
  static S32 smServerStackCount;
  static Vector<KVResourceStack *> smLiveServerStacks;
};

} // namespace KVG
