// KVG::KVGameObj: the game object. So far what saved games, components and
// messages need of it: the save id that links the object to its records in
// a saved game (the same across saves), the carry-over id under which it
// goes on to the next map, its registration with the save manager when it
// is added, its team and the set of its component ids.
#pragma once

#include "sim/sceneObject.h"

namespace KVG {

// Team numbers ($OST_).
enum { OST_NONE = -1, OST_NEUTRAL = 0, OST_PLAYER = 1, OST_BANDIT = 2, OST_ANIMAL = 3 };

class KVGameObj : public SceneObject {
public:
  typedef SceneObject Parent;

  // $TypeMasks:: bits that the components of an object record.
  enum {
    GameObjectType = 0x1000,
    BuildingObjectType = 0x8000,
    CharacterObjectType = 0x10000,
    PropObjectType = 0x20000,
    AIObjectType = 0x200000,
    CombatObjectType = 0x800000,
  };

  KVGameObj();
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

  S32 GetTeam() const { return mTeam; }
  void SetTeam(S32 team) { mTeam = team; }

  // The object manager records the ids of the components filed for the
  // object; each sets its type-mask bit (combat's stays when it goes).
  void AddComponentId(S32 cid);
  void RemoveComponentId(S32 cid);
  bool HasComponentId(S32 cid) const { return cid >= 0 && cid < 32 && (mComponentIds & (1u << cid)); }

  // The highest save id handed out or seen.
  static S32 GetLastSaveID();

private:
  S32 mSaveID = 0;
  S32 mCarryOverID = 0;
  bool mUnsaved = false;
  S32 mTeam = OST_NEUTRAL;
  U32 mComponentIds = 0;
};

} // namespace KVG
