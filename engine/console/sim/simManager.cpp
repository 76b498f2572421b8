// The sim manager: the clock and the timed event queue, start-up with the
// root group and the named sets and groups, shut-down, and the hooks through
// which the console reaches objects.
#include "console/core/consoleInternal.h"
#include "platform/threadLocal.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "console/sim/simDictionary.h"
#include "console/core/simHooks.h"
#include "console/sim/simInternal.h"
#include "console/sim/simLock.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformSemaphore.h"

#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace {
// The clock in 64 bits. Scripts and callers see its low 32 bits (SimTime);
// the queue orders by the whole, so a clock that runs past 2^32 ms and a time
// posted just behind the clock early on (a negative delay) fall due where they
// belong instead of at the far end of the 32-bit range.
S64 gClock = 0;

// A 32-bit sim time read as the 64-bit time nearest the clock, up to 2^31 ms
// behind or ahead of it.
S64 nearClock(SimTime time) { return gClock + S64(S32(time - SimTime(gClock))); }

// The queue, ordered by the 64-bit time; equal times keep their posting order
// (the sequence numbers grow). Indexed by sequence number and by destination
// so that posting, cancelling and an object's removal cost O(log n).
struct EventQueue {
  typedef std::pair<S64, U32> Key;
  std::map<Key, SimEvent *> byTime;
  std::unordered_map<U32, std::pair<S64, SimEvent *>> bySequence;
  std::set<std::pair<SimObject *, U32>> byObject;

  bool empty() const { return byTime.empty(); }
  SimEvent *first() const { return byTime.empty() ? nullptr : byTime.begin()->second; }
  S64 firstDue() const { return byTime.begin()->first.first; }
  void add(SimEvent *event, S64 due)
  {
    byTime.emplace(Key(due, event->sequenceCount), event);
    bySequence.emplace(event->sequenceCount, std::make_pair(due, event));
    byObject.emplace(event->destObject, event->sequenceCount);
  }
  void remove(SimEvent *event)
  {
    auto hit = bySequence.find(event->sequenceCount);
    if (hit == bySequence.end())
      return;
    byTime.erase(Key(hit->second.first, event->sequenceCount));
    bySequence.erase(hit);
    byObject.erase(std::make_pair(event->destObject, event->sequenceCount));
  }
  SimEvent *find(U32 sequence) const
  {
    auto hit = bySequence.find(sequence);
    return hit == bySequence.end() ? nullptr : hit->second.second;
  }
  void clear()
  {
    byTime.clear();
    bySequence.clear();
    byObject.clear();
  }
};
EventQueue *gEventQueue = nullptr;
// Guards the queue, the clock and the sequence counter; held through a whole
// advance, events included.
void *gEventQueueMutex = nullptr;
SimTime gTargetTime = 0;
U32 gEventSequence = 1;

// Scripts may delete these, the root group included; the pointers then read
// null, and without a root group the sim makes no more objects.
SimObjectPtr<SimGroup> gRootGroup;
#define KV_SIM_DEFINE_POINTER(type, name) SimObjectPtr<type> g##name;
KV_SIM_NAMED_OBJECTS(KV_SIM_DEFINE_POINTER)
#undef KV_SIM_DEFINE_POINTER

// The queued event with that number, or null; under the queue mutex.
SimEvent *findEvent(U32 sequence) { return gEventQueue ? gEventQueue->find(sequence) : nullptr; }

void freeEventQueue()
{
  if (!gEventQueueMutex)
    return;
  {
    MutexHandleLock hold(gEventQueueMutex);
    if (gEventQueue) {
      while (SimEvent *event = gEventQueue->first()) {
        gEventQueue->remove(event);
        delete event;
      }
      delete gEventQueue;
      gEventQueue = nullptr;
    }
  }
  Mutex::destroy(gEventQueueMutex);
  gEventQueueMutex = nullptr;
}

// ---- the console's hooks ------------------------------------------------------------

U32 hookGetId(SimObject *obj) { return obj->getId(); }
StringTableEntry hookGetName(SimObject *obj) { return obj->getName(); }
Namespace *hookGetNamespace(SimObject *obj) { return obj->getNamespace(); }
AbstractClassRep *hookGetClassRep(SimObject *obj) { return obj->getClassRep(); }
const char *hookGetDataField(SimObject *obj, StringTableEntry field, const char *index)
{
  return obj->getDataField(field, index);
}

// The result handed to the calling thread: it stays its own until its next
// call, whatever the main thread does meanwhile.
KV_FAST_THREAD_LOCAL Vector<char> tThreadCallResult;

