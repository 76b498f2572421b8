#include "game/net/serverQuery.h"

#include "console/console.h"
#include "console/consoleTypes.h"

namespace {
StringTableEntry gMasterServerAddress = "";
}

void DemoNetInterface::handleInfoPacket(const NetAddress *, U8, BitStream *) {}

void registerMasterServerAddress() { Con::addVariable("MasterServerAddress", TypeString, &gMasterServerAddress); }
