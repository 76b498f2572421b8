// The connection: rates, building and sending data packets, the notify queue,
// time-outs, the global list and address hash, and the in-process pair.
#include "sim/netConnection.h"

#include <cstdarg>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "sim/connectionStringTable.h"
#include "sim/netGhost.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"

IMPLEMENT_CONOBJECT(NetConnection);

NetConnection *NetConnection::smConnectionList = nullptr;
NetConnection *NetConnection::smHashTable[NetConnection::AddressHashSize];
SimObjectPtr<NetConnection> NetConnection::smLocalClientConnection;
U32 NetConnection::smSendDelayToServer = 32;

S32 NetConnection::smBitsSent = 0;
S32 NetConnection::smGhostUpdates = 0;
S32 NetConnection::smPacketRateToServer = 32;
S32 NetConnection::smPacketRateToClient = 10;
S32 NetConnection::smPacketSize = 200;

namespace {

S32 clampS32(S32 value, S32 low, S32 high) { return value < low ? low : (value > high ? high : value); }

// The first four bytes of netNum alone pick the bucket. Addresses that differ elsewhere share it,
// which is why findByAddress compares the full address.
U32 addressHash(const NetAddress *address)
{
  U32 word;
  dMemcpy(&word, address->netNum, sizeof(word));
  return word % NetConnection::AddressHashSize;
}

// A built packet held back for the simulated latency.
class NetDelayEvent : public SimEvent {
public:
  // Takes its own copy because the packet stream's buffer is shared and the next packet overwrites
  // it before this event runs.
  NetDelayEvent(const U8 *bytes, U32 size) : mSize(size)
  {
    mBuffer = static_cast<U8 *>(dMalloc(size ? size : 1));
    dMemcpy(mBuffer, bytes, size);
  }
  ~NetDelayEvent() override { dFree(mBuffer); }
  void process(SimObject *object) override
  {
    BitStream stream(mBuffer, S32(mSize));
    // sendPacket takes the packet's length from the stream position, so the position has to stand
    // at the end of the copied bytes.
    stream.setPosition(mSize);
    static_cast<NetConnection *>(object)->sendPacket(&stream);
  }

private:
  U8 *mBuffer;
  U32 mSize;
};

} // namespace

// Depends on the order of the classes as well as their names, so two ends agree only when the same
// ids mean the same classes. A group out of range gives 0.
U32 getNetClassChecksum(U32 classGroup)
{
  if (classGroup >= NetClassGroupsCount)
    return 0;
  U32 crc = InitialCRC;
  for (U32 type = 0; type < NetClassTypesCount; ++type) {
    const U32 count = AbstractClassRep::getNetClassCount(classGroup, type);
    // Mixing in the type number tells apart two builds in which a class has moved from one type to
    // the next.
    crc = calculateCrc(&type, sizeof(type), crc);
    for (U32 id = 0; id < count; ++id) {
      const char *name = AbstractClassRep::classTable[classGroup][type][id]->getClassName();
      // The terminating zero is included, so the names "ab", "c" and "a", "bc" give different
      // sums.
      crc = calculateCrc(name, S32(dStrlen(name) + 1), crc);
    }
  }
  return crc;
}

void NetConnection::consoleInit()
{
  // Scripts can store any number in these; checkMaxRate brings the rates and the packet size back
  // into range.
  Con::addVariable("pref::Net::PacketRateToServer", TypeS32, &smPacketRateToServer);
  Con::addVariable("pref::Net::PacketRateToClient", TypeS32, &smPacketRateToClient);
  Con::addVariable("pref::Net::PacketSize", TypeS32, &smPacketSize);
  Con::addVariable("Stats::netBitsSent", TypeS32, &smBitsSent);
  Con::addVariable("Stats::netBitsReceived", TypeS32, &ConnectionProtocol::smBitsReceived);
  Con::addVariable("Stats::netGhostUpdates", TypeS32, &smGhostUpdates);
}

// ---- lifetime ------------------------------------------------------------------------

