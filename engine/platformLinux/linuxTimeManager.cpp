// The time manager over CLOCK_MONOTONIC, which every processor reads alike.
#include "platform/platformTimeManager.h"

#include <cmath>
#include <ctime>

#include "platform/gameInterface.h"

namespace {

U64 monotonicNanoseconds()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<U64>(ts.tv_sec) * 1000000000ull + static_cast<U64>(ts.tv_nsec);
}

struct Timer {
  TimeManager::CounterRead read = monotonicNanoseconds;
  U64 frequency = 1000000000ull;
  U64 lastCount = monotonicNanoseconds();
  F64 fraction = 0.0; // the part of a millisecond not yet posted
};

// Starts counting when the program starts, before the entry point.
Timer gTimer;

Timer &timer() { return gTimer; }

} // namespace

void TimeManager::setCounter(CounterRead read, U64 frequency)
{
  Timer &t = timer();
  t.read = read ? read : monotonicNanoseconds;
  t.frequency = read ? frequency : 1000000000ull;
  t.lastCount = t.read();
  t.fraction = 0.0;
}

void TimeManager::process()
{
  Timer &t = timer();
  const U64 count = t.read();
  const F64 elapsedMs = F64(count - t.lastCount) * 1000.0 / F64(t.frequency) + t.fraction;
  const F64 whole = std::floor(elapsedMs);
  const U32 elapsed = static_cast<U32>(whole);
  if (S64(elapsed) <= S64(GameInterface::getTimeManagerProcessInterval()))
    return;

  t.fraction = elapsedMs - whole;
  t.lastCount = count;
  TimeEvent event;
  event.elapsedTime = elapsed;
  if (Game)
    Game->postEvent(event.header);
}
