#include "game/Timer/kvTimerManager.h"

#include <algorithm>
#include <typeinfo>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Saving/saveHooks.h"
#include "game/Timer/kvTimer.h"
#include "game/Timer/kvTimerKinds.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

bool Erase(std::vector<SimObjectId> &list, SimObjectId id)
{
  auto it = std::find(list.begin(), list.end(), id);
  if (it == list.end())
    return false;
  list.erase(it);
  return true;
}

// The object as a timer, or null: the common timer kinds by their type
// alone, any other through the full cast.
KVTimer *AsTimer(SimObject *object)
{
  if (!object)
    return nullptr;
  const std::type_info &type = typeid(*object);
  if (type == typeid(KVTimer) || type == typeid(KVEndlessTimer) || type == typeid(KVConstantTimer) ||
      type == typeid(KVPropTimer))
    return static_cast<KVTimer *>(object);
  return dynamic_cast<KVTimer *>(object);
}

KVTimer *LiveTimer(SimObjectId id)
{
  KVTimer *timer = AsTimer(Sim::findObjectById(id));
  return timer && timer->IsLive() ? timer : nullptr;
}

void SendFire(const char *name) { Con::executeFunctionV(2, "SendTimerFireMsg", name); }

bool SaveSection(FileStream &stream) { return KVTimerManager::GetSingleton()->Save(stream); }
bool LoadSection(FileStream &stream, bool) { return KVTimerManager::GetSingleton()->Load(stream); }

struct Registration {
  Registration()
  {
    SaveSectionHandler handler;
    handler.save = SaveSection;
    handler.load = LoadSection;
    SetSaveSectionHandler(kSectionTimers, handler);
  }
} gRegistration;

} // namespace

KVTimerManager::~KVTimerManager() = default;

void KVTimerManager::AddTimer(KVTimer *timer)
{
  if (timer)
    mTimers.push_back(timer->getId());
}

bool KVTimerManager::RemoveTimer(KVTimer *timer) { return timer && Erase(mTimers, timer->getId()); }

void KVTimerManager::AddConstantTimer(KVTimer *timer)
{
  if (timer)
    mConstantTimers.push_back(timer->getId());
}

bool KVTimerManager::RemoveConstantTimer(KVTimer *timer) { return timer && Erase(mConstantTimers, timer->getId()); }

void KVTimerManager::TickList(std::vector<SimObjectId> &list, F32 step, bool constant)
{
  // The timers listed as the pass starts: one a listener makes now counts
  // from the next step (a step longer than its time would fire it at once,
  // and a listener that makes the next one would never let the pass end).
  const std::vector<SimObjectId> ticking = list;
  std::vector<SimObjectId> gone;
  // Each timer is a cache miss in a big town: the id buckets, the objects
  // and then the timers' fields a few places on are asked in meanwhile.
  const size_t count = ticking.size();
  for (size_t i = 0; i < count; i++) {
    if (i + 16 < count)
      Sim::prefetchIdBucket(ticking[i + 16]);
    if (i + 8 < count)
      Sim::prefetchObjectById(ticking[i + 8]);
    if (i + 4 < count)
      if (const KVTimer *soon = AsTimer(Sim::findObjectById(ticking[i + 4])))
        soon->Prefetch();
    const SimObjectId id = ticking[i];
    KVTimer *timer = LiveTimer(id);
    if (!timer || timer->IsConstant() != constant) {
      gone.push_back(id);
      continue;
    }
    if (timer->Tick(step))
      continue;
    // Finished, or taken out by its own listener.
    if (KVTimer *still = LiveTimer(id))
      still->deleteObject();
    gone.push_back(id);
  }
  if (!gone.empty())
    std::erase_if(list, [&gone](SimObjectId id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); });
}

