// KVG::AIStimulusList: the AI stimuli. Only the entry points of the per-tick
// game update exist so far; they are virtual so that a stand-in can take the
// manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class AIStimulusList : public Singleton<AIStimulusList> {
public:
  AIStimulusList() = default;
  ~AIStimulusList() override;

  // Moves the stimuli with their objects; step in seconds.
  virtual void Update(F32 step);
};

} // namespace KVG
