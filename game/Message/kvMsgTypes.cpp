/*
 * Carries the combat, task, dialog, command, purchase, tool, timer and train messages over a
 * network connection and turns some of them into script argument text. The sender's pack writes
 * the parent's part first and then its own fields; the receiver's unpack must read the same fields
 * in the same order and widths, because the stream holds no field names. Objects cross as
 * connection-relative references or ghost indices, since an object id means something only on the
 * side that issued it. Plain texts are interned, so messages hold shared pointers and free none of
 * them. WriteArgs is separate from the wire format and may order its fields differently.
 */
#include "game/Message/kvMsgTypes.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Utilities/charStream.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "sim/netConnection.h"

namespace KVG {

// The macro fixes the direction a message may travel: SERVEREVENT types go from server to client,
// CLIENTEVENT types from client to server. Only the dialog result and the command request go up to
// the server.
IMPLEMENT_CO_SERVEREVENT_V1(CombatStartMsg);
IMPLEMENT_CO_SERVEREVENT_V1(CombatEndMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVTaskActiveMsg);
IMPLEMENT_CO_CLIENTEVENT_V1(KVDialogDoneMsg);
IMPLEMENT_CO_CLIENTEVENT_V1(KVRequestCmdMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVCmdResponseMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVXpBuyMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVToolUseMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVToolPurchaseMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVTimerFireMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVTrainStopMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVTrainWatchMsg);

namespace {

// Lookup ignores case, so the spelling inserted first wins: after "Gate", interning "gate" gives
// back the pointer to "Gate". Equal names therefore share one pointer. Null stays null, which
// keeps an absent text apart from an empty one.
const char *intern(const char *text) { return text ? StringTable->insert(text, false) : nullptr; }

// flag + text; an absent text is a clear flag.
void packText(BitStream *stream, const char *text)
{
  // Null costs one clear bit. An empty string sets the flag and is sent as text, so the reader
  // gets a non-null "" for it.
  if (stream->writeFlag(text != nullptr))
    stream->writeString(text, 255);
}

const char *unpackText(BitStream *stream)
{
  if (!stream->readFlag())
    return nullptr;
  // Room for the 255 characters packText allows plus the terminator; raise both together.
  // Interning before the return is needed because this buffer dies with the call.
  char buffer[256];
  stream->readString(buffer);
  return intern(buffer);
}

} // namespace

// ---- combat -----------------------------------------------------------------------------------

CombatStartMsg::CombatStartMsg() : KVMsg(MSG_COMBAT_START) { mGuaranteeType = Guaranteed; }

void CombatStartMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  // Both references look the same on the wire, so swapping the two calls here without swapping
  // them in unpack would silently exchange attacker and defender.
  PackObjectRef(connection, stream, mAttacker);
  PackObjectRef(connection, stream, mDefender);
}

void CombatStartMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mAttacker = UnpackObjectRef(connection, stream);
  mDefender = UnpackObjectRef(connection, stream);
}

// Guaranteed means a lost message is sent again, but unlike GuaranteedOrdered it promises no
// order. A receiver can't rely on seeing the start before the end.
CombatEndMsg::CombatEndMsg() : KVMsg(MSG_COMBAT_END) { mGuaranteeType = Guaranteed; }

void CombatEndMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  PackObjectRef(connection, stream, mObjectId);
  stream->writeFlag(mFlag);
}

void CombatEndMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mObjectId = UnpackObjectRef(connection, stream);
  mFlag = stream->readFlag();
}

// ---- task active ------------------------------------------------------------------------------

KVTaskActiveMsg::KVTaskActiveMsg() : KVMsg(MSG_TASKACTIVE) { mGuaranteeType = Guaranteed; }

void KVTaskActiveMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->writeFlag(mActive);
  // A tagged string is encoded against this connection's string table, so it goes through the
  // connection and must be read back with unpackTaggedString, not readString.
  connection->packTaggedString(stream, mName);
}

void KVTaskActiveMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mActive = stream->readFlag();
  mName = connection->unpackTaggedString(stream);
}

// ---- dialog done ------------------------------------------------------------------------------

KVDialogDoneMsg::KVDialogDoneMsg() : KVGameObjMsg(MSG_DIALOGDONE) { mGuaranteeType = Guaranteed; }

void KVDialogDoneMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->write(mResult);
}

void KVDialogDoneMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  stream->read(&mResult);
}

// The result comes after whatever the parent writes and has no trailing space, so it is the last
// argument in the text.
void KVDialogDoneMsg::WriteArgs(CharStream &stream)
{
  Parent::WriteArgs(stream);
  stream.AppendInt(mResult);
}

// ---- command request --------------------------------------------------------------------------

KVRequestCmdMsg::KVRequestCmdMsg() : KVGameObjMsg(MSG_CMDREQUEST) { mGuaranteeType = Guaranteed; }

KVRequestCmdMsg::~KVRequestCmdMsg() { FreePoint(); }

// Clearing the pointer after the delete lets the setters, unpack and the destructor call this in
// any order without freeing the point twice.
void KVRequestCmdMsg::FreePoint()
{
  delete mPoint;
  mPoint = nullptr;
}

// Keeps the id, not the pointer, so an object deleted later is simply not found by
// GetObjectTarget. A null object leaves the request with no target.
void KVRequestCmdMsg::SetObjectTarget(KVGameObj *object)
{
  FreePoint();
  mKind = TargetNone;
  mTargetId = 0;
  if (object) {
    mKind = TargetObject;
    mTargetId = object->getId();
  }
}

// Copies the point, so the caller may pass a local one; the copy belongs to the message until
// FreePoint. Null gives TargetNone.
void KVRequestCmdMsg::SetLocationTarget(const Point3F *point)
{
  FreePoint();
  mKind = TargetNone;
  if (point) {
    mKind = TargetPoint;
    mPoint = new Point3F(*point);
  }
}

// Looks the id up anew on each call, so the result may turn null between calls once the object is
// gone.
KVGameObj *KVRequestCmdMsg::GetObjectTarget() const
{
  if (mKind != TargetObject)
    return nullptr;
  return dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(mTargetId)));
}

void KVRequestCmdMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->write(mCommandId);
  stream->writeInt(mKind, 2);
  if (mKind == TargetObject) {
    // The kind is already written as TargetObject. If the object no longer exists or has no ghost
    // on this connection, index stays -1 and a clear flag tells the receiver that no reference
    // follows.
    S32 index = -1;
    if (KVGameObj *target = GetObjectTarget())
      index = connection->getGhostIndex(target);
    if (stream->writeFlag(index != -1))
      stream->write(U32(index));
  } else if (mKind == TargetPoint) {
    if (stream->writeFlag(mPoint != nullptr))
      stream->writeCompressedPoint(*mPoint, 0.01f);
  }
  stream->writeFlag(mResponse);
  // Only ids inside the data block range fit the ranged write. With the range 3 to 4098, id 10 is
  // sent after a set flag, while 0, meaning nothing to build, is sent as a clear flag and reads
  // back as 0.
  const bool kind = mDataKind >= Sim::DataBlockObjectIdFirst && mDataKind <= Sim::DataBlockObjectIdLast;
  if (stream->writeFlag(kind))
    stream->writeRangedU32(mDataKind, Sim::DataBlockObjectIdFirst, Sim::DataBlockObjectIdLast);
}

void KVRequestCmdMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  // Once the parent has reported an error the stream position means nothing, so no further field
  // is read.
  if (getNetLastError()[0])
    return;
  // An unknown command is the dispatcher's to refuse, with its response: the
  // connection stays.
  stream->read(&mCommandId);
  mKind = stream->readInt(2);
  // Drops any earlier target first, so that a clear flag below leaves a null point or a zero id
  // and not a stale one.
  FreePoint();
  mTargetId = 0;
  if (mKind == TargetObject) {
    if (stream->readFlag()) {
      U32 index = 0;
      stream->read(&index);
      // Checked as unsigned, so a negative index such as -1 arrives as 4294967295 and is refused
      // too. The sender never writes -1 here; it clears the flag instead.
      if (index >= U32(NetConnection::MaxGhostCount)) {
        NetConnection::setLastError("Invalid packet.");
        return;
      }
      if (NetObject *object = connection->resolveObjectFromGhostIndex(S32(index)))
        mTargetId = object->getId();
    }
  } else if (mKind == TargetPoint) {
    if (stream->readFlag()) {
      mPoint = new Point3F;
      stream->readCompressedPoint(*mPoint, 0.01f);
    }
  } else if (mKind != TargetNone) {
    // Two bits can hold 0 to 3 but only 0 to 2 are kinds. A 3 ends up here, and the fields after
    // it are not read.
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  mResponse = stream->readFlag();
  mDataKind = stream->readFlag() ? stream->readRangedU32(Sim::DataBlockObjectIdFirst, Sim::DataBlockObjectIdLast) : 0;
}

// The connection isn't part of the stream; the receiving side fills it in here, so that
// GetConnection tells a handler who sent the request.
void KVRequestCmdMsg::process(NetConnection *connection)
{
  Parent::process(connection);
  SetConnection(connection);
}

// ---- command response -------------------------------------------------------------------------

KVCmdResponseMsg::KVCmdResponseMsg() : KVMsg(MSG_CMDRESPONSE) { mGuaranteeType = Guaranteed; }

void KVCmdResponseMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->writeFlag(mSuccess);
}

void KVCmdResponseMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mSuccess = stream->readFlag();
}

// ---- experience purchase ----------------------------------------------------------------------

KVXpBuyMsg::KVXpBuyMsg() : KVMsg(MSG_XPBUY) { mGuaranteeType = Guaranteed; }

void KVXpBuyMsg::SetName(const char *name) { mName = intern(name); }

void KVXpBuyMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  packText(stream, mName);
}

void KVXpBuyMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mName = unpackText(stream);
}

void KVXpBuyMsg::WriteArgs(CharStream &stream)
{
  if (mName)
    stream.AppendString(mName);
}

// ---- tools ------------------------------------------------------------------------------------

KVToolUseMsg::KVToolUseMsg() : KVToolMsg(MSG_TOOLUSE) { mGuaranteeType = Guaranteed; }

void KVToolUseMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->write(mToolId);
  // Object two goes before object one on the wire, the reverse of the script text; unpack follows
  // the same order.
  PackObjectRef(connection, stream, mObjectTwo);
  PackObjectRef(connection, stream, mObjectOne);
}

void KVToolUseMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  stream->read(&mToolId);
  mObjectTwo = UnpackObjectRef(connection, stream);
  mObjectOne = UnpackObjectRef(connection, stream);
}

// Gives tool, object one, object two, the order ReadToolUse takes them in. Tool 7 on objects 12
// and 30 becomes "7 12 30 ".
void KVToolUseMsg::WriteArgs(CharStream &stream)
{
  stream.AppendUnsigned(mToolId);
  stream.AppendSpace();
  stream.AppendUnsigned(mObjectOne);
  stream.AppendSpace();
  stream.AppendUnsigned(mObjectTwo);
  stream.AppendSpace();
}

KVToolPurchaseMsg::KVToolPurchaseMsg() : KVToolMsg(MSG_TOOLPURCHASE) { mGuaranteeType = Guaranteed; }

void KVToolPurchaseMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->write(mToolId);
}

void KVToolPurchaseMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  stream->read(&mToolId);
}

void KVToolPurchaseMsg::WriteArgs(CharStream &stream)
{
  stream.AppendUnsigned(mToolId);
  stream.AppendSpace();
}

// ---- timers -----------------------------------------------------------------------------------

