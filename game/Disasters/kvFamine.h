// KVG::KVFamine (type 1) takes a share of a resource when it ends.
#pragma once

#include <vector>

#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

// Its record is the timer record alone.
class KVFamine : public KVKindDisaster<DT_FAMINE> {
public:
  DECLARE_CONOBJECT(KVFamine);
  void onRemove() override;
  // The amount the famine takes when it ends (and takes it).
  S64 Strike();
};

KVDisaster *LoadFamine(FileStream &stream, KVDisasterData *datablock);

} // namespace KVG
