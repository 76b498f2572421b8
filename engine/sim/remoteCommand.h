// Remote commands: a script on one end of a connection calls a script
// function on the other. The command name travels as a tagged string; on
// arrival it runs as "serverCmd" + name on the server (the calling
// connection's id first) or "clientCmd" + name on the client. Tag arguments
// are expanded against the arguments after them.
//
// Event body: argc in 5 bits (1 to 20; the first argument is the command
// tag), then each argument as NetConnection::packString writes it.
#pragma once

#include "sim/netEvent.h"
#include "sim/netStringTable.h"

class RemoteCommandEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  enum { MaxRemoteCommandArgs = 20, CommandArgsBits = 5 };

  RemoteCommandEvent() = default;
  // From script arguments; argv[0] is the command tag.
  RemoteCommandEvent(S32 argc, const char **argv, NetConnection *connection);
  ~RemoteCommandEvent() override;
  DECLARE_CONOBJECT(RemoteCommandEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  S32 getArgc() const { return mArgc; }
  // Arguments 1..argc.
  const char *getArg(S32 index) const { return mArgv[index]; }

  // Binds $MasterServerAddress.
  static void consoleInit();

private:
  S32 mArgc = 0;
  // Slot 0 is never used: the server function's name goes there in the call.
  char *mArgv[MaxRemoteCommandArgs + 1] = {};
  NetStringHandle mTagv[MaxRemoteCommandArgs + 1];
};

// The common sender of commandToServer and commandToClient.
void sendRemoteCommand(NetConnection *connection, S32 argc, const char **argv);
