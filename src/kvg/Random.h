// The process's standard pseudo-random generator: numbers 0 to 32767, the
// range the game's random picks are made for, with a settable seed.
#pragma once

#include "platform/types.h"

namespace KVG {

static constexpr S32 kStdRandomMax = 32767;

void SeedStdRandom(U32 seed);
// The next number, 0 to kStdRandomMax.
S32 StdRandom();

} // namespace KVG
