// KVG::KVDisaster and KVG::KVDisasterData: the root of the disaster kinds
// and of their datablocks; KVG::KVDisasterGlobal: the disaster managers and
// how many disasters random creation may keep at once.
//
// A disaster owns its timers: the duration timer (and any a kind adds with
// OwnTimer) is deleted when the disaster goes, so no timer outlives it.
#pragma once

#include <vector>

#include "game/World/Disasters/kvDisasterBlocks.h"
#include "game/Utilities/singleton.h"
#include "game/staticShape.h"

namespace KVG {

class FileStream;
class KVGameObj;
class KVTimer;
class KVDisasterManager;
class KVDisasterScenario;

// Disaster type ids.
enum DisasterType {
  DT_PLAGUE = 0,
  DT_FAMINE,
  DT_DROUGHT,
  DT_BANDIT,
  DT_ANIMAL,
  DT_TORNADO,
  DT_FIRE,
  DT_EARTHQUAKE,
  DT_ILLNESS,
  DT_MAGICCURSE,
  DT_CAVEIN,
  DT_TRAINHEIST,
  DT_REPAIRRAIL,
  DT_COUNT = 13,
  DT_NONE = 14,
};
inline bool IsDisasterType(S32 type) { return type >= 0 && type < DT_COUNT; }

class KVDisasterData : public StaticShapeData, public KVDisasterBlockOwner {
  typedef StaticShapeData Parent;

public:
  DECLARE_CONOBJECT(KVDisasterData);
  static void initPersistFields();

  // Whether a disaster of this datablock may start now (target: a game
  // object or null): with requirements, one standing object of one of them.
  virtual bool CanCreate(KVGameObj *target);
  virtual bool SaveParams(FileStream &stream);
  virtual bool LoadParams(FileStream &stream);
  virtual bool CopyToScenario(KVDisasterScenario *scenario);

  KVDisasterBase *GetCommonBlock() override { return &mBase; }

  KVDisasterBase mBase;
};

class KVDisaster : public StaticShape {
  typedef StaticShape Parent;

public:
  KVDisaster();
  ~KVDisaster() override;
  DECLARE_CONOBJECT(KVDisaster);
  static void initPersistFields() { Parent::initPersistFields(); }

  bool onAdd() override;
  void onRemove() override;

  // The timer record: U8 has timer, then F32 total and F32 elapsed.
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);
  // Kinds without a saved record answer false; the manager leaves them out.
  virtual bool HasSaveRecord() const { return true; }

  void SetTargetObject(KVGameObj *target);
  // Null once the target has gone.
  KVGameObj *GetTargetObject() const;
  virtual S32 GetAffectedCount() { return 0; }
  virtual S32 GetAffectedObject(S32) { return 0; }
  virtual S32 GetType() const { return DT_NONE; }
  virtual void Update(F32) {}
  // The fire, illness and curse kinds: false once nothing burns, is sick or
  // cursed any more (the manager then ends the disaster).
  virtual bool CheckActive() { return true; }

  KVDisasterData *GetDisasterData() const { return dynamic_cast<KVDisasterData *>(getDataBlock()); }
  KVTimer *GetDurationTimer() const;
  // The disaster deletes the timer when it goes.
  void OwnTimer(KVTimer *timer);

protected:
  SimObjectPtr<KVTimer> mDurationTimer;
  SimObjectPtr<SimObject> mTarget;
  std::vector<SimObjectPtr<KVTimer>> mOwnedTimers;
  bool mLinked = false;
};

class KVDisasterGlobal : public Singleton<KVDisasterGlobal> {
public:
  void AddManager(KVDisasterManager *manager);
  void RemoveManager(KVDisasterManager *manager);
  S32 GetManagerCount() const { return S32(mManagers.size()); }
  KVDisasterManager *GetManager(S32 index) const;
  bool CanCreateMore() const;
  // Asks each manager to destroy the object until one knows its datablock.
  void RemoveDisaster(KVDisaster *disaster);
  S32 GetMaxCount() const { return mMaxCount; }
  void SetMaxCount(S32 count) { mMaxCount = count; }

private:
  S32 mMaxCount = 1;
  std::vector<KVDisasterManager *> mManagers;
};

// Hooks into the world the disasters read, filled by the areas that own it
// (the object database, the building component); the defaults see none.
struct DisasterWorldHooks {
  // A live game object of the datablock that stands: no building component,
  // or one in building state 2.
  bool (*hasStandingObjectOf)(SimObject *datablock) = nullptr;
  // The total experience earned so far; 0 without a resource object.
  F32 (*progress)() = nullptr;
  // A server building on team 1, not a chain, vulnerable and in state 2.
  bool (*hasAttackableBuilding)() = nullptr;
  // The server's count of a resource type (1 gold, 5 food); false without
  // the resource object or its cap.
  bool (*resourceCount)(S32 type, S64 *count) = nullptr;
  // Removes the amount, stopping at the cap's minimum.
  void (*removeResource)(S32 type, S64 amount) = nullptr;
};
DisasterWorldHooks &DisasterWorld();

} // namespace KVG
