/*
 * Runs a disaster's life from registration to removal, and holds the state the disasters share:
 * the manager list with its cap, the world hooks and the installed effects. onAdd turns the
 * datablock's duration into a timer that calls the disaster back by method name; onRemove, or
 * FailAdd after a failed start, takes it down again. Saving keeps only the timer's two values, so
 * loading needs a disaster whose onAdd has already made its timer. The console entries at the end
 * hand objects to script as integer ids, with 0 for none.
 */
#include "game/Disasters/kvDisaster.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/Utilities/namespaceLink.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/Disasters/kvDisasterScenario.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Timer/kvTimer.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

IMPLEMENT_CO_DATABLOCK_V1(KVDisasterData);
IMPLEMENT_CO_NETOBJECT_V1(KVDisaster);

namespace {
KVDisasterGlobal gDisasterGlobal;
DisasterWorldHooks gWorld;

// Sends the float's bit pattern as an integer, so nothing is rounded: 1.0f goes out as 1065353216.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}
} // namespace

DisasterWorldHooks &DisasterWorld() { return gWorld; }
KV_DECLARE_HOOK_TABLE(DisasterWorld(), hasStandingObjectOf, progress, hasAttackableBuilding, resourceCount, removeResource, hasResourceObject, serverBuildings, serverCharacters, isBuilding, buildingState, isVulnerable, isFlammable, isOnFire, fireStrength, addFire, removeFire, productionName, setProductionFactor, employeeCount, employee, characterState, unemploy, employ, workObject, collecting, setOldWorkObject, shakeCamera, iconActive, setIconActive);
KV_DECLARE_HOOK_SEAMS(DisasterWorld(), serverBuildings, serverCharacters);

namespace {
DisasterEffects gNoEffects;
// Never null, so users of Get need no check. The installed object is only pointed to and must stay
// alive while it is installed.
DisasterEffects *gEffects = &gNoEffects;
} // namespace
DisasterEffects *DisasterEffects::Get() { return gEffects; }
void DisasterEffects::Set(DisasterEffects *effects) { gEffects = effects ? effects : &gNoEffects; }

// ---- KVDisasterData ----

void KVDisasterData::initPersistFields()
{
  Parent::initPersistFields();
  KVDisasterBase::AddFields(Offset(mBase, KVDisasterData));
}

bool KVDisasterData::CanCreate(KVGameObj *)
{
  if (mBase.mRequirements.empty())
    return true;
  // Requirements that have gone or are not game object datablocks are passed over, and without the
  // hook none can be met. A list that holds only such entries therefore answers false, unlike an
  // empty one.
  for (const auto &required : mBase.mRequirements)
    if (SimDataBlock *data = required; data && IsGameObjData(data) && gWorld.hasStandingObjectOf &&
                                       gWorld.hasStandingObjectOf(data))
      return true;
  return false;
}

bool KVDisasterData::SaveParams(FileStream &stream) { return mBase.SaveToFile(stream); }
bool KVDisasterData::LoadParams(FileStream &stream) { return mBase.LoadFromFile(stream); }

bool KVDisasterData::CopyToScenario(KVDisasterScenario *scenario)
{
  if (!scenario)
    return false;
  *scenario->GetCommonBlock() = mBase;
  return true;
}

// ---- KVDisaster ----

KVDisaster::KVDisaster() = default;
KVDisaster::~KVDisaster() = default;

bool KVDisaster::onAdd()
{
  if (!Parent::onAdd())
    return false;
  KVDisasterData *data = GetDisasterData();
  if (!data)
    return false;
  mLinked = LinkObjectNamespace(this);
  // Ghosts run no timer. A negative duration means no time limit; a duration of 0 still gets a
  // timer.
  if (isGhost() || data->mBase.mDuration < 0.0f)
    return true;
  KVTimer *timer = new KVTimer;
  timer->SetTotalTime(data->mBase.mDuration);
  timer->AddNotify(KVTimer::kFireList, "OnDestroyDisaster", this);
  // A timer that failed to register is freed with plain delete, as deleteObject is for registered
  // objects. The disaster still starts, but without a time limit.
  if (!timer->registerObject()) {
    delete timer;
    return true;
  }
  mDurationTimer = timer;
  return true;
}

void KVDisaster::onRemove()
{
  // The timers call back into this object: they go with it.
  if (KVTimer *timer = mDurationTimer; timer && timer->IsLive())
    timer->deleteObject();
  mDurationTimer = nullptr;
  for (auto &owned : mOwnedTimers)
    if (KVTimer *timer = owned; timer && timer->IsLive())
      timer->deleteObject();
  mOwnedTimers.clear();
  // The flag remembers whether onAdd's link succeeded, so that only a real link is undone, and
  // only once.
  if (mLinked)
    UnlinkObjectNamespace(this);
  mLinked = false;
  Parent::onRemove();
}

// Repeats onRemove's teardown without the parent call. Whatever is added to one of the two has to
// be added to the other.
bool KVDisaster::FailAdd()
{
  if (KVTimer *timer = mDurationTimer; timer && timer->IsLive())
    timer->deleteObject();
  mDurationTimer = nullptr;
  for (auto &owned : mOwnedTimers)
    if (KVTimer *timer = owned; timer && timer->IsLive())
      timer->deleteObject();
  mOwnedTimers.clear();
  if (mLinked)
    UnlinkObjectNamespace(this);
  mLinked = false;
  return false;
}

