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
  *array = dRealloc(*array, static_cast<dsize_t>(newCapacity) * elementSize);
  *capacity = newCapacity;
  *count = newCount;
  return true;
}
