// KVG::KVMagicCurse (type 9): one unnamed character is cursed ("setcursed")
// through its AI; the manager ends the curse once nobody is cursed.
#pragma once

#include "game/Disasters/kvIllness.h"

namespace KVG {

// The magic curse's block: pairs of words (their meaning is the curse's).
class KVMagicCurseBase : public KVKindBlockOf<KVMagicCurseBase> {
public:
  static void AddFields(dsize_t blockOffset);
  void OnAddCurse();
  template <class Io> void Saved(Io &io) { io(mCurseTime)(mDeathChance)(mCurses); }

  F32 mCurseTime = 60.0f;
  std::vector<std::pair<StringTableEntry, StringTableEntry>> mCurses;
  F32 mDeathChance = 50.0f;
  StringTableEntry mCurseInput = nullptr;
};
KVG_DISASTER_KIND_CLASSES(MagicCurse, DT_MAGICCURSE, bool CanCreate(KVGameObj *target) override;)

class KVMagicCurse : public KVKindDisaster<DT_MAGICCURSE, KVAfflictionDisaster> {
public:
  DECLARE_CONOBJECT(KVMagicCurse);
  const char *Action() const override { return "setcursed"; }
  bool HasRightData() const override { return dynamic_cast<KVMagicCurseData *>(getDataBlock()) != nullptr; }
  KVGameObj *PickTarget(KVGameObj *target) override;
  bool StaysWithoutAction(KVGameObj *character) override;
};

KVGameObj *PickCurseTarget(KVDisasterData *data, KVGameObj *target);
KVDisaster *LoadMagicCurse(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
