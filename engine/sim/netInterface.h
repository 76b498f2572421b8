// NetInterface: receives every datagram of the game socket and routes it,
// runs the four-way connect handshake, resends handshake packets, times out
// silent connections and drives the sending of all connections.
//
// Connection packets (low bit of the first byte set) go to the established
// connection of the sender's address. Other packets are dispatched by their
// first byte; every value up to the first text is byte-aligned:
//   0..22  info packets (handleInfoPacket)
//   26     challenge request   U32 sequence
//   30     challenge response  U32 sequence, 4 x U32 challenge
//   32     connect request     U32 sequence, 4 x U32 challenge, class name,
//                              the class's request data
//   34     connect reject      U32 sequence, reason
//   36     connect accept      U32 sequence, the class's accept data
//   38     disconnect          U32 sequence, reason
//
// The server keeps no state before the client has answered a challenge: the
// challenge is a digest of the client's address and sequence keyed with a
// secret of this process, drawn from the operating system's random source on
// first use (never journalled).
//
// One instance per process; main thread only.
#pragma once

#include "core/tVector.h"
#include "platform/netAddress.h"

class BitStream;
class NetConnection;
struct DatagramEvent;

class NetInterface {
public:
  enum PacketType {
    MaxInfoPacketType = 22,
    ConnectChallengeRequest = 26,
    ConnectChallengeResponse = 30,
    ConnectRequest = 32,
    ConnectReject = 34,
    ConnectAccept = 36,
    Disconnect = 38,
  };

  enum {
    ChallengeRetryCount = 4, // resends after the first request
    ChallengeRetryTime = 2500,
    TimeoutCheckInterval = 1500,
  };

  // Becomes the process's net interface.
  NetInterface();
  virtual ~NetInterface();
  NetInterface(const NetInterface &) = delete;
  NetInterface &operator=(const NetInterface &) = delete;

  static NetInterface *getInterface() { return smInterface; }

  virtual void processPacketReceive(const DatagramEvent *event);
  // Connectionless info packets (server queries); nothing here.
  virtual void handleInfoPacket(const NetAddress *address, U8 packetType, BitStream *stream) {}
  // The same without an event record around the bytes.
  void processPacket(const NetAddress *address, const U8 *data, U32 size);

  // A Net::EventSink that hands datagram records to the net interface and
  // drops every other record: the pump for programs without an event queue.
  static void datagramSink(const void *record);

  // Client: starts the handshake of a connection whose address is set.
  void startConnection(NetConnection *connection);
  void sendDisconnect(NetConnection *connection, const char *reason);
  void removePendingConnection(NetConnection *connection);
  NetConnection *findPendingConnection(const NetAddress *address, U32 sequence);
  U32 getPendingCount() const { return U32(mPendingConnections.size()); }

  // After a tick of the client's or the server's process list.
  void processClientConnections();
  void processServerConnections();
  // Resends, gives up on handshakes and times out silent connections.
  void checkTimeouts();

  void setAllowsConnections(bool allow) { mAllowConnections = allow; }
  bool doesAllowConnections() const { return mAllowConnections; }

  // The challenge of the address and sequence.
  void computeChallenge(const NetAddress *address, U32 sequence, U32 challenge[4]);

protected:
  void handleChallengeRequest(const NetAddress *address, BitStream *stream);
  void handleChallengeResponse(const NetAddress *address, BitStream *stream);
  void handleConnectRequest(const NetAddress *address, BitStream *stream);
  void handleConnectAccept(const NetAddress *address, BitStream *stream);
  void handleConnectReject(const NetAddress *address, BitStream *stream);
  void handleDisconnect(const NetAddress *address, BitStream *stream);

  void sendChallengeRequest(NetConnection *connection);
  void sendConnectRequest(NetConnection *connection);
  void sendConnectAccept(NetConnection *connection);
  void sendConnectReject(NetConnection *connection, const char *reason);
  // False when the operating system gave no random bytes.
  bool initRandomData();
  void processConnections(bool clientPass);

  Vector<NetConnection *> mPendingConnections;
  U32 mLastTimeoutCheckTime = 0;
  U32 mRandomData[12] = {};
  bool mRandomDataInitialized = false;
  bool mAllowConnections = true;

  static NetInterface *smInterface;
};