NetConnection::NetConnection() : mEventQueue(this)
{
  // Starts the silence clock now; checkTimeout would otherwise measure from whatever time the
  // field held.
  mLastPingSendTime = Platform::getVirtualMilliseconds();
  checkMaxRate();
}

NetConnection::~NetConnection()
{
  // Normally onRemove has emptied these; an end that was never registered
  // goes the same way here.
  while (mNotifyQueueHead)
    handleNotify(false);
  // Comes after the notify queue is drained, because dropping a record still hands its events and
  // ghosts back to the structures released here.
  releaseGhosts();
  releaseEventQueues();
  unlinkFromAddressHash();
  if (NetInterface *net = NetInterface::getInterface())
    net->removePendingConnection(this);
  closeDemoStreams();
  closeUploadStream();
  delete mStringTable;
  delete[] mGhostArray;
  delete[] mGhostRefs;
  delete[] mGhostLookupTable;
  delete[] mLocalGhosts;
}

void NetConnection::onRemove()
{
  // Ghost-always objects never registered die with the connection.
  for (GhostSave &save : mGhostAlwaysSaveList)
    delete save.object;
  mGhostAlwaysSaveList.clear();
  closeDemoStreams();

  // An end that was never established has no neighbours and is not the list head, so these
  // branches leave the list alone.
  if (mPrevConnection)
    mPrevConnection->mNextConnection = mNextConnection;
  else if (smConnectionList == this)
    smConnectionList = mNextConnection;
  if (mNextConnection)
    mNextConnection->mPrevConnection = mPrevConnection;
  mNextConnection = mPrevConnection = nullptr;

  // Packets still in flight are reported as dropped, which frees their records before the ghosts
  // and event queues go.
  while (mNotifyQueueHead)
    handleNotify(false);
  releaseGhosts();
  releaseEventQueues();
  // A pending handshake must not outlive its connection.
  if (NetInterface *net = NetInterface::getInterface())
    net->removePendingConnection(this);
  Parent::onRemove();
}

// ---- list and address hash --------------------------------------------------------------

void NetConnection::setNetworkConnection(bool net)
{
  if (net)
    mTypeFlags |= NetworkConnection;
  else
    mTypeFlags &= ~U32(NetworkConnection);
}

void NetConnection::setEstablished()
{
  // A second linking would make the connection its own neighbour and turn the list into a loop.
  if (mEstablished)
    return;
  mEstablished = true;
  mPrevConnection = nullptr;
  mNextConnection = smConnectionList;
  if (smConnectionList)
    smConnectionList->mPrevConnection = this;
  smConnectionList = this;

  // The address must be set before this point and stay unchanged afterwards, because
  // unlinkFromAddressHash works out the bucket from it again. Ends of an in-process pair are not
  // entered.
  if (isNetworkConnection()) {
    const U32 bucket = addressHash(&mNetAddress);
    mNextTableHash = smHashTable[bucket];
    smHashTable[bucket] = this;
    mInAddressHash = true;
  }
}

void NetConnection::unlinkFromAddressHash()
{
  if (!mInAddressHash)
    return;
  // Walks the links rather than the connections, so removing the first entry of a bucket needs no
  // separate case.
  for (NetConnection **walk = &smHashTable[addressHash(&mNetAddress)]; *walk; walk = &(*walk)->mNextTableHash) {
    if (*walk == this) {
      *walk = mNextTableHash;
      break;
    }
  }
  mNextTableHash = nullptr;
  mInAddressHash = false;
}

NetConnection *NetConnection::findByAddress(const NetAddress *address)
{
  for (NetConnection *walk = smHashTable[addressHash(address)]; walk; walk = walk->mNextTableHash)
    if (Net::compareAddresses(&walk->mNetAddress, address))
      return walk;
  return nullptr;
}

NetConnection *NetConnection::getConnectionToServer()
{
  for (NetConnection *walk = smConnectionList; walk; walk = walk->mNextConnection)
    if (walk->isConnectionToServer())
      return walk;
  return nullptr;
}

void NetConnection::setConnectChallenge(const U32 challenge[4])
{
  for (U32 i = 0; i < 4; ++i)
    mConnectChallenge[i] = challenge[i];
}

