/*
 * Runs a password-protected line console over TCP for a linked list of clients. Each process()
 * call accepts a connection, reads a block from every open client and feeds it to handleBytes,
 * which builds lines and treats them as password tries or commands, depending on the client's
 * state. Console output takes the other way: the registered consumer passes each line to the
 * clients that have logged in. A closed client stays in the list with socket -1 until the end of
 * process(), so loops over the list must skip it.
 */
#include "console/remote/telnetConsole.h"

#include "console/core/consoleRegistration.h"
#include "console/remote/remoteAccess.h"
#include "platform/platform.h"
#include "platform/platformNet.h"

TelnetConsole *TelConsole = nullptr;

namespace {
// Sent with its terminating NUL, as the console lines are.
const char kWelcome[] = "Halcor Telnet Remote Console\r\n\r\nEnter Password:";
const char kTooManyTries[] = "Too many tries... cya.";
const char kTryAgain[] = "Nope... try agian.\r\nEnter Password:";
const char kReadOnlyConnected[] = "Connected.\r\n";

// Echo of one received block: a line feed adds two bytes, a backspace three.
const U32 kReplySize = TelnetConsole::ReceiveSize * 3 + 1;

void sendText(S32 socket, const char *text, dsize_t length)
{
  Net::send(socket, reinterpret_cast<const U8 *>(text), static_cast<S32>(length));
}

void sendText(S32 socket, const char *text) { sendText(socket, text, dStrlen(text)); }

// A password admits a line only when it is set: an empty one matches nothing.
bool passwordMatches(const char *password, const char *line)
{
  return password[0] && !dStrncmp(line, password, TelnetConsole::PasswordLength);
}

// The destination needs PasswordLength + 1 bytes. Longer passwords are cut to 32 characters, and
// null becomes the empty password, which passwordMatches refuses.
void copyPassword(char *dst, const char *src)
{
  dStrncpy(dst, src ? src : "", TelnetConsole::PasswordLength);
  dst[TelnetConsole::PasswordLength] = 0;
}
} // namespace

void TelnetConsole::create()
{
  if (!TelConsole)
    TelConsole = new TelnetConsole;
}

void TelnetConsole::destroy()
{
  delete TelConsole;
  TelConsole = nullptr;
}

TelnetConsole::TelnetConsole() { Con::addConsumer(telnetCallback); }

TelnetConsole::~TelnetConsole()
{
  // The consumer goes first, so no console line can walk the client list while it is being taken
  // apart.
  Con::removeConsumer(telnetCallback);
  closeListenSocket();
  while (mClientList) {
    TelnetClient *client = mClientList;
    mClientList = client->nextClient;
    if (client->socket != -1)
      Net::closeSocket(client->socket);
    delete client;
  }
}

U32 TelnetConsole::getClientCount() const
{
  U32 count = 0;
  for (TelnetClient *walk = mClientList; walk; walk = walk->nextClient)
    count++;
  return count;
}

void TelnetConsole::closeListenSocket()
{
  if (mListenSocket != -1)
    Net::closeSocket(mListenSocket);
  mListenSocket = -1;
}

void TelnetConsole::setTelnetParameters(S32 port, const char *consolePassword, const char *listenPassword,
                                        bool remoteEcho)
{
  // The stored port starts at 0, so a first call with port 0 returns here as well.
  if (port == mListenPort)
    return;

  mRemoteEchoEnabled = remoteEcho;
  closeListenSocket();
  mListenPort = port;
  if (mListenPort != -1 && mListenPort != 0) {
    mListenSocket = RemoteConsole::openListenSocket(mListenPort, "Telnet console");
  }
  copyPassword(mTelnetPassword, consolePassword);
  copyPassword(mListenPassword, listenPassword);
}

// ---- output ---------------------------------------------------------------------

void TelnetConsole::telnetCallback(ConsoleLogEntry::Level, const char *consoleLine)
{
  // A plain function pointer carries no instance, so the line goes through the global, which is
  // still null while the constructor runs.
  if (TelConsole)
    TelConsole->processConsoleLine(consoleLine);
}

void TelnetConsole::processConsoleLine(const char *consoleLine)
{
  for (TelnetClient *client = mClientList; client; client = client->nextClient) {
    if (client->socket == -1 || (client->state != FullAccess && client->state != ReadOnly))
      continue;
    sendText(client->socket, consoleLine, dStrlen(consoleLine) + 1);
    sendText(client->socket, "\r\n");
  }
}

// ---- the poll -------------------------------------------------------------------

void TelnetConsole::acceptClient()
{
  NetAddress address;
  S32 socket = Net::accept(mListenSocket, &address);
  if (socket == -1)
    return;
  Con::printf("Telnet connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1], address.netNum[2],
              address.netNum[3]);
  TelnetClient *client = new TelnetClient;
  client->socket = socket;
  client->curPos = 0;
  client->lineBuffer[0] = 0;
  client->state = PasswordTry0;
  client->nextClient = mClientList;
  mClientList = client;
  // process() polls every client on the main thread, so a read with no data must return at once
  // with WouldBlock.
  Net::setBlocking(socket, false);
  sendText(socket, kWelcome, sizeof(kWelcome));
}

