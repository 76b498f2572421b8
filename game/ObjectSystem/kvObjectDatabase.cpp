/*
 * Holds eight game-object lists by Sim id, steps the objects in them each frame and filters them
 * for scripts. Build has to run before RegisterObject can file anything, because a missing list
 * reads as null and is passed over. RegisterObject picks an object's list from the component
 * ObjectMan reports for it, and Update and the match functions then read those lists. Since ids
 * are stored rather than pointers, each access looks the list up again, and one deleted elsewhere
 * turns into null instead of dangling. The script functions at the end turn their text arguments
 * into lists, numbers and name keys and forward them.
 */
#include "game/ObjectSystem/kvObjectDatabase.h"

#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simDictionary.h"
#include "core/stringTable.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"
#include "terrain/gridObject.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "src/kvg/HookList.h"

namespace KVG {

KVObjectDatabase *KVObjectDatabase::smInstance = nullptr;
S32 (*KVObjectDatabase::sBuildingState)(U32 objectId) = nullptr;
KV_DECLARE_HOOK(KVObjectDatabase::sBuildingState);

namespace {
// The cast also yields null when the id belongs to an object that is not a list.
KVGameObjList *listById(U32 id) { return id ? dynamic_cast<KVGameObjList *>(Sim::findObjectById(SimObjectId(id))) : nullptr; }
KVGameObjList *listArg(const char *text) { return dynamic_cast<KVGameObjList *>(Sim::findObject(text)); }
KVGameObj *objectById(U32 id) { return KVGameObj::FromObject(Sim::findObjectById(SimObjectId(id))); }

// An empty key list matches every object. Otherwise one equal key is enough; with zeroIsWildcard
// the keys {0, h} pass every object, without it the 0 is compared like an ordinary hash.
bool matchesKeys(const KVGameObj *object, const std::vector<U32> &keys, bool zeroIsWildcard)
{
  if (keys.empty())
    return true;
  for (U32 key : keys)
    if ((zeroIsWildcard && key == 0) || key == object->GetDataNameHash())
      return true;
  return false;
}

// Reads names from argv[first] on: with argc 5 and first 3 these are argv[3] and argv[4]. Names
// with key 0, such as empty text, are dropped, so if all of them are empty the result is an empty
// list, which matches everything.
std::vector<U32> keysOf(S32 argc, const char **argv, S32 first)
{
  std::vector<U32> keys;
  for (S32 i = first; i < argc; ++i)
    if (const U32 key = KVObjectDatabase::KeyOf(argv[i]))
      keys.push_back(key);
  return keys;
}
} // namespace

namespace {
// The tile grids' footprint test reads the cells the client characters stand on.
const std::vector<Point2I> *characterCellsHook()
{
  // Null means there is no database or no client character list. With both present the caller gets
  // the cells of the last RebuildObjectCells, possibly an empty vector.
  KVObjectDatabase *database = KVObjectDatabase::Find();
  return database && database->GetList(KVObjectDatabase::ClientCharacters) ? &database->GetCharacterCells() : nullptr;
}
} // namespace

KVObjectDatabase::KVObjectDatabase()
{
  smInstance = this;
  bf2terr::gGridGameHooks.characterCells = characterCellsHook;
}

KVObjectDatabase::~KVObjectDatabase()
{
  // Only the current instance clears the pointer and the hook; if a later one has taken over, both
  // stay in place for it.
  if (smInstance == this) {
    smInstance = nullptr;
    bf2terr::gGridGameHooks.characterCells = nullptr;
  }
}

// Lower-casing a copy makes "Tower" and "tower" give the same key and leaves the caller's text
// alone. Null and empty names give 0.
U32 KVObjectDatabase::KeyOf(const char *name)
{
  if (!name || !name[0])
    return 0;
  std::string lower(name);
  for (char &c : lower)
    c = char(dTolower(c));
  return _StringTable::hashString(lower.c_str());
}

void KVObjectDatabase::Build()
{
  for (S32 index : {ServerBuildings, ClientBuildings, ServerProps, ClientProps, ServerCharacters, ClientCharacters,
                    ServerOthers, ClientOthers}) {
    // A list that still exists is kept with its contents, so a repeated Build fills only the
    // missing slots.
    if (listById(mLists[index]))
      continue;
    KVGameObjList *list = new KVGameObjList;
    if (!list->registerObject()) {
      // A list that failed to register has no id to be found by, so it is deleted here. The slot
      // is left as it was and a later Build tries again.
      delete list;
      continue;
    }
    mLists[index] = list->getId();
  }
}

// May be called repeatedly: the slots are zeroed, so a second call finds nothing to delete.
// ReleaseObjectLists relies on this same path.
void KVObjectDatabase::Destroy()
{
  for (S32 index : {ServerProps, ServerCharacters, ServerBuildings, ClientProps, ClientCharacters, ClientBuildings,
                    ServerOthers, ClientOthers}) {
    if (KVGameObjList *list = listById(mLists[index]))
      list->deleteObject();
    mLists[index] = 0;
  }
  mSelected = 0;
}

KVGameObjList *KVObjectDatabase::GetList(S32 index) const
{
  return index >= 0 && index < ListCount ? listById(mLists[index]) : nullptr;
}

std::array<KVGameObjList *, 4> KVObjectDatabase::GetServerLists() const
{
  return {GetList(ServerBuildings), GetList(ServerCharacters), GetList(ServerProps), GetList(ServerOthers)};
}

bool KVObjectDatabase::RegisterObject(U32 objectId)
{
  KVGameObj *object = objectById(objectId);
  ObjectMan *manager = ObjectMan::Find();
  if (!object || !manager)
    return false;
  const bool client = object->isClientObject();
  KVGameObjList *others = GetList(client ? ClientOthers : ServerOthers);
  S32 kind = -1;
  // The order decides for objects with several components: one with both a building and a
  // character component is filed as a building.
  if (manager->HasBuildingCmp(objectId))
    kind = client ? ClientBuildings : ServerBuildings;
  else if (manager->HasCharacterCmp(objectId))
    kind = client ? ClientCharacters : ServerCharacters;
  else if (manager->HasPropCmp(objectId))
    kind = client ? ClientProps : ServerProps;
  if (kind < 0) {
    // Without a known component the object waits in its side's others list and the result is
    // false. Registering it again once it has a component moves it to the proper list.
    if (others)
      others->AddObject(objectId);
    return false;
  }
  if (KVGameObjList *list = GetList(kind))
    list->AddObject(objectId);
  if (others)
    others->RemoveObject(objectId);
  // True says that a kind was found, even if that kind's list does not exist.
  return true;
}

bool KVObjectDatabase::UnregisterObject(U32 objectId)
{
  // The object must still be findable by id, so this has to be called before it leaves the id
  // table; otherwise the lists are left untouched.
  if (!objectById(objectId))
    return false;
  // All lists are tried, so the object's kind and side need not be known, nor its components still
  // be present.
  for (S32 index = 0; index < ListCount; ++index)
    if (KVGameObjList *list = GetList(index))
      list->RemoveObject(objectId);
  return true;
}

// An id that does not name a list clears the selection.
void KVObjectDatabase::SetSelectedGroup(U32 listId) { mSelected = listById(listId) ? listId : 0; }

KVGameObjList *KVObjectDatabase::GetSelectedGroup() const { return listById(mSelected); }

void KVObjectDatabase::Update(F32 step)
{
  if (step == 0.0f)
    return;
  for (S32 index : {ServerBuildings, ServerCharacters, ServerProps, ServerOthers, ClientBuildings, ClientCharacters,
                    ClientProps, ClientOthers}) {
    KVGameObjList *list = GetList(index);
    // The list may change under a step: its size is read every time. It is
    // looked up again only when a step deleted it or put another in its
    // place. The objects a few places on are asked into the cache meanwhile:
    // sixteen on the id's bucket, eight on the object's head, four on (its
    // head there by then) what its step touches, two and one on its mover's
    // component and path following.
    SimObjectPtr<KVGameObjList> held(list);
    U32 heldId = mLists[index];
    // An id's object is looked up once while no object enters or leaves the
    // id table: the four looks at a place find it again by id.
    struct Resolved {
      U32 id = 0, sequence = 0;
      KVGameObj *object = nullptr;
    } resolved[8];
    auto objectAt = [&](U32 at) -> KVGameObj * {
      U32 id = 0;
      if (!list->GetId(at, id))
        return nullptr;
      // Places i to i + 4 never share a slot, as eight exceeds their span. With i = 6 the places
      // 10, 8, 7 and 6 use slots 2, 0, 7 and 6, and place 10 is found again in slot 2 when i
      // reaches 8, 9 and 10.
      Resolved &r = resolved[at & 7];
      const U32 sequence = Sim::getDictionarySequence();
      // The id comparison catches a list whose entries have shifted, the sequence an object that
      // has come or gone. A null result is not reused but looked up again.
      if (r.id != id || r.sequence != sequence || !r.object)
        r = {id, sequence, objectById(id)};
      return r.object;
    };
    for (U32 i = 0; list && i < list->GetSize(); ++i) {
      U32 ahead = 0;
      if (list->GetId(i + 16, ahead))
        Sim::prefetchIdBucket(SimObjectId(ahead));
      if (list->GetId(i + 8, ahead))
        Sim::prefetchObjectById(SimObjectId(ahead));
      if (KVGameObj *soon = objectAt(i + 4))
        soon->PrefetchStep();
      if (KVGameObj *soon = objectAt(i + 2))
        soon->PrefetchMover(0);
      if (KVGameObj *soon = objectAt(i + 1))
        soon->PrefetchMover(1);
      KVGameObj *object = objectAt(i);
      if (object && !object->isDeleted()) {
        object->PrefetchMover(2);
        object->StepFrame(step);
      }
      // This must come before the loop condition reads list again, since the step may have deleted
      // it. A replacement list is continued from the next place, not from its start; with no
      // replacement the loop ends.
      if (held.isNull() || mLists[index] != heldId) {
        list = GetList(index);
        held = list;
        heldId = mLists[index];
      }
    }
  }
}

void KVObjectDatabase::RebuildObjectCells()
{
  KVGameObjList *characters = GetList(ClientCharacters);
  // Without the list or the terrain the previous cells are kept, because the clearing comes after
  // this test.
  if (!characters || !dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain")))
    return;
  mCharacterCells.clear();
  for (U32 i = 0; i < characters->GetSize(); ++i) {
    KVGameObj *object = nullptr;
    if (characters->GetObject(i, &object) && object) {
      const Point3F p = object->getPosition();
      // One cell is added per character, so characters sharing a cell produce duplicates.
      mCharacterCells.push_back(::worldToDetailCell(p.x, p.y));
    }
  }
}

void KVObjectDatabase::SetAllComponentFlags()
{
  for (bool &flag : mComponentFlags)
    flag = true;
}

bool KVObjectDatabase::GetComponentFlag(S32 componentId) const
{
  // 11 is the size of mComponentFlags; ids outside 0 to 10 read as false here and are ignored by
  // SetComponentFlag.
  return componentId >= 0 && componentId < 11 && mComponentFlags[componentId];
}

void KVObjectDatabase::SetComponentFlag(S32 componentId, bool on)
{
  if (componentId >= 0 && componentId < 11)
    mComponentFlags[componentId] = on;
}

void KVObjectDatabase::ReleaseObjectLists() { Destroy(); }

void KVObjectDatabase::MatchBuildings(KVGameObjList *source, KVGameObjList *result, S32 team, S32 state,
                                      const std::vector<U32> &keys) const
{
  if (!source || !result)
    return;
  // The result is emptied before the source is read, so the two must be different lists. When
  // either is null nothing is cleared.
  result->Clear();
  ObjectMan *manager = ObjectMan::Find();
  for (U32 i = 0; i < source->GetSize(); ++i) {
    KVGameObj *object = nullptr;
    if (!source->GetObject(i, &object) || !object || !matchesKeys(object, keys, true))
      continue;
    if (object->GetTeam() != team || !manager || !manager->HasBuildingCmp(object->getId()))
      continue;
    const S32 buildingState = sBuildingState ? sBuildingState(object->getId()) : 0;
    // State 4 accepts a building in whatever state. With no sBuildingState set, buildings count as
    // state 0, so asking for 0 or 4 finds them and asking for 1 finds none.
    if (state == 4 || state == buildingState)
      result->AddObject(object->getId());
  }
}

void KVObjectDatabase::MatchCharacters(KVGameObjList *source, KVGameObjList *result, S32 team,
                                       const std::vector<U32> &keys) const
{
  if (!source || !result)
    return;
  result->Clear();
  for (U32 i = 0; i < source->GetSize(); ++i) {
    KVGameObj *object = nullptr;
    if (!source->GetObject(i, &object) || !object || !object->isProperlyAdded() || object->isDeleted())
      continue;
    // Dead or invisible characters are left out, and a key of 0 is no wildcard here.
    if (object->IsAlive() && object->IsVisible() && object->GetTeam() == team && matchesKeys(object, keys, false))
      result->AddObject(object->getId());
  }
}

// Serves both the prop and the other lists; unlike the other two matches it does not look at the
// team.
void KVObjectDatabase::MatchOthers(KVGameObjList *source, KVGameObjList *result, const std::vector<U32> &keys) const
{
  if (!source || !result)
    return;
  result->Clear();
  for (U32 i = 0; i < source->GetSize(); ++i) {
    KVGameObj *object = nullptr;
    if (!source->GetObject(i, &object) || !object || !object->isProperlyAdded() || object->isDeleted())
      continue;
    if (matchesKeys(object, keys, false))
      result->AddObject(object->getId());
  }
}

S32 KVObjectDatabase::CountServerBuildings(S32 team, S32 state, const std::vector<U32> &keys) const
{
  KVGameObjList *buildings = GetList(ServerBuildings);
  if (!buildings)
    return 0;
  // A local list that is never registered with Sim; it only collects the matches to be counted and
  // goes away on return.
  KVGameObjList temporary;
  MatchBuildings(buildings, &temporary, team, state, keys);
  return S32(temporary.GetSize());
}

// ---- script functions ---------------------------------------------------------------------

namespace {
KVObjectDatabase *db() { return KVObjectDatabase::GetSingleton(); }
// Scripts get 0 for a list that does not exist.
S32 listId(S32 index)
{
  KVGameObjList *list = db()->GetList(index);
  return list ? S32(list->getId()) : 0;
}
} // namespace

ConsoleFunction(kvgBuildObjectDatabase, void, 1, 1, "") { db()->Build(); }
ConsoleFunction(kvgDestroyObjectDatabase, void, 1, 1, "") { db()->Destroy(); }
ConsoleFunction(kvgGetServerBuildingList, S32, 1, 1, "") { return listId(KVObjectDatabase::ServerBuildings); }
ConsoleFunction(kvgGetServerCharacterList, S32, 1, 1, "") { return listId(KVObjectDatabase::ServerCharacters); }
ConsoleFunction(kvgGetServerPropList, S32, 1, 1, "") { return listId(KVObjectDatabase::ServerProps); }
ConsoleFunction(kvgGetServerOtherList, S32, 1, 1, "") { return listId(KVObjectDatabase::ServerOthers); }
ConsoleFunction(kvgGetClientBuildingList, S32, 1, 1, "") { return listId(KVObjectDatabase::ClientBuildings); }
ConsoleFunction(kvgGetClientCharacterList, S32, 1, 1, "") { return listId(KVObjectDatabase::ClientCharacters); }
ConsoleFunction(kvgGetClientPropList, S32, 1, 1, "") { return listId(KVObjectDatabase::ClientProps); }
ConsoleFunction(kvgLoadDefaultEffects, void, 1, 1, "") {}
// The argument has to be a numeric id; a list's name converts to 0 and so clears the selection.
ConsoleFunction(kvgSetSelectedGroup, void, 2, 2, "") { db()->SetSelectedGroup(U32(dAtoi(argv[1]))); }

// Arguments are team, state, then names. The minimum of 4 includes the function's own name in
// argv[0], so at least one data-block name is required, though it may be empty to count all.
ConsoleFunction(kvgGetServerBuildingListMatchCount, S32, 4, 0, "")
{
  return db()->CountServerBuildings(dAtoi(argv[1]), dAtoi(argv[2]), keysOf(argc, argv, 3));
}

// argv[1] is the list that receives the matches, followed by team, state and optional names from
// argv[4]. If argv[1] names no list, the call does nothing.
ConsoleFunction(kvgGetServerBuildingListMatch, void, 4, 0, "")
{
  db()->MatchBuildings(db()->GetList(KVObjectDatabase::ServerBuildings), listArg(argv[1]), dAtoi(argv[2]),
                       dAtoi(argv[3]), keysOf(argc, argv, 4));
}

ConsoleFunction(kvgGetClientBuildingListMatch, void, 4, 0, "")
{
  db()->MatchBuildings(db()->GetList(KVObjectDatabase::ClientBuildings), listArg(argv[1]), dAtoi(argv[2]),
                       dAtoi(argv[3]), keysOf(argc, argv, 4));
}

// Characters have no state argument, so the names start at argv[3], one place earlier than for
// buildings.
ConsoleFunction(KVGGetServerCharacterListMatch, void, 3, 0, "")
{
  db()->MatchCharacters(db()->GetList(KVObjectDatabase::ServerCharacters), listArg(argv[1]), dAtoi(argv[2]),
                        keysOf(argc, argv, 3));
}

ConsoleFunction(KVGGetClientCharacterListMatch, void, 3, 0, "")
{
  db()->MatchCharacters(db()->GetList(KVObjectDatabase::ClientCharacters), listArg(argv[1]), dAtoi(argv[2]),
                        keysOf(argc, argv, 3));
}

// Neither team nor state is taken: the names follow the result list directly, from argv[2].
ConsoleFunction(KVGGetServerPropListMatch, void, 2, 0, "")
{
  db()->MatchOthers(db()->GetList(KVObjectDatabase::ServerProps), listArg(argv[1]), keysOf(argc, argv, 2));
}

ConsoleFunction(KVGGetClientPropListMatch, void, 2, 0, "")
{
  db()->MatchOthers(db()->GetList(KVObjectDatabase::ClientProps), listArg(argv[1]), keysOf(argc, argv, 2));
}

ConsoleFunction(KVGGetServerOtherListMatch, void, 2, 0, "")
{
  db()->MatchOthers(db()->GetList(KVObjectDatabase::ServerOthers), listArg(argv[1]), keysOf(argc, argv, 2));
}

} // namespace KVG
