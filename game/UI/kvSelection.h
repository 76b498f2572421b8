// KVG::KVSelection (script class "KVSelection"): the player's selection
// groups, numbered lists of selected game objects, each with the ids that
// its last change added and removed. The groups are class-wide: every
// KVSelection object works on the same table, which lives until the last
// KVSelection object goes (one is made at start-up and kept).
#pragma once

#include <map>

#include "console/sim/simObject.h"
#include "game/ObjectSystem/kvGameObjList.h"

namespace KVG {

class KVSelection : public SimObject {
  typedef SimObject Parent;

public:
  struct Group {
    KVGameObjList *selected = nullptr;
    KVGameObjList *added = nullptr;
    KVGameObjList *removed = nullptr;
  };

  KVSelection();
  ~KVSelection() override;
  DECLARE_CONOBJECT(KVSelection);

  // The object that keeps the table for the whole run (made by the first
  // AddGroup at the latest).
  static void StartUp();
  static void ShutDown();
  static S32 GetInstanceCount() { return smInstanceCount; }

  static S32 AddGroup();
  static bool RemoveGroup(S32 group);
  static bool HasGroup(S32 group) { return Find(group) != nullptr; }
  static bool CopyGroup(S32 source, S32 target);
  static bool AddToGroup(S32 group, U32 id);
  static bool RemoveFromGroup(S32 group, U32 id);
  static bool RemoveAllFromGroup(S32 group);
  static bool UpdateGroupFromPt(S32 group, bool limit, bool replace);
  static bool UpdateGroupFromArea(S32 group, bool limit, bool replace);
  static bool SelectAllOfSameType(S32 group, U32 id);
  static void UpdateGroupFromTargetObjects(S32 group, U32 target, F32 radius);

  static KVGameObjList *GetSelected(S32 group);
  static KVGameObjList *GetAdded(S32 group);
  static KVGameObjList *GetRemoved(S32 group);

  static void SetTargetMax(U32 count) { smTargetMax = count; }
  static U32 GetTargetMax() { return smTargetMax; }

  // A non-empty selection whose first member is a building or a foreign
  // character takes no other objects in the add mode.
  static bool IsExclusive(const KVGameObjList &selected);
  static bool MayJoin(U32 id, bool exclusive, bool oldEmpty);

private:
  static Group *Find(S32 group);
  static void Finish(Group &group, const KVGameObjList &old);
  static void FreeTable();

  static std::map<S32, Group> *smGroups;
  static S32 smInstanceCount;
  static U32 smTargetMax;
  static KVSelection *smStartUp;
};

} // namespace KVG
