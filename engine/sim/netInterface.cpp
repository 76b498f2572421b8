// The net interface: datagram routing, the connect handshake, resends and
// time-outs, and the sending pass over the connections.
#include "sim/netInterface.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "platform/platformSystem.h"
#include "sim/netConnection.h"
#include "sim/netObject.h"

// Turns arriving datagrams into connection traffic or handshake steps, and drives retries,
// time-outs and sending. processPacket hands each packet either to the connection at the sender's
// address or to the handler for its type. A client connection waits in mPendingConnections from
// startConnection until an accept, a reject or the last retry, and its connection state decides
// which reply it takes. On the server the connection object is made only after the echoed
// challenge equals a recomputed one. Every send function fills one shared packet stream and sends
// it at once, so their work must not interleave.
NetInterface *NetInterface::smInterface = nullptr;

namespace {

// ---- the challenge digest: the MD5 block function of RFC 1321 -----------------------

const U32 kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// One row of four rotations per round, repeated every four steps within the round.
const U8 kMd5Shift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// n must lie in 1..31, because at 0 the right shift would be by 32, which is undefined for a
// 32-bit value. The table above gives 4 to 23.
U32 rotateLeft(U32 x, U32 n) { return (x << n) | (x >> (32 - n)); }

// One 64-byte block (16 words) into the state.
void md5Block(U32 state[4], const U32 block[16])
{
  U32 a = state[0], b = state[1], c = state[2], d = state[3];
  // i >> 4 is the round, and g picks the message word. The factors 1, 5, 3 and 7 are odd, so each
  // round reads all sixteen words once, in its own order: step 17 takes word (5 * 17 + 1) & 15 =
  // 6.
  for (U32 i = 0; i < 64; ++i) {
    U32 f, g;
    switch (i >> 4) {
    case 0:
      f = (b & c) | (~b & d);
      g = i;
      break;
    case 1:
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) & 15;
      break;
    case 2:
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
      break;
    default:
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
      break;
    }
    // The old d has to be kept here, since d is overwritten next but becomes a only after the old
    // a has been used.
    const U32 next = d;
    d = c;
    c = b;
    // Step 17 uses shift entry (1 << 2) | 1 = 5, a rotation by 9. The b added in front is still
    // the old one, which c has just received.
    b = b + rotateLeft(a + f + kMd5Sine[i] + block[g], kMd5Shift[((i >> 4) << 2) | (i & 3)]);
    a = next;
  }
  // Adding the incoming state is part of MD5: without it the 64 steps could be run backwards from
  // the result.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// A registered object has to leave through deleteObject so that the object system lets go of it;
// one that was never registered is simply deleted.
void destroyConnection(NetConnection *connection)
{
  if (connection->isProperlyAdded())
    connection->deleteObject();
  else
    delete connection;
}

// Tells the connection why it ends, then destroys it. A script the
// notification runs may delete it itself: that deletion waits until the
// notification has returned, and the connection goes here all the same.
template <class Notify> void notifyThenDestroy(NetConnection *connection, Notify notify)
{
  {
    // The inner braces end the hold before destroyConnection runs, so the final deletion is not
    // itself put off.
    SimDeletionHold hold(connection);
    notify();
  }
  destroyConnection(connection);
}

// The class record of a connection class, without making an object: peers
// name the class to create.
AbstractClassRep *findConnectionClass(const char *className)
{
  AbstractClassRep *base = NetConnection::getStaticClassRep();
  for (AbstractClassRep *walk = AbstractClassRep::getClassList(); walk; walk = walk->getNextClass()) {
    if (dStrcmp(walk->getClassName(), className))
      continue;
    // The climb starts at the class itself, so the base connection class qualifies as well as its
    // descendants.
    for (AbstractClassRep *up = walk; up; up = up->getParentClass())
      if (up == base)
        return walk;
    // The first record with the name decides: a class outside the connection family gives null,
    // just as an unknown name does.
    return nullptr;
  }
  return nullptr;
}

} // namespace

// ---- lifetime ----------------------------------------------------------------------------

