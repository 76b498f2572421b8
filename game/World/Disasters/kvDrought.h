// KVG::KVDrought (type 2) only lists the town's buildings for the scripts.
#pragma once

#include <vector>

#include "game/World/Disasters/kvDisasterScenario.h"

namespace KVG {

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

KVDisaster *LoadDrought(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
