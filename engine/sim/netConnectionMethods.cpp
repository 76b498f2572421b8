// Script methods of NetConnection.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "sim/netConnection.h"
#include "sim/netObject.h"

// Makes a connection usable from scripts. The methods convert string arguments to numbers, call
// the C++ object and hand back a number or text. Objects are passed to scripts by id, so the ghost
// lookups translate between ghost indices and object ids and need special results for a failed
// lookup. Text built here goes into the console's return buffer because a local array would be
// gone after the return.
ConsoleMethod(NetConnection, getAddress, const char *, 2, 2, "")
{
  if (object->getRemoteConnection())
    return "local";
  char *result = Con::getReturnBuffer(256);
  Net::addressToString(object->getNetAddress(), result);
  return result;
}

ConsoleMethod(NetConnection, setSimulatedNetParams, void, 4, 4, "")
{
  object->setSimulatedNetParams(dAtof(argv[2]), U32(dAtoi(argv[3])));
}

ConsoleMethod(NetConnection, getPing, S32, 2, 2, "") { return S32(object->getRoundTripTime()); }

// The loss is a fraction, scaled to percent and truncated rather than rounded: 0.057 gives 5.
ConsoleMethod(NetConnection, getPacketLoss, S32, 2, 2, "") { return S32(100.0f * object->getPacketLoss()); }

ConsoleMethod(NetConnection, checkMaxRate, void, 2, 2, "") { object->checkMaxRate(); }

ConsoleMethod(NetConnection, resolveGhostID, S32, 3, 3, "")
{
  NetObject *ghost = object->resolveGhost(dAtoi(argv[2]));
  // An index that resolves to nothing yields 0 instead of reading an id through a null pointer.
  return ghost ? S32(ghost->getId()) : 0;
}

ConsoleMethod(NetConnection, resolveObjectFromGhostIndex, S32, 3, 3, "")
{
  NetObject *server = object->resolveObjectFromGhostIndex(dAtoi(argv[2]));
  return server ? S32(server->getId()) : 0;
}

ConsoleMethod(NetConnection, getGhostID, S32, 3, 3, "")
{
  NetObject *target;
  // The target is only usable after a successful lookup, so the failure path has to return before
  // the last line.
  if (!Sim::findObject(argv[2], target)) {
    Con::errorf("NetConnection::serverToGhostID - could not find specified object");
    return -1;
  }
  return object->getGhostIndex(target);
}

ConsoleMethod(NetConnection, connect, void, 3, 3, "") { object->connect(argv[2]); }

ConsoleMethod(NetConnection, connectLocal, const char *, 2, 2, "")
{
  // The connection may be gone when this returns; the text is a copy.
  const char *error = object->connectLocal();
  // One byte more than the length, for the terminating zero.
  char *result = Con::getReturnBuffer(U32(dStrlen(error) + 1));
  dStrcpy(result, error);
  return result;
}

ConsoleMethod(NetConnection, getGhostsActive, S32, 2, 2, "") { return object->getGhostsActive(); }

// The ghost-always objects a connection ghosts whole with room left for the
// objects scoped beside them.
ConsoleFunction(getGhostLimit, S32, 1, 1, "")
{
  return S32(NetConnection::MaxGhostCount) - S32(NetConnection::GhostAlwaysHeadroom);
}
