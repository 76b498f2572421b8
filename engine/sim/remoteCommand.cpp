// Remote commands and the script functions of tagged strings.
#include "sim/remoteCommand.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "sim/connectionStringTable.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETEVENT_V1(RemoteCommandEvent);

namespace {

// In script a tagged string is this byte followed by the decimal id, so id 42 is the byte and then
// "42". On the wire the same form carries a slot number instead of an id.
const char StringTagPrefixByte = 1;

// Shared by unpacking and processing; events are processed one at a time.
char gBuffer[1024];
// Holds a connection id as decimal text: at most 10 digits for a U32, plus the terminator.
char gIdBuffer[16];
StringTableEntry gMasterServerAddress = nullptr;

char *copyText(const char *text) { return dStrdup(text); }

// A tag's id; the prefix byte is optional.
U32 idOfTag(const char *text)
{
  if (text[0] == StringTagPrefixByte)
    text++;
  return U32(dAtoi(text));
}

} // namespace

void RemoteCommandEvent::consoleInit()
{
  gMasterServerAddress = StringTable->insert("");
  Con::addVariable("MasterServerAddress", TypeString, &gMasterServerAddress);
}

// Arguments move up by one, argv[0] going to mArgv[1], which leaves slot 0 free for the call.
// Arguments past the twentieth are dropped. The connection must not be null.
RemoteCommandEvent::RemoteCommandEvent(S32 argc, const char **argv, NetConnection *connection)
{
  mArgc = argc < MaxRemoteCommandArgs ? argc : MaxRemoteCommandArgs;
  ConnectionStringTable *table = connection->getStringTable();
  for (S32 i = 0; i < mArgc; ++i) {
    if (argv[i][0] != StringTagPrefixByte) {
      mArgv[i + 1] = copyText(argv[i]);
      continue;
    }
    // The event holds the string while it exists; the wire carries its slot.
    const U32 id = U32(dAtoi(argv[i] + 1));
    mTagv[i + 1] = NetStringHandle(id);
    char slotText[16];
    // If id 42 sits in slot 7, the text becomes the prefix byte and "7". Without a string table
    // the slot is written as 0.
    dSprintf(slotText, sizeof(slotText), "%c%u", StringTagPrefixByte, table ? table->getSlot(id) : 0u);
    mArgv[i + 1] = copyText(slotText);
  }
}

RemoteCommandEvent::~RemoteCommandEvent()
{
  // Starts at 1 because slot 0 holds no copy. mArgc must not count a slot that has not been
  // filled.
  for (S32 i = 1; i <= mArgc; ++i)
    dFree(mArgv[i]);
}

void RemoteCommandEvent::pack(NetConnection *connection, BitStream *stream)
{
  stream->writeInt(mArgc, CommandArgsBits);
  for (S32 i = 1; i <= mArgc; ++i)
    connection->packString(stream, mArgv[i]);
}

void RemoteCommandEvent::unpack(NetConnection *connection, BitStream *stream)
{
  const S32 count = stream->readInt(CommandArgsBits);
  // The wire's 5 bits could say 31: more than the event holds.
  if (count < 1 || count > MaxRemoteCommandArgs) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  for (S32 i = 1; i <= count; ++i) {
    connection->unpackString(stream, gBuffer);
    mArgv[i] = copyText(gBuffer);
    // Raised one at a time, so mArgc matches the copies made so far and the destructor frees just
    // those.
    mArgc = i;
  }
  if (stream->getErrorFlag())
    return;
  // The command name is the text of the first argument's tag.
  if (mArgv[1][0] != StringTagPrefixByte)
    NetConnection::setLastError("Invalid packet.");
}

// Expands the tags in place, takes the function name from the first argument, then calls the
// script function for this end of the connection.
void RemoteCommandEvent::process(NetConnection *connection)
{
  const char *args[MaxRemoteCommandArgs + 1];
  // Backwards, so that a tag's expansion sees the later arguments expanded.
  for (S32 i = mArgc; i >= 1; --i) {
    if (mArgv[i][0] != StringTagPrefixByte)
      continue;
    NetStringHandle string = connection->translateRemoteString(U32(dAtoi(mArgv[i] + 1)));
    for (S32 j = i + 1; j <= mArgc; ++j)
      args[j] = mArgv[j];
    // Passes the arguments after i: with mArgc 3 and i 1, that is two of them, starting at
    // args[2]. They were expanded in earlier rounds of the loop.
    NetStringTable::formatTagged(string, gBuffer, sizeof(gBuffer), mArgc - i, args + i + 1);
    dFree(mArgv[i]);
    mArgv[i] = copyText(gBuffer);
  }

  // The name is what follows the first space of the expanded first argument. With no space it is
  // empty, and the bare prefix is called.
  const char *name = dStrchr(mArgv[1], ' ');
  name = name ? name + 1 : "";
  for (S32 j = 1; j <= mArgc; ++j)
    args[j] = mArgv[j];
  // The client's function name takes the place of the tag in slot 1. The server needs one entry
  // more, for the connection id, so it starts at slot 0: with mArgc 3 the client call has 3
  // entries and the server call 4.
  if (connection->isConnectionToServer()) {
    dSprintf(gBuffer, sizeof(gBuffer), "clientCmd%s", name);
    args[1] = gBuffer;
    Con::executeFunction(mArgc, args + 1);
  } else {
    dSprintf(gBuffer, sizeof(gBuffer), "serverCmd%s", name);
    dSprintf(gIdBuffer, sizeof(gIdBuffer), "%u", connection->getId());
    args[0] = gBuffer;
    args[1] = gIdBuffer;
    Con::executeFunction(mArgc + 1, args);
  }
}

