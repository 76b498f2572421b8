// LightBitGrouper: spreads light keys over a fixed range of network mask
// bits. Key number i belongs to bit bitStart + i mod (bitEnd - bitStart + 1);
// BitIterator walks the keys of one bit after another.
#pragma once

#include <vector>

#include "platform/types.h"

class LightBitGrouper {
public:
  LightBitGrouper(U32 bitStart, U32 bitEnd) : bitStart(bitStart), bitEnd(bitEnd) {}

  void addKey(U32 key) { keys.push_back(key); }
  // The mask bit of the key's first position; 0 for a key not added.
  U32 getKeyMask(U32 key) const;

  class BitIterator {
  public:
    explicit BitIterator(const LightBitGrouper &grouper);
    void resetKeyList();
    bool done() const { return currentBit > grouper.bitEnd; }
    // The next bit's keys.
    void next()
    {
      currentBit++;
      resetKeyList();
    }

    std::vector<U32> keyList;
    U32 currentBit;
    const LightBitGrouper &grouper;
  };

  std::vector<U32> keys;
  U32 bitStart;
  U32 bitEnd;
};
