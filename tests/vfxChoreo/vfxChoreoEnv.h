// Helpers of the choreographed effects' tests: the console and string
// tables for the whole binary, a fresh sim with the framework started
// around each case, data blocks made from script text, an in-process client.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/sim/simBase.h"
#include "game/gameConnection.h"
#include "sim/netInterface.h"
#include "support/consoleRecorder.h"

class VfxSimTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Client connection in the root group, connected in-process.
  GameConnection *connectLocal();
  // One frame of the engine main: server list, net, sim time, the
  // framework's client step, client list.
  void frame(U32 ms);
  // Frames of ms until done answers true; false after limit frames.
  template <typename F> bool frameUntil(F done, U32 ms = 32, U32 limit = 2000)
  {
    for (U32 i = 0; i < limit; ++i) {
      if (done())
        return true;
      frame(ms);
    }
    return done();
  }

  NetInterface *mNet = nullptr;
};

std::string eval(const std::string &script);

class Lines : public ConsoleRecorder {
public:
  bool contains(const std::string &line) const { return has(line); }
};
