// State the sim files share: the global dictionaries and the id counter.
// They exist from Sim::init to Sim::shutdown.
#pragma once

#include "console/sim/simDictionary.h"

namespace Sim {
extern SimIdDictionary *gIdDictionary;
extern SimManagerNameDictionary *gNameDictionary;
extern SimObjectId gNextObjectId;

// Makes and drops the dictionaries and the root group.
void initRoot();
void shutdownRoot();
} // namespace Sim
