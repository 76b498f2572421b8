/*
 * Keeps numbered selection groups for the game view, each made of three object lists: what is
 * selected now, and what the last change added and removed. The bulk updates follow one path:
 * clear the removed list, copy the old selection, change the selection, then let Finish work out
 * the differences. The single-object calls fill the two difference lists directly. The group table
 * is static and shared by all KVSelection objects, whose count decides when it is made and freed.
 * Clicks and area picks come from KVControl's shared state.
 */
#include "game/UI/kvSelection.h"

#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvControl.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mPlane.h"
#include "game/UI/uiGameQuery.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVSelection);

// Exists from the first KVSelection to the last one, so lookups have to cope with null.
std::map<S32, KVSelection::Group> *KVSelection::smGroups = nullptr;
S32 KVSelection::smInstanceCount = 0;
U32 KVSelection::smTargetMax = 10;
KVSelection *KVSelection::smStartUp = nullptr;

namespace {

// The team number treated as the player's own when deciding what may be selected together.
enum : S32 { OwnTeam = 1 };

// The list is registered so that scripts can reach it by id. One that fails to register is deleted
// directly; registered ones must go through deleteObject, as in deleteList.
KVGameObjList *newList()
{
  KVGameObjList *list = new KVGameObjList;
  if (!list->registerObject()) {
    delete list;
    return nullptr;
  }
  return list;
}

void deleteList(KVGameObjList *list)
{
  if (list)
    list->deleteObject();
}

// Clears the destination first, so both arguments must be different lists or the content is lost.
void copyInto(KVGameObjList &to, const KVGameObjList &from)
{
  to.Clear();
  U32 id;
  for (U32 i = 0; from.GetId(i, id); ++i)
    to.AddObject(id);
}

// A separate copy of the ids, so a loop over it is unaffected by changes to the list.
std::vector<U32> ids(const KVGameObjList &list)
{
  std::vector<U32> out;
  U32 id;
  for (U32 i = 0; list.GetId(i, id); ++i)
    out.push_back(id);
  return out;
}

// The test runs before an object is added: with a maximum of 10, a list of 9 takes one more and a
// list of 10 takes none.
bool limitAllows(bool limit, const KVGameObjList &selected)
{
  return !limit || selected.GetSize() < KVSelection::GetTargetMax();
}

} // namespace

KVSelection::KVSelection()
{
  if (smInstanceCount++ == 0 && !smGroups)
    smGroups = new std::map<S32, Group>;
}

KVSelection::~KVSelection()
{
  // The table and its groups are shared: only the last object frees them.
  if (--smInstanceCount == 0)
    FreeTable();
}

// This instance is never registered; it exists to hold the count above zero, which keeps the table
// alive.
void KVSelection::StartUp()
{
  if (!smStartUp)
    smStartUp = new KVSelection;
}

// Frees the table only if no other KVSelection is left; otherwise the last destructor does it.
void KVSelection::ShutDown()
{
  delete smStartUp;
  smStartUp = nullptr;
}

void KVSelection::FreeTable()
{
  if (!smGroups)
    return;
  for (auto &[id, group] : *smGroups) {
    deleteList(group.selected);
    deleteList(group.added);
    deleteList(group.removed);
  }
  delete smGroups;
  smGroups = nullptr;
}

// The pointer stays good while other groups come and go, but not past the removal of this group.
KVSelection::Group *KVSelection::Find(S32 group)
{
  if (!smGroups)
    return nullptr;
  auto found = smGroups->find(group);
  return found == smGroups->end() ? nullptr : &found->second;
}

KVGameObjList *KVSelection::GetSelected(S32 group)
{
  Group *g = Find(group);
  return g ? g->selected : nullptr;
}

KVGameObjList *KVSelection::GetAdded(S32 group)
{
  Group *g = Find(group);
  return g ? g->added : nullptr;
}

KVGameObjList *KVSelection::GetRemoved(S32 group)
{
  Group *g = Find(group);
  return g ? g->removed : nullptr;
}

S32 KVSelection::AddGroup()
{
  // The kept object makes the groups outlive every script's KVSelection.
  StartUp();
  // Picks the lowest free number: with groups 0, 1 and 3 the new one is 2. Numbers of removed
  // groups are therefore used again.
  S32 id = 0;
  while (smGroups->count(id))
    ++id;
  Group group{newList(), newList(), newList()};
  // All three lists or no group: a partial set is given back, and deleteList accepts the null
  // ones.
  if (!group.selected || !group.added || !group.removed) {
    deleteList(group.selected);
    deleteList(group.added);
    deleteList(group.removed);
    return -1;
  }
  (*smGroups)[id] = group;
  return id;
}

