// The disasters of the town's economy: KVG::KVPlague (type 0) slows every
// building that makes one product and keeps the pests the scripts place at
// them; KVG::KVFamine (type 1) takes a share of a resource when it ends;
// KVG::KVDrought (type 2) only lists the town's buildings for the scripts.
#pragma once

#include <vector>

#include "game/World/Disasters/kvDisasterScenario.h"

namespace KVG {

class KVPlague : public KVDisaster {
  typedef KVDisaster Parent;

public:
  DECLARE_CONOBJECT(KVPlague);
  static void initPersistFields() { Parent::initPersistFields(); }

  bool onAdd() override;
  void onRemove() override;
  bool SaveToFile(FileStream &stream) override;
  S32 GetAffectedCount() override;
  S32 GetAffectedObject(S32 index) override;
  S32 GetType() const override { return DT_PLAGUE; }

  const char *GetProduce() const { return mProduce ? mProduce : ""; }
  // 1 for another product, the datablock's rate for this one.
  F32 GetProduceRate(const char *produce) const;
  void AddPest(S32 building, S32 pest);
  void RemovePest(S32 pest);
  void RemoveBuilding(S32 building);
  // -1 for a building without an entry.
  S32 GetPestsLeft(S32 building) const;
  bool HasPest(S32 id) const;
  const std::vector<std::vector<S32>> &GetPests() const { return mPests; }

  bool mFresh = true;

private:
  KVPlagueData *GetPlagueData() const { return dynamic_cast<KVPlagueData *>(getDataBlock()); }
  bool MakesProduce(KVGameObj *building) const;
  void Free(KVGameObj *building);

  StringTableEntry mProduce = nullptr;
  std::vector<S32> mAffected;
  std::vector<std::vector<S32>> mPests;
  friend KVDisaster *LoadPlague(FileStream &stream, KVDisasterData *datablock);
};

class KVDrought : public KVDisaster {
  typedef KVDisaster Parent;

public:
  DECLARE_CONOBJECT(KVDrought);
  static void initPersistFields() { Parent::initPersistFields(); }
  bool onAdd() override;
  S32 GetAffectedCount() override;
  S32 GetAffectedObject(S32 index) override;
  S32 GetType() const override { return DT_DROUGHT; }

private:
  std::vector<S32> mAffected;
};

// Its record is the timer record alone.
class KVFamine : public KVDisaster {
  typedef KVDisaster Parent;

public:
  DECLARE_CONOBJECT(KVFamine);
  static void initPersistFields() { Parent::initPersistFields(); }
  void onRemove() override;
  S32 GetType() const override { return DT_FAMINE; }
  // The amount the famine takes when it ends (and takes it).
  S64 Strike();
};

KVDisaster *LoadPlague(FileStream &stream, KVDisasterData *datablock);
KVDisaster *LoadDrought(FileStream &stream, KVDisasterData *datablock);
KVDisaster *LoadFamine(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
