// Shared steps of the disaster kinds: the world hooks with their neutral
// answers, the timer parts of the saved records, save ids and callbacks.
#pragma once

#include <type_traits>
#include <vector>

#include "game/World/Disasters/kvDisaster.h"
#include "game/World/Timer/kvTimer.h"

namespace KVG {

class KVTimer;

namespace DisasterKinds {

bool IsLive(SimObject *object);
KVGameObj *FindGameObj(S32 id);
// The server lists: the hooks, else the object database's lists.
bool HasServerBuildingList();
std::vector<KVGameObj *> ServerBuildings();
std::vector<KVGameObj *> ServerCharacters();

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
F32 TerrainHeight(F32 x, F32 y);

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

// A kind whose saved record is the timer record alone: a new disaster on the
// datablock (refused unless it is a Data, when one is named), registered and
// read; null, and the disaster gone, on failure.
template <class T, class Data = void> KVDisaster *LoadTimerRecord(FileStream &stream, KVDisasterData *datablock)
{
  T *disaster = new T;
  disaster->setDataBlock(datablock);
  bool refused = false;
  if constexpr (!std::is_void_v<Data>)
    refused = !dynamic_cast<Data *>(datablock);
  if (refused || !disaster->registerObject()) {
    delete disaster;
    return nullptr;
  }
  if (!disaster->LoadFromFile(stream)) {
    disaster->deleteObject();
    return nullptr;
  }
  return disaster;
}

} // namespace DisasterKinds
} // namespace KVG