bool KVSelection::RemoveGroup(S32 group)
{
  Group *g = Find(group);
  if (!g)
    return false;
  // List pointers and ids handed out earlier for this group die here.
  deleteList(g->selected);
  deleteList(g->added);
  deleteList(g->removed);
  smGroups->erase(group);
  return true;
}

// Compares the old and new selection: from 1, 2, 3 to 2, 3, 4 gives added 4 and removed 1. Only
// the added list is cleared here, so the caller must have cleared the removed list before the
// change.
void KVSelection::Finish(Group &group, const KVGameObjList &old)
{
  group.added->Clear();
  U32 id;
  for (U32 i = 0; group.selected->GetId(i, id); ++i)
    if (!old.Contains(id) && !group.added->Contains(id))
      group.added->AddObject(id);
  for (U32 i = 0; old.GetId(i, id); ++i)
    if (!group.selected->Contains(id) && !group.removed->Contains(id))
      group.removed->AddObject(id);
}

// The first entry alone decides. A building or another team's character blocks further additions;
// an empty list or a first id that is no longer a game object does not.
bool KVSelection::IsExclusive(const KVGameObjList &selected)
{
  U32 first;
  if (!selected.GetId(0, first))
    return false;
  if (!GameQuery::IsGameObject(first))
    return false;
  return GameQuery::HasBuilding(first) || (GameQuery::HasCharacter(first) && GameQuery::Team(first) != OwnTeam);
}

// Used in add mode. An empty old selection accepts anything; otherwise only the player's own
// objects that are no buildings may join. oldEmpty describes the selection before the update, so
// it stays true while an area pick fills an empty group.
bool KVSelection::MayJoin(U32 id, bool exclusive, bool oldEmpty)
{
  if (exclusive)
    return false;
  return oldEmpty || (!GameQuery::HasBuilding(id) && GameQuery::Team(id) == OwnTeam);
}

bool KVSelection::CopyGroup(S32 source, S32 target)
{
  // Returns before any lookup, so this is true even for a group that does not exist, and the
  // difference lists keep their content.
  if (source == target)
    return true;
  Group *s = Find(source), *t = Find(target);
  if (!s || !t)
    return false;
  t->removed->Clear();
  KVGameObjList old(*t->selected);
  copyInto(*t->selected, *s->selected);
  Finish(*t, old);
  return true;
}

bool KVSelection::AddToGroup(S32 group, U32 id)
{
  Group *g = Find(group);
  if (!g)
    return false;
  // Cleared before the duplicate test, so a refused call also leaves both difference lists empty
  // rather than showing an older change.
  g->added->Clear();
  g->removed->Clear();
  if (g->selected->Contains(id))
    return false;
  g->selected->AddObject(id);
  g->added->AddObject(id);
  return true;
}

bool KVSelection::RemoveFromGroup(S32 group, U32 id)
{
  Group *g = Find(group);
  if (!g)
    return false;
  // As in AddToGroup, the differences are reset even when the object turns out not to be selected.
  g->added->Clear();
  g->removed->Clear();
  if (!g->selected->Contains(id))
    return false;
  g->selected->RemoveObject(id);
  g->removed->AddObject(id);
  return true;
}

bool KVSelection::RemoveAllFromGroup(S32 group)
{
  Group *g = Find(group);
  if (!g)
    return false;
  g->added->Clear();
  // Must come before the clear below, since the whole old selection is what was removed.
  copyInto(*g->removed, *g->selected);
  g->selected->Clear();
  return true;
}

bool KVSelection::UpdateGroupFromPt(S32 group, bool limit, bool replace)
{
  Group *g = Find(group);
  if (!g)
    return false;
  g->removed->Clear();
  KVGameObjList old(*g->selected);
  bool exclusive = false;
  if (replace)
    g->selected->Clear();
  else
    exclusive = IsExclusive(*g->selected);
  const U32 rollover = KVControl::smRolloverId;
  // A rollover id of 0 means nothing is under the pointer: replace mode then leaves the group
  // empty, add mode leaves it as it was.
  if (rollover != 0) {
    // In add mode a click on a selected object deselects it, regardless of limit or exclusivity.
    // In replace mode the list is already empty, so clicking the sole selected object puts it back
    // and Finish reports no difference.
    if (!replace && g->selected->Contains(rollover))
      g->selected->RemoveObject(rollover);
    else if (limitAllows(limit, *g->selected) && (replace || MayJoin(rollover, exclusive, old.IsEmpty())))
      g->selected->AddObject(rollover);
  }
  Finish(*g, old);
  return true;
}

