// KVG::KVCaveIn (type 10): a staffed building of a listed kind caves in: the
// camera shakes, a prop ("CreateSaveObject") stands at an offset from it and
// its workers leave; when the prop goes the disaster ends, and the workers
// still free go back. A cave-in without its prop or building is not saved.

#pragma once

#include <vector>

#include "game/Disasters/kvDisasterScenario.h"
#include "game/ObjectSystem/kvGameObj.h"

namespace KVG {

// The cave-in's block: the camera's shake and, per building kind, the prop
// made in its place at an offset.
class KVCaveInBase : public KVKindBlockOf<KVCaveInBase> {
public:
  struct Entry {
    StringTableEntry building;
    StringTableEntry prop;
    F32 x, y;
    template <class Io> void Saved(Io &io) { io(building)(prop)(x)(y); }
  };
  static void AddFields(dsize_t blockOffset);
  void OnAddCaveIn();
  template <class Io> void Saved(Io &io) { io(mShakeTime)(mShakeDistance)(mCaveIns); }

  F32 mShakeTime = 1.5f;
  F32 mShakeDistance = 0.25f;
  std::vector<Entry> mCaveIns;
  StringTableEntry mCaveInInput = nullptr;
};

// The datablock keeps the building its last CanCreate chose.
KVG_DISASTER_KIND_CLASSES(CaveIn, DT_CAVEIN, bool CanCreate(KVGameObj *target) override; S32 mTarget = 0;)

class KVCaveIn : public KVKindDisaster<DT_CAVEIN> {
public:
  DECLARE_CONOBJECT(KVCaveIn);

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  bool SaveToFile(FileStream &stream) override;
  bool HasSaveRecord() const override;
  S32 GetAffectedCount() override { return 1; }
  S32 GetAffectedObject(S32 index) override;

  bool IsWorker(S32 id) const;
  KVGameObj *GetProp() const { return mProp; }
  KVGameObj *GetBuilding() const { return mBuilding; }
  const std::vector<S32> &GetWorkers() const { return mWorkers; }

private:
  void SetProp(KVGameObj *prop);

  SimObjectPtr<KVGameObj> mProp;
  // Kept after the prop is gone: the end still sends the workers back.
  SimObjectId mPropId = 0;
  SimObjectPtr<KVGameObj> mBuilding;
  std::vector<S32> mWorkers;
  friend KVDisaster *LoadCaveIn(FileStream &stream, KVDisasterData *datablock);
};

KVDisaster *LoadCaveIn(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
