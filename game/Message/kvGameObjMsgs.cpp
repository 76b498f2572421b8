/*
 * Sets the direction in which each object message travels and gives the messages with extra fields
 * their wire and script forms. Each pack lets the parent write the immediate flag and the object
 * list, then adds its own fields; the matching unpack must read them in the same order and widths,
 * or the rest of the message is misread. WriteArgs builds the script text the same way, with the
 * parent's list id in front.
 */
#include "game/Message/kvGameObjMsgs.h"

#include "core/bitStream.h"
#include "game/Utilities/charStream.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "sim/netConnection.h"

namespace KVG {

// Client events go from server to client, server events from client to server. KVMsg::GetDirection
// reads this back, so changing a class's macro changes the connection RouteMsg picks and whether
// PostMsgTo accepts the message.
IMPLEMENT_CO_CLIENTEVENT_V1(KVGameObjSelectMsg);
IMPLEMENT_CO_CLIENTEVENT_V1(KVGameObjUnselectMsg);
IMPLEMENT_CO_CLIENTEVENT_V1(KVGameObjCreateMsg);
IMPLEMENT_CO_CLIENTEVENT_V1(KVGameObjZoneMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjEmployMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjMoveMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjDestroyMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjQuitMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjPropActionMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjRepairMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjReformMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjRemoveCurseMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjTeamChangeMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjUpgradeMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameObjSkilledMsg);
IMPLEMENT_CO_SERVEREVENT_V1(KVGameXpLevelUpMsg);

// ---- prop action ------------------------------------------------------------------------------

KVGameObjPropActionMsg::KVGameObjPropActionMsg(bool pickUp) : KVGameObjMsg(pickUp ? MSG_KVGOBJPICKUP : MSG_KVGOBJQUICKJOB)
{
  // Guaranteed events are sent again after a packet loss but are not held in sending order, so one
  // may arrive after a later one.
  mGuaranteeType = Guaranteed;
}

void KVGameObjPropActionMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->writeFlag(mType == MSG_KVGOBJPICKUP);
}

void KVGameObjPropActionMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  // The receiving end starts from a default-built message, a quick job, so the type must be set
  // here before process() routes by it.
  mType = stream->readFlag() ? MSG_KVGOBJPICKUP : MSG_KVGOBJQUICKJOB;
}

// ---- move -------------------------------------------------------------------------------------

KVGameObjMoveMsg::KVGameObjMoveMsg() : KVGameObjMsg(MSG_KVGOBJMOVE) { mGuaranteeType = Guaranteed; }

void KVGameObjMoveMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->writeFlag(mFlag);
}

void KVGameObjMoveMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mFlag = stream->readFlag();
}

void KVGameObjMoveMsg::WriteArgs(CharStream &stream)
{
  Parent::WriteArgs(stream);
  stream.AppendBool(mFlag);
}

// ---- team change ------------------------------------------------------------------------------

KVGameObjTeamChangeMsg::KVGameObjTeamChangeMsg() : KVGameObjMsg(MSG_KVGOBJTEAMCHANGE) { mGuaranteeType = Guaranteed; }

void KVGameObjTeamChangeMsg::SetObjectAndNewTeam(KVGameObj *object)
{
  if (!object)
    return;
  AddObjectAt(object, 0);
  // The team is read now, so call this after the object has changed sides and give the former team
  // through SetOldTeam. A move from team 1 to 2 then ends the script text with "1 2 ".
  mNewTeam = object->GetTeam();
}

void KVGameObjTeamChangeMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->write(mOldTeam);
  stream->write(mNewTeam);
}

void KVGameObjTeamChangeMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  stream->read(&mOldTeam);
  stream->read(&mNewTeam);
}

void KVGameObjTeamChangeMsg::WriteArgs(CharStream &stream)
{
  Parent::WriteArgs(stream);
  stream.AppendInt(mOldTeam);
  stream.AppendSpace();
  stream.AppendInt(mNewTeam);
  stream.AppendSpace();
}

// ---- level-up ---------------------------------------------------------------------------------

KVGameXpLevelUpMsg::KVGameXpLevelUpMsg() : KVGameObjMsg(MSG_KVGXPLEVELUP) { mGuaranteeType = Guaranteed; }

void KVGameXpLevelUpMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->write(mNewLevel);
  stream->write(mOldLevel);
}

void KVGameXpLevelUpMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  stream->read(&mNewLevel);
  stream->read(&mOldLevel);
}

void KVGameXpLevelUpMsg::WriteArgs(CharStream &stream)
{
  Parent::WriteArgs(stream);
  // New level first, the reverse of the team change: a rise from 3 to 4 gives "4 3 ".
  stream.AppendUnsigned(mNewLevel);
  stream.AppendSpace();
  stream.AppendUnsigned(mOldLevel);
  stream.AppendSpace();
}

// ---- zone -------------------------------------------------------------------------------------

KVGameObjZoneMsg::KVGameObjZoneMsg() : KVGameObjMsg(MSG_KVGOBJZONE) { mGuaranteeType = Guaranteed; }

// A null name is kept as an empty one, so it still counts as a zone.
void KVGameObjZoneMsg::AddZone(const char *zoneName) { mZones.emplace_back(zoneName ? zoneName : ""); }

void KVGameObjZoneMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  if (!stream->writeFlag(!mZones.empty()))
    return;
  stream->write(U32(mZones.size()));
  for (const NetStringHandle &zone : mZones)
    connection->packTaggedString(stream, zone);
}

void KVGameObjZoneMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  mZones.clear();
  // After an error the parent may have stopped inside the object list, and the next bit would then
  // not be the zones flag.
  if (getNetLastError()[0] || !stream->readFlag())
    return;
  U32 count = 0;
  // Each tagged string takes at least one bit.
  if (!ReadBoundedCount(stream, 1, &count))
    return;
  // A string may take more than the one bit assumed above, so the stream can still run out before
  // the count is reached.
  for (U32 i = 0; i < count && !stream->getErrorFlag(); ++i)
    mZones.push_back(connection->unpackTaggedString(stream));
}

void KVGameObjZoneMsg::WriteArgs(CharStream &stream)
{
  Parent::WriteArgs(stream);
  // The count lets a script find the end of the names: zones a and b give "2 a b " after the list
  // id.
  stream.AppendInt(S32(mZones.size()));
  stream.AppendSpace();
  for (const NetStringHandle &zone : mZones) {
    const char *text = zone.getString();
    stream.AppendString(text ? text : "");
    stream.AppendSpace();
  }
}

} // namespace KVG