void KVTimerManager::Update(F32 gameStep, F32 frameStep)
{
  TickList(mConstantTimers, frameStep * 0.001f, true);
  if (!mUpdatesEnabled || gameStep == 0.0f)
    return;
  TickList(mTimers, gameStep * 0.001f, false);
  size_t i = 0;
  while (i < mNamed.size()) {
    if (dynamic_cast<KVTimer *>(Sim::findObjectById(mNamed[i].second))) {
      i++;
      continue;
    }
    const char *name = mNamed[i].first;
    mNamed.erase(mNamed.begin() + static_cast<std::ptrdiff_t>(i));
    SendFire(name);
  }
}

KVTimer *KVTimerManager::CreateNamedTimer(const char *name, F32 seconds)
{
  KVTimer *timer = new KVTimer;
  timer->SetTotalTime(seconds);
  if (!timer->registerObject()) {
    delete timer;
    return nullptr;
  }
  mNamed.emplace_back(name, timer->getId());
  return timer;
}

void KVTimerManager::RemoveNamedTimer(const char *name)
{
  for (size_t i = 0; i < mNamed.size(); i++)
    if (mNamed[i].first == name) {
      const SimObjectId id = mNamed[i].second;
      mNamed[i] = mNamed.back();
      mNamed.pop_back();
      if (KVTimer *timer = LiveTimer(id))
        timer->deleteObject();
      return;
    }
}

KVTimer *KVTimerManager::FindNamedTimer(const char *name) const
{
  for (const auto &pair : mNamed)
    if (pair.first == name)
      return dynamic_cast<KVTimer *>(Sim::findObjectById(pair.second));
  return nullptr;
}

void KVTimerManager::FireNamedTimer(KVTimer *timer)
{
  if (!timer)
    return;
  for (size_t i = 0; i < mNamed.size(); i++)
    if (mNamed[i].second == timer->getId()) {
      const char *name = mNamed[i].first;
      mNamed.erase(mNamed.begin() + static_cast<std::ptrdiff_t>(i));
      SendFire(name);
      return;
    }
}

void KVTimerManager::ClearNamedTimers()
{
  std::vector<std::pair<const char *, SimObjectId>> named;
  named.swap(mNamed);
  for (const auto &pair : named)
    if (KVTimer *timer = LiveTimer(pair.second))
      timer->deleteObject();
}

bool KVTimerManager::Save(FileStream &stream)
{
  // Pairs whose timer has gone are left out: their fire message is due at
  // the next update and has no times to save.
  std::vector<std::pair<const char *, KVTimer *>> live;
  for (const auto &pair : mNamed)
    if (KVTimer *timer = dynamic_cast<KVTimer *>(Sim::findObjectById(pair.second)))
      live.emplace_back(pair.first, timer);
  stream.WriteInt(S32(live.size()));
  for (const auto &[name, timer] : live) {
    const F32 total = timer->GetTotalTime(), elapsed = timer->GetElapsedTime();
    S32 bits;
    dMemcpy(&bits, &total, 4);
    stream.WriteInt(bits);
    dMemcpy(&bits, &elapsed, 4);
    stream.WriteInt(bits);
    stream.WriteString(name);
  }
  return stream.IsGood();
}

bool KVTimerManager::Load(FileStream &stream)
{
  // A load replaces the named timers: those of the game running before
  // would fire beside the loaded ones.
  ClearNamedTimers();
  const S32 count = stream.ReadInt();
  if (count < 0 || !stream.IsGood()) {
    Con::errorf("KVTimerManager::Load: bad named timer count %d", count);
    return false;
  }
  for (S32 i = 0; i < count; i++) {
    const F32 total = stream.ReadFloat();
    const F32 elapsed = stream.ReadFloat();
    const KVString name = stream.ReadString();
    if (!stream.IsGood()) {
      Con::errorf("KVTimerManager::Load: the named timer record %d is cut short", i);
      return false;
    }
    KVTimer *timer = new KVTimer;
    timer->SetTotalTime(total);
    timer->SetElapsedTime(elapsed);
    if (!timer->registerObject()) {
      delete timer;
      return false;
    }
    mNamed.emplace_back(StringTable->insert(name.CStr(), false), timer->getId());
  }
  return true;
}

} // namespace KVG
