/*
 * Holds an order while it is put together, and sends it. CmdStateTracker owns one CmdStateData,
 * which scripts fill with a command, a target, a build kind and a selection through the console
 * methods; SendCmdRequest turns it into a message for the router. The answer comes back through
 * SetResponse, which stores it for scripts to poll and calls their "onCmdResponse". Objects are
 * kept by id or through a SimObjectPtr, because scripts may delete them between two calls.
 */
#include "game/Command/cmdStateTracker.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Message/msgBuilder.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"

namespace KVG {

// ---- CmdStateData -----------------------------------------------------------------------------

namespace {

// Returns null when the list cannot be registered, which is why callers of GetSelection test its
// result.
KVGameObjList *NewSelection()
{
  KVGameObjList *list = new KVGameObjList;
  if (list->registerObject())
    return list;
  delete list;
  return nullptr;
}

} // namespace

CmdStateData::CmdStateData() { mSelection = NewSelection(); }

CmdStateData::~CmdStateData()
{
  ClearTarget();
  mCommand = CSC_INVALID;
  // Null when a script has already deleted the list; then there is nothing left to free.
  if (KVGameObjList *list = mSelection) {
    mSelection = nullptr;
    list->Clear();
    list->deleteObject();
  }
}

// Both setters begin here, so an order has an object target or a location, never both. The point
// is owned by this data.
void CmdStateData::ClearTarget()
{
  delete mPoint;
  mPoint = nullptr;
  mKind = TargetNone;
  mTargetId = 0;
}

// The old target is lost even when the id is 0 or names no game object; the order then has no
// target.
void CmdStateData::SetObjTarget(U32 id)
{
  ClearTarget();
  KVGameObj *object = nullptr;
  if (id && Sim::findObject(SimObjectId(id), object) && object) {
    mKind = TargetObject;
    mTargetId = id;
  }
}

void CmdStateData::SetLocTarget(const Point3F *point)
{
  ClearTarget();
  if (point) {
    mKind = TargetLocation;
    mPoint = new Point3F(*point);
  }
}

// Looks the id up on each call, so an object deleted since it was chosen gives null and not a
// stale pointer.
KVGameObj *CmdStateData::GetObjTarget() const
{
  KVGameObj *object = nullptr;
  if (mKind == TargetObject && Sim::findObject(SimObjectId(mTargetId), object))
    return object;
  return nullptr;
}

KVGameObjList *CmdStateData::GetSelection() const
{
  // A script that deleted the list gets an empty one in its place.
  if (mSelection.isNull())
    mSelection = NewSelection();
  return mSelection;
}

bool CmdStateData::HasSelection() const
{
  const KVGameObjList *list = GetSelection();
  return list && !list->IsEmpty();
}

// ---- CmdStateTracker --------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(CmdStateTracker);

CmdStateTracker::CmdStateTracker() : mData(new CmdStateData) { mTypeMask |= 0x100000; }

CmdStateTracker::~CmdStateTracker() { delete mData; }

// Setting the current state again changes nothing, so the previous state stays the last different
// one. From 2, setting 5 and then 5 again leaves 5 as the state and 2 as the previous one.
void CmdStateTracker::SetState(S32 index)
{
  if (index == m_stateIndex)
    return;
  mPreviousState = m_stateIndex;
  m_stateIndex = index;
}

void CmdStateTracker::SetResponse(bool success)
{
  // Both flags are set before the script runs, so "onCmdResponse" can already query them. The call
  // itself is made only while the tracker is registered.
  mResponseReceived = true;
  mResponseSuccess = success;
  if (isProperlyAdded() && hasMethod("onCmdResponse"))
    Con::executeMethodV(this, 2, "onCmdResponse", success ? "1" : "0");
}

// Without a command or a target it returns silently; an empty selection does not stop it here. The
// data is not cleared by sending, so the same order can be sent again.
void CmdStateTracker::SendCmdRequest()
{
  if (!mData || !mData->HasCommand() || !mData->HasTarget())
    return;
  KVMsgRouter *router = KVMsgRouter::Find();
  MsgBuilder *builder = router ? router->GetBuilder() : nullptr;
  if (!builder)
    return;
  KVMsg *msg = builder->BuildRequestCmdMsg(mData->GetCommand(), mData->GetObjTarget(), mData->GetLocTarget(),
                                           mData->GetSelection(), true, nullptr);
  if (!msg)
    return;
  // The builder takes no build kind, so it has to be set before the message is sent.
  static_cast<KVRequestCmdMsg *>(msg)->SetKind(mData->GetKind());
  msg->incRef();
  router->SendMsg(msg, MRT_NETWORK);
  msg->decRef();
}

// ---- script methods -----------------------------------------------------------------------------

#define CMD_DATA(fallback)                                                                                           \
  CmdStateData *data = object->GetData();                                                                            \
  if (!data)                                                                                                         \
  return fallback

ConsoleMethod(CmdStateTracker, setCommand, void, 3, 3, "(command)")
{
  // Declares data and returns the fallback if the tracker has none; the empty argument makes that
  // a plain return for void methods.
  CMD_DATA();
  data->SetCommand(U32(dAtoi(argv[2])));
}

ConsoleMethod(CmdStateTracker, setObjTarget, void, 3, 3, "(object)")
{
  CMD_DATA();
  data->SetObjTarget(U32(dAtoi(argv[2])));
}

ConsoleMethod(CmdStateTracker, setLocTarget, void, 3, 3, "(\"x y z\")")
{
  CMD_DATA();
  // Parts missing from the text keep their zero: "5 7" gives the point 5 7 0.
  Point3F point(0.0f, 0.0f, 0.0f);
  dSscanf(argv[2], "%f %f %f", &point.x, &point.y, &point.z);
  data->SetLocTarget(&point);
}

ConsoleMethod(CmdStateTracker, setSelection, void, 3, 3, "(list)")
{
  CMD_DATA();
  // An unknown id or an object of another class gives null here, and the selection stays as it
  // was. Otherwise the contents are copied into the tracker's own list.
  KVGameObjList *from = dynamic_cast<KVGameObjList *>(Sim::findObject(argv[2]));
  if (from && data->GetSelection())
    *data->GetSelection() = *from;
}

// What a build order builds: a data block, "" or 0 for none.
ConsoleMethod(CmdStateTracker, setBuildKind, bool, 3, 3, "(dataBlock)")
{
  CMD_DATA(false);
  // An empty text or "0" skips the lookup and clears the kind without a console line. An unknown
  // name also clears it, but is reported; false is returned in both cases.
  SimDataBlock *block = argv[2][0] && dStrcmp(argv[2], "0") ? dynamic_cast<SimDataBlock *>(Sim::findObject(argv[2])) : nullptr;
  if (argv[2][0] && dStrcmp(argv[2], "0") && !block)
    Con::errorf("CmdStateTracker::setBuildKind: %s is no data block", argv[2]);
  data->SetKind(block ? U32(block->getId()) : 0u);
  return block != nullptr;
}

ConsoleMethod(CmdStateTracker, getBuildKind, S32, 2, 2, "()")
{
  CMD_DATA(0);
  return S32(data->GetKind());
}

ConsoleMethod(CmdStateTracker, clearCommand, void, 2, 2, "()")
{
  CMD_DATA();
  data->SetCommand(CSC_INVALID);
  // The kind belongs to the command and goes with it; target and selection stay for the next
  // command.
  data->SetKind(0);
}

ConsoleMethod(CmdStateTracker, clearTarget, void, 2, 2, "()")
{
  CMD_DATA();
  data->ClearTarget();
}

ConsoleMethod(CmdStateTracker, clearSelection, void, 2, 2, "()")
{
  CMD_DATA();
  if (data->GetSelection())
    data->GetSelection()->Clear();
}

ConsoleMethod(CmdStateTracker, getCommand, S32, 2, 2, "()")
{
  CMD_DATA(CSC_INVALID);
  return S32(data->GetCommand());
}

ConsoleMethod(CmdStateTracker, getObjTarget, S32, 2, 2, "()")
{
  CMD_DATA(0);
  KVGameObj *target = data->GetObjTarget();
  // Also 0 when the target has been deleted since it was set.
  return target ? S32(target->getId()) : 0;
}

ConsoleMethod(CmdStateTracker, getLocTarget, const char *, 2, 2, "()")
{
  CMD_DATA("");
  const Point3F *point = data->GetLocTarget();
  if (!point)
    return "";
  // The text outlives this function, so it goes into a console return buffer and not into a local
  // array.
  char *buffer = Con::getReturnBuffer(128);
  dSprintf(buffer, 128, "%f %f %f", point->x, point->y, point->z);
  return buffer;
}

ConsoleMethod(CmdStateTracker, getSelection, S32, 2, 2, "()")
{
  CMD_DATA(0);
  // This is the id of the tracker's own list, not of a copy, so changes a script makes to it
  // change the order.
  return data->GetSelection() ? S32(data->GetSelection()->getId()) : 0;
}

ConsoleMethod(CmdStateTracker, hasCommand, bool, 2, 2, "()")
{
  CMD_DATA(false);
  return data->HasCommand();
}

ConsoleMethod(CmdStateTracker, hasTarget, bool, 2, 2, "()")
{
  CMD_DATA(false);
  return data->HasTarget();
}

ConsoleMethod(CmdStateTracker, hasObjTarget, bool, 2, 2, "()")
{
  CMD_DATA(false);
  return data->HasObjTarget();
}

ConsoleMethod(CmdStateTracker, hasLocTarget, bool, 2, 2, "()")
{
  CMD_DATA(false);
  return data->HasLocTarget();
}

ConsoleMethod(CmdStateTracker, hasSelection, bool, 2, 2, "()")
{
  CMD_DATA(false);
  return data->HasSelection();
}

ConsoleMethod(CmdStateTracker, isInState, bool, 3, 3, "(state)") { return object->GetStateIndex() == dAtoi(argv[2]); }

ConsoleMethod(CmdStateTracker, sendCmdRequest, void, 2, 2, "()") { object->SendCmdRequest(); }

ConsoleMethod(CmdStateTracker, cmdResponseReceived, bool, 2, 2, "()") { return object->ResponseReceived(); }

ConsoleMethod(CmdStateTracker, cmdRequestSuccess, bool, 2, 2, "()") { return object->ResponseSuccess(); }

// Sending a request does not reset the response flags, so a script that waits for a new answer has
// to clear the old one first.
ConsoleMethod(CmdStateTracker, clearCmdResponse, void, 2, 2, "()") { object->ClearResponse(); }

ConsoleMethod(CmdStateTracker, getPreviousState, S32, 2, 2, "()") { return object->GetPreviousState(); }

} // namespace KVG