bool KVSelection::UpdateGroupFromArea(S32 group, bool limit, bool replace)
{
  Group *g = Find(group);
  if (!g)
    return false;
  g->removed->Clear();
  KVGameObjList old(*g->selected);
  bool exclusive = false;
  if (replace)
    g->selected->Clear();
  else
    exclusive = IsExclusive(*g->selected);
  const bool oldEmpty = old.IsEmpty();
  // Reads the current list size on each call, so the limit takes hold as the passes fill the
  // group.
  auto joins = [&](U32 id) {
    return limitAllows(limit, *g->selected) && (replace || MayJoin(id, exclusive, oldEmpty));
  };

  // Pass 1: drop ids of no game object; in the add mode, toggle off what is
  // selected already.
  std::vector<U32> work;
  for (U32 id : ids(KVControl::AreaPickList())) {
    if (!GameQuery::IsGameObject(id))
      continue;
    // Removals all happen before the first addition, so the places they free count towards the
    // limit.
    if (!replace && g->selected->Contains(id)) {
      g->selected->RemoveObject(id);
      continue;
    }
    work.push_back(id);
  }
  // Pass 2: everything but the civilian characters; pass 3: those.
  std::vector<U32> civilians;
  for (U32 id : work) {
    // Characters without combat wait until last and get only the places left over: with a limit of
    // 10, an empty group, eight fighters and five civilians, two civilians get in.
    if (GameQuery::HasCharacter(id) && !GameQuery::HasCombat(id))
      civilians.push_back(id);
    else if (joins(id))
      g->selected->AddObject(id);
  }
  for (U32 id : civilians)
    if (joins(id))
      g->selected->AddObject(id);
  Finish(*g, old);
  return true;
}

void KVSelection::UpdateGroupFromTargetObjects(S32 group, U32 target, F32 radius)
{
  Group *g = Find(group);
  if (!g)
    return;
  g->removed->Clear();
  KVGameObjList old(*g->selected);
  g->selected->Clear();
  std::vector<U32> found;
  // An id that is no game object is passed as 0. The result replaces the selection, and no target
  // limit applies.
  GameQuery::TargetObjectsInRadius(GameQuery::IsGameObject(target) ? target : 0, radius, found);
  for (U32 id : found)
    if (!g->selected->Contains(id))
      g->selected->AddObject(id);
  Finish(*g, old);
}

bool KVSelection::SelectAllOfSameType(S32 group, U32 id)
{
  Group *g = Find(group);
  if (!GameQuery::IsGameObject(id) || !g)
    return false;
  g->removed->Clear();
  KVGameObjList old(*g->selected);
  // From here the old selection is gone: with no candidates or no usable camera the group ends up
  // empty and the call still returns true.
  g->selected->Clear();
  std::vector<U32> candidates;
  GameQuery::SameKindCandidates(id, candidates);
  // The client's god camera gives the ground area on screen.
  CCmpGodCam *camera = nullptr;
  // A missing link anywhere in this chain leaves camera null, which skips the search below.
  if (GameConnection *local = GameConnection::getLocalClientConnection())
    if (ShapeBase *control = local->getControlObject())
      if (ObjectMan *manager = ObjectMan::Find())
        camera = dynamic_cast<CCmpGodCam *>(manager->QueryInterface(control->getId(), CID_GODCAM));
  Point3F corners[4];
  if (!candidates.empty() && camera && camera->GetViewCorners(corners[0], corners[1], corners[2], corners[3])) {
    PlaneF planes[4];
    for (U32 i = 0; i < 4; ++i) {
      // The normal of plane i runs along the edge from corner i to the next; dropping z makes the
      // plane upright, so an object's height does not matter. For corners (0,0), (10,0), (10,10),
      // (0,10), the point (5,5) lies in front of all four, while (12,5) is behind the third plane
      // and is left out.
      Point3F normal = corners[(i + 1) % 4] - corners[i];
      normal.z = 0.0f;
      planes[i].set(corners[i], normal);
    }
    const S32 team = GameQuery::Team(id);
    const bool combat = GameQuery::HasCombat(id);
    for (U32 candidate : candidates) {
      SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObjectById(candidate));
      // Same team, same combat ability and collision switched on are all required. The clicked
      // object gets no exception: it is selected only if it is a candidate and passes too.
      if (!object || GameQuery::Team(candidate) != team || GameQuery::HasCombat(candidate) != combat || !object->isCollisionEnabled())
        continue;
      bool inside = true;
      // Only a position behind a plane is rejected; one exactly on the border counts as on screen.
      for (const PlaneF &plane : planes)
        if (plane.whichSide(object->getPosition()) == PlaneF::Back)
          inside = false;
      if (inside && !g->selected->Contains(candidate))
        g->selected->AddObject(candidate);
    }
  }
  Finish(*g, old);
  return true;
}