// argc must be at least 1, since argv[0] is read before any check.
void sendRemoteCommand(NetConnection *connection, S32 argc, const char **argv)
{
  if (argv[0][0] != StringTagPrefixByte) {
    Con::errorfWithType(ConsoleLogEntry::Script, "Remote Command Error - command must be a tag.");
    return;
  }
  // Empty arguments at the end are not sent, but those in the middle keep their place: tag, "",
  // "b", "" goes out as three. The tag itself stays even when it stands alone.
  while (argc > 1 && !argv[argc - 1][0])
    argc--;
  // Each tagged string reaches the peer before the command that uses it.
  for (S32 i = 0; i < argc; ++i)
    connection->validateSendString(argv[i]);
  connection->postNetEvent(new RemoteCommandEvent(argc, argv, connection));
}

// ---- script functions ----------------------------------------------------------------------

ConsoleFunction(commandToServer, void, 2, RemoteCommandEvent::MaxRemoteCommandArgs + 1, "")
{
  if (NetConnection *connection = NetConnection::getConnectionToServer())
    sendRemoteCommand(connection, argc - 1, argv + 1);
}

ConsoleFunction(commandToClient, void, 3, RemoteCommandEvent::MaxRemoteCommandArgs + 2, "")
{
  NetConnection *connection;
  if (Sim::findObject(argv[1], connection))
    sendRemoteCommand(connection, argc - 2, argv + 2);
}

ConsoleFunction(addTaggedString, const char *, 2, 2, "")
{
  if (!gNetStringTable)
    return "";
  NetStringHandle string(argv[1]);
  // The local handle ends with this call, so script takes its own reference to the string.
  gNetStringTable->incScriptRef(string.getIndex());
  char *result = Con::getReturnBuffer(10);
  result[0] = StringTagPrefixByte;
  // The buffer of 10 holds the prefix byte, up to 8 digits and the terminator.
  dSprintf(result + 1, 9, "%u", string.getIndex());
  return result;
}

ConsoleFunction(removeTaggedString, void, 2, 2, "")
{
  // The id is read from the second character, so the argument must carry the prefix byte. The test
  // for empty text keeps the read from starting past the terminator.
  if (gNetStringTable && argv[1][0])
    gNetStringTable->removeString(U32(dAtoi(argv[1] + 1)), true);
}

ConsoleFunction(getTaggedString, const char *, 2, 2, "")
{
  const char *text = gNetStringTable ? gNetStringTable->lookupString(idOfTag(argv[1])) : nullptr;
  return text ? text : "";
}

// Replaces %1 to %9 in the tagged format with the arguments after it. The limit of 11 is the
// function name, the tag and nine values.
ConsoleFunction(buildTaggedString, const char *, 2, 11, "")
{
  const char *format = gNetStringTable ? gNetStringTable->lookupString(idOfTag(argv[1])) : nullptr;
  if (!format)
    return "";
  const U32 room = 511;
  char *result = Con::getReturnBuffer(room + 1);
  U32 length = 0;
  for (const char *walk = format; *walk;) {
    if (walk[0] == '%' && walk[1] >= '1' && walk[1] <= '9') {
      // %1 means argv[2], because argv[0] is the function and argv[1] the tag: '1' - '0' + 1 is 2.
      const S32 argument = walk[1] - '0' + 1;
      // A marker without an argument ends the text there: "%1-%2" with the single value "a" gives
      // "a-".
      if (argument >= argc)
        break;
      const U32 size = U32(dStrlen(argv[argument]));
      // An argument goes in whole or the text ends before it. length stays at or below room, so
      // the unsigned subtraction cannot wrap.
      if (size > room - length)
        break;
      dMemcpy(result + length, argv[argument], size);
      length += size;
      walk += 2;
      continue;
    }
    if (length >= room)
      break;
    result[length++] = *walk++;
  }
  result[length] = 0;
  return result;
}
