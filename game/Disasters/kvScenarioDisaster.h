// KVG::KVScenarioDisaster (types 11 and 12, the datablock's "type"): a
// script-driven set piece tied to a train type, whose HUD icon is on while
// it lasts.
#pragma once

#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

class KVScenarioDisaster : public KVDisaster {
  typedef KVDisaster Parent;

public:
  DECLARE_CONOBJECT(KVScenarioDisaster);
  static void initPersistFields() { Parent::initPersistFields(); }

  bool onAdd() override;
  void onRemove() override;
  bool SaveToFile(FileStream &stream) override;
  S32 GetType() const override;

  const char *GetTrainType() const { return mTrainType ? mTrainType : ""; }
  const char *GetIcon() const { return mIcon ? mIcon : ""; }

private:
  StringTableEntry mTrainType = nullptr;
  StringTableEntry mIcon = nullptr;
};

KVDisaster *LoadScenarioDisaster(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
