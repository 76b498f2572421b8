// The shape viewer tool. So far only its start-up and per-frame entry points.
#pragma once

#include "platform/types.h"

void showToolConsoleInit();
// Advances the viewed shapes by the delta (milliseconds).
void showToolAdvanceTime(U32 delta);