// ---- rates --------------------------------------------------------------------------------

void NetConnection::checkMaxRate()
{
  // The clamped values go back into the script variables. The lower bounds also keep the divisions
  // below away from zero.
  smPacketRateToServer = clampS32(smPacketRateToServer, 8, 32);
  smPacketRateToClient = clampS32(smPacketRateToClient, 1, 32);
  smPacketSize = clampS32(smPacketSize, MinPacketSize, MaxPacketSize);
  smSendDelayToServer = 1024 / U32(smPacketRateToServer);

  // Packets per second become a delay with 1024 standing for a second: a rate of 10 gives 102 ms,
  // a rate of 32 gives 32 ms.
  const U32 delay = 1024 / U32(smPacketRateToClient);
  // The flag is raised on a real difference alone, so an unchanged maximum is not sent to the peer
  // again.
  if (delay != mMaxRate.updateDelay || U32(smPacketSize) != mMaxRate.packetSize) {
    mMaxRate.updateDelay = delay;
    mMaxRate.packetSize = U32(smPacketSize);
    mMaxRate.changed = true;
  }
}

void NetConnection::setSimulatedNetParams(F32 packetLoss, U32 latency)
{
  mSimulatedPacketLoss = packetLoss < 0.0f ? 0.0f : (packetLoss > 1.0f ? 1.0f : packetLoss);
  mSimulatedPing = latency;
}

// ---- sending ------------------------------------------------------------------------------

void NetConnection::checkPacketSend(bool force)
{
  if (isDeletePending())
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  // Toward the server the delay comes from this side's setting; toward a client it is the rate
  // agreed with the peer.
  const U32 delay = isConnectionToServer() ? smSendDelayToServer : mCurRate.updateDelay;

  // The server end of an in-process pair sends ghosts that wait as fast as
  // the send window lets it: no bandwidth lies between the two ends.
  const bool burst = sendsGhostBurst();
  if (!force && !burst) {
    // Lateness is carried over so that coarse ticks do not lower the average rate. With a delay of
    // 100 and the last packet at 1000, a send at 1130 is 30 late; the next is then due at 1200,
    // not 1230. Signed 64-bit values keep the subtraction from wrapping.
    const S64 due = S64(mLastUpdateTime) - S64(mSendDelayCredit) + S64(delay);
    if (S64(now) < due)
      return;
    const S64 credit = S64(now) - due;
    // The cap stops a long pause from being paid back with a long run of early packets.
    mSendDelayCredit = U32(credit > S64(MaxSendDelayCredit) ? S64(MaxSendDelayCredit) : credit);
  }
  recordBlock(1, 0, nullptr);
  // A forced or ordinary send leaves after one packet. A burst goes on until the window is full,
  // the packet limit is reached or nothing is waiting; a full window sends nothing, even when
  // forced.
  for (U32 packets = 0; !windowFull(); ++packets) {
    sendDataPacket(now);
    if (force || packets + 1 >= MaxGhostBurstPackets || !sendsGhostBurst())
      break;
  }
  // The ghost-always burst has done its work once the event queue is empty.
  if (mGhostAlwaysBurst && mEventQueue.isEmpty())
    mGhostAlwaysBurst = false;
}

// Simulated loss or latency switches bursts off, so the simulated conditions act on the normal
// send rate.
bool NetConnection::sendsGhostBurst() const
{
  return (mGhostBacklog || (mGhostAlwaysBurst && !mEventQueue.isEmpty())) && mRemoteConnection && !isConnectionToServer() && !mDemoReadStream &&
         mSimulatedPacketLoss == 0.0f && mSimulatedPing == 0;
}

