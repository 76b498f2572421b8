// The attack parameter blocks of the animal and bandit attacks: how many
// attackers, what they steal, how long they fade, the target lists, and the
// run-time bookkeeping (the chosen spawn point, the attacker count drawn,
// the attackers taken from each point). The chosen point is held through a
// safe reference: a point that goes leaves no point chosen.
#pragma once

#include <vector>

#include "console/core/consoleObject.h"
#include "game/Disasters/kvDisasterBlocks.h"
#include "console/sim/simObject.h"
#include "math/mPoint.h"

namespace KVG {

class FileStream;
class KVAttackPt;

class KVAttackDisasterBase : public KVKindBlock {
public:
  struct TargetEntry {
    StringTableEntry point; // null: an entry read back for a point without a name
    std::vector<StringTableEntry> buildings;
  };
  struct AttackerGroup {
    S32 pointIndex;
    std::vector<S32> attackers;
  };

  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  virtual S32 GetPointKind() const { return 0; }

  // A building name for the attacker (interned), or null.
  StringTableEntry GetTarget(S32 attacker);
  bool ValidTarget(S32 attacker, const char *building);
  S32 TakeAttacker();
  void ReleaseAttacker(S32 attacker);
  bool HasSpawnPoint() const { return GetSpawnPoint() != nullptr; }
  KVAttackPt *GetSpawnPoint() const;
  void SetSpawnPoint(KVAttackPt *point);
  // The chosen point and the building's door share a region of grid "land".
  bool CanReachBuilding(SimObject *building);
  bool IsStealTarget(SimObject *object);

  static void AddFields(dsize_t blockOffset);
  // The validators' steps.
  void OnAddTarget();
  void OnStealTarget();

  S32 mAmountA = 0;
  S32 mAmountB = 100;
  F32 mLowShare = 5.0f;
  F32 mHighShare = 10.0f;
  S32 mLowCount = 2;
  S32 mHighCount = 5;
  F32 mFadeTime = 1.0f;
  F32 mStealChance = 100.0f;
  F32 mStealDamage = 50.0f;
  S32 mAttackerCount = 0;
  std::vector<SimObjectPtr<SimObject>> mObjectData;
  std::vector<StringTableEntry> mStealTargets;
  std::vector<TargetEntry> mTargets;
  std::vector<AttackerGroup> mGroups;
  StringTableEntry mTargetInput = nullptr;

protected:
  const TargetEntry *EntryOf(S32 attacker) const;
  SimObjectPtr<KVAttackPt> mChosenPoint;
};

class KVAnimalAttackBase : public KVAttackDisasterBase {
public:
  KVAnimalAttackBase();
  S32 GetPointKind() const override { return 3; }
  static void AddFields(dsize_t blockOffset);
};

class KVBanditAttackBase : public KVAttackDisasterBase {
public:
  S32 GetPointKind() const override { return 4; }
  static void AddFields(dsize_t blockOffset);
};

// The door of a building (the building component's); false without one.
extern bool (*gBuildingDoorPosition)(SimObject *building, Point3F *door);

} // namespace KVG
