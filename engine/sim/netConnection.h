// NetConnection: one end of a client/server connection. It joins the packet
// protocol (ConnectionProtocol) with a sim group that owns the client-side
// ghosts, decides when a data packet goes out and how big it may be, and
// fills it: the rate fields, the event section, the ghost section. Every data
// packet sent keeps a PacketNotifyRecord so that, when the peer acknowledges
// or loses that very packet, its events and ghost updates are confirmed or
// owed again.
//
// Data packet body after the protocol header:
//   flag, [10 bits update delay, 10 bits packet size]   current rate
//   flag, [10 bits update delay, 10 bits packet size]   maximum rate
//   event section (netEvent.h), ghost section (netGhost.cpp)
//
// Established connections sit in one global list; network connections also
// in a 127-bucket hash by peer address. connectLocal builds the in-process
// pair through which the game's client and server talk: each packet one end
// sends is read by the other inside the send. Its server end sends waiting
// ghosts, and the ghost-always objects outside a journal, in bursts up to
// the send window.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "console/sim/simBase.h"
#include "core/tVector.h"
#include "platform/netAddress.h"
#include "sim/connectionProtocol.h"
#include "sim/netEvent.h"
#include "sim/netStringTable.h"

class BitStream;
class ConnectionStringTable;
class FileStream;
class Stream;
class NetObject;
struct GhostPacketRef;
struct GhostRecord;
struct ScopeQuery;

class NetConnection : public ConnectionProtocol, public SimGroup {
  typedef SimGroup Parent;
  friend class NetInterface;
  friend class NetObject;

public:
  // Bits of the type flags.
  enum TypeFlags {
    ConnectionToServer = 1,    // this end is a client
    LocalClientConnection = 4, // the server end of an in-process pair
    NetworkConnection = 8,     // talks over sockets
  };

  // Handshake states.
  enum ConnectionState {
    NotConnected = 0,
    AwaitingChallengeResponse = 1,
    AwaitingConnectResponse = 3,
  };

  enum {
    MaxGhostCount = 4096,
    // Records kept free for objects scoped later when the ghost-always
    // objects alone pass the table's size.
    GhostAlwaysHeadroom = 64,
    GhostIndexBitSize = 12,
    GhostLookupTableSize = 4096,
    AddressHashSize = 127,
    PingRetryCount = 15,
    PingTimeout = 4500,  // ms of silence before a ping
    MaxSendDelayCredit = 1000,
    MinPacketSize = 100, // no peer may shrink our packets below this
    MaxPacketSize = 450,
    // Packets the server end of an in-process pair sends in one go while
    // ghosts wait (the send window bounds them too).
    MaxGhostBurstPackets = 30,
  };

  // Connection messages (ConnectionMessageEvent).
  enum ConnectionMessage {
    GhostAlwaysDone = 0,     // server to client: all ghost-always objects sent
    ReadyForNormalGhosts = 1, // client to server: they are loaded
    EndGhosting = 2,         // server to client: delete every ghost
    GhostAlwaysStarting = 3, // server to client: count of ghost-always objects
    SendNextDownloadRequest = 4,
    FileDownloadSizeMessage = 5,
  };

  struct PacketRate {
    U32 updateDelay; // ms between data packets
    U32 packetSize;  // bytes
    bool changed;    // must be sent to the peer
  };

  // One per data packet sent and not yet acknowledged.
  struct PacketNotifyRecord {
    bool rateChanged = false;
    bool maxRateChanged = false;
    U32 sendTime = 0;
    EventNote *eventList = nullptr;
    GhostPacketRef *ghostList = nullptr;
    PacketNotifyRecord *nextPacket = nullptr;
    virtual ~PacketNotifyRecord() = default;
  };

  NetConnection();
  ~NetConnection() override;

  DECLARE_CONOBJECT(NetConnection);
  // Binds the rate preferences and the packet statistics.
  static void consoleInit();

  // ---- protocol side ----
  void sendPacket(BitStream *stream) override;
  void keepAlive() override;
  void handleConnectionEstablished() override {}
  void handleNotify(bool delivered) override;
  void handlePacket(BitStream *stream) override;

