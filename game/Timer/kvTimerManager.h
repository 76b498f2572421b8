// KVG::KVTimerManager: ticks every registered game timer once per game tick
// (the last step of the game update) and deletes those that have fired;
// constant timers run on real time, ordinary ones on game time. It also
// keeps the named timers of the task system: when one fires (or its timer
// goes away) the script function "SendTimerFireMsg" gets the name. Only the
// named timers are saved.
//
// The lists hold object ids and are walked by looking each id up at every
// step, so timer callbacks may create, register or delete timers.
#pragma once

#include <utility>
#include <vector>

#include "console/sim/simObject.h"
#include "game/Utilities/singleton.h"

namespace KVG {

class FileStream;
class KVTimer;

class KVTimerManager : public Singleton<KVTimerManager> {
public:
  KVTimerManager() = default;
  ~KVTimerManager() override;

  virtual bool Save(FileStream &stream);
  // Replaces the named timers by those of the record.
  virtual bool Load(FileStream &stream);

  // Both steps in milliseconds: game time for the ordinary timers, real
  // time for the constant ones.
  virtual void Update(F32 gameStep, F32 frameStep);

  void AddTimer(KVTimer *timer);
  bool RemoveTimer(KVTimer *timer);
  void AddConstantTimer(KVTimer *timer);
  bool RemoveConstantTimer(KVTimer *timer);

  // Name: an interned (string table) name.
  KVTimer *CreateNamedTimer(const char *name, F32 seconds);
  void RemoveNamedTimer(const char *name);
  KVTimer *FindNamedTimer(const char *name) const;
  void FireNamedTimer(KVTimer *timer);
  void ClearNamedTimers();

  void SetUpdatesEnabled(bool enabled) { mUpdatesEnabled = enabled; }
  bool GetUpdatesEnabled() const { return mUpdatesEnabled; }
  S32 GetTimerCount() const { return S32(mTimers.size()); }
  S32 GetConstantTimerCount() const { return S32(mConstantTimers.size()); }
  S32 GetNamedTimerCount() const { return S32(mNamed.size()); }

private:
  void TickList(std::vector<SimObjectId> &list, F32 step, bool constant);

  std::vector<SimObjectId> mTimers;
  std::vector<SimObjectId> mConstantTimers;
  std::vector<std::pair<const char *, SimObjectId>> mNamed;
  bool mUpdatesEnabled = true;
};

} // namespace KVG
