#pragma once

#include <cstring>

#include "platform/types.h"

// memmove of n bytes (at least 1) between places that may overlap: up to 16
// bytes by two overlapping moves that read all before they write and stay
// within the n bytes.
inline void moveText(char *to, const char *from, dsize_t n)
{
  if (n > 16) {
    std::memmove(to, from, n);
  } else if (n >= 8) {
    U64 head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    U32 head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}