NetInterface::NetInterface() { smInterface = this; }

NetInterface::~NetInterface()
{
  // A later instance may have taken over the pointer, and destroying the older one must not clear
  // it.
  if (smInterface == this)
    smInterface = nullptr;
}

// Called while the flag is still false, so a failed draw is tried again at the next challenge
// request. Once drawn, the secret must stay the same: a new one would invalidate every challenge
// already given out.
bool NetInterface::initRandomData()
{
  // The secret is never journalled: a journal is a plain file, and anyone
  // holding it could answer our challenges.
  mRandomDataInitialized = Platform::fillSystemRandom(mRandomData, sizeof(mRandomData));
  if (!mRandomDataInitialized)
    Con::errorf("NetInterface: no random data for connection challenges; connections refused.");
  return mRandomDataInitialized;
}

// The result depends on nothing but the address, the sequence and the secret, which lets
// handleConnectRequest recompute it instead of remembering what was sent.
void NetInterface::computeChallenge(const NetAddress *address, U32 sequence, U32 challenge[4])
{
  // Four input words and twelve secret words fill the block exactly, so one md5Block call is
  // enough. No padding or length is added, and the result is therefore not the ordinary MD5 of
  // these bytes.
  U32 block[16];
  block[0] = address->type;
  // Bytes 1, 2, 3, 4 give 0x01020304 on any byte order. The casts come first because a byte
  // shifted as a signed int could run into the sign bit.
  block[1] = (U32(address->netNum[0]) << 24) | (U32(address->netNum[1]) << 16) | (U32(address->netNum[2]) << 8) |
             U32(address->netNum[3]);
  block[2] = address->port;
  block[3] = sequence;
  for (U32 i = 0; i < 12; ++i)
    block[4 + i] = mRandomData[i];
  // The standard MD5 starting state. The output array serves as the working state, so what the
  // caller left in it does not matter.
  challenge[0] = 0x67452301;
  challenge[1] = 0xefcdab89;
  challenge[2] = 0x98badcfe;
  challenge[3] = 0x10325476;
  md5Block(challenge, block);
}

// ---- routing -------------------------------------------------------------------------------

void NetInterface::datagramSink(const void *record)
{
  U16 type;
  // The type is copied out before the cast below, so nothing is assumed about the record until it
  // is known to be a datagram.
  dMemcpy(&type, record, sizeof(type));
  if (type == Net::DatagramEventType && smInterface)
    smInterface->processPacketReceive(static_cast<const DatagramEvent *>(record));
}

void NetInterface::processPacketReceive(const DatagramEvent *event)
{
  // The event size includes the header; this test drops empty payloads and keeps the subtraction
  // below above zero.
  if (event->size <= DatagramEvent::HeaderSize)
    return;
  processPacket(&event->sourceAddress, event->data, event->size - DatagramEvent::HeaderSize);
}

void NetInterface::processPacket(const NetAddress *address, const U8 *data, U32 size)
{
  if (!size)
    return;
  // Only read from: the stream never writes to the bytes.
  BitStream stream(const_cast<U8 *>(data), S32(size));

  // The handshake types are all even, so the low bit tells them from data packets. The byte is
  // only peeked at, and the connection reads its packet from the first bit. Without a connection
  // at that address the packet is dropped unanswered.
  if (data[0] & 1) {
    if (NetConnection *connection = NetConnection::findByAddress(address))
      connection->processRawPacket(&stream);
    return;
  }

  U8 packetType = 0;
  stream.read(&packetType);
  switch (packetType) {
  case ConnectChallengeRequest:
    handleChallengeRequest(address, &stream);
    break;
  case ConnectChallengeResponse:
    handleChallengeResponse(address, &stream);
    break;
  case ConnectRequest:
    handleConnectRequest(address, &stream);
    break;
  case ConnectReject:
    handleConnectReject(address, &stream);
    break;
  case ConnectAccept:
    handleConnectAccept(address, &stream);
    break;
  case Disconnect:
    handleDisconnect(address, &stream);
    break;
  default:
    // Type 20 goes to handleInfoPacket, while an unlisted higher value such as 28 is ignored.
    if (packetType <= MaxInfoPacketType)
      handleInfoPacket(address, packetType, &stream);
    break;
  }
}

