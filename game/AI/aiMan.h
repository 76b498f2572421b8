// KVG::AIMan: the AI manager. Only the entry points of the per-tick game update
// exist so far; they are virtual so that a stand-in can take the manager's
// place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class AIMan : public Singleton<AIMan> {
public:
  AIMan() = default;
  ~AIMan() override;

  // The per-tick upkeep of the AI; step in seconds.
  virtual void Update(F32 step);
};

} // namespace KVG
