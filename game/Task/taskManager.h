// KVG::TaskManager: the task system. Only the entry points of the per-tick game
// update exist so far; they are virtual so that a stand-in can take the
// manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class TaskManager : public Singleton<TaskManager> {
public:
  TaskManager() = default;
  ~TaskManager() override;

  // Advances the active task graphs; step in milliseconds.
  virtual void Update(F32 step);
};

} // namespace KVG
