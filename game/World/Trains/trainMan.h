// KVG::TrainMan: the trains. Only the entry points of the per-tick game update
// exist so far; they are virtual so that a stand-in can take the manager's
// place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class TrainMan : public Singleton<TrainMan> {
public:
  TrainMan() = default;
  ~TrainMan() override;

  // Advances all trains; step in seconds.
  virtual void Update(F32 step);
  // The AI system's set-up and tear-down and the map's rails; nothing is
  // held yet.
  virtual void LoadSettings() {}
  virtual void Clear() {}
  virtual void InitMapSystems() {}
};

} // namespace KVG