void NetConnection::sendDataPacket(U32 now)
{
  BitStream *stream = BitStream::getPacketStream(mCurRate.packetSize);
  writePacketHeader(stream, DataPacket);
  mLastUpdateTime = now;

  PacketNotifyRecord *note = allocNotify();
  // Records are appended in send order and handleNotify takes them from the head, so the queue
  // must hold one record for each packet header written, in the same order.
  if (mNotifyQueueTail)
    mNotifyQueueTail->nextPacket = note;
  else
    mNotifyQueueHead = note;
  mNotifyQueueTail = note;
  note->sendTime = now;
  // Saved before the loop below clears the flags; handleNotify needs them to send a lost rate
  // again.
  note->rateChanged = mCurRate.changed;
  note->maxRateChanged = mMaxRate.changed;

  // Current rate first, maximum second: handlePacket reads the two in this order. Ten bits hold
  // values up to 1023.
  for (PacketRate *rate : {&mCurRate, &mMaxRate}) {
    if (stream->writeFlag(rate->changed)) {
      stream->writeInt(S32(rate->updateDelay), 10);
      stream->writeInt(S32(rate->packetSize), 10);
      rate->changed = false;
    }
  }

  writePacket(stream, note);

  // A simulated loss: counted as sent, reported lost by the peer's acks.
  if (mSimulatedPacketLoss != 0.0f && gGlobalRandom.randF() < mSimulatedPacketLoss)
    return;
  if (mSimulatedPing == 0) {
    sendPacket(stream);
    return;
  }
  // The packet is built now and its record is already queued; only the hand-over to sendPacket
  // waits.
  Sim::postEvent(this, new NetDelayEvent(stream->getBuffer(), stream->getPosition()),
                 Sim::getCurrentTime() + mSimulatedPing);
}

void NetConnection::sendPacket(BitStream *stream)
{
  // A demo plays back into a connection without a peer.
  if (mDemoReadStream)
    return;
  smBitsSent = S32(stream->getStreamSize());
  const U32 bytes = stream->getPosition();
  // The shared buffer's bits after the last one written belong to an
  // earlier packet; the peer reads them as the end of an empty section.
  if (const S32 used = stream->getBitPosition() & 7)
    stream->getBuffer()[bytes - 1] &= U8((1u << used) - 1);
  if (NetConnection *remote = mRemoteConnection) {
    // The other end of the pair reads exactly the bytes written, now.
    stream->setBuffer(stream->getBuffer(), S32(bytes));
    // Runs the peer's whole packet handling inside this call, including scripts started by its
    // events. That is why handlePacket holds back the deletion of both ends.
    remote->processRawPacket(stream);
    return;
  }
  Net::sendto(&mNetAddress, stream->getBuffer(), S32(bytes));
}

// Events before ghosts, the order in which readPacket takes them out.
void NetConnection::writePacket(BitStream *stream, PacketNotifyRecord *note)
{
  writeEvents(stream, note);
  writeGhosts(stream, note);
}

// ---- receiving ----------------------------------------------------------------------------

void NetConnection::keepAlive()
{
  // Restarts both the silence clock and the count of unanswered pings that checkTimeout goes by.
  mLastPingSendTime = Platform::getVirtualMilliseconds();
  mPingSendCount = 0;
}

void NetConnection::handleNotify(bool delivered)
{
  PacketNotifyRecord *note = mNotifyQueueHead;
  if (!note)
    return;
  // The record leaves the queue before the callbacks run, so the queue is consistent if one of
  // them looks at it.
  mNotifyQueueHead = note->nextPacket;
  if (!mNotifyQueueHead)
    mNotifyQueueTail = nullptr;

  // Rate fields that were lost go out again.
  if (!delivered) {
    // Only the flag comes back: the next packet carries the rate as it is then, not the value that
    // was lost.
    if (note->rateChanged)
      mCurRate.changed = true;
    if (note->maxRateChanged)
      mMaxRate.changed = true;
  }
  if (delivered) {
    // Each new time counts for half: an average of 100 ms followed by a 60 ms trip gives 80 ms.
    mRoundTripTime = (mRoundTripTime + F32(Platform::getVirtualMilliseconds() - note->sendTime)) * 0.5f;
    onPacketDelivered(note);
  } else {
    onPacketDropped(note);
  }
  delete note;
}

