#pragma once

#include <cstring>

#include "platform/types.h"

// The first and the last sizeof(Word) bytes of n (Word to 2 Word), both read
// before either is written.
template <typename Word> inline void moveEnds(char *to, const char *from, dsize_t n)
{
  Word head, tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// memmove of n bytes (at least 1) between places that may overlap: up to 16
// bytes by two overlapping moves that read all before they write and stay
// within the n bytes.
inline void moveText(char *to, const char *from, dsize_t n)
{
  if (n > 16) {
    std::memmove(to, from, n);
  } else if (n >= 8) {
    moveEnds<U64>(to, from, n);
  } else if (n >= 4) {
    moveEnds<U32>(to, from, n);
  } else {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}