// The list holds object references that clear themselves, so a timer deleted earlier leaves an
// empty entry that the teardown skips.
void KVDisaster::OwnTimer(KVTimer *timer)
{
  if (timer)
    mOwnedTimers.emplace_back(timer);
}

KVTimer *KVDisaster::GetDurationTimer() const
{
  KVTimer *timer = mDurationTimer;
  return timer && timer->IsLive() ? timer : nullptr;
}

void KVDisaster::SetTargetObject(KVGameObj *target) { mTarget = target; }
KVGameObj *KVDisaster::GetTargetObject() const { return dynamic_cast<KVGameObj *>(static_cast<SimObject *>(mTarget)); }

// The record is one byte without a live timer and nine with one: the flag and two 4-byte floats.
bool KVDisaster::SaveToFile(FileStream &stream)
{
  KVTimer *timer = GetDurationTimer();
  stream.WriteByte(timer ? 1 : 0);
  if (timer) {
    WriteFloat(stream, timer->GetTotalTime());
    WriteFloat(stream, timer->GetElapsedTime());
  }
  return stream.IsGood();
}

bool KVDisaster::LoadFromFile(FileStream &stream)
{
  // Without a saved timer, the one onAdd made keeps its own values.
  if (stream.ReadByte() != 1)
    return stream.IsGood();
  const F32 total = stream.ReadFloat();
  const F32 elapsed = stream.ReadFloat();
  KVTimer *timer = GetDurationTimer();
  // Tested only after both floats are read, so a missing timer does not leave the stream in the
  // middle of the record.
  if (!timer || !stream.IsGood())
    return false;
  timer->SetTotalTime(total);
  timer->SetElapsedTime(elapsed);
  return true;
}

// ---- KVDisasterGlobal ----

void KVDisasterGlobal::AddManager(KVDisasterManager *manager)
{
  // A manager listed twice would have its disasters counted twice in CanCreateMore.
  if (manager && std::find(mManagers.begin(), mManagers.end(), manager) == mManagers.end())
    mManagers.push_back(manager);
}

// The list holds plain pointers, so a manager has to be taken out before it is deleted. One that
// is not listed is ignored.
void KVDisasterGlobal::RemoveManager(KVDisasterManager *manager)
{
  auto it = std::find(mManagers.begin(), mManagers.end(), manager);
  if (it != mManagers.end())
    mManagers.erase(it);
}

KVDisasterManager *KVDisasterGlobal::GetManager(S32 index) const
{
  return index >= 0 && index < S32(mManagers.size()) ? mManagers[index] : nullptr;
}

// The cap covers all managers together. With a maximum of 1, a single running disaster gives 1 < 1
// and refuses the next; a maximum of 0 refuses every one.
bool KVDisasterGlobal::CanCreateMore() const
{
  S32 count = 0;
  for (KVDisasterManager *manager : mManagers)
    if (manager)
      count += manager->GetDisasterCount();
  return count < mMaxCount;
}

void KVDisasterGlobal::RemoveDisaster(KVDisaster *disaster)
{
  // Clears itself if the disaster is deleted during the loop, which tells the loop to stop before
  // passing on a dead pointer.
  SimObjectPtr<SimObject> alive(disaster);
  // A manager's destruction may change the list: it is copied.
  const std::vector<KVDisasterManager *> managers = mManagers;
  for (KVDisasterManager *manager : managers) {
    if (alive.isNull())
      return;
    // A manager in the copy may have been removed meanwhile. Its address is only compared here,
    // never followed, until it is found in the current list.
    if (std::find(mManagers.begin(), mManagers.end(), manager) == mManagers.end())
      continue;
    // DT_NONE means this manager did not destroy the disaster, so the next one is asked.
    if (manager->DestroyDisaster(disaster) != DT_NONE)
      return;
  }
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVDisasterData, CanCreate, bool, 2, 2, "") { return object->CanCreate(nullptr); }
ConsoleMethod(KVDisaster, getType, S32, 2, 2, "") { return object->GetType(); }
ConsoleMethod(KVDisaster, GetDisasterObjectCount, S32, 2, 2, "") { return object->GetAffectedCount(); }
// For a method, argv[1] is the object, so the first script argument is argv[2]; the plain
// functions below take theirs from argv[1].
ConsoleMethod(KVDisaster, GetDisasterObject, S32, 3, 3, "") { return object->GetAffectedObject(dAtoi(argv[2])); }
ConsoleFunction(KVGGetDisasterCountMax, S32, 1, 1, "") { return KVDisasterGlobal::GetSingleton()->GetMaxCount(); }
ConsoleFunction(KVGSetDisasterCountMax, void, 2, 2, "")
{
  KVDisasterGlobal::GetSingleton()->SetMaxCount(dAtoi(argv[1]));
}
ConsoleFunction(KVGGetDisasterManagerCount, S32, 1, 1, "")
{
  return KVDisasterGlobal::GetSingleton()->GetManagerCount();
}
ConsoleFunction(KVGGetDisasterManager, S32, 2, 2, "")
{
  KVDisasterManager *manager = KVDisasterGlobal::GetSingleton()->GetManager(dAtoi(argv[1]));
  return manager ? S32(manager->getId()) : 0;
}
