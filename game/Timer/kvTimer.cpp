/*
 * Runs a timer on one clock: mCurrent advances with each tick, mStart is where the delay ends and
 * mEnd where the total time ends, so the total is mEnd - mStart. onAdd enters the timer in the
 * manager list that fits IsConstant, and onRemove takes it out of that same list. Tick moves the
 * clock and sends the two kinds of notification. Scripts run from there and can delete the timer,
 * so a safe reference is tested after them before a member is touched again.
 */
#include "game/Timer/kvTimer.h"

#include <cstring>
#include <string>
#include <utility>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "game/Utilities/namespaceLink.h"
#include "game/Timer/kvTimerManager.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVTimer);

namespace {
KVTimer::TimeValidator gTimeValidator(false);
KVTimer::TimeValidator gDelayValidator(true);

// A match needs the same object as well as the same name: a listener added without an object is
// found only when object is null.
bool SameListener(KVListener *listener, const char *callback, SimObject *object)
{
  KVConListener *script = listener->GetScriptListener();
  return script && script->GetObject() == object && script->GetFunction() && callback &&
         std::strcmp(script->GetFunction(), callback) == 0;
}
} // namespace

KVTimer::KVTimer() : mStart(0.0f), mEnd(0.0f), mCurrent(0.0f), mDelay(0.0f), mLinked(false) {}

KVTimer::~KVTimer()
{
  // The lists own their listeners, which AddNotify allocates.
  for (auto &list : mLists) {
    for (KVListener *listener : list)
      delete listener;
    list.clear();
  }
}

void KVTimer::initPersistFields()
{
  Parent::initPersistFields();
  addFieldWithValidator("time", TypeF32, Offset(mEnd, KVTimer), &gTimeValidator,
                        "Sets the time in seconds that the timer will last.");
  addFieldWithValidator("delay", TypeF32, Offset(mDelay, KVTimer), &gDelayValidator,
                        "Sets the delay in seconds that indicates how long the timer will wait before starting.");
}

// Keeps the total time whichever field is set first. Time 5, then delay 3: the end goes from 5 to
// 5 - 0 + 3 = 8. Delay 3, then time 5: start and end are 3, the field writes 5 and the end becomes
// 5 + 3 = 8.
void KVTimer::TimeValidator::validateType(SimObject *object, void *)
{
  KVTimer *timer = dynamic_cast<KVTimer *>(object);
  if (!timer)
    return;
  if (mDelay) {
    // The end is computed first, because it needs the old start.
    timer->mEnd = timer->mEnd - timer->mStart + timer->mDelay;
    timer->mStart = timer->mDelay;
  } else {
    // The field wrote the total time into the end time.
    timer->mEnd += timer->mStart;
  }
}

bool KVTimer::onAdd()
{
  if (!Parent::onAdd())
    return false;
  Namespace *linked = nullptr;
  // Only a named timer is linked. mLinked remembers the success, so that onRemove undoes a link
  // only where one was made.
  if (getName() && (mLinked = LinkObjectNamespace(this, &linked)) && linked)
    mNameSpace = linked;
  if (IsConstant())
    KVTimerManager::GetSingleton()->AddConstantTimer(this);
  else
    KVTimerManager::GetSingleton()->AddTimer(this);
  return true;
}

void KVTimer::onRemove()
{
  // Undoes onAdd in reverse order: the manager's list, the namespace link, then the parent.
  if (IsConstant())
    KVTimerManager::GetSingleton()->RemoveConstantTimer(this);
  else
    KVTimerManager::GetSingleton()->RemoveTimer(this);
  if (mLinked)
    UnlinkObjectNamespace(this);
  mLinked = false;
  Parent::onRemove();
}

bool KVTimer::SetTotalTime(F32 seconds)
{
  // A refused time leaves the end as it was. Zero is accepted and ends the timer as soon as its
  // delay is over.
  if (seconds < 0.0f)
    return false;
  mEnd = mStart + seconds;
  return true;
}

std::vector<KVListener *> *KVTimer::ListOf(S32 list)
{
  // Any other list number gives null, which keeps script-facing calls inside the array of two.
  return list == kUpdateList || list == kFireList ? &mLists[list] : nullptr;
}

void KVTimer::AddNotify(S32 list, const char *callback, SimObject *object)
{
  std::vector<KVListener *> *listeners = ListOf(list);
  // A null or empty name is ignored. Duplicates are kept, and each is called and removed
  // separately.
  if (listeners && callback && callback[0])
    listeners->push_back(new KVListener(callback, object));
}