  // ---- virtual operations the game connection overrides ----
  virtual bool canBeCreatedRemotely() { return false; }
  virtual void onConnectionTimedOut() {}
  virtual void onConnectRequestTimedOut() {}
  virtual void onConnectionDropped(const char *reason) {}
  virtual void onConnectRequestRejected(const char *reason) {}
  virtual void onConnectionEstablished(bool isInitiator) {}
  virtual void onConnectRejected(const char *reason) {}
  // Request data: the net class group and its class checksum.
  virtual void writeConnectRequest(BitStream *stream);
  // False with *errorString set when the peer's classes differ from ours.
  virtual bool readConnectRequest(BitStream *stream, const char **errorString);
  virtual void writeConnectAccept(BitStream *stream) {}
  virtual bool readConnectAccept(BitStream *stream, const char **errorString) { return true; }
  virtual void setEstablished();
  virtual PacketNotifyRecord *allocNotify() { return new PacketNotifyRecord; }
  // Events, then ghosts.
  virtual void readPacket(BitStream *stream);
  virtual void writePacket(BitStream *stream, PacketNotifyRecord *note);
  virtual void onPacketDelivered(PacketNotifyRecord *note);
  virtual void onPacketDropped(PacketNotifyRecord *note);
  // A packet from the peer could not be read; the text says why.
  virtual void onConnectionError(const char *errorString) {}
  virtual void handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount);
  // A ghost-always object a view cannot do without: past the ghost limit
  // these are ghosted first.
  virtual bool isVitalGhostAlways(NetObject *object) { return false; }
  // Activation left these ghost-always objects out (wanted: the set's size).
  virtual void onGhostAlwaysLeftOut(U32 wanted, const std::vector<NetObject *> &leftOut) {}

  void onRemove() override;

  // ---- flags and accessors ----
  U32 getTypeFlags() const { return mTypeFlags; }
  bool isConnectionToServer() const { return (mTypeFlags & ConnectionToServer) != 0; }
  bool isLocalClientConnection() const { return (mTypeFlags & LocalClientConnection) != 0; }
  bool isNetworkConnection() const { return (mTypeFlags & NetworkConnection) != 0; }
  void setIsConnectionToServer() { mTypeFlags |= ConnectionToServer; }
  void setIsLocalClientConnection() { mTypeFlags |= LocalClientConnection; }
  void setNetworkConnection(bool net);
  bool isEstablished() const { return mEstablished; }

  U32 getNetClassGroup() const { return mNetClassGroup; }
  void setNetClassGroup(U32 group) { mNetClassGroup = group < NetClassGroupsCount ? group : 0; }

  const NetAddress *getNetAddress() const { return &mNetAddress; }
  void setNetAddress(const NetAddress *address) { mNetAddress = *address; }
  U32 getConnectSequence() const { return mConnectSequence; }
  void setConnectSequence(U32 sequence) { mConnectSequence = sequence; }
  const U32 *getConnectChallenge() const { return mConnectChallenge; }
  void setConnectChallenge(const U32 challenge[4]);

  NetConnection *getRemoteConnection() const { return mRemoteConnection; }
  void setRemoteConnection(NetConnection *other) { mRemoteConnection = other; }
  static NetConnection *getLocalClientConnection() { return smLocalClientConnection; }
  static void setLocalClientConnection(NetConnection *connection) { smLocalClientConnection = connection; }
  // The first established connection flagged as a connection to a server.
  static NetConnection *getConnectionToServer();

  static NetConnection *getConnectionList() { return smConnectionList; }
  NetConnection *getNext() const { return mNextConnection; }
  static NetConnection *findByAddress(const NetAddress *address);

  // ---- rates and sending ----
  const PacketRate &getCurrentRate() const { return mCurRate; }
  const PacketRate &getMaxRate() const { return mMaxRate; }
  // Clamps the rate preferences in place and takes them as this side's
  // maximum rate; a change is sent to the peer with the next packet.
  void checkMaxRate();
  // Builds and sends a data packet when the rate allows (or at once when
  // forced) and the send window has room; the server end of an in-process
  // pair sends more while ghosts wait (sendsGhostBurst).
  void checkPacketSend(bool force);
  bool sendsGhostBurst() const;
  // One data packet, sent now.
  void sendDataPacket(U32 now);
  // True when a network connection has stayed silent through every ping.
  bool checkTimeout(U32 time);
  void setSimulatedNetParams(F32 packetLoss, U32 latency);
  F32 getRoundTripTime() const { return mRoundTripTime; }
  F32 getPacketLoss() const { return mPacketLoss; }

  // ---- handshake ----
  // Parses the address and starts the handshake through the net interface.
  void connect(const char *addressText);
  // Builds the in-process pair with this connection as the client end.
  // "" on success; otherwise the error text, and both ends are deleted
  // (this one too).
  const char *connectLocal();
  void sendDisconnectPacket(const char *reason);
  U32 getConnectionState() const { return mConnectionState; }

  // ---- errors while reading a packet (the shared error buffer) ----
  static void setLastError(const char *format, ...) __attribute__((format(printf, 1, 2)));
  static const char *getLastError() { return getNetLastError(); }

  // ---- events ----
  bool postNetEvent(NetEvent *event) { return mEventQueue.postNetEvent(event); }
  void setSendingEvents(bool sending) { mEventQueue.setSendingEvents(sending); }
  bool isSendingEvents() const { return mEventQueue.isSendingEvents(); }
  void postConnectionMessage(U32 message, U32 sequence, U32 ghostCount);
  void writeEvents(BitStream *stream, PacketNotifyRecord *note);
  void readEvents(BitStream *stream);
  void onEventsDelivered(PacketNotifyRecord *note);
  void onEventsDropped(PacketNotifyRecord *note);
  void releaseEventQueues() { mEventQueue.releaseEventQueues(); }
  NetEventQueue &getEventQueue() { return mEventQueue; }

  // ---- paths (pathManager.cpp) ----
  // Set once the connection has all paths: it then gets every later update.
  bool getPathsTransmitted() const { return mPathsTransmitted; }
  void setPathsTransmitted(bool transmitted) { mPathsTransmitted = transmitted; }

  // ---- tagged strings (connectionStringTable.cpp) ----
  void setTranslatesStrings(bool translates);
  bool translatesStrings() const { return mTranslateStrings; }
  ConnectionStringTable *getStringTable() const { return mStringTable; }
  void packTaggedString(BitStream *stream, const NetStringHandle &handle);
  NetStringHandle unpackTaggedString(BitStream *stream);
  // A script argument in 2 bits of kind and its payload.
  void packString(BitStream *stream, const char *text);
  // Into a buffer of 1024 characters.
  void unpackString(BitStream *stream, char buffer[1024]);
  // Makes sure the peer learns a tagged string before a command uses it.
  void validateSendString(const char *text);
  // The local id of the peer's slot, with a reference.
  NetStringHandle translateRemoteString(U32 slot);

  // ---- ghosting (netGhost.cpp) ----
  void enableGhostSend(bool enable);
  void enableGhostReceive(bool enable);
  bool isGhostSending() const { return mGhostArray != nullptr; }
  bool isGhostReceiving() const { return mLocalGhosts != nullptr; }
  bool isGhosting() const { return mGhosting; }
  bool isScoping() const { return mScoping; }
  U32 getGhostingSequence() const { return mGhostingSequence; }
  void setScopeObject(NetObject *object);
  NetObject *getScopeObject() const;
  void objectInScope(NetObject *object);
  void scopeObjectToClient(NetObject *object);
  void clearScopeLocalAlways(NetObject *object);
  void killGhost(GhostRecord *record);
  void detachObject(NetObject *object);
  S32 getGhostIndex(NetObject *object);
  NetObject *resolveGhost(S32 index);
  // The connection whose ghost table holds the ghost, or null.
  static NetConnection *findGhostOwner(const NetObject *ghost);
  // Drops a ghost that goes by other means than its connection from the
  // ghost table of the connection that holds it.
  static void forgetGhost(const NetObject *ghost);
  NetObject *resolveObjectFromGhostIndex(S32 index);
  S32 getGhostsActive() const { return mGhostsActive; }
  void activateGhosting();
  void resetGhosting();
  void writeGhosts(BitStream *stream, PacketNotifyRecord *note);
  void readGhosts(BitStream *stream);
  void onGhostsDelivered(PacketNotifyRecord *note);
  void onGhostsDropped(PacketNotifyRecord *note);
  void releaseGhosts();
  void clearGhostRecords();
  void queueGhostAlwaysObject(NetObject *object, S32 index);
  void loadPendingGhostAlwaysObjects(bool afterDownload);
  // Bits a ghost-always event could not send: normal ghosting sends them.
  void keepGhostAlwaysBits(NetObject *object, U32 index, U32 bits);
  // Counts of the ghost array's ranges (server end).
  U32 getGhostUpdatingCount() const { return mGhostZeroUpdateIndex; }
  U32 getGhostUsedCount() const { return mGhostFreeIndex; }
  const GhostRecord *getGhostRecord(U32 index) const;

  // ---- demos (netConnectionDemo.cpp) ----
  // A demo file: U32 protocol version, U32 start-block size (bytes used + 1),
  // the start block (writeState), then blocks of a U16 header type x 4096 +
  // size and size bytes. Type 0 a received packet, 1 a send slot; the game
  // layer adds its own. A packet too large for one block travels as pieces
  // of 4095 bytes (type 15), the last piece as the type-0 block.
  enum { DemoBlockTypeLimit = 16, DemoBlockSizeLimit = 4096, DemoPacketPieceBlock = 15 };
  void writeState(BitStream *stream) override;
  bool readState(BitStream *stream) override;
  // Records the packet (type 0, after pieces when large) while recording,
  // then processes it.
  void processRawPacket(BitStream *stream) override;
  bool startDemoRecord(const char *fileName);
  // False (and a console error) for a file that is missing, damaged or cut
  // short: a demo is played whole or not at all.
  bool replayDemoRecord(const char *fileName);
  void stopRecording();
  void recordBlock(U32 type, U32 size, const void *data);
  // Plays the pending block and reads the next header; at the end of the
  // file onDemoPlaybackComplete runs, the connection is deleted and the
  // answer is false.
  bool playNextBlock();
  virtual void handleDemoBlock(U32 type, U32 size, const void *data);
  virtual void onDemoPlaybackComplete() {}
  bool isRecording() const { return mDemoWriteStream != nullptr; }
  bool isPlayingBack() const { return mDemoReadStream != nullptr; }
  // The type of the block playNextBlock played last.
  U32 getLastDemoBlockType() const { return mDemoLastBlockType; }
  U32 getProtocolVersion() const { return mProtocolVersion; }
  void setProtocolVersion(U32 version) { mProtocolVersion = version; }

  // ---- file download (netDownload.cpp) ----
  enum { MaxDownloadSize = 64 * 1024 * 1024 };
  // Client: a file to fetch, then startNextFileDownload to ask for the
  // missing ones (31 names per request) or resume when none is missing.
  void addMissingFile(const char *name);
  void startNextFileDownload();
  virtual void resumeAfterDownload();
  void handleDownloadMessage(U32 message, U32 sequence);
  // A chunk of the current file; length 0 (not an empty file) drops it.
  void receiveChunk(const U8 *bytes, U32 length, bool emptyFile);
  U32 getDownloadedFileCount() const { return mDownloadedFileCount; }
  U32 getMissingFileCount() const { return U32(mMissingFiles.size()); }
  // Server: starts the file's size message and its first chunks.
  bool startSendingFile(const char *fileName);
  void sendNextChunk();
  // A name either end may transfer: relative, no "..", below a mod path,
  // not a script unless $NetConnection::downloadScripts.
  static bool isTransferableName(const char *name);
  // Set while objects register after a download pass that saved files.
  static bool filesWereDownloaded() { return smFilesWereDownloaded; }

  // Packet statistics and preferences.
  static S32 smBitsSent;
  static S32 smGhostUpdates;
  static S32 smPacketRateToServer;
  static S32 smPacketRateToClient;
  static S32 smPacketSize;

