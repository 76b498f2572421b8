/*
 * Spreads keys over mask bits by position modulo the range, and gathers each bit's keys again with
 * the same arithmetic.
 */
#include "interior/lightBitGrouper.h"

U32 LightBitGrouper::getKeyMask(U32 key) const
{
  const U32 groups = bitEnd - bitStart + 1;
  for (size_t i = 0; i < keys.size(); i++)
    if (keys[i] == key)
      return 1u << (bitStart + U32(i) % groups);
  return 0;
}

LightBitGrouper::BitIterator::BitIterator(const LightBitGrouper &g) : currentBit(g.bitStart), grouper(g)
{
  resetKeyList();
}

void LightBitGrouper::BitIterator::resetKeyList()
{
  keyList.clear();
  if (currentBit > grouper.bitEnd || currentBit < grouper.bitStart)
    return;
  const U32 groups = grouper.bitEnd - grouper.bitStart + 1;
  // For bits 4 to 6, currentBit 5 takes positions 1, 4, 7 and so on.
  for (size_t i = currentBit - grouper.bitStart; i < grouper.keys.size(); i += groups)
    keyList.push_back(grouper.keys[i]);
}
