/*
 * Gives scripts a line-based TCP connection or a listening port. Each object owns at most one
 * socket, and a hash table leads from a socket number back to its object. Received bytes pass
 * through onReceive to splitLine, which joins partial lines across calls and hands complete ones
 * to the script's onLine. The progress methods record the new state before they run the script
 * callback of the same name, so a callback that calls listen keeps the state set there.
 */
#include "game/net/tcpObject.h"

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(TCPObject);

namespace {
// Buckets by the low 8 bits of the socket, each a list through mNext.
constexpr U32 kBuckets = 256;
TCPObject *gSocketTable[kBuckets] = {};

TCPObject *&bucket(S32 socket) { return gSocketTable[U32(socket) & (kBuckets - 1)]; }
} // namespace

TCPObject::TCPObject() = default;

TCPObject::~TCPObject() { closeSocket(); }

// The socket number is needed to close it and to drop its events, so unlinkSocket, which resets it
// to -1, comes last. Events left queued could otherwise reach a later object whose connection was
// given the same number.
void TCPObject::closeSocket()
{
  if (mSocket >= 0) {
    Net::closeConnectTo(mSocket);
    // What it had posted and is not yet dispatched goes with it.
    if (Game)
      Game->dropSocketEvents(U32(mSocket));
  }
  unlinkSocket();
}

// With no argument the object starts without a socket. With one it takes over an accepted
// connection, whose number the script received in onConnectRequest. More arguments are refused.
bool TCPObject::processArguments(S32 argc, const char **argv)
{
  if (argc == 0)
    return true;
  if (argc == 1) {
    // Only a connection the net layer accepted for a listener: any other
    // number could name the game's own sockets or files, closed with this.
    const S32 socket = dAtoi(argv[0]);
    if (!Net::claimAcceptedSocket(socket)) {
      Con::errorf("TCPObject: socket %s is no connection accepted by a listening object; refused.", argv[0]);
      return false;
    }
    linkSocket(socket);
    return true;
  }
  return false;
}

bool TCPObject::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const char *name = getName();
  AbstractClassRep *rep = getClassRep();
  // Links the namespace of the object's name to that of its class, so callbacks written for the
  // name are found and the class's methods stay reachable.
  if (name && name[0] && rep && rep->getNameSpace() && Con::linkNamespaces(rep->getNameSpace()->mName, name))
    mNameSpace = Con::lookupNamespace(name);
  if (SimGroup *group = Sim::getTCPGroup())
    group->addObject(this);
  return true;
}

// ---- the socket table --------------------------------------------------------------------

TCPObject *TCPObject::find(S32 socket)
{
  if (socket < 0)
    return nullptr;
  // Different sockets can share a bucket, 5 and 261 for example, so the full number is compared.
  for (TCPObject *walk = bucket(socket); walk; walk = walk->mNext) {
    if (walk->mSocket == socket)
      return walk;
  }
  return nullptr;
}

// Leaves the old bucket first, because mNext can serve only one list. The earlier socket is not
// closed here; callers do that beforehand. A negative number, as from a failed open, is stored but
// not entered in the table.
void TCPObject::linkSocket(S32 socket)
{
  unlinkSocket();
  mSocket = socket;
  if (socket < 0)
    return;
  TCPObject *&head = bucket(socket);
  mNext = head;
  head = this;
}

void TCPObject::unlinkSocket()
{
  if (mSocket < 0)
    return;
  // Walks the links rather than the objects, so the first object of a bucket is removed like any
  // other.
  for (TCPObject **walk = &bucket(mSocket); *walk; walk = &(*walk)->mNext) {
    if (*walk == this) {
      *walk = mNext;
      break;
    }
  }
  mNext = nullptr;
  mSocket = -1;
}

// ---- socket methods ----------------------------------------------------------------------

void TCPObject::send(const U8 *bytes, U32 length)
{
  if (mSocket >= 0 && length)
    Net::sendToSocket(mSocket, bytes, S32(length));
}

// A socket held before is closed: the object owns one connection at a time.
void TCPObject::listen(U16 port)
{
  disconnect();
  mState = Listening;
  linkSocket(Net::openListenPort(port));
}