// ---- script methods ------------------------------------------------------------------------

namespace {

// Scripts get 0 for a group that does not exist.
S32 listId(KVGameObjList *list) { return list ? S32(list->getId()) : 0; }

} // namespace

// These methods ignore which object they are called on, since all instances share one table.
ConsoleMethod(KVSelection, addGroup, S32, 2, 2, "") { return KVSelection::AddGroup(); }
ConsoleMethod(KVSelection, removeGroup, bool, 3, 3, "") { return KVSelection::RemoveGroup(dAtoi(argv[2])); }
ConsoleMethod(KVSelection, hasGroup, bool, 3, 3, "") { return KVSelection::HasGroup(dAtoi(argv[2])); }
ConsoleMethod(KVSelection, copyGroup, bool, 4, 4, "")
{
  return KVSelection::CopyGroup(dAtoi(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(KVSelection, addToGroup, bool, 4, 4, "")
{
  return KVSelection::AddToGroup(dAtoi(argv[2]), U32(dAtoi(argv[3])));
}
ConsoleMethod(KVSelection, removeFromGroup, bool, 4, 4, "")
{
  return KVSelection::RemoveFromGroup(dAtoi(argv[2]), U32(dAtoi(argv[3])));
}
ConsoleMethod(KVSelection, removeAllFromGroup, bool, 3, 3, "")
{
  return KVSelection::RemoveAllFromGroup(dAtoi(argv[2]));
}
ConsoleMethod(KVSelection, updateGroupFromPt, bool, 4, 5, "")
{
  KVControl view; // the play view's shared state, as a temporary view sees it
  // Without the last argument the click replaces the selection; the area method has the same
  // default.
  return KVSelection::UpdateGroupFromPt(dAtoi(argv[2]), dAtob(argv[3]), argc > 4 ? dAtob(argv[4]) : true);
}
ConsoleMethod(KVSelection, updateGroupFromArea, bool, 4, 5, "")
{
  KVControl view;
  return KVSelection::UpdateGroupFromArea(dAtoi(argv[2]), dAtob(argv[3]), argc > 4 ? dAtob(argv[4]) : true);
}
// Hands out the id of the live list, not of a copy, so its content changes with the next update of
// the group.
ConsoleMethod(KVSelection, getSelectedGroup, S32, 3, 3, "") { return listId(KVSelection::GetSelected(dAtoi(argv[2]))); }
ConsoleMethod(KVSelection, InSelectGroup, bool, 4, 4, "")
{
  KVGameObjList *list = KVSelection::GetSelected(dAtoi(argv[2]));
  return list && list->Contains(U32(dAtoi(argv[3])));
}
ConsoleMethod(KVSelection, getAddedGroup, S32, 3, 3, "") { return listId(KVSelection::GetAdded(dAtoi(argv[2]))); }
ConsoleMethod(KVSelection, getRemovedGroup, S32, 3, 3, "") { return listId(KVSelection::GetRemoved(dAtoi(argv[2]))); }
ConsoleMethod(KVSelection, selectAllOfSameType, bool, 4, 4, "")
{
  return KVSelection::SelectAllOfSameType(dAtoi(argv[2]), U32(dAtoi(argv[3])));
}
ConsoleMethod(KVSelection, updateGroupFromTargetObjects, void, 5, 5, "")
{
  KVSelection::UpdateGroupFromTargetObjects(dAtoi(argv[2]), U32(dAtoi(argv[3])), F32(dAtof(argv[4])));
}
ConsoleMethod(KVSelection, SetTargetMax, void, 3, 3, "") { KVSelection::SetTargetMax(U32(dAtoi(argv[2]))); }
ConsoleMethod(KVSelection, GetTargetMax, S32, 2, 2, "") { return S32(KVSelection::GetTargetMax()); }

} // namespace KVG
