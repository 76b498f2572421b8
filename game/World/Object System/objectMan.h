// KVG::ObjectMan: the object manager: component registry and component updates.
// Only the entry points of the per-tick game update exist so far; they are
// virtual so that a stand-in can take the manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class ObjectMan : public Singleton<ObjectMan> {
public:
  ObjectMan() = default;
  ~ObjectMan() override;

  // The time-sliced component updates, then the manager's own queued
  // messages; step in seconds.
  virtual void Update(F32 step);
};

} // namespace KVG