// ---- pending connections -------------------------------------------------------------------

void NetInterface::removePendingConnection(NetConnection *connection)
{
  // Walking backwards, an erase shifts only entries already visited. A connection that is not in
  // the list is no error.
  for (S32 i = mPendingConnections.size() - 1; i >= 0; --i)
    if (mPendingConnections[U32(i)] == connection)
      mPendingConnections.erase(U32(i));
}

// Both values must match, so a late reply to an earlier attempt, which had another sequence, finds
// nothing.
NetConnection *NetInterface::findPendingConnection(const NetAddress *address, U32 sequence)
{
  for (NetConnection *pending : mPendingConnections)
    if (pending->getConnectSequence() == sequence && Net::compareAddresses(pending->getNetAddress(), address))
      return pending;
  return nullptr;
}

// ---- client side ---------------------------------------------------------------------------

namespace {
// A connect sequence no one off the path can guess (a peer that could would
// drop the connection with a forged disconnect), still rising within the
// process so that a reconnect supersedes the older connection: a random
// base drawn once, plus the virtual clock and a count. The base is
// journalled, so that a played journal makes the same sequences.
U32 nextConnectSequence()
{
  static bool drawn = false;
  static U32 base = 0;
  static U32 count = 0;
  if (!drawn) {
    drawn = true;
    const GameInterface::JournalMode mode = Game ? Game->getJournalMode() : GameInterface::JournalOff;
    if (mode == GameInterface::JournalPlay) {
      // The read takes the place of the draw, at the same point of the run where saving writes the
      // base; moving either one would put the journal out of step.
      Game->journalReadU32(&base);
    } else {
      if (!Platform::fillSystemRandom(&base, sizeof(base)))
        Con::errorf("NetInterface: no random data for connect sequences; they can be guessed.");
      if (mode == GameInterface::JournalSave)
        Game->journalWriteU32(base);
    }
  }
  // The count separates calls within one millisecond: base 1000 and clock 500 give 1500, then
  // 1501. A sum that wraps to 0 is returned as 1.
  const U32 sequence = base + Platform::getVirtualMilliseconds() + count++;
  return sequence ? sequence : 1;
}
} // namespace

void NetInterface::startConnection(NetConnection *connection)
{
  Con::printf("Adding a pending connection");
  // Restarting a connection that is already pending must not list it twice. Its new sequence also
  // makes replies to the earlier attempt miss.
  removePendingConnection(connection);
  mPendingConnections.push_back(connection);
  connection->mConnectSendCount = 0;
  connection->setConnectSequence(nextConnectSequence());
  connection->mConnectionState = NetConnection::AwaitingChallengeResponse;
  connection->setIsConnectionToServer();
  sendChallengeRequest(connection);
}

// Also the resend path of checkTimeouts. The sequence stays the same, so a late answer to an
// earlier copy is still accepted.
void NetInterface::sendChallengeRequest(NetConnection *connection)
{
  Con::printf("Sending Connect challenge Request");
  BitStream *out = BitStream::getPacketStream();
  out->write(U8(ConnectChallengeRequest));
  out->write(connection->getConnectSequence());
  BitStream::sendPacketStream(connection->getNetAddress());
  connection->mConnectSendCount++;
  connection->mConnectLastSendTime = Platform::getVirtualMilliseconds();
}

