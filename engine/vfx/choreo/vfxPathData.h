// vfxPathData: a path for scripts: its points (three numbers each), one roll
// a point, the loop type ("constant", "cycle" or "oscillate") and the timing
// values its users read.
#pragma once

#include <vector>

#include "game/gameBase.h"
#include "math/mPoint.h"

class vfxPathData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  // Wire bound of the point count: more from a peer is refused.
  enum { MaxPoints = 4096 };

  vfxPathData();
  DECLARE_CONOBJECT(vfxPathData);
  static void initPersistFields();
  bool onAdd() override;
  void onRemove() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  StringTableEntry pointsText;
  StringTableEntry rollText;
  StringTableEntry loopText;
  F32 mult = 1;
  F32 delay = 0;
  F32 lifetime = 0;
  F32 timeOffset = 0;

  std::vector<Point3F> points;
  std::vector<F32> rolls;
  S32 loopType = 0;
};
DefineConsoleType(TypevfxPathDataPtr)
