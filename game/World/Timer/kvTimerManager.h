// KVG::KVTimerManager: the game timers. Only the entry points of the per-tick
// game update exist so far; they are virtual so that a stand-in can take the
// manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class KVTimerManager : public Singleton<KVTimerManager> {
public:
  KVTimerManager() = default;
  ~KVTimerManager() override;

  // Advances the real-time timers by the frame step and the game timers by
  // the game step, both in milliseconds.
  virtual void Update(F32 gameStep, F32 frameStep);
};

} // namespace KVG
