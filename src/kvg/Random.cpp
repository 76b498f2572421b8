#include "src/kvg/Random.h"

namespace KVG {

// The portable linear congruential generator of the C standard's example,
// seeded with 1 like the C library's.
static U32 sState = 1;

void SeedStdRandom(U32 seed) { sState = seed; }

S32 StdRandom()
{
  sState = sState * 1103515245u + 12345u;
  return static_cast<S32>((sState / 65536u) % 32768u);
}

} // namespace KVG