void TCPObject::connect(const char *address)
{
  disconnect();
  linkSocket(Net::openConnectTo(address));
}

void TCPObject::disconnect() { closeSocket(); }

// ---- lines -------------------------------------------------------------------------------

U32 TCPObject::onReceive(const U8 *bytes, U32 length) { return splitLine(bytes, length); }

// Handles at most one line and returns the bytes used up, so the rest has to be passed in again.
// "ab\r\ncd" delivers "ab" and returns 4; "cd" is then parked and returns 2, and a later "e\n"
// delivers "cde". A zero byte ends a line just as a newline does.
U32 TCPObject::splitLine(const U8 *bytes, U32 length)
{
  U32 end = 0;
  while (end < length && bytes[end] != '\n' && bytes[end] != 0)
    end++;
  const bool found = end < length;
  const U32 held = mHasLine ? U32(mLineBuffer.size()) : 0;
  // Checked before anything is appended, so the buffer never grows past the limit. A trailing '\r'
  // counts towards it.
  if (held + end > MaxLineLength) {
    dropOverlongLine();
    return length;
  }

  std::string line;
  if (!found || mHasLine) {
    mLineBuffer.append(reinterpret_cast<const char *>(bytes), end);
    mHasLine = true;
    if (!found)
      return length;
    // Detached: onLine may park or restart a line of its own.
    line.swap(mLineBuffer);
    mHasLine = false;
  } else {
    line.assign(reinterpret_cast<const char *>(bytes), end);
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  onLine(line.c_str());
  // Uses only a local value, since the script may have closed or deleted the object during onLine.
  return end + 1;
}

void TCPObject::dropOverlongLine()
{
  Con::errorf("%s: a line of more than %d bytes; the connection is closed.", getName() ? getName() : getClassName(),
              S32(MaxLineLength));
  mLineBuffer.clear();
  mLineBuffer.shrink_to_fit();
  mHasLine = false;
  // Closing comes before the script callback, so a connection the script opens inside onDisconnect
  // is not the one closed here.
  disconnect();
  mState = Disconnected;
  Con::executeMethodV(this, 1, "onDisconnect");
}

bool TCPObject::onLine(const char *line)
{
  Con::executeMethodV(this, 2, "onLine", line);
  return true;
}

// ---- progress ----------------------------------------------------------------------------

void TCPObject::onDNSResolved()
{
  mState = DNSResolved;
  Con::executeMethodV(this, 1, "onDNSResolved");
}

void TCPObject::onDNSFailed()
{
  mState = Disconnected;
  Con::executeMethodV(this, 1, "onDNSFailed");
}

void TCPObject::onConnected()
{
  mState = Connected;
  Con::executeMethodV(this, 1, "onConnected");
}

void TCPObject::onConnectFailed()
{
  mState = Disconnected;
  Con::executeMethodV(this, 1, "onConnectFailed");
}

void TCPObject::onConnectRequest(const NetAddress *peer, S32 socket)
{
  char address[256];
  Net::addressToString(peer, address);
  char text[16];
  dSprintf(text, sizeof(text), "%d", socket);
  Con::executeMethodV(this, 3, "onConnectRequest", address, text);
}

void TCPObject::onDisconnect()
{
  // Text that arrived without a line end is delivered as a last line before the script hears of
  // the disconnect.
  if (mHasLine) {
    std::string line;
    line.swap(mLineBuffer);
    mHasLine = false;
    onLine(line.c_str());
  }
  mState = Disconnected;
  Con::executeMethodV(this, 1, "onDisconnect");
}

// ---- script methods ----------------------------------------------------------------------

ConsoleMethod(TCPObject, send, void, 3, 0, "")
{
  for (S32 i = 2; i < argc; ++i)
    object->send(reinterpret_cast<const U8 *>(argv[i]), dStrlen(argv[i]));
}

ConsoleMethod(TCPObject, listen, void, 3, 3, "") { object->listen(U16(dAtoi(argv[2]))); }

ConsoleMethod(TCPObject, connect, void, 3, 3, "") { object->connect(argv[2]); }

ConsoleMethod(TCPObject, disconnect, void, 2, 2, "") { object->disconnect(); }