void TelnetConsole::closeClient(TelnetClient *client)
{
  if (client->socket != -1)
    Net::closeSocket(client->socket);
  // Only marks the client: process() is still walking the list and needs its nextClient. The
  // record is unlinked and deleted in the sweep that follows.
  client->socket = -1;
}

bool TelnetConsole::handlePassword(TelnetClient *client, char *reply, U32 &replyLen)
{
  // Counts the try before checking it. Three wrong lines take the state from 0 to 1, 2 and 3; the
  // third equals MaxTries and ends the session. A correct password overwrites the count with
  // FullAccess or ReadOnly.
  client->state++;
  if (passwordMatches(mTelnetPassword, client->lineBuffer)) {
    sendText(client->socket, reply, replyLen);
    sendText(client->socket, Con::getVariable("Con::Prompt"));
    client->state = FullAccess;
  } else if (passwordMatches(mListenPassword, client->lineBuffer)) {
    sendText(client->socket, reply, replyLen);
    sendText(client->socket, kReadOnlyConnected);
    client->state = ReadOnly;
  } else if (client->state == MaxTries) {
    sendText(client->socket, kTooManyTries);
    client->state = DisconnectThisDude;
    return false;
  } else {
    sendText(client->socket, kTryAgain);
  }
  // The pending echo was either sent or is dropped here, so handleBytes starts filling the reply
  // from the front again.
  replyLen = 0;
  return true;
}

// A line may arrive over several calls: lineBuffer and curPos keep the unfinished part in the
// client, while the reply lives for one block only.
bool TelnetConsole::handleBytes(TelnetClient *client, const U8 *bytes, S32 count)
{
  char reply[kReplySize];
  U32 replyLen = 0;
  for (S32 i = 0; i < count; ++i) {
    U8 c = bytes[i];
    // Carriage returns are dropped, so both "\r\n" and a bare "\n" end a line exactly once.
    if (c == '\r')
      continue;
    if (c == '\n') {
      reply[replyLen++] = '\r';
      reply[replyLen++] = '\n';
      // curPos is at most LineBufferSize - 1, so the terminator fits. Resetting curPos leaves the
      // text in place for the code below to read.
      client->lineBuffer[client->curPos] = 0;
      client->curPos = 0;
      if (client->state == FullAccess) {
        sendText(client->socket, reply, replyLen);
        RemoteConsole::postConsoleLine(client->lineBuffer);
        sendText(client->socket, Con::getVariable("Con::Prompt"));
        replyLen = 0;
      } else if (client->state == ReadOnly) {
        sendText(client->socket, reply, replyLen);
        replyLen = 0;
      } else if (!handlePassword(client, reply, replyLen)) {
        return false;
      }
    } else if (c == '\b') {
      if (client->curPos > 0) {
        client->curPos--;
        if (client->state == FullAccess) {
          // Moves back, overwrites the character with a blank and moves back again. Clients
          // without full access get no echo, but their buffered line is still shortened.
          reply[replyLen++] = '\b';
          reply[replyLen++] = ' ';
          reply[replyLen++] = '\b';
        }
      }
    } else if (client->curPos < LineBufferSize - 1) {
      // The last character goes to index 510, leaving 511 for the terminator; further ones are
      // dropped without echo until the line ends.
      client->lineBuffer[client->curPos++] = static_cast<char>(c);
      if (client->state == FullAccess)
        reply[replyLen++] = static_cast<char>(c);
    }
  }
  // Echoes the part of a line still being typed; finished lines have already emptied the reply.
  if (replyLen && mRemoteEchoEnabled)
    sendText(client->socket, reply, replyLen);
  return true;
}

void TelnetConsole::process()
{
  if (mListenSocket != -1)
    acceptClient();

  for (TelnetClient *client = mClientList; client; client = client->nextClient) {
    if (client->socket == -1)
      continue;
    U8 received[ReceiveSize];
    S32 count = 0;
    NetError error = Net::recv(client->socket, received, ReceiveSize, &count);
    if (error == Net::WouldBlock)
      continue;
    // A count of 0 means the peer closed the connection. handleBytes runs only after a successful
    // read, and its false, after the last password try, closes the client too.
    if (error != Net::Ok || count <= 0 || !handleBytes(client, received, count))
      closeClient(client);
  }

  // Walks the links rather than the clients, so removing the head needs no special case; after a
  // removal the same link already leads to the next client.
  for (TelnetClient **walk = &mClientList; *walk;) {
    TelnetClient *client = *walk;
    if (client->socket == -1) {
      *walk = client->nextClient;
      delete client;
    } else {
      walk = &client->nextClient;
    }
  }
}

// ---- script function ----------------------------------------------------------

ConsoleFunction(telnetSetParameters, void, 4, 5, "")
{
  // argv[0] is the function name; without the optional fourth argument the echo is off.
  if (TelConsole)
    TelConsole->setTelnetParameters(dAtoi(argv[1]), argv[2], argv[3], argc > 4 && dAtob(argv[4]));
}
