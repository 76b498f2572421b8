/*
 * Gives the disaster kinds helpers over the world hooks, the object database, AI, terrain and
 * timers. Building calls pass through IsBuilding and then test their own hook, answering 0, false
 * or an empty string when something is missing, so callers need not test hooks themselves. Object
 * lists come from a hook if one is installed, otherwise from the database. Timer records are read
 * and applied in separate steps, so the values can be read before there is a timer to take them.
 */
#include "game/Disasters/kvDisasterKindUtil.h"

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/AI/cCmpAI.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimer.h"
#include "game/Trains/trainMan.h"
#include "src/kvg/FileStream.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"

namespace KVG::DisasterKinds {

namespace {
DisasterWorldHooks &W() { return DisasterWorld(); }
} // namespace

// Rejects null, an object that is not fully registered and one already removed, so a non-null
// pointer alone is not enough.
bool IsLive(SimObject *object) { return object && object->isProperlyAdded() && !object->isRemoved(); }

KVGameObj *FindGameObj(S32 id)
{
  // Ids of 0 and below mean no object and are not looked up. An id that belongs to another class
  // of object also gives null.
  KVGameObj *object = id > 0 ? dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))) : nullptr;
  return IsLive(object) ? object : nullptr;
}

namespace {
// The object database's list when no hook answers.
KVGameObjList *DatabaseList(S32 index)
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  return database ? database->GetList(index) : nullptr;
}

// An installed hook replaces the database list even when it adds nothing. The result is a snapshot
// of plain pointers, good only while the objects live.
std::vector<KVGameObj *> ListObjects(void (*hook)(std::vector<KVGameObj *> &), S32 index)
{
  std::vector<KVGameObj *> out;
  if (hook) {
    hook(out);
  } else if (KVGameObjList *list = DatabaseList(index)) {
    // Entries that cannot be fetched are skipped, so the result may be shorter than the list's
    // size.
    for (U32 i = 0; i < list->GetSize(); i++)
      if (KVGameObj *o = nullptr; list->GetObject(i, &o) && o)
        out.push_back(o);
  }
  return out;
}
} // namespace

// Tells a missing list from an empty one, which ServerBuildings cannot: it returns an empty vector
// for both.
bool HasServerBuildingList()
{
  return W().serverBuildings || DatabaseList(KVObjectDatabase::ServerBuildings);
}

std::vector<KVGameObj *> ServerBuildings() { return ListObjects(W().serverBuildings, KVObjectDatabase::ServerBuildings); }

std::vector<KVGameObj *> ServerCharacters()
{
  return ListObjects(W().serverCharacters, KVObjectDatabase::ServerCharacters);
}

// With a target the full list is never fetched; the target is passed on without a liveness check.
std::vector<KVGameObj *> TargetOr(KVGameObj *target, std::vector<KVGameObj *> (*all)())
{
  return target ? std::vector<KVGameObj *>{target} : all();
}

// Also prunes the caller's own list, so dead entries are gone from it afterwards. The order of the
// rest is kept.
std::vector<KVGameObj *> Live(std::vector<SimObjectPtr<KVGameObj>> &list)
{
  std::erase_if(list, [](const SimObjectPtr<KVGameObj> &o) { return !IsLive(o); });
  std::vector<KVGameObj *> out;
  for (auto &entry : list)
    out.push_back(entry);
  return out;
}

// With three objects, indexes 0 to 2 give ids, while -1 and 3 give 0. The entries themselves must
// not be null.
S32 IdAt(const std::vector<KVGameObj *> &objects, S32 index)
{
  return index >= 0 && index < S32(objects.size()) ? S32(objects[index]->getId()) : 0;
}

S32 IdAt(const std::vector<S32> &ids, S32 index) { return index >= 0 && index < S32(ids.size()) ? ids[index] : 0; }

bool IsBuilding(KVGameObj *o) { return o && W().isBuilding && W().isBuilding(o); }
// Without a building or the hook the state is 0, which makes IsPlayerBuilding's test for state 2
// fail.
S32 BuildingState(KVGameObj *o) { return IsBuilding(o) && W().buildingState ? W().buildingState(o) : 0; }
bool IsVulnerable(KVGameObj *o) { return IsBuilding(o) && W().isVulnerable && W().isVulnerable(o); }
bool IsFlammable(KVGameObj *o) { return IsBuilding(o) && W().isFlammable && W().isFlammable(o); }
bool IsOnFire(KVGameObj *o) { return IsBuilding(o) && W().isOnFire && W().isOnFire(o); }
F32 FireStrength(KVGameObj *o) { return IsBuilding(o) && W().fireStrength ? W().fireStrength(o) : 0.0f; }

void AddFire(KVGameObj *o, F32 strength)
{
  if (IsBuilding(o) && W().addFire)
    W().addFire(o, strength);
}

void RemoveFire(KVGameObj *o, F32 strength)
{
  if (IsBuilding(o) && W().removeFire)
    W().removeFire(o, strength);
}

const char *ProductionName(KVGameObj *o)
{
  // The hook itself may answer null, so its result is checked too and callers get a string they
  // can compare.
  const char *name = IsBuilding(o) && W().productionName ? W().productionName(o) : nullptr;
  return name ? name : "";
}

void SetProductionFactor(KVGameObj *o, F32 factor)
{
  if (IsBuilding(o) && W().setProductionFactor)
    W().setProductionFactor(o, factor);
}

