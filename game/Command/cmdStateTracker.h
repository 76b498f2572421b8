// KVG::CmdStateData: one order in the making (command, target, selection).
// KVG::CmdStateTracker: the issuing side's tracker of that order (script
// class "CmdStateTracker"), driven by the command manager's state machine;
// sendCmdRequest turns it into a command request for the carrying-out side.
#pragma once

#include "console/sim/simBase.h"
#include "game/Message/commandIds.h"
#include "game/Utilities/stateMachine.h"
#include "math/mPoint.h"

namespace KVG {

class KVGameObj;
class KVGameObjList;

class CmdStateData {
public:
  enum TargetKind { TargetNone = 0, TargetObject = 1, TargetLocation = 2 };

  CmdStateData();
  virtual ~CmdStateData();
  CmdStateData(const CmdStateData &) = delete;
  CmdStateData &operator=(const CmdStateData &) = delete;

  U32 GetCommand() const { return mCommand; }
  void SetCommand(U32 command) { mCommand = command; }
  bool HasCommand() const { return mCommand != CSC_INVALID; }

  // An object that does not exist leaves the target empty.
  void SetObjTarget(U32 id);
  void SetLocTarget(const Point3F *point);
  void ClearTarget();
  S32 GetTargetKind() const { return mKind; }
  bool HasTarget() const { return mKind != TargetNone; }
  bool HasObjTarget() const { return mKind == TargetObject; }
  bool HasLocTarget() const { return mKind == TargetLocation; }
  // Looked up now: null when gone or not an object target.
  KVGameObj *GetObjTarget() const;
  const Point3F *GetLocTarget() const { return mKind == TargetLocation ? mPoint : nullptr; }

  // The data block of what a build order builds (0: none).
  void SetKind(U32 dataBlockId) { mKindId = dataBlockId; }
  U32 GetKind() const { return mKindId; }

  // Null when the list could not be registered.
  KVGameObjList *GetSelection() const;
  bool HasSelection() const;

private:
  U32 mCommand = CSC_INVALID;
  S32 mKind = TargetNone;
  U32 mKindId = 0;
  U32 mTargetId = 0;
  Point3F *mPoint = nullptr;
  // Made again when a script deletes it.
  mutable SimObjectPtr<KVGameObjList> mSelection;
};

class CmdStateTracker : public SimObject, public StateTracker {
public:
  typedef SimObject Parent;

  CmdStateTracker();
  ~CmdStateTracker() override;
  DECLARE_CONOBJECT(CmdStateTracker);

  // A new index becomes current, the old one previous; an equal one
  // changes nothing.
  void SetState(S32 index) override;
  S32 GetPreviousState() const { return mPreviousState; }

  // Keeps the answer and tells the script method "onCmdResponse"
  // (success) when the tracker has one.
  void SetResponse(bool success);
  bool ResponseReceived() const { return mResponseReceived; }
  bool ResponseSuccess() const { return mResponseSuccess; }
  void ClearResponse() { mResponseReceived = false; }

  CmdStateData *GetData() const { return mData; }
  // Sends the order as a command request on the network route; nothing
  // without a command or a target.
  void SendCmdRequest();

private:
  CmdStateData *mData;
  bool mResponseSuccess = false;
  bool mResponseReceived = false;
  S32 mPreviousState = 14;
};

} // namespace KVG
