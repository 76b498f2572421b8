// KVG::KVFamine (type 1) takes a share of a resource when it ends.
#pragma once

#include <vector>

#include "game/Disasters/kvDisasterScenario.h"

namespace KVG {

// The famine's block; the carry keeps the fractions that earlier famines of
// the datablock left.
class KVFamineBase : public KVKindBlockOf<KVFamineBase> {
public:
  static void AddFields(dsize_t blockOffset);
  template <class Io> void Saved(Io &io) { io(mResource)(mCost)(mCarry); }

  S32 mResource = 5;
  F32 mCost = 1.0f;
  F32 mCarry = 0.0f;
};
KVG_DISASTER_KIND_CLASSES(Famine, DT_FAMINE)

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
