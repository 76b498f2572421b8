// Server queries: the master server and the servers of the local network.
// So far only the script variable the game's start-up registers and the
// engine's network interface, whose info packets are the queries.
#pragma once

#include "sim/netInterface.h"

// The program's one network interface (a static object). Queries are not
// answered yet: their info packets are dropped.
class DemoNetInterface : public NetInterface {
public:
  void handleInfoPacket(const NetAddress *address, U8 packetType, BitStream *stream) override;
};

// Registers the script variable "MasterServerAddress", empty at first.
void registerMasterServerAddress();
