// The command, task, tool, timer, train and combat messages.
//
// Fields after the common header (and, for object messages, the list):
//   combat start: attacker, defender as object references (flag + U32
//   ghost index); combat end: the object as a reference, flag.
//   task active: flag, tagged name.   dialog done: S32 result.
//   command request: U32 command id (0 to 14, anything else refused), 2 bits
//   target kind; kind 1 an object reference, kind 2 flag + compressed point
//   (scale 0.01); flag response; flag + data block id of the kind an order
//   builds (ids 3 to 4098).            command response: flag.
//   experience purchase: flag + name. tool purchase: U32 tool id.
//   tool use: U32 tool id, object two, object one as references.
//   timer fire: name.  train stop/watch: flag registered, 3 x (flag + text),
//   flag + U32 ghost index of the object, F32 x, F32 y.
#pragma once

#include "game/Message/commandIds.h"
#include "game/Message/kvMsg.h"
#include "math/mPoint.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace KVG {

class CombatStartMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  CombatStartMsg();
  DECLARE_CONOBJECT(CombatStartMsg);
  void SetAttacker(U32 id) { mAttacker = id; }
  void SetDefender(U32 id) { mDefender = id; }
  U32 GetAttacker() const { return mAttacker; }
  U32 GetDefender() const { return mDefender; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;

private:
  U32 mAttacker = 0;
  U32 mDefender = 0;
};

class CombatEndMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  CombatEndMsg();
  DECLARE_CONOBJECT(CombatEndMsg);
  void SetObjectId(U32 id) { mObjectId = id; }
  void SetFlag(bool flag) { mFlag = flag; }
  U32 GetObjectId() const { return mObjectId; }
  bool GetFlag() const { return mFlag; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;

private:
  U32 mObjectId = 0;
  bool mFlag = false;
};

class KVTaskActiveMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  KVTaskActiveMsg();
  DECLARE_CONOBJECT(KVTaskActiveMsg);
  void SetTaskName(const char *name) { mName = NetStringHandle(name ? name : ""); }
  const char *GetTaskName() const { return mName.getString(); }
  void SetActive(bool active) { mActive = active; }
  bool IsActive() const { return mActive; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;

private:
  bool mActive = false;
  NetStringHandle mName;
};

class KVDialogDoneMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  KVDialogDoneMsg();
  DECLARE_CONOBJECT(KVDialogDoneMsg);
  void SetResult(S32 result) { mResult = result; }
  S32 GetResult() const { return mResult; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

private:
  S32 mResult = 0;
};

class KVRequestCmdMsg : public KVGameObjMsg {
public:
  typedef KVGameObjMsg Parent;

  enum TargetKind { TargetNone = 0, TargetObject = 1, TargetPoint = 2 };

  KVRequestCmdMsg();
  ~KVRequestCmdMsg() override;
  DECLARE_CONOBJECT(KVRequestCmdMsg);

  void SetCommandId(U32 id) { mCommandId = id; }
  U32 GetCommandId() const { return mCommandId; }
  void SetResponse(bool response) { mResponse = response; }
  bool GetResponse() const { return mResponse; }
  void SetObjectTarget(KVGameObj *object);
  void SetLocationTarget(const Point3F *point);
  S32 GetTargetKind() const { return mKind; }
  U32 GetTargetId() const { return mTargetId; }
  KVGameObj *GetObjectTarget() const;
  const Point3F *GetLocationTarget() const { return mKind == TargetPoint ? mPoint : nullptr; }
  void SetConnection(NetConnection *connection) { mConnection = connection; }
  NetConnection *GetConnection() const { return mConnection; }
  // The data block of what the order builds, or 0.
  void SetKind(U32 dataBlockId) { mDataKind = dataBlockId; }
  U32 GetKind() const { return mDataKind; }

  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

private:
  void FreePoint();
  U32 mDataKind = 0;

  SimObjectPtr<NetConnection> mConnection;
  U32 mCommandId = 0;
  bool mResponse = false;
  S32 mKind = TargetNone;
  U32 mTargetId = 0;
  Point3F *mPoint = nullptr;
};

class KVCmdResponseMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  KVCmdResponseMsg();
  DECLARE_CONOBJECT(KVCmdResponseMsg);
  void SetSuccess(bool success) { mSuccess = success; }
  bool GetSuccess() const { return mSuccess; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;

private:
  bool mSuccess = false;
};

class KVXpBuyMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  KVXpBuyMsg();
  DECLARE_CONOBJECT(KVXpBuyMsg);
  // Interned without regard to case.
  void SetName(const char *name);
  const char *GetName() const { return mName; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

private:
  const char *mName = nullptr;
};

class KVToolMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  explicit KVToolMsg(S32 type) : KVMsg(type) {}
  void SetToolId(U32 id) { mToolId = id; }
  U32 GetToolId() const { return mToolId; }

protected:
  U32 mToolId = 0;
};

class KVToolUseMsg : public KVToolMsg {
public:
  typedef KVToolMsg Parent;

  KVToolUseMsg();
  DECLARE_CONOBJECT(KVToolUseMsg);
  void SetObjectOne(U32 id) { mObjectOne = id; }
  void SetObjectTwo(U32 id) { mObjectTwo = id; }
  U32 GetObjectOne() const { return mObjectOne; }
  U32 GetObjectTwo() const { return mObjectTwo; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

private:
  U32 mObjectTwo = 0;
  U32 mObjectOne = 0;
};

class KVToolPurchaseMsg : public KVToolMsg {
public:
  typedef KVToolMsg Parent;

  KVToolPurchaseMsg();
  DECLARE_CONOBJECT(KVToolPurchaseMsg);
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;
};

class KVTimerMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  explicit KVTimerMsg(S32 type) : KVMsg(type) {}
  // Interned without regard to case.
  void SetTimerName(const char *name);
  const char *GetTimerName() const { return mName; }

protected:
  const char *mName = nullptr;
};

class KVTimerFireMsg : public KVTimerMsg {
public:
  typedef KVTimerMsg Parent;

  KVTimerFireMsg();
  DECLARE_CONOBJECT(KVTimerFireMsg);
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;
};

class KVTrainMsg : public KVMsg {
public:
  typedef KVMsg Parent;

  explicit KVTrainMsg(S32 type) : KVMsg(type) {}
  // Texts interned without regard to case; null for none.
  void SetInfo(bool registered, const char *name, const char *texture, const char *trail);
  void SetPlace(KVGameObj *object, F32 x, F32 y);
  bool IsRegistered() const { return mRegistered; }
  const char *GetTrainName() const { return mName; }
  const char *GetTexture() const { return mTexture; }
  const char *GetTrail() const { return mTrail; }
  KVGameObj *GetObject() const;
  F32 GetX() const { return mX; }
  F32 GetY() const { return mY; }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void WriteArgs(CharStream &stream) override;

protected:
  bool mRegistered = false;
  const char *mName = nullptr;
  const char *mTexture = nullptr;
  const char *mTrail = nullptr;
  SimObjectPtr<SimObject> mObject;
  F32 mX = 0.0f;
  F32 mY = 0.0f;
};

class KVTrainStopMsg : public KVTrainMsg {
public:
  typedef KVTrainMsg Parent;
  KVTrainStopMsg();
  DECLARE_CONOBJECT(KVTrainStopMsg);
};

class KVTrainWatchMsg : public KVTrainMsg {
public:
  typedef KVTrainMsg Parent;
  KVTrainWatchMsg();
  DECLARE_CONOBJECT(KVTrainWatchMsg);
};

} // namespace KVG
