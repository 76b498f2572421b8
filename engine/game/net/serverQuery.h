// Server queries over the game's UDP socket: the connectionless info
// packets (first byte even and at most 22), the answers a server gives, the
// heartbeat to the master servers, and the server browser that looks for
// games on the masters, the local network or one address.
//
// Packet: U8 type, U8 flags, U32 key, then the body; integers raw little
// endian; texts short (U8 length, bytes), long (U16 length, bytes) or coded
// (the bit stream's string writer). Flag bit 0: answer nothing; bit 1: the
// answer's texts are short texts.
//
// A server answers only requests of the size of their class (6 bytes), at
// most a few per second from one address, with answers that fit one
// datagram of AnswerSizeLimit bytes; master-info requests only from a
// configured master. The game-types list is read only from the master the
// browser is asking.
#pragma once

#include "core/tVector.h"
#include "sim/netInterface.h"

class BitStream;

// The program's one network interface (a static object).
class DemoNetInterface : public NetInterface {
public:
  void handleInfoPacket(const NetAddress *address, U8 packetType, BitStream *stream) override;
};

namespace ServerQuery {

enum PacketType {
  GameTypesRequest = 2,
  GameTypesResponse = 4,
  MasterServerListRequest = 6,
  MasterServerListResponse = 8,
  GameMasterInfoRequest = 10,
  GameMasterInfoResponse = 12,
  GamePingRequest = 14,
  GamePingResponse = 16,
  GameInfoRequest = 18,
  GameInfoResponse = 20,
  GameHeartbeat = 22,
};

enum {
  NoStringCompress = 1 << 1,
  OnlineQuery = 1 << 0,
  Version = 1500,
  CurrentProtocol = 12,
  MinProtocol = 12,
  HeartbeatInterval = 120000,
  RequestSize = 6, // type, flags, key: a request has no body
  AnswerSizeLimit = 1400,
  // Answers to one address: a burst of AnswerBurst, then one every
  // AnswerInterval ms.
  AnswerBurst = 8,
  AnswerInterval = 250,
};

struct MasterServerEntry {
  NetAddress address;
  S32 region;
};

// The ten "Pref::Master%d" entries "region:address" that parse.
Vector<MasterServerEntry> getMasterServerList();
void sendHeartbeat(U8 flags);

// Packet readers of the browser (serverBrowser.cpp).
void handleServerListPacket(const NetAddress *address, BitStream *stream, U32 key);
void handlePingAnswer(const NetAddress *address, BitStream *stream, U32 key);
void handleInfoAnswer(const NetAddress *address, BitStream *stream, U32 key);
// The current query generation (the heartbeat's key) and the master the
// current master query asks (false when none).
U32 getGeneration();
bool getAskedMaster(NetAddress *address);
// Forgets every per-address answer count (a new server start).
void resetAnswerLimits();

} // namespace ServerQuery

// Registers the script variable "MasterServerAddress", empty at first.
void registerMasterServerAddress();
