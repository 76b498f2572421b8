// KVG::KVDisaster and KVG::KVDisasterData: the root of the disaster kinds
// and of their datablocks; KVG::KVDisasterGlobal: the disaster managers and
// how many disasters random creation may keep at once.
//
// A disaster owns its timers: the duration timer (and any a kind adds with
// OwnTimer) is deleted when the disaster goes, so no timer outlives it.
#pragma once

#include <vector>

#include "game/Disasters/kvDisasterBlocks.h"
#include "game/Disasters/kvDisasterKinds.h"
#include "math/mPoint.h"
#include "game/Utilities/singleton.h"
#include "game/staticShape.h"

namespace KVG {

class FileStream;
class KVGameObj;
class KVTimer;
class KVDisasterManager;
class KVDisasterScenario;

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

  // False for a disaster read from a saved game: its onAdd starts nothing.
  bool mFresh = true;

protected:
  // For a kind whose onAdd fails after this class's: the timers and the
  // namespace link go (onRemove does not run then); answers false.
  bool FailAdd();

  SimObjectPtr<KVTimer> mDurationTimer;
  SimObjectPtr<SimObject> mTarget;
  std::vector<SimObjectPtr<KVTimer>> mOwnedTimers;
  bool mLinked = false;
};

// The shell of a kind's class: its type id over its base (the console class
// hierarchy skips the template). KVG_DISASTER_KIND_SHELL declares the console
// class and the overrides of a kind that keeps its own record and affected
// list.
template <S32 Type, class Base = KVDisaster> class KVKindDisaster : public Base {
public:
  typedef Base Parent;
  S32 GetType() const override { return Type; }
};

#define KVG_DISASTER_KIND_SHELL(Kind)              \
public:                                            \
  DECLARE_CONOBJECT(Kind);                         \
  bool onAdd() override;                           \
  void onRemove() override;                        \
  bool SaveToFile(FileStream &stream) override;    \
  S32 GetAffectedCount() override;                 \
  S32 GetAffectedObject(S32 index) override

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
  // Whether the server resource object exists.
  bool (*hasResourceObject)() = nullptr;

  // ---- the server lists, in list order (without them, the object
  // database's lists) ----
  void (*serverBuildings)(std::vector<KVGameObj *> &out) = nullptr;
  void (*serverCharacters)(std::vector<KVGameObj *> &out) = nullptr;

  // ---- the building component (an object without one answers false) ----
  // It has a building component with a building datablock.
  bool (*isBuilding)(KVGameObj *object) = nullptr;
  S32 (*buildingState)(KVGameObj *object) = nullptr;
  bool (*isVulnerable)(KVGameObj *object) = nullptr;
  bool (*isFlammable)(KVGameObj *object) = nullptr;
  bool (*isOnFire)(KVGameObj *object) = nullptr;
  F32 (*fireStrength)(KVGameObj *object) = nullptr;
  // Adding fire to a building that does not burn calls its "onCatchFire";
  // removing the last calls "onExtinguishFire".
  void (*addFire)(KVGameObj *object, F32 strength) = nullptr;
  void (*removeFire)(KVGameObj *object, F32 strength) = nullptr;
  const char *(*productionName)(KVGameObj *object) = nullptr;
  void (*setProductionFactor)(KVGameObj *object, F32 factor) = nullptr;
  S32 (*employeeCount)(KVGameObj *object) = nullptr;
  // The object id of employee i.
  S32 (*employee)(KVGameObj *object, S32 index) = nullptr;

  // ---- characters: the character component, work ----
  // -1 without a character component.
  S32 (*characterState)(KVGameObj *object) = nullptr;
  void (*unemploy)(KVGameObj *worker) = nullptr;
  // Employs the worker at the building and sends it there.
  void (*employ)(KVGameObj *worker, KVGameObj *building) = nullptr;
  // The current work object's id (0 for none).
  S32 (*workObject)(KVGameObj *worker) = nullptr;
  // Collecting from a prop: the previous work object's id (0 for none) and
  // whether it holds a collection prop; false when not collecting.
  bool (*collecting)(KVGameObj *worker, S32 *oldWork, bool *hasProp) = nullptr;
  void (*setOldWorkObject)(KVGameObj *worker, S32 id) = nullptr;

  // ---- camera and HUD ----
  // The local client's god camera shakes; nothing without one.
  void (*shakeCamera)(F32 seconds, F32 distance) = nullptr;
  // A HUD icon (KVImage) by name: false when there is none.
  bool (*iconActive)(const char *name, bool *active) = nullptr;
  void (*setIconActive)(const char *name, bool active) = nullptr;
};
DisasterWorldHooks &DisasterWorld();

// The named effects of the disasters ("plague", "tornado"); the game
// installs the one that plays them, the default does nothing.
class DisasterEffects {
public:
  virtual ~DisasterEffects() = default;
  virtual void Start(KVGameObj *, const char *) {}
  virtual void Stop(KVGameObj *, const char *) {}
  static DisasterEffects *Get();
  // Null puts the do-nothing one back.
  static void Set(DisasterEffects *effects);
};

} // namespace KVG
