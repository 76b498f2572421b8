// Random generators.
#include "math/mRandom.h"

#include "platform/gameInterface.h"
#include "platform/platformWindow.h"

// Supplies random numbers from two generator types, Park-Miller and R250, plus a global
// Park-Miller instance behind mRandomInt and mRandomFloat. Default-constructed generators draw
// their seeds from one shared sequence, so construction order decides what they produce.
// mSeedGlobalRandom ties the global instance to the journal, so that a playback repeats the
// recorded numbers.
S32 gSeedSequence = 1376312589; // 0x5208DD0D

S32 mNextSeedInSequence()
{
  U32 s = U32(gSeedSequence) * 22695477u + 1u;
  // Only 15 bits are kept, as result and as next state, so seeds lie in 0..32767.
  gSeedSequence = S32((s >> 16) & 0x7FFF);
  return gSeedSequence;
}

MRandomLCG gGlobalRandom;
S32 gJournalSeed = 1376312589;
MRandomLCG gDirectionRandom(S32(0xDEADBEEF));
static MRandomLCG sPlatformRandom;

// Has its own generator, so these draws do not advance gGlobalRandom.
F32 Platform::getRandom() { return sPlatformRandom.randF(); }

// ---- Park-Miller ---------------------------------------------------------------

namespace {
constexpr S32 kModulus = 2147483647; // 2^31 - 1
constexpr S32 kMultiplier = 16807;
constexpr S32 kQuotient = 127773; // kModulus / kMultiplier (Schrage's split)
constexpr S32 kRemainder = 2836;  // kModulus % kMultiplier
} // namespace

S32 MRandomLCG::next(S32 state)
{
  if (state > kQuotient) {
    // Schrage's split avoids overflowing 32 bits: state 127774 gives hi = 1, lo = 1 and 16807 -
    // 2836 = 13971, the same as the full product mod 2^31 - 1.
    S32 hi = state / kQuotient, lo = state % kQuotient;
    S32 n = kMultiplier * lo - kRemainder * hi;
    if (n <= 0)
      n += kModulus;
    return n;
  }
  // Small and negative states: the product wrapped to 32 bits, remainder with
  // the sign of the product.
  return S32(U32(state) * U32(kMultiplier)) % kModulus;
}

MRandomLCG::MRandomLCG() { setSeed(mNextSeedInSequence()); }
MRandomLCG::MRandomLCG(S32 seed) { setSeed(seed); }

S32 MRandomLCG::randI()
{
  mSeed = next(mSeed);
  return mSeed;
}

// ---- R250 ----------------------------------------------------------------------

MRandomR250::MRandomR250() { setSeed(mNextSeedInSequence()); }
MRandomR250::MRandomR250(S32 seed) { setSeed(seed); }

void MRandomR250::setSeed(S32 seed)
{
  // Stays the given seed here; the running state is mTable with mIndex.
  mSeed = seed;
  mIndex = 0;
  S32 state = seed;
  for (S32 i = 0; i < 250; i++)
    mTable[i] = U32(state = MRandomLCG::next(state));
  // Park-Miller values have 31 bits, so a second pass decides the top bit of each word.
  for (S32 i = 0; i < 250; i++)
    if (U32(state = MRandomLCG::next(state)) > 0x40000000u)
      mTable[i] |= 0x80000000u;
  // Make 32 words linearly independent so the register cannot collapse.
  U32 mask = 0xFFFFFFFFu, bit = 0x80000000u;
  for (S32 k = 0; k < 32; k++, mask >>= 1, bit >>= 1)
    mTable[3 + 7 * k] = (mTable[3 + 7 * k] & mask) | bit;
}

S32 MRandomR250::randI()
{
  // The partner lies 103 places ahead, wrapping at 250: index 146 pairs with 249, index 147 with
  // 0.
  S32 j = mIndex >= 147 ? mIndex - 147 : mIndex + 103;
  U32 word = mTable[mIndex] ^= mTable[j];
  mIndex = mIndex >= 249 ? 0 : mIndex + 1;
  return S32(word >> 1);
}

// ---- global generator --------------------------------------------------------

void mSeedGlobalRandom(S32 seed)
{
  // A played journal gives the seed the recording used.
  GameInterface::JournalMode mode = Game ? Game->getJournalMode() : GameInterface::JournalOff;
  // Saving writes one word per call and playing reads one, so both runs must call this at the same
  // points in the journal.
  if (mode == GameInterface::JournalPlay) {
    // A journal that ends here leaves the given seed.
    U32 recorded = U32(seed);
    Game->journalReadU32(&recorded);
    gJournalSeed = S32(recorded);
  } else {
    gJournalSeed = seed;
    if (mode == GameInterface::JournalSave)
      Game->journalWriteU32(U32(seed));
  }
  gGlobalRandom.setSeed(gJournalSeed);
}

S32 mRandomInt(S32 min, S32 max)
{
  U32 draw = U32(gGlobalRandom.randI());
  // Unsigned, so wide ranges cannot overflow: -5 to 5 has a span of 11, and a draw of 27 gives -5
  // + 5 = 0.
  U32 span = U32(max) - U32(min) + 1u;
  if (span == 0)
    return min;
  return S32(U32(min) + draw % span);
}

F32 mRandomFloat(F32 min, F32 max) { return min + gGlobalRandom.randF() * (max - min); }