void KVTimerMsg::SetTimerName(const char *name) { mName = intern(name); }

// Doesn't set mGuaranteeType, so delivery is whatever the base class chose.
KVTimerFireMsg::KVTimerFireMsg() : KVTimerMsg(MSG_TIMERFIRE) {}

void KVTimerFireMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  // Has no presence flag, unlike packText, so a null name arrives as an interned empty string.
  stream->writeString(mName ? mName : "", 255);
}

void KVTimerFireMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  char buffer[256];
  stream->readString(buffer);
  mName = intern(buffer);
}

void KVTimerFireMsg::WriteArgs(CharStream &stream)
{
  stream.AppendString(mName ? mName : "");
  stream.AppendSpace();
}

// ---- trains -----------------------------------------------------------------------------------

KVTrainStopMsg::KVTrainStopMsg() : KVTrainMsg(MSG_TRAINSTOP) { mGuaranteeType = Guaranteed; }
KVTrainWatchMsg::KVTrainWatchMsg() : KVTrainMsg(MSG_TRAINWATCH) { mGuaranteeType = Guaranteed; }

void KVTrainMsg::SetInfo(bool registered, const char *name, const char *texture, const char *trail)
{
  mRegistered = registered;
  mName = intern(name);
  mTexture = intern(texture);
  mTrail = intern(trail);
}

void KVTrainMsg::SetPlace(KVGameObj *object, F32 x, F32 y)
{
  mObject = object;
  mX = x;
  mY = y;
}

// mObject is a SimObjectPtr, which clears itself when its object is deleted, so null here can mean
// either no object or one that has since gone.
KVGameObj *KVTrainMsg::GetObject() const
{
  return dynamic_cast<KVGameObj *>(static_cast<SimObject *>(mObject));
}

void KVTrainMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->writeFlag(mRegistered);
  packText(stream, mName);
  packText(stream, mTexture);
  packText(stream, mTrail);
  KVGameObj *object = GetObject();
  // The flag says only that the object exists. If it has no ghost on this connection, the index -1
  // is written as 4294967295, and unpack has to accept that value.
  if (stream->writeFlag(object != nullptr))
    stream->write(U32(connection->getGhostIndex(object)));
  stream->write(mX);
  stream->write(mY);
}

void KVTrainMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mRegistered = stream->readFlag();
  mName = unpackText(stream);
  mTexture = unpackText(stream);
  mTrail = unpackText(stream);
  mObject = nullptr;
  if (stream->readFlag()) {
    U32 raw = 0;
    stream->read(&raw);
    const S32 index = S32(raw);
    // Here -1 is a legal value for an object the receiver doesn't have, and mObject stays null.
    // Any other index outside 0 to MaxGhostCount - 1 is an error and ends the read before the
    // position.
    if (index != -1 && (index < 0 || index >= NetConnection::MaxGhostCount)) {
      NetConnection::setLastError("Invalid packet.");
      return;
    }
    if (index != -1)
      mObject = dynamic_cast<KVGameObj *>(ResolveGhostIndex(connection, index));
  }
  stream->read(&mX);
  stream->read(&mY);
}

// Writes seven fields in the order ReadTrain expects. Each absent text still gets its space, so
// the fields keep their places: registered, name "Express", no texture, no trail and no object
// begins "1 Express   0 ", with three spaces before the 0.
void KVTrainMsg::WriteArgs(CharStream &stream)
{
  stream.AppendInt(mRegistered ? 1 : 0);
  stream.AppendSpace();
  for (const char *text : {mName, mTexture, mTrail}) {
    if (text)
      stream.AppendString(text);
    stream.AppendSpace();
  }
  if (KVGameObj *object = GetObject())
    stream.AppendUnsigned(object->getId());
  else
    stream.AppendInt(0);
  stream.AppendSpace();
  stream.AppendFloat(mX);
  stream.AppendSpace();
  stream.AppendFloat(mY);
  stream.AppendSpace();
}

} // namespace KVG
