// KVG::ImagePropData (script class "ImagePropData"): the image data block of
// a prop a character carries or wields, with the combat bonuses it gives its
// bearer. "combatbonus" holds words alternating a combat attribute index
// (0 WeaponRange ... 4 RateOfFire) and a bonus value.
#pragma once

#include <utility>
#include <vector>

#include "game/shapeImage.h"

namespace KVG {

enum { COMBAT_BONUS_COUNT = 5 };

class ImagePropData : public ShapeBaseImageData {
  typedef ShapeBaseImageData Parent;

public:
  ImagePropData();
  DECLARE_CONOBJECT(ImagePropData);
  static void initPersistFields();

  const char *GetCombatBonus() const { return mCombatBonus ? mCombatBonus : ""; }
  // The field's validator: the first index outside 0-4 is reported once.
  void ValidateCombatBonus();
  // The (index, bonus) pairs in text order; a trailing index has no pair.
  std::vector<std::pair<S32, F32>> GetBonusPairs() const;

  StringTableEntry mCombatBonus;
};

} // namespace KVG