void NetConnection::handlePacket(BitStream *stream)
{
  // Clears what earlier packets left, so an error found after reading belongs to this one.
  clearNetLastError();
  // A connection deleted by a script while it read an earlier packet waits
  // for its deletion event and reads nothing more.
  if (isDeletePending())
    return;

  // The peer's rate is held to our own maximum: it may neither make us send
  // more often than we accept nor make our packets larger (or smaller than
  // the smallest packet size).
  if (stream->readFlag()) {
    U32 delay = U32(stream->readInt(10));
    U32 size = U32(stream->readInt(10));
    // With a maximum rate delay of 102 ms, a request for 32 becomes 102 and a request for 200
    // stays 200. The changed flag is not raised here, so the two ends do not keep answering each
    // other's rates.
    mCurRate.updateDelay = delay < mMaxRate.updateDelay ? mMaxRate.updateDelay : delay;
    mCurRate.packetSize = U32(clampS32(S32(size), MinPacketSize, S32(mMaxRate.packetSize)));
  }
  if (stream->readFlag()) {
    U32 delay = U32(stream->readInt(10));
    U32 size = U32(stream->readInt(10));
    if (delay < mMaxRate.updateDelay)
      delay = mMaxRate.updateDelay;
    size = U32(clampS32(S32(size), MinPacketSize, S32(mMaxRate.packetSize)));
    // The peer's maximum, held to our own, becomes our current rate. The flag makes the next
    // packet tell the peer, but only when something differs.
    if (delay != mCurRate.updateDelay || size != mCurRate.packetSize) {
      mCurRate.updateDelay = delay;
      mCurRate.packetSize = size;
      mCurRate.changed = true;
    }
  }

  {
    // What the packet's events run may delete this end or its in-process
    // peer (whose send is under way): they go by deletion events after the
    // packet, and reading stops at once.
    SimDeletionHold holdSelf(this);
    SimDeletionHold holdPeer(getRemoteConnection());
    readPacket(stream);
  }
  // An end that its own events have marked for deletion reports no error any more.
  if (isDeletePending())
    return;
  if (getNetLastError()[0])
    onConnectionError(getNetLastError());
}

void NetConnection::readPacket(BitStream *stream)
{
  if (isDeletePending())
    return;
  readEvents(stream);
  // After an error the stream position can no longer be relied on, so the ghost section is left
  // unread.
  if (getNetLastError()[0] || isDeletePending())
    return;
  readGhosts(stream);
}

void NetConnection::onPacketDelivered(PacketNotifyRecord *note)
{
  onEventsDelivered(note);
  onGhostsDelivered(note);
}

void NetConnection::onPacketDropped(PacketNotifyRecord *note)
{
  onEventsDropped(note);
  onGhostsDropped(note);
}

void NetConnection::setLastError(const char *format, ...)
{
  char buffer[256];
  va_list args;
  va_start(args, format);
  dVsprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  // Passed on through "%s" so that a percent sign in the finished text is not read as a format.
  setNetLastError("%s", buffer);
}

// ---- events -------------------------------------------------------------------------------

void NetConnection::postConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
  postNetEvent(new ConnectionMessageEvent(message, sequence, ghostCount));
}

void NetConnection::writeEvents(BitStream *stream, PacketNotifyRecord *note)
{
  // The events written are collected in the note, so that the packet's fate can be reported for
  // exactly those events.
  mEventQueue.writeEvents(stream, mNetClassGroup, &note->eventList);
}

void NetConnection::readEvents(BitStream *stream)
{
  mEventQueue.readEvents(stream, mNetClassGroup, isConnectionToServer(), S32(getId()));
}

void NetConnection::onEventsDelivered(PacketNotifyRecord *note)
{
  mEventQueue.onEventsDelivered(note->eventList);
  // The queue has dealt with the list, and the record must not keep pointing at it when it is
  // deleted.
  note->eventList = nullptr;
}

void NetConnection::onEventsDropped(PacketNotifyRecord *note)
{
  mEventQueue.onEventsDropped(note->eventList);
  note->eventList = nullptr;
}

// ---- time-outs ----------------------------------------------------------------------------

