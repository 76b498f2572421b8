#include "core/tVector.h"

bool vectorResize(U32 *capacity, U32 *count, void **array, U32 newCount, U32 elementSize)
{
  if (newCount == 0) {
    if (*array)
      dFree(*array);
    *array = nullptr;
    *capacity = 0;
    *count = 0;
    return true;
  }
  U32 blocks = (newCount - 1) / 16 + 1;
  U32 newCapacity = blocks * 16;
  // Past 1024 elements a growing array takes half its size again, so that
  // many appends cost amortised constant time; below, steps of 16.
  if (newCount > *capacity && *capacity >= 1024) {
    U64 grown = (U64(*capacity) + *capacity / 2 + 15) / 16 * 16;
    if (grown > newCapacity && grown <= U32_MAX / elementSize)
      newCapacity = static_cast<U32>(grown);
  }
  *array = dRealloc(*array, static_cast<dsize_t>(newCapacity) * elementSize);
  *capacity = newCapacity;
  *count = newCount;
  return true;
}