bool KVTimer::RemoveNotify(S32 list, const char *callback, SimObject *object)
{
  std::vector<KVListener *> *listeners = ListOf(list);
  if (!listeners)
    return false;
  for (auto it = listeners->begin(); it != listeners->end(); ++it)
    if (SameListener(*it, callback, object)) {
      delete *it;
      listeners->erase(it);
      // Returns at once, since the erase has made the iterator invalid.
      return true;
    }
  return false;
}

S32 KVTimer::GetNotifyCount(S32 list) const
{
  return list == kUpdateList || list == kFireList ? S32(mLists[list].size()) : 0;
}

void KVTimer::Notify(S32 list, F32 time)
{
  // A callback may delete this timer: the names are copied first and the
  // timer is looked up again after every call. Without calls nothing runs.
  std::vector<std::pair<std::string, SimObjectPtr<SimObject>>> calls;
  for (KVListener *listener : mLists[list])
    if (KVConListener *script = listener->GetScriptListener(); script && script->GetFunction())
      calls.emplace_back(script->GetFunction(), SimObjectPtr<SimObject>(script->GetObject()));
  if (calls.empty())
    return;
  SimObjectPtr<SimObject> self(this);
  char text[32];
  // Listeners get the time as text with six significant digits: 12.345678 arrives as "12.3457".
  dSprintf(text, sizeof(text), "%g", time);
  for (auto &[name, object] : calls) {
    // An object that is not fully registered, or is already being removed, is passed over. Without
    // an object the name is that of a global function, called only if it is defined.
    if (SimObject *target = object; target) {
      if (target->isProperlyAdded() && !target->isRemoved())
        Con::executeMethodV(target, 2, name.c_str(), text);
    } else if (Con::isFunction(name.c_str())) {
      Con::executeFunctionV(2, name.c_str(), text);
    }
    if (self.isNull())
      return;
  }
}

bool KVTimer::Tick(F32 step)
{
  // With a delay of 2, a total of 5 and steps of 1, update listeners hear 2, 3, 4, 5, 6 and 7, and
  // fire listeners hear 7 in the same tick as the last update.
  mCurrent += step;
  // Only a notification runs scripts (which may delete the timer): a timer
  // with none to send is watched by nobody.
  if (mCurrent >= mStart && !mLists[kUpdateList].empty()) {
    SimObjectPtr<SimObject> self(this);
    Notify(kUpdateList, mCurrent);
    if (self.isNull() || !IsLive())
      return false;
  } else if (mCurrent >= mStart && !IsLive())
    return false;
  if (mCurrent < mEnd)
    return true;
  SimObjectPtr<SimObject> self(this);
  // Fire listeners get the exact end, not mCurrent, which may have run past it by part of a step.
  Notify(kFireList, mEnd);
  if (self.isNull())
    return false;
  // Takes the name out of the manager's pairs, so that its next update does not send the fire
  // message again once this timer is deleted. The false result below is what makes the manager
  // delete it.
  KVTimerManager::GetSingleton()->FireNamedTimer(this);
  return false;
}

} // namespace KVG

using KVG::KVTimer;

namespace {
// The optional object of a listener method: none for an id that names none.
SimObject *ListenerObject(S32 argc, const char **argv)
{
  return argc > 3 ? Sim::findObject(argv[3]) : nullptr;
}
} // namespace

// The time is counted from the end of the delay, so 0 puts the clock at mStart.
ConsoleMethod(KVTimer, SetElapsedTime, void, 3, 3, "") { object->SetElapsedTime(F32(dAtof(argv[2]))); }
ConsoleMethod(KVTimer, GetElapsedTime, F32, 2, 2, "") { return object->GetElapsedTime(); }
ConsoleMethod(KVTimer, GetTotalTime, F32, 2, 2, "") { return object->GetTotalTime(); }
ConsoleMethod(KVTimer, NotifyOnUpdate, void, 3, 4, "")
{
  object->AddNotify(KVTimer::kUpdateList, argv[2], ListenerObject(argc, argv));
}
ConsoleMethod(KVTimer, NotifyOnFire, void, 3, 4, "")
{
  object->AddNotify(KVTimer::kFireList, argv[2], ListenerObject(argc, argv));
}
ConsoleMethod(KVTimer, RemoveOnUpdate, void, 3, 4, "")
{
  object->RemoveNotify(KVTimer::kUpdateList, argv[2], ListenerObject(argc, argv));
}
ConsoleMethod(KVTimer, RemoveOnFire, void, 3, 4, "")
{
  object->RemoveNotify(KVTimer::kFireList, argv[2], ListenerObject(argc, argv));
}
