// Seedable random generators and the global generator.
#pragma once

#include "platform/types.h"

class MRandomGenerator {
protected:
  S32 mSeed = 0;

public:
  virtual ~MRandomGenerator() = default;
  virtual void setSeed(S32 seed) = 0;
  virtual S32 randI() = 0;
  // The next randI as an unsigned integer times 2^-31: [0, 1) for generators
  // whose randI is never negative.
  virtual F32 randF() { return F32(U32(randI())) * (1.0f / 2147483648.0f); }
  S32 getSeed() const { return mSeed; }
};

// Park-Miller minimal standard generator (16807 mod 2^31 - 1); mSeed is the
// running state. A state of 0 stays 0.
class MRandomLCG : public MRandomGenerator {
public:
  MRandomLCG();
  explicit MRandomLCG(S32 seed);
  void setSeed(S32 seed) override { mSeed = seed; }
  S32 randI() override;

  // One Park-Miller step from state.
  static S32 next(S32 state);
};

// R250 shift-register generator (period 2^250 - 1); randI lies in 0..2^31 - 1.
class MRandomR250 : public MRandomGenerator {
  U32 mTable[250];
  S32 mIndex = 0;

public:
  MRandomR250();
  explicit MRandomR250(S32 seed);
  void setSeed(S32 seed) override;
  S32 randI() override;
};

// Seeds of default-constructed generators, one draw per construction.
extern S32 gSeedSequence;
S32 mNextSeedInSequence();

extern MRandomLCG gGlobalRandom;
extern S32 gJournalSeed;
// Only for mRandomDirectionInCone.
extern MRandomLCG gDirectionRandom;

// Seeds the global generator.
void mSeedGlobalRandom(S32 seed);

// min + draw mod (max - min + 1) in unsigned arithmetic; min when that span
// wraps to 0 (max = min - 1).
S32 mRandomInt(S32 min, S32 max);
F32 mRandomFloat(F32 min, F32 max);
