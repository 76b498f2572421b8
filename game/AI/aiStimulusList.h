// KVG::AIStimulus: a circle on the map that the AI perceives ("threat"
// round a fighting unit, or any kind a script makes), with an optional
// source object that it follows. KVG::AIStimulusList: the one global list;
// the game update ticks it after the AI and combat managers, and it has its
// own saved-game section (count, records, next id).
#pragma once

#include <vector>

#include "game/Utilities/singleton.h"
#include "src/kvg/KVString.h"

namespace KVG {

class FileStream;

class AIStimulus {
public:
  AIStimulus() = default;
  AIStimulus(S32 source, const KVString &kind, F32 radius, F32 x, F32 y, bool fixed);
  AIStimulus(const AIStimulus &) = default;
  AIStimulus &operator=(const AIStimulus &) = default;
  virtual ~AIStimulus() = default;

  // Object ids travel as save ids, 0 when they name no game object.
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  void SetState(U8 value);
  // Inside the circle (its bounding square first).
  bool Contains(F32 px, F32 py) const;

  std::vector<S32> objectIds;
  S32 source = 0;
  KVString kind;
  F32 radius = 1.0f;
  F32 x = 0.0f;
  F32 y = 0.0f;
  U8 fixed = 1;
  S32 id = 0;
  U8 stateSet = 0;
  U8 stateValue = 0;
  U8 stateZero = 0;
};

class AIStimulusList : public Singleton<AIStimulusList> {
public:
  AIStimulusList();
  ~AIStimulusList() override;

  // A copy with the next id; the id given.
  S32 AddStimulus(const AIStimulus &stimulus);
  void RemoveStimuliOf(S32 sourceId);
  // The game update's tick: Refresh; the step is not used.
  virtual void Update(F32 step);
  // Moves following stimuli to their sources and drops those whose source
  // went; true when one moved.
  bool Refresh();
  virtual bool Save(FileStream &stream);
  virtual bool Load(FileStream &stream);

  S32 GetCount() const { return S32(mStimuli.size()); }
  const std::vector<AIStimulus> &GetStimuli() const { return mStimuli; }
  S32 GetNextId() const { return mNextId; }
  // Game shutdown and new games.
  void Clear();

  static AIStimulusList *Find() { return sInstance; }

private:
  std::vector<AIStimulus> mStimuli;
  S32 mNextId = 0;
  static inline AIStimulusList *sInstance = nullptr;
};

} // namespace KVG
