// Integer bit helpers; they size the ranged integers of the bit stream:
// floorLog2(nextPowerOfTwo(n)) bits hold n distinct values.
#pragma once

#include "platform/types.h"

// Smallest power of two >= x (1 -> 1, 3 -> 4). 0 gives 0x80000000; above
// 0x80000000 no 32-bit power of two is large enough and the result is 0.
constexpr U32 nextPowerOfTwo(U32 x)
{
  if (x == 0)
    return 0x80000000u;
  if (x > 0x80000000u)
    return 0;
  --x;
  x |= x >> 1;
  x |= x >> 2;
  x |= x >> 4;
  x |= x >> 8;
  x |= x >> 16;
  return x + 1;
}

// Position of the highest set bit (8 -> 3, 9 -> 3); 0 gives -1.
constexpr S32 floorLog2(U32 x) { return x ? 31 - __builtin_clz(x) : -1; }
