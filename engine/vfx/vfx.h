// The special-effects framework's global services: start and stop, the
// per-frame client step, the framework's preferences and script constants,
// and the console type ByteRange. The choreographed effects themselves
// (engine/vfx/choreo) sit above the engine's game layer and plug their part
// of start, stop and the client step in through vfx::hooks().
#pragma once

#include "core/stringTable.h"
#include "platform/types.h"

namespace vfx {

// The interned empty string: the no-name value of constraint, effect and
// node names (names are compared by address). Set by init.
extern StringTableEntry emptyName;
// emptyName, interned on first use when init has not run yet.
inline StringTableEntry noName() { return emptyName ? emptyName : (emptyName = StringTable->insert("", false)); }
// "$pref::VFX::..." values; only the rollover cast reads one.
extern S32 targetSelectionMask;
extern S32 missileCollisionMask;
extern bool clickToTargetSelf;

struct Hooks {
  void (*init)() = nullptr;          // after the core's own start
  void (*shutdown)() = nullptr;      // before the core's own stop
  void (*advanceClient)() = nullptr; // before the zodiac lists are emptied
};
Hooks &hooks();

// Once, after the client and server scene graphs exist.
void init();
// Once, before the sim is shut down.
void shutdown();
// Once per client frame, before the client objects advance: the zone-in
// step, then the zodiac lists are emptied.
void advanceClient();

// Parses a ByteRange text ("low" or "low high"): no number gives 0 255,
// one gives it and 255; each value keeps its low 8 bits.
void parseByteRange(const char *text, U8 &low, U8 &high);

} // namespace vfx

// A byte range: low byte first, then high byte.
struct ByteRange {
  U8 low = 0;
  U8 high = 255;
  bool inRange(U8 v) const { return low <= v && v <= high; }
};

#include "console/core/dynamicTypes.h"
DefineConsoleType(TypeByteRange)
