// KVG::KVDrought (type 2) only lists the town's buildings for the scripts.
#pragma once

#include <vector>

#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

// The drought's block: the water cost while it lasts.
class KVDroughtBase : public KVKindBlockOf<KVDroughtBase> {
public:
  static void AddFields(dsize_t blockOffset);
  template <class Io> void Saved(Io &io) { io(mCost); }

  F32 mCost = 1.0f;
};
KVG_DISASTER_KIND_CLASSES(Drought, DT_DROUGHT)

class KVDrought : public KVKindDisaster<DT_DROUGHT> {
public:
  DECLARE_CONOBJECT(KVDrought);
  bool onAdd() override;
  S32 GetAffectedCount() override;
  S32 GetAffectedObject(S32 index) override;

private:
  std::vector<S32> mAffected;
};

KVDisaster *LoadDrought(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
