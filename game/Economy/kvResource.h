// KVG::KVResourceData, the resource object's data block (starting values of
// the caps and the slider, happiness rates, population nodes), and
// KVG::KVResource, the town's single resource object: 21 caps and the
// happiness slider, ghosted to the client, saved with the game, the
// happiness production factor and the earned-experience tracker.
//
// Saved form: the 21 caps and the slider in their saved forms, then
// lastExperienceCount and experienceEarned (floats), appliedHappinessLevel
// (integer) and a position marker.
#pragma once

#include "core/iTickable.h"
#include "core/tVector.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/resourceTypes.h"
#include "game/gameBase.h"

namespace KVG {

class FileStream;

class KVResourceData : public GameBaseData {
public:
  typedef GameBaseData Parent;

  struct PopulationNode {
    F32 threshold;
    F32 happiness;
  };

  KVResourceData();
  DECLARE_CONOBJECT(KVResourceData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  F32 GetProduceHappiness(S32 index) const;
  F32 GetPopulationHappiness(S32 from, S32 to) const;
  F32 GetTotalPopulationHappiness(S32 population) const;
  void AddPopulationNode(F32 threshold, F32 happiness) { mPopulationNodes.push_back({threshold, happiness}); }

  S32 mCount[RESOURCE_CAP_COUNT];
  S32 mMin[RESOURCE_CAP_COUNT];
  S32 mMax[RESOURCE_CAP_COUNT];
  S32 mLimit[RESOURCE_CAP_COUNT];
  F32 mHappinessCount = 0.0f;
  S32 mItemCount[ITEM_COUNT] = {};
  Vector<F32> mHappinessRates;
  StringTableEntry mHappinessLevel = nullptr;
  Vector<F32> mProduceHappiness;
  StringTableEntry mPopulationInput = nullptr;
  Vector<PopulationNode> mPopulationNodes;

private:
  // Position of a population: the leading nodes whose threshold is <= p.
  S32 Position(S32 population) const;
};

class KVResource : public GameBase, public virtual ITickable {
public:
  typedef GameBase Parent;

  enum { ResourceMask = 32, ResourceObjectType = 0x2000, BASE_LEVEL = 2 };

  // The happiness level (0-4) that the named level state gives for the
  // resource object; false when the name is no level state. Filled by the
  // HUD; none means no level is known.
  typedef bool (*HappinessLevelHook)(const char *stateName, KVResource *resource, S32 *level);
  static void SetHappinessLevelHook(HappinessLevelHook hook);

  KVResource();
  ~KVResource() override;
  DECLARE_CONOBJECT(KVResource);

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void advanceTime(F32 dt) override;
  void interpolateTick(F32 delta) override {}
  void processTick() override {}
  using GameBase::processTick;
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream, bool loadTown, bool loadExperience);

  // Server only: the caps and the slider from the data block.
  void CreateCaps();
  // Null for 9 and numbers outside the table.
  KVResourceCap *GetCap(S32 type) const;
  KVResourceSlider *GetSlider(S32 type = RESOURCE_HAPPINESS) const;
  void UpdateHappinessRates();
  void ClearHappinessRates();
  S32 GetAppliedHappinessLevel() const { return mAppliedHappinessLevel; }

  // The earned-experience tracker (process-wide).
  static F32 GetExperienceEarned();
  static F32 GetLastExperienceCount();
  static void ResetExperienceTracker();

private:
  void DeleteParts();
  // The current level and rates, or false when a guard holds.
  bool HappinessInputs(S32 *level, const Vector<F32> **rates, bool levelMayEqualApplied = false) const;
  void ScaleRates(F32 factor);

  // On a client: a part whose ghost had not arrived with the indices is
  // resolved when it is first asked for.
  void ResolvePending() const;

  mutable SimObjectPtr<KVResourceCap> mCaps[RESOURCE_CAP_COUNT];
  mutable SimObjectPtr<KVResourceSlider> mSlider;
  mutable S32 mPendingIndex[RESOURCE_CAP_COUNT + 1];
  mutable SimObjectPtr<NetConnection> mGhostConnection;
  S32 mAppliedHappinessLevel = -1;
};

} // namespace KVG
