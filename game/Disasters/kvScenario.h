// KVG::KVScenario: what a map's scripts describe about it: the resources the
// player starts with and which are carried back, the disaster scenario
// objects (owned: deleted with it) and rates, the disaster nodes for each
// manager, the map's name and flags, the citizen numbers and the mission
// counters and resources. It only stores them and answers the scripts.
// New scenarios take their forward and backward values from the carry-over
// defaults ("SetScenarioCarryOverDefault").
#pragma once

#include <map>
#include <vector>

#include "console/sim/simObject.h"

namespace KVG {

class KVDisasterScenario;

class KVScenario : public SimObject {
  typedef SimObject Parent;

public:
  enum { CapCount = 21, ItemCount = 6, ItemFirst = 22, HappinessType = 9, KindCount = 13 };
  struct Cap {
    S32 max = -1, limit = -1, forward = -1;
    bool backward = true;
  };
  struct Happiness {
    F32 forward = 0.0f;
    bool backward = true;
  };
  struct Item {
    S32 forward = -1;
    bool backward = true;
  };
  struct CarryOver {
    Cap caps[CapCount];
    Happiness happiness;
    Item items[ItemCount];
  };

  KVScenario();
  DECLARE_CONOBJECT(KVScenario);
  static void initPersistFields();
  void onRemove() override;

  // The cap index of a resource type; -1 for happiness and the items.
  static S32 CapIndex(S32 type);
  static CarryOver &CarryOverDefaults();

  // Disaster scenario object of a disaster type id, null when unset.
  KVDisasterScenario *GetDisasterScenario(S32 type) const;
  F32 GetResourceForward(S32 type) const;
  bool GetResourceBackward(S32 type) const;
  S32 GetResourceMax(S32 type) const;
  S32 GetResourceLimit(S32 type) const;
  const std::vector<StringTableEntry> *GetDisasterNodes(const char *manager) const;
  // The scripts' "RemoveCleanup" on each set disaster scenario object.
  void Cleanup();

  void OnResourceField(S32 type);
  void OnDisasterField(S32 type);
  void OnMissionField(S32 list);

  Cap mCaps[CapCount];
  Happiness mHappiness;
  Item mItems[ItemCount];
  bool mStack = true;
  // In member order: animal, bandit, drought, earthquake, famine, fire,
  // plague, tornado, illness, magic curse, cave-in, train heist, repair rail.
  SimObjectPtr<KVDisasterScenario> mDisasters[KindCount];
  std::map<SimObjectId, std::vector<StringTableEntry>> mNodes;
  StringTableEntry mRates[KindCount] = {};
  StringTableEntry mMapName = nullptr;
  bool mFlags[8] = {};
  S32 mMinCitizen = 0, mMaxCitizen = 0;
  F32 mPartCitizen = 0.0f;
  std::vector<StringTableEntry> mMissionCounters, mMissionResources;
  SimObject *mObjectInput = nullptr;
  StringTableEntry mStringInput = nullptr;
};

} // namespace KVG
