// The time manager turns elapsed real time into time events, one main-loop
// round at a time. It reads a counter (the monotonic clock in nanoseconds
// unless a test supplies its own) and keeps the fraction of a millisecond that
// a posted event did not carry for the next one.
#pragma once

#include "platform/types.h"

class TimeManager {
public:
  typedef U64 (*CounterRead)();

  // Posts a time event carrying the whole elapsed milliseconds when they
  // are more than "pref::timeManagerProcessInterval"; otherwise the time
  // keeps gathering.
  static void process();

  // Replaces the counter (null restores the monotonic clock) and starts
  // counting from its present value.
  static void setCounter(CounterRead read, U64 frequency);
};