void NetInterface::handleChallengeResponse(const NetAddress *address, BitStream *stream)
{
  Con::printf("Got Connect challenge Response");
  U32 sequence = 0;
  if (!stream->read(&sequence))
    return;
  NetConnection *connection = findPendingConnection(address, sequence);
  // A duplicate response finds the state already moved on and is dropped, so it does not trigger
  // another connect request.
  if (!connection || connection->getConnectionState() != NetConnection::AwaitingChallengeResponse)
    return;
  U32 challenge[4];
  for (U32 &word : challenge)
    stream->read(&word);
  if (stream->getErrorFlag())
    return;
  connection->setConnectChallenge(challenge);
  connection->mConnectionState = NetConnection::AwaitingConnectResponse;
  // The connect request gets a full retry allowance of its own, whatever the challenge phase used
  // up.
  connection->mConnectSendCount = 0;
  sendConnectRequest(connection);
}

void NetInterface::sendConnectRequest(NetConnection *connection)
{
  Con::printf("Sending Connect Request");
  BitStream *out = BitStream::getPacketStream();
  out->write(U8(ConnectRequest));
  out->write(connection->getConnectSequence());
  for (U32 i = 0; i < 4; ++i)
    out->write(connection->getConnectChallenge()[i]);
  // The server creates its end from this class name, then lets that object read what
  // writeConnectRequest adds. The order of the fields must match handleConnectRequest.
  out->writeString(connection->getClassName());
  connection->writeConnectRequest(out);
  BitStream::sendPacketStream(connection->getNetAddress());
  connection->mConnectSendCount++;
  connection->mConnectLastSendTime = Platform::getVirtualMilliseconds();
}

void NetInterface::handleConnectAccept(const NetAddress *address, BitStream *stream)
{
  U32 sequence = 0;
  if (!stream->read(&sequence))
    return;
  NetConnection *connection = findPendingConnection(address, sequence);
  if (!connection || connection->getConnectionState() != NetConnection::AwaitingConnectResponse)
    return;
  const char *error = nullptr;
  if (connection->readConnectAccept(stream, &error)) {
    // Off the list before any script runs, so neither a retry nor a later lookup can meet the
    // connection if it is destroyed below. A repeated accept finds nothing pending and is ignored.
    removePendingConnection(connection);
    connection->setNetworkConnection(true);
    {
      SimDeletionHold hold(connection);
      connection->onConnectionEstablished(true);
    }
    // Deleted by what the notification ran: it goes now.
    if (connection->isDeletePending()) {
      destroyConnection(connection);
      return;
    }
    // Reached only when the connection outlived its notification.
    connection->setEstablished();
    connection->setProtocolConnectSequence(sequence);
    return;
  }
  removePendingConnection(connection);
  notifyThenDestroy(connection, [&] { connection->onConnectRejected(error ? error : ""); });
}

void NetInterface::handleConnectReject(const NetAddress *address, BitStream *stream)
{
  U32 sequence = 0;
  if (!stream->read(&sequence))
    return;
  NetConnection *connection = findPendingConnection(address, sequence);
  if (!connection)
    return;
  const U32 state = connection->getConnectionState();
  // A reject counts in both waiting states, unlike the other replies, which each fit just one.
  if (state != NetConnection::AwaitingChallengeResponse && state != NetConnection::AwaitingConnectResponse)
    return;
  removePendingConnection(connection);
  char reason[256];
  stream->readString(reason);
  notifyThenDestroy(connection, [&] { connection->onConnectRequestRejected(reason); });
}

// ---- server side ---------------------------------------------------------------------------

void NetInterface::handleChallengeRequest(const NetAddress *address, BitStream *stream)
{
  char addressText[256];
  Net::addressToString(address, addressText);
  Con::printf("Got Connect challenge Request from %s", addressText);
  if (!mAllowConnections)
    return;
  U32 sequence = 0;
  if (!stream->read(&sequence))
    return;
  // The secret is drawn at the first request; if that fails, the client gets no answer and its own
  // resends bring the next try.
  if (!mRandomDataInitialized && !initRandomData())
    return;
  U32 challenge[4];
  computeChallenge(address, sequence, challenge);

  BitStream *out = BitStream::getPacketStream();
  out->write(U8(ConnectChallengeResponse));
  // The sequence is echoed because the client finds its pending connection by it.
  out->write(sequence);
  for (U32 word : challenge)
    out->write(word);
  BitStream::sendPacketStream(address);
}

