// KVG::KVPlague (type 0) slows every building that makes one product and
// keeps the pests the scripts place at them.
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

KVDisaster *LoadPlague(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