protected:
  // Ghost array moves; each keeps the records' array positions right.
  void moveFreeToIdle(GhostRecord *record);
  void moveIdleToUpdating(GhostRecord *record);
  void moveUpdatingToIdle(GhostRecord *record);
  void moveIdleToFree(GhostRecord *record);
  void freeGhostRecord(GhostRecord *record);

  void unlinkFromAddressHash();
  void closeDemoStreams();
  void writeDemoStringTable(BitStream *stream);
  void readDemoStringTable(BitStream *stream);
  void writeGhostStartBlock(BitStream *stream);
  bool readGhostStartBlock(BitStream *stream);
  bool readDemoBlockHeader();
  // True when every block after the start block is whole.
  bool checkDemoBlocks();

  FileStream *mDemoWriteStream = nullptr;
  Stream *mDemoReadStream = nullptr;
  bool mDemoHasNextBlock = false;
  U32 mDemoNextBlockType = 0;
  U32 mDemoNextBlockSize = 0;
  U32 mDemoLastBlockType = 0;
  Vector<U8> mDemoPacketPieces; // playback: the pieces of a large packet so far

  void closeUploadStream();
  std::vector<std::string> mMissingFiles; // client, in order
  Stream *mUploadStream = nullptr;        // server: the file being sent
  std::vector<U8> mDownloadBuffer;        // client: the file being received
  bool mDownloading = false;
  U32 mFileSize = 0;
  U32 mFilePosition = 0;
  U32 mDownloadedFileCount = 0;
  char mSavedDownloadError[256] = {};
  static bool smFilesWereDownloaded;

  NetConnection *mNextConnection = nullptr;
  NetConnection *mPrevConnection = nullptr;
  U32 mTypeFlags = 0;
  U32 mNetClassGroup = NetClassGroupGame;
  U32 mLastUpdateTime = 0;
  F32 mRoundTripTime = 0.0f;
  F32 mPacketLoss = 0.0f;
  U32 mSimulatedPing = 0;
  F32 mSimulatedPacketLoss = 0.0f;
  U32 mProtocolVersion = 0;
  U32 mSendDelayCredit = 0;
  U32 mConnectSequence = 0;
  U32 mConnectChallenge[4] = {};
  bool mEstablished = false;
  PacketRate mCurRate = {102, 200, false};
  PacketRate mMaxRate = {102, 200, false};
  SimObjectPtr<NetConnection> mRemoteConnection;
  NetAddress mNetAddress = {};
  U32 mPingSendCount = 0;
  U32 mPingRetryCount = PingRetryCount;
  U32 mLastPingSendTime;
  NetConnection *mNextTableHash = nullptr;
  bool mInAddressHash = false;
  U32 mConnectSendCount = 0;
  U32 mConnectLastSendTime = 0;
  U32 mConnectionState = NotConnected;
  PacketNotifyRecord *mNotifyQueueHead = nullptr;
  PacketNotifyRecord *mNotifyQueueTail = nullptr;

  NetEventQueue mEventQueue;
  bool mPathsTransmitted = false;

  bool mTranslateStrings = false;
  ConnectionStringTable *mStringTable = nullptr;

  // Ghost state. Server end: the array of record pointers holds updating
  // records in [0, mGhostZeroUpdateIndex), idle ones up to mGhostFreeIndex,
  // free ones after. Client end: the local ghost table.
  GhostRecord **mGhostArray = nullptr;
  U32 mGhostZeroUpdateIndex = 0;
  // The last packet's ghost section ran out of room with records left.
  bool mGhostBacklog = false;
  // The ghost-always objects wait in the event queue; an in-process pair
  // outside a journal sends them as fast as the send window lets it.
  bool mGhostAlwaysBurst = false;
  U32 mGhostFreeIndex = 0;
  S32 mGhostsActive = 0;
  bool mGhosting = false;
  bool mScoping = false;
  U32 mGhostingSequence = 0;
  NetObject **mLocalGhosts = nullptr;
  GhostRecord *mGhostRefs = nullptr;
  GhostRecord **mGhostLookupTable = nullptr;
  SimObjectPtr<NetObject> mScopeObject;

  struct GhostSave {
    NetObject *object;
    S32 ghostIndex;
  };
  Vector<GhostSave> mGhostAlwaysSaveList;

  static NetConnection *smConnectionList;
  static NetConnection *smHashTable[AddressHashSize];
  static SimObjectPtr<NetConnection> smLocalClientConnection;
  static U32 smSendDelayToServer;
};

// Ghosting and download control messages.
class ConnectionMessageEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  ConnectionMessageEvent(U32 message = 0, U32 sequence = 0, U32 ghostCount = 0)
      : mSequence(sequence), mMessage(message), mGhostCount(ghostCount)
  {
  }
  DECLARE_CONOBJECT(ConnectionMessageEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

private:
  U32 mSequence;
  U32 mMessage;
  U32 mGhostCount;
};

// Client to server: up to 31 names of files to send.
class FileDownloadRequestEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  enum { MaxFiles = 31 };
  DECLARE_CONOBJECT(FileDownloadRequestEvent);
  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  U32 mFileCount = 0;
  char mFileNames[MaxFiles][256] = {};
};

// Server to client: up to 63 bytes of the file being sent.
class FileChunkEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  DECLARE_CONOBJECT(FileChunkEvent);
  FileChunkEvent(const U8 *bytes = nullptr, U32 length = 0);
  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;
  void notifyDelivered(NetConnection *connection, bool delivered) override;

private:
  U8 mData[64] = {};
  U32 mLength = 0;
};

// The class checksum of a class group: both ends of a connection must number
// the same network classes the same way.
U32 getNetClassChecksum(U32 classGroup);
