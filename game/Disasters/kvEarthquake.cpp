/*
 * Draws one damage total when the earthquake is added, shakes the camera and deals that total to
 * the player's vulnerable buildings in portions spread over the duration. A timer calls back
 * through the console method into ShakeDamage, which works out what is due by now and subtracts
 * the part not yet dealt. mTotal and mDealt carry this state between ticks and through save and
 * load, and onRemove settles the rest when the duration has run out.
 */
#include "game/Disasters/kvEarthquake.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/Timer/kvTimer.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVEarthquake);
KVG_IMPLEMENT_DISASTER_KIND(Earthquake, DT_EARTHQUAKE)

void KVEarthquakeBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"shakeDistance", TypeF32, Offset(mShakeDistance, KVEarthquakeBase), "The max distance the camera will move from its true location."},
    {"damageLow", TypeF32, Offset(mDamageLow, KVEarthquakeBase), "The lowest amount of damage a building will take from the earthquake."},
    {"damageHigh", TypeF32, Offset(mDamageHigh, KVEarthquakeBase), "The highest amount of damage a building will take from the earthquake."},
  });
}

namespace {
struct Registration {
  Registration() { SetDisasterKind(DT_EARTHQUAKE, KVDisasterKind{NewDisaster<KVEarthquake>, LoadEarthquake}); }
} gRegistration;

bool IsDamageable(KVGameObj *o) { return IsPlayerBuilding(o) && IsVulnerable(o); }
} // namespace

// ---- earthquake ----

bool KVEarthquake::onAdd()
{
  if (!Parent::onAdd())
    return false;
  KVEarthquakeData *data = dynamic_cast<KVEarthquakeData *>(getDataBlock());
  if (!data)
    return FailAdd();
  if (isGhost())
    return true;
  // One draw serves the whole quake. The total is what each building loses, not an amount shared
  // out among them.
  mTotal = mRandomFloat(data->mKind.mDamageLow, data->mKind.mDamageHigh);
  mDealt = 0.0f;
  const F32 duration = data->mBase.mDuration;
  KVTimer *timer = MakeTimer<KVTimer>(duration > 0.0f ? duration : 0.0f, this, "onShakeDamage", "onShakeDamage");
  mShakeTimer = timer;
  OwnTimer(timer);
  ShakeCamera(duration, data->mKind.mShakeDistance);
  return true;
}

void KVEarthquake::onRemove()
{
  // Ended by its duration before the shake timer's last tick: the rest is due.
  KVEarthquakeData *data = dynamic_cast<KVEarthquakeData *>(getDataBlock());
  // The rest is settled only if the duration timer ran out; a quake removed earlier leaves it
  // undealt.
  if (KVTimer *timer = GetDurationTimer(); data && timer && timer->GetElapsedTime() >= timer->GetTotalTime())
    ShakeDamage(data->mBase.mDuration);
  Parent::onRemove();
}

void KVEarthquake::ShakeDamage(F32 t)
{
  KVEarthquakeData *data = dynamic_cast<KVEarthquakeData *>(getDataBlock());
  if (isGhost() || !data || !HasServerBuildingList())
    return;
  const F32 duration = data->mBase.mDuration;
  // A late last tick runs past the end: the due damage stops at the total.
  const F32 due = duration <= 0.0f || t >= duration ? mTotal : std::max(t, 0.0f) * (mTotal / duration);
  // With a total of 25 over 10 seconds, t = 4 makes 10 due; if 7.5 was dealt before, this tick
  // takes 2.5 from each building. Working from the running sum means that a late or skipped tick
  // loses no damage.
  const F32 increment = due - mDealt;
  mDealt = due;
  if (increment == 0.0f)
    return;
  for (KVGameObj *building : ServerBuildings())
    if (IsDamageable(building))
      building->SetHealth(building->GetHealth() - increment);
}

bool KVEarthquake::SaveToFile(FileStream &stream)
{
  WriteFloat(stream, mTotal);
  WriteFloat(stream, mDealt);
  WriteTimer(stream, mShakeTimer);
  return Parent::SaveToFile(stream);
}

KVDisaster *LoadEarthquake(FileStream &stream, KVDisasterData *datablock)
{
  KVEarthquake *quake = new KVEarthquake;
  quake->setDataBlock(datablock);
  if (!quake->registerObject()) {
    delete quake;
    return nullptr;
  }
  // Registering ran onAdd, which drew a new total and made a new timer; the saved values replace
  // them, in the order SaveToFile wrote them.
  quake->mTotal = stream.ReadFloat();
  quake->mDealt = stream.ReadFloat();
  const TimerValues shake = ReadTimer(stream);
  if (!stream.IsGood() || !ApplyTimer(shake, quake->mShakeTimer)) {
    quake->deleteObject();
    return nullptr;
  }
  // onAdd asked for the full duration; this call passes what the saved timer had left, such as 10
  // - 4 = 6 seconds.
  if (shake.has)
    if (KVEarthquakeData *data = dynamic_cast<KVEarthquakeData *>(datablock))
      ShakeCamera(shake.total - shake.elapsed, data->mKind.mShakeDistance);
  if (!quake->KVDisaster::LoadFromFile(stream)) {
    quake->deleteObject();
    return nullptr;
  }
  return quake;
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVEarthquake, onShakeDamage, void, 2, 3, "(seconds)")
{
  object->ShakeDamage(argc > 2 ? F32(dAtof(argv[2])) : 0.0f);
}
