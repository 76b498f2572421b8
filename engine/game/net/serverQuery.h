// Server queries: the master server and the servers of the local network.
// So far only the script variable the game's start-up registers.
#pragma once

// Registers the script variable "MasterServerAddress", empty at first.
void registerMasterServerAddress();
