// KVG::KVMagicCurse (type 9): one unnamed character is cursed ("setcursed")
// through its AI; the manager ends the curse once nobody is cursed.
#pragma once

#include "game/Disasters/kvIllness.h"

namespace KVG {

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
