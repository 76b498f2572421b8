// ITickable: objects outside the sim's process lists that still take the
// engine's fixed 32 ms tick (tick controls, the effect canvas, some game
// managers). Every live object is on one list; once a frame the client half
// of the frame advances the list by the elapsed time, which becomes whole
// ticks, an interpolation fraction and the elapsed seconds.
#pragma once

#include "platform/types.h"

template <class T> class Vector;

class ITickable {
public:
  static constexpr U32 TickMs = 32;

  // Appends the object to the end of the list.
  ITickable();
  // Removes its first occurrence; the others keep their order.
  virtual ~ITickable();

  // ORDER: the slots of the interface.
  // How far the state lies between the last two ticks (0 to 1).
  virtual void interpolateTick(F32 delta) = 0;
  // One 32 ms tick.
  virtual void processTick() = 0;
  // The elapsed time of the frame, in seconds.
  virtual void advanceTime(F32 timeDelta) = 0;

  bool isProcessingTicks() const { return mProcessTick; }
  void setProcessTicks(bool tick) { mProcessTick = tick; }

  // Advances every object by delta milliseconds: processTick for each tick
  // boundary passed and interpolateTick for objects that take ticks,
  // advanceTime for every object. True when at least one tick was due.
  static bool advanceTickClock(U32 delta);

private:
  static Vector<ITickable *> &getProcessList();

  // Objects take ticks once their class says so.
  bool mProcessTick = false;

  static U32 smLastTick;  // time of the last tick, a multiple of 32
  static U32 smLastTime;  // accumulated time
  static U32 smLastDelta; // remainder to the next tick boundary (0 to 31)
};
