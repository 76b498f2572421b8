// The network test classes and the script function "msg".
#include "sim/netTest.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "platform/platform.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETEVENT_V1(SimpleMessageEvent);
IMPLEMENT_CO_NETOBJECT_V1(SimpleNetObject);

// ---- SimpleMessageEvent -----------------------------------------------------------------

SimpleMessageEvent::SimpleMessageEvent(const char *message)
{
  // A null message stays null here, and getMessage turns it into an empty text for pack and
  // process.
  if (message)
    mMessage = dStrdup(message);
}

SimpleMessageEvent::~SimpleMessageEvent() { dFree(mMessage); }

void SimpleMessageEvent::pack(NetConnection *, BitStream *stream) { stream->writeString(getMessage()); }

void SimpleMessageEvent::unpack(NetConnection *, BitStream *stream)
{
  char buffer[256];
  stream->readString(buffer);
  // The text given at construction or by an earlier unpack is replaced, so the event owns one copy
  // at a time.
  dFree(mMessage);
  mMessage = dStrdup(buffer);
}

void SimpleMessageEvent::process(NetConnection *)
{
  Con::printf("RMSG %d  %s", getSourceConnectionId(), getMessage());
}

ConsoleFunction(msg, void, 3, 3, "")
{
  NetConnection *connection;
  // If argv[1] names no NetConnection, nothing is sent and nothing is reported.
  if (Sim::findObject(argv[1], connection))
    connection->postNetEvent(new SimpleMessageEvent(argv[2]));
}

// ---- SimpleNetObject --------------------------------------------------------------------

SimpleNetObject::SimpleNetObject()
{
  // Both flags are set in one step: the object is not scopeable before or after, so the scope
  // epoch stays put.
  mNetFlags |= Ghostable | ScopeAlways;
  dStrcpy(mMessage, "Hello World!");
}

void SimpleNetObject::setMessage(const char *message)
{
  setDirtyBits(MessageMask);
  // The copy may fill 255 characters without a terminator, hence the explicit 0 below. Several
  // calls before the next update send only the last text.
  dStrncpy(mMessage, message, sizeof(mMessage) - 1);
  mMessage[sizeof(mMessage) - 1] = 0;
}

U32 SimpleNetObject::packUpdate(NetConnection *, U32, BitStream *stream)
{
  stream->writeString(mMessage);
  // No bits are left over, because the whole message has been written.
  return 0;
}

void SimpleNetObject::unpackUpdate(NetConnection *, BitStream *stream)
{
  stream->readString(mMessage);
  Con::printf("Got message: %s", mMessage);
}

ConsoleMethod(SimpleNetObject, setMessage, void, 3, 3, "") { object->setMessage(argv[2]); }
