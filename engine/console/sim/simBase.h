// The sim: objects, sets and groups, the id and name dictionaries, the timed
// event queue with its clock, and the named sets and groups that the rest of
// the program finds by name. Everything runs on the main thread; other
// threads reach script code only through Con::executeFunction, which posts
// the call here and waits.
//
// Ids: "RootGroup" has all bits set, data blocks take 3 to 4098, every other
// object the next id from 4099 upward; ids are never reused.
#pragma once

#include "console/sim/simEvent.h"
#include "console/sim/simObject.h"
#include "console/sim/simSet.h"

// The named sets and groups made by Sim::init, in the order made.
// ORDER: the ids they get follow this order.
#define KV_SIM_NAMED_OBJECTS(X)                      \
  X(SimSet, ActiveActionMapSet)                      \
  X(SimSet, GhostAlwaysSet)                          \
  X(SimSet, LightSet)                                \
  X(SimSet, WayPointSet)                             \
  X(SimSet, fxReplicatorSet)                         \
  X(SimSet, fxFoliageSet)                            \
  X(SimGroup, ActionMapGroup)                        \
  X(SimGroup, ClientGroup)                           \
  X(SimGroup, GuiGroup)                              \
  X(SimGroup, ScriptClassGroup)                      \
  X(SimGroup, GuiDataGroup)                          \
  X(SimGroup, TCPGroup)                              \
  X(SimGroup, ClientConnectionGroup)                 \
  X(SimGroup, ChunkFileGroup)                        \
  X(SimDataBlockGroup, DataBlockGroup)               \
  X(SimSet, lkMissionLightingFilterSet)

namespace Sim {

enum : SimObjectId {
  RootGroupId = 0xFFFFFFFFu,
  DataBlockObjectIdFirst = 3,
  DataBlockObjectIdLast = 4098,
  DynamicObjectIdFirst = 4099,
};

// Once at start-up, after the console is up and before any object is
// registered; fills the console's sim hooks.
void init();
// Deletes the whole object tree and the queued events.
void shutdown();
bool isInitialized();

// ---- lookup ----
// By name, id or path ("/a/b" from the root group, "name/child", "id/child").
SimObject *findObject(const char *name);
SimObject *findObjectById(SimObjectId id);
// A hint that the object of that id is wanted soon (no effect otherwise).
void prefetchObjectById(SimObjectId id);
// A hint that prefetchObjectById of that id comes soon.
void prefetchIdBucket(SimObjectId id);

// Finds the object and tests that it is a T; t is null when it is not.
template <class T> bool findObject(SimObjectId id, T *&t)
{
  t = dynamic_cast<T *>(findObjectById(id));
  return t != nullptr;
}
template <class T> bool findObject(const char *name, T *&t)
{
  t = dynamic_cast<T *>(findObject(name));
  return t != nullptr;
}

SimGroup *getRootGroup();
// One getter per named object, getActiveActionMapSet () and on; among them
// getDataBlockGroup ().
#define KV_SIM_DECLARE_GETTER(type, name) type *get##name();
KV_SIM_NAMED_OBJECTS(KV_SIM_DECLARE_GETTER)
#undef KV_SIM_DECLARE_GETTER

// ---- timed events ----
// The queue takes the event; 0 (and the event deleted) without a destination.
U32 postEvent(SimObject *destObject, SimEvent *event, SimTime time);
void cancelEvent(U32 eventSequence);
void cancelPendingEvents(SimObject *object);
bool isEventPending(U32 eventSequence);
// Milliseconds; 0 for an event that is not queued.
S32 getEventTimeLeft(U32 eventSequence);
S32 getScheduleDuration(U32 eventSequence);
S32 getTimeSinceStart(U32 eventSequence);

// Runs every event due at or before the time, in time order, then sets the
// clock to it. The main loop's step; tests drive the clock with these.
void advanceToTime(SimTime time);
void advanceTime(SimTime delta);
SimTime getCurrentTime();
// The time the running advance goes to.
SimTime getTargetTime();

} // namespace Sim