void NetInterface::handleConnectRequest(const NetAddress *address, BitStream *stream)
{
  if (!mAllowConnections)
    return;
  Con::printf("Got Connect Request");
  U32 sequence = 0;
  if (!stream->read(&sequence))
    return;

  // A repeat: our accept was lost.
  NetConnection *existing = NetConnection::findByAddress(address);
  // Must come before the replacement below: an equal sequence passes the test there, and the live
  // connection would be destroyed and rebuilt for a mere resend.
  if (existing && existing->getConnectSequence() == sequence) {
    sendConnectAccept(existing);
    return;
  }

  U32 challenge[4];
  for (U32 &word : challenge)
    stream->read(&word);
  // No challenge was ever given out without the random data.
  if (stream->getErrorFlag() || !mRandomDataInitialized)
    return;
  U32 expected[4];
  computeChallenge(address, sequence, expected);
  // A mismatch gets no reply. A challenge from before a server restart fails here, as the secret
  // has changed, and the client's retries run out.
  for (U32 i = 0; i < 4; ++i)
    if (challenge[i] != expected[i])
      return;

  if (existing) {
    // With an existing sequence of 1500, a delayed request carrying 1400 is dropped, while 1501
    // replaces the connection.
    if (existing->getConnectSequence() > sequence)
      return;
    destroyConnection(existing);
  }

  char className[256];
  stream->readString(className);
  if (stream->getErrorFlag())
    return;
  // The class record first: nothing of a class that is no connection is made.
  AbstractClassRep *rep = findConnectionClass(className);
  if (!rep)
    return;
  ConsoleObject *created = rep->create();
  NetConnection *connection = dynamic_cast<NetConnection *>(created);
  // The class itself may refuse to be created for a peer. The object is not registered yet, so a
  // plain delete is right.
  if (!connection || !connection->canBeCreatedRemotely()) {
    delete created;
    return;
  }
  if (!connection->registerObject()) {
    delete connection;
    return;
  }
  // The address and sequence are set before the request is read, since sendConnectReject takes
  // both from the connection.
  connection->setNetAddress(address);
  connection->setNetworkConnection(true);
  connection->setConnectSequence(sequence);

  // The request and the notification run scripts that may delete the new
  // connection: it then goes once they have returned, unanswered.
  const char *error = nullptr;
  bool accepted;
  {
    SimDeletionHold hold(connection);
    accepted = connection->readConnectRequest(stream, &error);
  }
  if (!accepted || connection->isDeletePending()) {
    // Only a refusal with a reason is answered; otherwise the client keeps resending until it
    // gives up. The reject has to go out before the connection is destroyed.
    if (!accepted && error)
      sendConnectReject(connection, error);
    destroyConnection(connection);
    return;
  }
  {
    SimDeletionHold hold(connection);
    connection->onConnectionEstablished(false);
  }
  if (connection->isDeletePending()) {
    destroyConnection(connection);
    return;
  }
  connection->setEstablished();
  connection->setProtocolConnectSequence(sequence);
  // Sent once, with no timer behind it: if it is lost, the client repeats its request and the
  // check for an existing connection sends it again.
  sendConnectAccept(connection);
}

void NetInterface::sendConnectAccept(NetConnection *connection)
{
  BitStream *out = BitStream::getPacketStream();
  out->write(U8(ConnectAccept));
  out->write(connection->getConnectSequence());
  // Runs again for each repeated request, so the class must be able to write its accept data more
  // than once.
  connection->writeConnectAccept(out);
  BitStream::sendPacketStream(connection->getNetAddress());
}

void NetInterface::sendConnectReject(NetConnection *connection, const char *reason)
{
  BitStream *out = BitStream::getPacketStream();
  out->write(U8(ConnectReject));
  out->write(connection->getConnectSequence());
  out->writeString(reason);
  BitStream::sendPacketStream(connection->getNetAddress());
}

// ---- disconnects ---------------------------------------------------------------------------