S32 EmployeeCount(KVGameObj *o) { return IsBuilding(o) && W().employeeCount ? W().employeeCount(o) : 0; }
S32 Employee(KVGameObj *o, S32 index) { return IsBuilding(o) && W().employee ? W().employee(o, index) : 0; }

namespace {
// Looked up afresh on each call rather than kept. Null covers a missing object, a missing object
// manager and an object without the AI interface.
CCmpAI *AIOf(KVGameObj *o)
{
  ObjectMan *objects = o ? ObjectMan::Find() : nullptr;
  return objects ? dynamic_cast<CCmpAI *>(objects->GetInterface(o->getId(), IID_AI)) : nullptr;
}
} // namespace

bool HasAI(KVGameObj *o) { return AIOf(o) != nullptr; }

bool CanPerform(KVGameObj *o, const char *action)
{
  CCmpAI *ai = AIOf(o);
  return ai && ai->CanPerformAction(action);
}

void Perform(KVGameObj *o, const char *action)
{
  if (CCmpAI *ai = AIOf(o))
    ai->PerformAction(action, nullptr);
}

// The queue holds the running action first.
bool HasAction(KVGameObj *o, const char *action)
{
  CCmpAI *ai = AIOf(o);
  if (!ai || !action)
    return false;
  // Names are compared without regard to case, so "Flee" matches a queued "flee".
  for (const CCmpAI_Action &queued : ai->GetActionList())
    if (dStricmp(queued.action.CStr(), action) == 0)
      return true;
  return false;
}

// A missing object or hook also answers -1, which keeps these cases apart from state 0.
S32 CharacterState(KVGameObj *o) { return o && W().characterState ? W().characterState(o) : -1; }

void Unemploy(KVGameObj *worker)
{
  if (worker && W().unemploy)
    W().unemploy(worker);
}

void ShakeCamera(F32 seconds, F32 distance)
{
  if (W().shakeCamera)
    W().shakeCamera(seconds, distance);
}

F32 TerrainHeight(F32 x, F32 y) { return getTerrainHeightAt(x, y); }

bool TerrainArea(Point2F *centre, F32 *borderRadius)
{
  // Without terrain both outputs are left untouched, so the caller has to check the answer before
  // using them.
  if (!getTerrainBlock())
    return false;
  const TerrainWorldRect rect = getWorldRect();
  // The centre is the midpoint of the world rectangle: from 0 to 2048 it lies at 1024. Either
  // output may be null if it is not wanted.
  if (centre)
    centre->set((rect.minX + rect.maxX) * 0.5f, (rect.minY + rect.maxY) * 0.5f);
  if (borderRadius)
    *borderRadius = getTerrainBorderRadius();
  return true;
}

void PlaceOnGrids(KVGameObj *object)
{
  if (object)
    bf2terr::placeObjectOnGrids(object, true);
}

bool TrainTypeEnabled(const char *type) { return TrainMan::GetSingleton()->IsTrainTypeEnabled(type); }

// The liveness test comes first because GetTeam is called on the object.
bool IsPlayerBuilding(KVGameObj *o) { return IsLive(o) && o->GetTeam() == 1 && BuildingState(o) == 2; }

// Saves the square root, so compare it with a squared radius: an offset of (3, 4, 0) gives 25,
// which is within a radius of 5.
F32 DistanceSquared(const Point3F &a, const Point3F &b)
{
  const Point3F d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

// Uses the same layout as KVDisaster::SaveToFile. A timer that is no longer live is written as
// none.
void WriteTimer(FileStream &stream, KVTimer *timer)
{
  const bool has = timer && timer->IsLive();
  stream.WriteByte(has ? 1 : 0);
  if (has) {
    WriteFloat(stream, timer->GetTotalTime());
    WriteFloat(stream, timer->GetElapsedTime());
  }
}

// Changes no timer and does not report a failed stream; the caller has to check the stream before
// applying the values.
TimerValues ReadTimer(FileStream &stream)
{
  TimerValues values;
  values.has = stream.ReadByte() == 1;
  if (values.has) {
    values.total = stream.ReadFloat();
    values.elapsed = stream.ReadFloat();
  }
  return values;
}

bool ApplyTimer(const TimerValues &values, KVTimer *timer)
{
  // A record without a timer counts as success and leaves the given timer as it is. Saved values
  // with no live timer to take them are a failure.
  if (!values.has)
    return true;
  if (!timer || !timer->IsLive())
    return false;
  timer->SetTotalTime(values.total);
  timer->SetElapsedTime(values.elapsed);
  return true;
}

// Gives the object's save id, not its runtime id. Null, dead and non-game objects all give 0.
S32 SaveIdOf(SimObject *object)
{
  KVGameObj *o = dynamic_cast<KVGameObj *>(object);
  return IsLive(o) ? o->GetSaveID() : 0;
}

void DeleteTimer(SimObjectPtr<KVTimer> &timer)
{
  if (KVTimer *t = timer; t && t->IsLive())
    t->deleteObject();
  // Cleared even if the timer was already gone, so a second call does nothing.
  timer = nullptr;
}

void CallWithId(SimObject *object, const char *method, S32 id)
{
  // The longest value, -2147483648, needs 11 characters and the terminator, so 16 is enough.
  char text[16];
  dSprintf(text, sizeof(text), "%d", id);
  // The count of 2 covers the method name and the id text.
  Con::executeMethodV(object, 2, method, text);
}

} // namespace KVG::DisasterKinds
