// KVG::CombatMan: the combat manager. Only the entry points of the per-tick
// game update exist so far; they are virtual so that a stand-in can take the
// manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class CombatMan : public Singleton<CombatMan> {
public:
  CombatMan() = default;
  ~CombatMan() override;

  // Handles the queued messages and advances the battles; step in seconds.
  virtual void Update(F32 step);
};

} // namespace KVG
