// The telnet remote console: plain telnet clients log in over TCP with the
// full-access or the read-only password, watch the console output and (with
// full access) type command lines, which are posted to the main loop as
// platform console events and evaluated there.
//
// Passwords come only from scripts (telnetSetParameters). An empty password
// admits nobody, and the listener is bound to 127.0.0.1 unless
// $Pref::Net::BindAddress names another address. Main thread only.
#pragma once

#include "console/core/console.h"
#include "platform/types.h"

class TelnetConsole {
public:
  enum {
    PasswordLength = 32,
    LineBufferSize = 512, // at most LineBufferSize - 1 characters are kept
    ReceiveSize = 256,    // bytes read from a client per poll
    MaxTries = 3,
  };

  // Client states: 0 to 2 count the failed password tries.
  enum ClientState { PasswordTry0 = 0, PasswordTry1 = 1, PasswordTry2 = 2, DisconnectThisDude = 3, FullAccess = 4, ReadOnly = 5 };

  // Make or delete the one instance; it registers its console consumer while
  // it lives, and destroying it closes every socket.
  static void create();
  static void destroy();

  // Does nothing at all when the port is the current one (passwords
  // included). Otherwise closes the old listener and, unless the port is -1
  // or 0, listens on the new one; then takes both passwords.
  void setTelnetParameters(S32 port, const char *consolePassword, const char *listenPassword, bool remoteEcho);
  // Once per main-loop round: accepts one connection, then reads and handles
  // what every client sent.
  void process();

  bool isListening() const { return mListenSocket != -1; }
  S32 getListenPort() const { return mListenPort; }
  U32 getClientCount() const;

private:
  struct TelnetClient {
    S32 socket;
    char lineBuffer[LineBufferSize];
    S32 curPos;
    S32 state;
    TelnetClient *nextClient;
  };

  TelnetConsole();
  ~TelnetConsole();
  TelnetConsole(const TelnetConsole &) = delete;
  TelnetConsole &operator=(const TelnetConsole &) = delete;

  static void telnetCallback(ConsoleLogEntry::Level level, const char *consoleLine);
  void processConsoleLine(const char *consoleLine);
  void acceptClient();
  // Handles the received bytes; false when the client is to be closed.
  bool handleBytes(TelnetClient *client, const U8 *bytes, S32 count);
  // A finished line of a client still giving its password; false when this
  // was its last try.
  bool handlePassword(TelnetClient *client, char *reply, U32 &replyLen);
  void closeClient(TelnetClient *client);
  void closeListenSocket();

  S32 mListenSocket = -1;
  S32 mListenPort = 0;
  bool mRemoteEchoEnabled = false;
  char mTelnetPassword[PasswordLength + 1] = {};
  char mListenPassword[PasswordLength + 1] = {};
  TelnetClient *mClientList = nullptr;
};

extern TelnetConsole *TelConsole;
