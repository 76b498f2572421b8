// GameBase: the scene objects that tick on the server's and the client's
// process lists. ProcessList: one side's list, advanced in 32 ms ticks.
//
// So far no object is on a list: the lists only keep their tick clocks.
#pragma once

#include "sim/sceneObject.h"

class GameBase : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(GameBase);
  GameBase();
};

class ProcessList {
public:
  static constexpr U32 TickMs = 32;

  explicit ProcessList(bool isServer);
  ProcessList(const ProcessList &) = delete;
  ProcessList &operator=(const ProcessList &) = delete;

  bool isServer() const { return mIsServer; }
  // The side's time moves on by the delta (milliseconds); true when a tick
  // fell due, which lets the connections of that side send.
  bool advanceServerTime(U32 timeDelta);
  bool advanceClientTime(U32 timeDelta);

private:
  bool advanceTime(U32 timeDelta);

  bool mIsServer;
  U32 mLastTick = 0; // a multiple of TickMs
  U32 mLastTime = 0;
};

extern ProcessList gServerProcessList;
extern ProcessList gClientProcessList;
