// Shared steps of the disaster kinds: the world hooks with their neutral
// answers, the timer parts of the saved records, save ids and callbacks.
#pragma once

#include <type_traits>
#include <vector>

#include "game/Saving/kvSaveManager.h"
#include "game/Disasters/kvDisaster.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Timer/kvTimer.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

class KVTimer;

namespace DisasterKinds {

bool IsLive(SimObject *object);
KVGameObj *FindGameObj(S32 id);
// The server lists: the hooks, else the object database's lists.
bool HasServerBuildingList();
std::vector<KVGameObj *> ServerBuildings();
std::vector<KVGameObj *> ServerCharacters();

// The target alone when given, else the whole list.
std::vector<KVGameObj *> TargetOr(KVGameObj *target, std::vector<KVGameObj *> (*all)());
// A random one of the candidates keep takes; null when it takes none.
template <class Keep> KVGameObj *PickAmong(std::vector<KVGameObj *> candidates, Keep keep)
{
  std::erase_if(candidates, [&](KVGameObj *o) { return !keep(o); });
  if (candidates.empty())
    return nullptr;
  return candidates[mRandomInt(0, S32(candidates.size()) - 1)];
}
// The ids of the server buildings test takes, in list order.
template <class Test> std::vector<S32> BuildingIds(Test test)
{
  std::vector<S32> ids;
  for (KVGameObj *building : ServerBuildings())
    if (test(building))
      ids.push_back(S32(building->getId()));
  return ids;
}
// The live objects of a list, which loses the others.
std::vector<KVGameObj *> Live(std::vector<SimObjectPtr<KVGameObj>> &list);
// The id at the index, 0 outside the list.
S32 IdAt(const std::vector<KVGameObj *> &objects, S32 index);
S32 IdAt(const std::vector<S32> &ids, S32 index);

bool IsBuilding(KVGameObj *object);
S32 BuildingState(KVGameObj *object);
bool IsVulnerable(KVGameObj *object);
bool IsFlammable(KVGameObj *object);
bool IsOnFire(KVGameObj *object);
F32 FireStrength(KVGameObj *object);
void AddFire(KVGameObj *object, F32 strength);
void RemoveFire(KVGameObj *object, F32 strength);
const char *ProductionName(KVGameObj *object);
void SetProductionFactor(KVGameObj *object, F32 factor);
S32 EmployeeCount(KVGameObj *object);
S32 Employee(KVGameObj *object, S32 index);

bool HasAI(KVGameObj *object);
bool CanPerform(KVGameObj *object, const char *action);
void Perform(KVGameObj *object, const char *action);
bool HasAction(KVGameObj *object, const char *action);
S32 CharacterState(KVGameObj *object);
void Unemploy(KVGameObj *worker);
void ShakeCamera(F32 seconds, F32 distance);
// The terrain: its height (0 without one), the world rectangle's centre and
// the border radius (false without one), the object's footprint on the grids.
F32 TerrainHeight(F32 x, F32 y);
bool TerrainArea(Point2F *centre, F32 *borderRadius);
void PlaceOnGrids(KVGameObj *object);
// The train manager has a station train of that type.
bool TrainTypeEnabled(const char *type);

// A standing building of the player: state 2, on team 1.
bool IsPlayerBuilding(KVGameObj *object);
F32 DistanceSquared(const Point3F &a, const Point3F &b);

void WriteFloat(FileStream &stream, F32 value);
// U8 1 with F32 total and elapsed when the timer exists, else U8 0.
void WriteTimer(FileStream &stream, KVTimer *timer);
struct TimerValues {
  bool has = false;
  F32 total = 0.0f, elapsed = 0.0f;
};
TimerValues ReadTimer(FileStream &stream);
// False when the values carry a timer and there is none to take them.
bool ApplyTimer(const TimerValues &values, KVTimer *timer);
S32 SaveIdOf(SimObject *object);
// A list of objects as S32 count, then each one's save id (0 for one gone).
template <class List, class Object> void WriteSaveIds(FileStream &stream, const List &list, Object object)
{
  stream.WriteInt(S32(list.size()));
  for (const auto &entry : list)
    stream.WriteInt(SaveIdOf(object(entry)));
}
template <class List> void WriteSaveIds(FileStream &stream, const List &list)
{
  WriteSaveIds(stream, list, [](SimObject *o) { return o; });
}
// Reads such a list, giving take each saved object (null when the save has
// none of that id); false for a broken count.
template <class Take> bool ReadSaveIds(FileStream &stream, Take take)
{
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0 || count > 100000)
    return false;
  for (S32 i = 0; i < count && stream.IsGood(); i++)
    take(KVSaveManager::FindSavedGameObject(stream.ReadInt()));
  return stream.IsGood();
}

// A registered timer of the class calling the listener's methods (update
// may be null); null when it cannot be registered.
template <class Timer> Timer *MakeTimer(F32 total, SimObject *listener, const char *fire, const char *update)
{
  Timer *timer = new Timer;
  timer->SetTotalTime(total);
  if (update)
    timer->AddNotify(KVTimer::kUpdateList, update, listener);
  timer->AddNotify(KVTimer::kFireList, fire, listener);
  if (!timer->registerObject()) {
    delete timer;
    return nullptr;
  }
  return timer;
}
void DeleteTimer(SimObjectPtr<KVTimer> &timer);

// The script callback with an object id as its argument.
void CallWithId(SimObject *object, const char *method, S32 id);

// What a disaster's check makes of an entry of its list.
enum class Sweep { Keep, Forget, Leave };
// The check of a list: the dead and those judged Forget go quietly; those
// judged Leave go to left, then to the disaster's "onRemoveObject". False
// when a callback deleted the disaster.
template <class Judge, class Left>
bool SweepList(SimObject *disaster, std::vector<SimObjectPtr<KVGameObj>> &list, Judge judge, Left left)
{
  SimObjectPtr<SimObject> self(disaster);
  size_t i = 0;
  while (i < list.size()) {
    KVGameObj *object = list[i];
    const Sweep verdict = IsLive(object) ? judge(object) : Sweep::Forget;
    if (verdict == Sweep::Keep) {
      i++;
      continue;
    }
    list.erase(list.begin() + std::ptrdiff_t(i));
    if (verdict == Sweep::Forget)
      continue;
    left(object);
    CallWithId(disaster, "onRemoveObject", S32(object->getId()));
    if (self.isNull())
      return false;
  }
  return true;
}

// A saved disaster: not fresh, on the datablock, registered; then read takes
// the kind's part of the record and the timer record follows. Null, and the
// disaster gone, on failure.
template <class T, class Read>
KVDisaster *LoadKindRecord(T *disaster, FileStream &stream, KVDisasterData *datablock, Read read)
{
  disaster->mFresh = false;
  disaster->setDataBlock(datablock);
  if (!stream.IsGood() || !disaster->registerObject()) {
    delete disaster;
    return nullptr;
  }
  if (!read(disaster) || !stream.IsGood() || !disaster->KVDisaster::LoadFromFile(stream)) {
    disaster->deleteObject();
    return nullptr;
  }
  return disaster;
}

// A kind whose saved record is the timer record alone (refused unless the
// datablock is a Data, when one is named).
template <class T, class Data = void> KVDisaster *LoadTimerRecord(FileStream &stream, KVDisasterData *datablock)
{
  if constexpr (!std::is_void_v<Data>)
    if (!dynamic_cast<Data *>(datablock))
      return nullptr;
  return LoadKindRecord(new T, stream, datablock, [](T *) { return true; });
}

} // namespace DisasterKinds
} // namespace KVG
