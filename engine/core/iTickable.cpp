// The list of tickable objects and its 32 ms tick clock.
#include "core/iTickable.h"

#include "core/tVector.h"

U32 ITickable::smLastTick = 0;
U32 ITickable::smLastTime = 0;
U32 ITickable::smLastDelta = 0;

Vector<ITickable *> &ITickable::getProcessList()
{
  // Made by the first object; as its construction completes inside that
  // object's constructor, the list outlives every object at exit.
  static Vector<ITickable *> list;
  return list;
}

ITickable::ITickable() { getProcessList().push_back(this); }

ITickable::~ITickable()
{
  Vector<ITickable *> &list = getProcessList();
  const S32 index = list.indexOf(this);
  if (index >= 0)
    list.erase(static_cast<U32>(index));
}

// Walks by index, so that an object made or deleted by a call does not leave
// the walk on a moved array.
template <class Call> static void forEach(Vector<ITickable *> &list, bool tickingOnly, Call call)
{
  for (S32 i = 0; i < list.size(); ++i) {
    ITickable *t = list[i];
    if (!tickingOnly || t->isProcessingTicks())
      call(t);
  }
}

bool ITickable::advanceTickClock(U32 delta)
{
  Vector<ITickable *> &list = getProcessList();
  const U32 target = smLastTime + delta;
  const U32 targetTick = (target + TickMs - 1) / TickMs * TickMs;
  const bool tickPass = (targetTick - smLastTick) / TickMs != 0;

  if (tickPass && smLastDelta != 0)
    forEach(list, true, [](ITickable *t) { t->interpolateTick(0.0f); });
  if (tickPass) {
    while (smLastTick != targetTick) {
      forEach(list, true, [](ITickable *t) { t->processTick(); });
      smLastTick += TickMs;
    }
  }

  smLastDelta = targetTick - target;
  const F32 fraction = F32(smLastDelta) / F32(TickMs);
  forEach(list, true, [fraction](ITickable *t) { t->interpolateTick(fraction); });

  const F32 seconds = F32(delta) * 0.001f;
  forEach(list, false, [seconds](ITickable *t) { t->advanceTime(seconds); });

  smLastTime = target;
  return tickPass;
}
