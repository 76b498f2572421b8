// Helpers of the object-system tests: console and string tables for the
// binary, a fresh sim with a router and an object manager around each test,
// ghostable game objects, small component kinds, a recording handler and
// connection pairs (in-process and over UDP loopback).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgRouter.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"

// The plain game-object data block "TestObjData" (made on first use).
KVG::KVGameObjData *testObjData();

// A game object ghosted to every connection.
class TestObj : public KVG::KVGameObj {
public:
  typedef KVG::KVGameObj Parent;
  TestObj();
  DECLARE_CONOBJECT(TestObj);
};

// A connection set up as the game's: the client end receives ghosts, the
// server end sends them; both translate strings. Read errors are kept.
class MsgConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(MsgConnection);
  bool canBeCreatedRemotely() override { return true; }
  void onConnectionEstablished(bool isInitiator) override;
  void onConnectionError(const char *errorString) override;
  void sendNow() { checkPacketSend(true); }

  static std::vector<std::string> errors;
  static MsgConnection *lastServerEnd;
};

// Keeps every message routed to it (with a reference) and what it saw.
class RecordingHandler : public KVG::KVMsgHandler {
public:
  ~RecordingHandler() override { Clear(); }
  bool RegisterForMsgs() override { return true; }
  S32 HandleMsg(KVG::KVMsg *msg) override
  {
    msg->incRef();
    handled.push_back(msg);
    return 0;
  }
  void Clear()
  {
    ProcessQueue();
    for (KVG::KVMsg *msg : handled)
      msg->decRef();
    handled.clear();
  }
  std::vector<KVG::KVMsg *> handled;
};

// A component that counts its updates and may act during one.
class CountingCmp : public KVG::INetComponent {
public:
  typedef KVG::INetComponent Parent;
  DECLARE_CONOBJECT(CountingCmp);
  S32 GetComponentId() const override { return mId; }
  void Update(F32 dt, S32 flag) override;
  S32 HandleMsg(KVG::KVMsg *msg) override;

  S32 mId = KVG::CID_MINIMAPCAM;
  U32 updates = 0;
  F32 lastDt = -1.0f;
  U32 messages = 0;
  std::function<void(CountingCmp *)> onUpdate;
  static std::vector<U32> order;
};

class ObjTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TestObj *makeObject(S32 team = KVG::OST_PLAYER);
  // A registered component of that id in the root group, not filed.
  CountingCmp *makeComponent(S32 cid);

  KVG::KVMsgRouter *mRouter = nullptr;
  KVG::ObjectMan *mObjects = nullptr;
  NetInterface *mNet = nullptr;
};

struct UdpRelay;

// A connection pair whose server end ghosts the root group's objects.
class PairTest : public ObjTest {
protected:
  void TearDown() override;
  // In-process pair: the client end (connection to the server).
  void connectLocal();
  // A client connecting over UDP to this process's own port.
  void connectUdp();
  // Moves packets both ways (and datagrams when over UDP) until done.
  bool pumpUntil(const std::function<bool()> &done, U32 limit = 500);
  void pump();
  // The client's ghost of a server object, or null.
  KVG::KVGameObj *ghostOf(SimObject *object);

  MsgConnection *mClient = nullptr;
  MsgConnection *mServer = nullptr;
  bool mUdp = false;
  UdpRelay *mRelay = nullptr;
};

std::string callFunction(std::vector<std::string> args);
std::string evalScript(const std::string &script);