void NetInterface::sendDisconnect(NetConnection *connection, const char *reason)
{
  Con::printf("Issuing Disconnect packet.");
  BitStream *out = BitStream::getPacketStream();
  out->write(U8(Disconnect));
  // handleDisconnect compares this with its own connection's sequence, so a late packet from an
  // earlier connection cannot end the current one.
  out->write(connection->getConnectSequence());
  out->writeString(reason);
  BitStream::sendPacketStream(connection->getNetAddress());
}

void NetInterface::handleDisconnect(const NetAddress *address, BitStream *stream)
{
  NetConnection *connection = NetConnection::findByAddress(address);
  if (!connection)
    return;
  U32 sequence = 0;
  char reason[256];
  stream->read(&sequence);
  stream->readString(reason);
  if (stream->getErrorFlag() || sequence != connection->getConnectSequence())
    return;
  // reason is a local buffer captured by reference, which works because the notification runs
  // before this call returns.
  notifyThenDestroy(connection, [&] { connection->onConnectionDropped(reason); });
}

// ---- time-outs and sending -----------------------------------------------------------------

void NetInterface::checkTimeouts()
{
  const U32 now = Platform::getVirtualMilliseconds();
  // The test is strict: after a pass at 3000 the next one runs at 4501 at the earliest.
  if (now <= mLastTimeoutCheckTime + TimeoutCheckInterval)
    return;

  for (S32 i = mPendingConnections.size() - 1; i >= 0; --i) {
    // A notification may remove further entries. If five shrink to one while i is 4, indices 3, 2
    // and 1 are skipped here and the walk goes on at 0.
    if (U32(i) >= U32(mPendingConnections.size()))
      continue;
    NetConnection *pending = mPendingConnections[U32(i)];
    const U32 state = pending->getConnectionState();
    const bool waiting =
        state == NetConnection::AwaitingChallengeResponse || state == NetConnection::AwaitingConnectResponse;
    if (!waiting || now <= pending->mConnectLastSendTime + ChallengeRetryTime)
      continue;
    // The count includes the first send, so counts 1 to 4 each allow a resend and 5 gives up: five
    // packets, and over 12500 ms of waiting in each handshake phase.
    if (pending->mConnectSendCount <= ChallengeRetryCount) {
      if (state == NetConnection::AwaitingChallengeResponse)
        sendChallengeRequest(pending);
      else
        sendConnectRequest(pending);
      continue;
    }
    removePendingConnection(pending);
    notifyThenDestroy(pending, [&] { pending->onConnectRequestTimedOut(); });
  }
  mLastTimeoutCheckTime = now;

  for (NetConnection *walk = NetConnection::getConnectionList(); walk;) {
    // A script the notification runs may delete the next one too: the pass
    // then ends, and the rest are checked at the next interval.
    SimObjectPtr<NetConnection> next = walk->getNext();
    if (walk->checkTimeout(now))
      notifyThenDestroy(walk, [&] { walk->onConnectionTimedOut(); });
    walk = next;
  }
}

void NetInterface::processConnections(bool clientPass)
{
  // Moves pending object changes into the ghost records first, so that the packets built below can
  // carry them.
  NetObject::flushDirtyBits();
  for (NetConnection *walk = NetConnection::getConnectionList(); walk;) {
    NetConnection *next = walk->getNext();
    // Takes one direction per pass, and only connections with a peer: a remote end in this process
    // or a network link. handleConnectAccept sets the latter, so a client end still in its
    // handshake sends no data by it.
    if (walk->isConnectionToServer() == clientPass && (walk->getRemoteConnection() || walk->isNetworkConnection()))
      walk->checkPacketSend(false);
    walk = next;
  }
}

void NetInterface::processClientConnections() { processConnections(true); }
void NetInterface::processServerConnections() { processConnections(false); }

// Turning this off stops replies to challenge and connect requests; established connections carry
// on. Without a net interface the call does nothing.
ConsoleFunction(allowConnections, void, 2, 2, "")
{
  if (NetInterface *net = NetInterface::getInterface())
    net->setAllowsConnections(dAtob(argv[1]));
}
