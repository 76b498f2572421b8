// Helpers of the connection tests: a connection class that stands in for the
// game's connection, a fixture that runs the sim and a net interface around
// each test, and calls of script functions and methods.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/sim/simBase.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"

// Does what the game's connection does when it is established: the client
// end receives ghosts, sends events and translates strings; the server end
// sends ghosts, translates strings and joins the ClientGroup. Errors while
// reading a packet are kept.
class TestConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(TestConnection);

  bool canBeCreatedRemotely() override { return true; }
  void onConnectionEstablished(bool isInitiator) override;
  void onConnectionError(const char *errorString) override;
  void onConnectionTimedOut() override;
  void onConnectionDropped(const char *reason) override;
  void onConnectRequestRejected(const char *reason) override;
  void onConnectRequestTimedOut() override;
  void onRemove() override;
  bool isVitalGhostAlways(NetObject *object) override { return vital.count(object) != 0; }
  void onGhostAlwaysLeftOut(U32 wanted, const std::vector<NetObject *> &leftOut) override
  {
    leftOutWanted = wanted;
    leftOutObjects = leftOut;
  }
  // Ghost-always objects ghosted first past the limit, and what the last
  // activation left out.
  std::set<NetObject *> vital;
  U32 leftOutWanted = 0;
  std::vector<NetObject *> leftOutObjects;

  // Sends the next data packet at once, rate or not.
  void sendNow() { checkPacketSend(true); }
  // Makes the next packet carry this rate as the current rate, as a peer
  // might send it.
  void forgeCurrentRate(U32 delay, U32 size)
  {
    mCurRate.updateDelay = delay;
    mCurRate.packetSize = size;
    mCurRate.changed = true;
  }
  // Packets of this size from now on, larger than any rate allows.
  void setPacketSize(U32 size) { mCurRate.packetSize = size; }
  bool maxRateChanged() const { return mMaxRate.changed; }
  U32 pingsSent() const { return mPingSendCount; }
  U32 notifyQueueLength() const;

  // What happened to every test connection, oldest first: "established
  // client|server", "error <text>", "timed out", "dropped <reason>",
  // "rejected <reason>", "request timed out", "removed".
  static std::vector<std::string> log;
  static bool logged(const std::string &entry);
  // As the game does: a connection whose packet could not be read is
  // dropped (told so, when it is a network connection) once the packet is
  // done with.
  static bool smDropOnError;
  // As a script's handler may: the connection deletes itself in the
  // notifications of its end (time-outs, rejects, drops) and when the
  // server end is established.
  static bool smDeleteInNotifications;
};

// Sim, net interface and tagged-string table around each test.
class NetSimTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A registered client connection in the root group, paired in-process
  // with its server end.
  TestConnection *makeLocalPair();
  // One tick on each side: virtual time moves 32 ms, then the server and the
  // client send what their rates allow and due timed events run.
  void tick(U32 count = 1);
  // Ticks until the condition holds, at most limit ticks.
  bool tickUntil(const std::function<bool()> &done, U32 limit = 2000);

  template <class T> T *make(const char *name = nullptr)
  {
    T *object = new T;
    if (name)
      object->assignName(name);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }

  NetInterface *mNet = nullptr;
};

// A script method (method name, then its arguments) or a global function.
std::string callMethod(SimObject *object, std::vector<std::string> args);
std::string callFunction(std::vector<std::string> args);
