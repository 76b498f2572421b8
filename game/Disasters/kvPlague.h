// KVG::KVPlague (type 0) slows every building that makes one product and
// keeps the pests the scripts place at them.
#pragma once

#include <vector>

#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

// The plague's block; the chosen produce is set by the plague datablock's
// CanCreate.
class KVPlagueBase : public KVKindBlockOf<KVPlagueBase> {
public:
  static void AddFields(dsize_t blockOffset);
  void OnAddProduce();
  template <class Io> void Saved(Io &io) { io(mProduceRate)(mProduce)(mPestCount)(mMinPestCount)(mPests); }

  F32 mProduceRate = 0.5f;
  std::vector<StringTableEntry> mProduce;
  StringTableEntry mChosen = nullptr;
  StringTableEntry mPests = nullptr;
  S32 mPestCount = 0;
  S32 mMinPestCount = 0;
  StringTableEntry mProduceInput = nullptr;
};
KVG_DISASTER_KIND_CLASSES(Plague, DT_PLAGUE, bool CanCreate(KVGameObj *target) override;)

class KVPlague : public KVKindDisaster<DT_PLAGUE> {
  KVG_DISASTER_KIND_SHELL(KVPlague);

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
