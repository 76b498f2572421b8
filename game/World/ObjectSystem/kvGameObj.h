// KVG::KVGameObj: the game object. So far only what saved games need of it:
// the save id that links the object to its records in a saved game (the
// same across saves), the carry-over id under which it goes on to the next
// map, and its registration with the save manager when it is added.
#pragma once

#include "console/sim/simBase.h"

namespace KVG {

class KVGameObj : public SimObject {
  typedef SimObject Parent;

public:
  KVGameObj() = default;
  DECLARE_CONOBJECT(KVGameObj);

  // An object that is not unsaved takes the next save id when it has none
  // (below 1), or raises the counter to its own, and is registered with the
  // save manager.
  bool onAdd() override;

  S32 GetSaveID() const { return mSaveID; }
  void SetSaveID(S32 id) { mSaveID = id; }
  // 0 when the object has none.
  S32 GetCarryOverID() const { return mCarryOverID; }
  // As the carry-over id field's validator does: an id of 1 or more is
  // mapped to the object at once.
  void SetCarryOverID(S32 id);
  // Unsaved objects stay out of saved games.
  bool IsUnsaved() const { return mUnsaved; }
  void SetUnsaved(bool unsaved) { mUnsaved = unsaved; }

  // The highest save id handed out or seen.
  static S32 GetLastSaveID();

private:
  S32 mSaveID = 0;
  S32 mCarryOverID = 0;
  bool mUnsaved = false;
};

} // namespace KVG
