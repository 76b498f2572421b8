// KVG::CmdManager: the command system. Only the entry points of the per-tick
// game update exist so far; they are virtual so that a stand-in can take the
// manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class CmdManager : public Singleton<CmdManager> {
public:
  CmdManager() = default;
  ~CmdManager() override;

  // Handles the queued messages and advances the command state machine;
  // step in milliseconds.
  virtual void Update(F32 step);
};

} // namespace KVG