bool NetConnection::checkTimeout(U32 time)
{
  // An in-process end has no network behind it and does not time out.
  if (!isNetworkConnection())
    return false;
  // A ping goes out after each PingTimeout of silence. With a retry count of 3, three pings are
  // sent and the fourth expiry returns true; keepAlive starts the count again.
  if (time > mLastPingSendTime + PingTimeout) {
    if (mPingSendCount >= mPingRetryCount)
      return true;
    mPingSendCount++;
    mLastPingSendTime = time;
    sendPingPacket();
  }
  return false;
}

// ---- handshake entry points ---------------------------------------------------------------

void NetConnection::writeConnectRequest(BitStream *stream)
{
  // Class group, then checksum: readConnectRequest expects the same order, and both must match its
  // own values.
  stream->write(mNetClassGroup);
  stream->write(getNetClassChecksum(mNetClassGroup));
}

bool NetConnection::readConnectRequest(BitStream *stream, const char **errorString)
{
  // Starting values for a read that comes up short; the error flag is checked before either is
  // compared.
  U32 classGroup = ~0u, checksum = 0;
  stream->read(&classGroup);
  stream->read(&checksum);
  if (!stream->getErrorFlag() && classGroup == mNetClassGroup && checksum == getNetClassChecksum(classGroup))
    return true;
  *errorString = "CHR_INVALID";
  return false;
}

void NetConnection::connect(const char *addressText)
{
  NetAddress address;
  // A bad address is logged and nothing is started; the connection object itself stays.
  if (!Net::stringToAddress(addressText, &address)) {
    Con::errorf("NetConnection::connect: invalid address - %s", addressText);
    return;
  }
  setNetAddress(&address);
  if (NetInterface *net = NetInterface::getInterface())
    net->startConnection(this);
}

void NetConnection::sendDisconnectPacket(const char *reason)
{
  if (NetInterface *net = NetInterface::getInterface())
    net->sendDisconnect(this, reason);
}

// ---- the in-process pair ------------------------------------------------------------------

const char *NetConnection::connectLocal()
{
  // Static because both ends may be gone by the time the caller reads the text. The next failing
  // call overwrites it.
  static char result[256];
  const char *error = nullptr;

  // The server end is made from this object's own class name, so both ends are of the same class.
  ConsoleObject *created = AbstractClassRep::createByName(getClassName());
  NetConnection *server = dynamic_cast<NetConnection *>(created);
  if (!server)
    delete created;
  bool serverRegistered = false;

  // serverRegistered records how far this got: a registered end must leave through deleteObject,
  // an unregistered one through plain delete.
  if (server && server->canBeCreatedRemotely() && (serverRegistered = server->registerObject())) {
    server->setIsLocalClientConnection();
    server->setConnectSequence(0);
    setConnectSequence(0);
    // The ends know each other before the handshake, so anything sent from the callbacks below
    // goes straight to the peer.
    setRemoteConnection(server);
    server->setRemoteConnection(this);

    // One stream serves both directions. It is rewound before each read and again before the
    // accept overwrites the request, which the server end has finished reading by then.
    BitStream *stream = BitStream::getPacketStream();
    writeConnectRequest(stream);
    stream->setPosition(0);
    if (server->readConnectRequest(stream, &error)) {
      stream->setPosition(0);
      server->writeConnectAccept(stream);
      stream->setPosition(0);
      if (readConnectAccept(stream, &error)) {
        // Both ends run their callbacks before either joins the connection list; this end goes
        // first and is told that it started the connection.
        onConnectionEstablished(true);
        server->onConnectionEstablished(false);
        setEstablished();
        server->setEstablished();
        setProtocolConnectSequence(0);
        server->setProtocolConnectSequence(0);
        setLocalClientConnection(server);
        server->assignName("LocalClientConnection");
        // An empty text means success; any other result is an error message.
        return "";
      }
    }
  }

  // The error text may live in either end: copy it before they go.
  dStrncpy(result, error ? error : "Unknown Error", sizeof(result) - 1);
  result[sizeof(result) - 1] = 0;
  if (server) {
    if (serverRegistered)
      server->deleteObject();
    else
      delete server;
  }
  // A failure also destroys this end, so the caller must not touch the object after a non-empty
  // result.
  if (isProperlyAdded())
    deleteObject();
  else
    delete this;
  return result;
}
