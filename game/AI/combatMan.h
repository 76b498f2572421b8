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
  // Reads the combat settings; nothing is kept yet.
  virtual void Init() {}
  // Game shutdown: leaves the combat messages and deletes the battles.
  virtual void Destroy();
};

} // namespace KVG