// A call of a global function from another thread: posted to the root group
// at the current time; the thread waits until the main thread has run it.
const char *hookExecuteOnMainThread(S32 argc, const char **argv)
{
  SimConsoleThreadExecCallback callback;
  callback.semaphore = Semaphore::create(0);
  SimConsoleThreadExecEvent *event = new SimConsoleThreadExecEvent(argc, argv, &callback);
  // A refused post deletes the event, which releases the semaphore.
  Sim::postEvent(Sim::getRootGroup(), event, Sim::getCurrentTime());
  Semaphore::acquire(callback.semaphore);
  Semaphore::destroy(callback.semaphore);

  const char *text = callback.result ? callback.result : "";
  U32 len = static_cast<U32>(dStrlen(text)) + 1;
  tThreadCallResult.setSize(len);
  dMemcpy(tThreadCallResult.address(), text, len);
  dFree(callback.result);
  return tThreadCallResult.address();
}

template <class T> T *makeNamedObject(const char *name)
{
  T *obj = new T;
  obj->assignName(name);
  obj->registerObject();
  return obj;
}
} // namespace

namespace Sim {

// ---- start-up and shut-down -----------------------------------------------------

void initRoot()
{
  gIdDictionary = new SimIdDictionary;
  gNameDictionary = new SimManagerNameDictionary;
  SimGroup *root = new SimGroup;
  root->setId(RootGroupId);
  root->assignName("RootGroup");
  root->registerObject();
  gRootGroup = root;
  gNextObjectId = DynamicObjectIdFirst;
}

void init()
{
  freeEventQueue();
  gEventQueue = new EventQueue;
  gClock = 0;
  gTargetTime = 0;
  gEventSequence = 1;
  gEventQueueMutex = Mutex::create();

  initRoot();
#define KV_SIM_MAKE_OBJECT(type, name)           \
  g##name = makeNamedObject<type>(#name);        \
  gRootGroup->addObject(g##name);
  KV_SIM_NAMED_OBJECTS(KV_SIM_MAKE_OBJECT)
#undef KV_SIM_MAKE_OBJECT

  Con::SimHooks hooks;
  hooks.findObject = &Sim::findObject;
  hooks.getId = hookGetId;
  hooks.getName = hookGetName;
  hooks.getNamespace = hookGetNamespace;
  hooks.getClassRep = hookGetClassRep;
  hooks.getDataField = hookGetDataField;
  hooks.executeOnMainThread = hookExecuteOnMainThread;
  Con::setSimHooks(hooks);
}

void shutdown()
{
  if (!gIdDictionary)
    return;
  // The hooks stay while objects go: their onRemove may still call scripts.
  if (gRootGroup)
    gRootGroup->deleteObject();
  gRootGroup = nullptr;
#define KV_SIM_CLEAR_POINTER(type, name) g##name = nullptr;
  KV_SIM_NAMED_OBJECTS(KV_SIM_CLEAR_POINTER)
#undef KV_SIM_CLEAR_POINTER
  delete gNameDictionary;
  gNameDictionary = nullptr;
  delete gIdDictionary;
  gIdDictionary = nullptr;
  freeEventQueue();
  Con::setSimHooks(Con::SimHooks());
}

bool isInitialized() { return gRootGroup != nullptr; }

SimGroup *getRootGroup() { return gRootGroup; }
#define KV_SIM_DEFINE_GETTER(type, name) \
  type *get##name() { return g##name; }
KV_SIM_NAMED_OBJECTS(KV_SIM_DEFINE_GETTER)
#undef KV_SIM_DEFINE_GETTER

// ---- the event queue ------------------------------------------------------------

U32 postEvent(SimObject *destObject, SimEvent *event, SimTime time)
{
  if (!gEventQueueMutex) {
    delete event;
    return 0;
  }
  MutexHandleLock hold(gEventQueueMutex);
  event->time = time;
  event->startTime = SimTime(gClock);
  event->destObject = destObject;
  if (!destObject) {
    delete event;
    return 0;
  }
  event->sequenceCount = gEventSequence++;
  destObject->noteEventPosted();
  gEventQueue->add(event, nearClock(time));
  return event->sequenceCount;
}

void cancelEvent(U32 eventSequence)
{
  if (!gEventQueueMutex)
    return;
  MutexHandleLock hold(gEventQueueMutex);
  if (SimEvent *event = findEvent(eventSequence)) {
    gEventQueue->remove(event);
    delete event;
  }
}

void cancelPendingEvents(SimObject *object)
{
  if (!gEventQueueMutex || !object->hadEventsPosted())
    return;
  MutexHandleLock hold(gEventQueueMutex);
  if (!gEventQueue)
    return;
  auto &byObject = gEventQueue->byObject;
  for (auto it = byObject.lower_bound(std::make_pair(object, 0u)); it != byObject.end() && it->first == object;) {
    SimEvent *event = gEventQueue->find(it->second);
    ++it;
    gEventQueue->remove(event);
    delete event;
  }
}

bool isEventPending(U32 eventSequence)
{
  if (!gEventQueueMutex)
    return false;
  MutexHandleLock hold(gEventQueueMutex);
  return findEvent(eventSequence) != nullptr;
}

S32 getEventTimeLeft(U32 eventSequence)
{
  if (!gEventQueueMutex)
    return 0;
  MutexHandleLock hold(gEventQueueMutex);
  SimEvent *event = findEvent(eventSequence);
  return event ? static_cast<S32>(event->time - SimTime(gClock)) : 0;
}

S32 getScheduleDuration(U32 eventSequence)
{
  if (!gEventQueueMutex)
    return 0;
  MutexHandleLock hold(gEventQueueMutex);
  SimEvent *event = findEvent(eventSequence);
  return event ? static_cast<S32>(event->time - event->startTime) : 0;
}

S32 getTimeSinceStart(U32 eventSequence)
{
  if (!gEventQueueMutex)
    return 0;
  MutexHandleLock hold(gEventQueueMutex);
  SimEvent *event = findEvent(eventSequence);
  return event ? static_cast<S32>(SimTime(gClock) - event->startTime) : 0;
}

namespace {
void advanceClock(S64 target)
{
  if (!gEventQueueMutex)
    return;
  MutexHandleLock hold(gEventQueueMutex);
  gTargetTime = SimTime(target);
  while (SimEvent *event = gEventQueue ? gEventQueue->first() : nullptr) {
    const S64 due = gEventQueue->firstDue();
    if (due > target)
      break;
    gEventQueue->remove(event);
    // An event posted for a past time runs at the present one: the clock
    // only moves forward.
    if (due > gClock)
      gClock = due;
    SimObject *obj = event->destObject;
    if (!obj->isDeleted())
      event->process(obj);
    delete event;
  }
  if (target > gClock)
    gClock = target;
}
} // namespace

// A target up to 2^31 ms behind the clock runs what is due and leaves the
// clock where it is.
void advanceToTime(SimTime targetTime) { advanceClock(nearClock(targetTime)); }

void advanceTime(SimTime delta) { advanceClock(gClock + S64(delta)); }

SimTime getCurrentTime() { return SimTime(gClock); }
SimTime getTargetTime() { return gTargetTime; }

} // namespace Sim

// ---- scheduling ----------------------------------------------------------------------

namespace {
// A delay text in whole milliseconds, truncated toward zero; a delay beyond
// the signed 32-bit range is held at its bound and a text that reads as no
// number (NaN) gives 0. A negative delay falls due in the past: the call runs
// at the next advance.
S32 scheduleDelay(const char *text)
{
  const F32 delay = dAtof(text);
  if (std::isnan(delay))
    return 0;
  if (delay >= 2147483648.0f)
    return S32_MAX;
  if (delay <= -2147483648.0f)
    return S32_MIN;
  return S32(delay);
}
} // namespace

U32 SimObject::scheduleCall(S32 argc, const char **argv)
{
  // (method "schedule", object id, time, method, arguments...)
  if (argc < 4)
    return 0;
  const U32 delay = U32(scheduleDelay(argv[2]));
  // The call's texts: method, this object's id, arguments.
  Vector<const char *> call;
  call.push_back(argv[3]);
  call.push_back(argv[1]);
  for (S32 i = 4; i < argc; ++i)
    call.push_back(argv[i]);
  SimConsoleEvent *event = new SimConsoleEvent(call.size(), call.address(), true);
  return Sim::postEvent(this, event, Sim::getCurrentTime() + delay);
}

ConsoleFunction(schedule, S32, 4, 0, "")
{
  const U32 delay = U32(scheduleDelay(argv[1]));
  SimObject *obj = Sim::findObject(argv[2]);
  if (!obj) {
    if (argv[2][0] != '0')
      return 0;
    obj = Sim::getRootGroup();
  }
  SimConsoleEvent *event = new SimConsoleEvent(argc - 3, argv + 3, false);
  return static_cast<S32>(Sim::postEvent(obj, event, Sim::getCurrentTime() + delay));
}

ConsoleFunction(cancel, void, 2, 2, "") { Sim::cancelEvent(static_cast<U32>(dAtoi(argv[1]))); }

ConsoleFunction(isEventPending, bool, 2, 2, "") { return Sim::isEventPending(static_cast<U32>(dAtoi(argv[1]))); }

ConsoleFunction(getEventTimeLeft, S32, 2, 2, "") { return Sim::getEventTimeLeft(static_cast<U32>(dAtoi(argv[1]))); }

ConsoleFunction(getScheduleDuration, S32, 2, 2, "")
{
  return Sim::getScheduleDuration(static_cast<U32>(dAtoi(argv[1])));
}

ConsoleFunction(getTimeSinceStart, S32, 2, 2, "") { return Sim::getTimeSinceStart(static_cast<U32>(dAtoi(argv[1]))); }

ConsoleFunction(profilerEnable, void, 2, 2, "") {}

ConsoleFunction(profilerDump, void, 1, 1, "") {}
