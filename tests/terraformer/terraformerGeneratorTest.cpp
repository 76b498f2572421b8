// Registers, noise and the four generators.
#include "editor/terraformer/terraformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Copies a register, so that == compares two of them cell by cell.
std::vector<F32> values(const Heightfield &h) { return {h.data(), h.data() + h.count()}; }

// A Terraformer already at the given side, with heights from 100 over a range of 300. The side
// must be a power of two, or the check in the constructor fails.
struct Sized : Terraformer {
  explicit Sized(S32 side) { EXPECT_TRUE(setTerrainInfo(side, 8.0f, 100.0f, 300.0f, 0.0f)); }
};

} // namespace

TEST(TerraformerRegisters, BlockWrapsOnBothAxesInNeighbourOrder) {
  Sized t(8);
  Heightfield &r = t.getRegister(3);
  for (S32 y = 0; y < 8; ++y)
    for (S32 x = 0; x < 8; ++x)
      r.at(x, y) = F32(y * 8 + x);
  const S32 cells[][2] = {{0, 0}, {7, 7}, {0, 7}, {7, 0}, {3, 0}, {0, 4}, {7, 3}, {3, 7}, {4, 4}};
  for (const auto &c : cells) {
    F32 block[9];
    r.getBlock(c[0], c[1], block);
    for (S32 i = 0; i < 9; ++i) {
      // Slots run row by row with the cell itself in slot 4. The & 7 wraps -1 to 7 and 8 to 0:
      // slot 0 of cell (0, 0) is cell (7, 7), which holds 63.
      const S32 nx = (c[0] + i % 3 - 1) & 7, ny = (c[1] + i / 3 - 1) & 7;
      EXPECT_EQ(block[i], F32(ny * 8 + nx)) << "cell " << c[0] << "," << c[1] << " slot " << i;
    }
  }
}

TEST(TerraformerRegisters, LookupCreatesOnceAndZeroFills) {
  Terraformer t;
  // findRegister only looks, so the number is still free when getRegister makes it.
  EXPECT_EQ(t.findRegister(-7), nullptr);
  Heightfield &r = t.getRegister(-7);
  EXPECT_EQ(&t.getRegister(-7), &r);
  EXPECT_EQ(r.side(), 256u);
  EXPECT_EQ(r.shift(), 8);
  for (F32 v : values(r))
    ASSERT_EQ(v, 0.0f);
  EXPECT_NE(&t.getScratchRegister(-7), &r); // scratch registers are a list of their own
}

TEST(TerraformerRegisters, TerrainInfoTakesOnlyPowersOfTwoAndResizesRegisters) {
  Terraformer t;
  Heightfield &r = t.getRegister(1);
  r.fill(5.0f);
  struct Case { S32 size; bool ok; U32 block; };
  // The cases share one object and run in order. The refused sizes come first and must leave the
  // default 256 in place; the last one, 512, is the side the checks after the loop expect.
  const Case cases[] = {{300, false, 256}, {0, false, 256}, {-64, false, 256}, {1, false, 256},
                        {255, false, 256}, {64, true, 64}, {512, true, 512}};
  for (const Case &c : cases) {
    EXPECT_EQ(t.setTerrainInfo(c.size, 4.0f, 50.0f, 200.0f, 0.25f), c.ok) << c.size;
    EXPECT_EQ(t.blockSize(), c.block) << c.size;
    EXPECT_EQ(t.mask(), S32(c.block) - 1) << c.size;
  }
  // r was taken before the resizes and must still name register 1; its 5.0 is gone because a
  // resize clears to 0.
  EXPECT_EQ(r.side(), 512u);
  EXPECT_EQ(r.count(), 512u * 512u);
  for (F32 v : values(r))
    ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(t.waterLevel(), 0.25f);
  // The neighbour table follows the new side.
  r.at(511, 511) = 9.0f;
  F32 block[9];
  // Slot 0 of cell (0, 0) is its diagonal neighbour, which is (511, 511) only if the wrap uses
  // 512.
  r.getBlock(0, 0, block);
  EXPECT_EQ(block[0], 9.0f);
}

TEST(TerraformerGenerators, GenerateSeedIsNeverNegative) {
  for (U32 ms : {0u, 1u, 2u, 1000u, 37813u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu})
    EXPECT_GE(Terraformer::generateSeed(ms), 0) << ms;
  for (U32 ms = 0; ms < 200000; ms += 7)
    ASSERT_GE(Terraformer::generateSeed(ms), 0) << ms;
  EXPECT_NE(Terraformer::generateSeed(1u), Terraformer::generateSeed(2u));
}

TEST(TerraformerGenerators, DetailNames) {
  struct Case { const char *name; S32 level; };
  const Case cases[] = {{"Very Low", 1}, {"low", 2}, {"NORMAL", 3}, {"High", 4}, {"vErY hIgH", 5},
                        {"", 3}, {"Very", 3}, {"Highest", 3}};
  for (const Case &c : cases)
    EXPECT_EQ(Terraformer::detailLevel(c.name), c.level) << c.name;
}

TEST(TerraformerGenerators, FBmIsSeededAndDeterministic) {
  Sized t(64);
  t.fBm(1, 4, 0.5f, "Normal", 1234);
  t.fBm(2, 4, 0.5f, "Normal", 99);
  // Seed 1234 is repeated after seed 99 has been used, so anything left over from the call before
  // would show as a difference.
  t.fBm(3, 4, 0.5f, "Normal", 1234);
  EXPECT_EQ(values(t.getRegister(1)), values(t.getRegister(3)));
  EXPECT_NE(values(t.getRegister(1)), values(t.getRegister(2)));

  Noise2D a, b;
  a.setSeed(1234);
  b.setSeed(99);
  bool differs = false;
  for (S32 i = 0; i < 514; ++i)
    differs |= a.permutation(i) != b.permutation(i);
  EXPECT_TRUE(differs);
  // The second half of the table repeats the first, so entry 256 + i equals entry i, tested up to
  // entry 513.
  for (S32 i = 0; i < 258; ++i)
    ASSERT_EQ(a.permutation(256 + i), a.permutation(i));
}

TEST(TerraformerGenerators, FrequencyAndDetailClamps) {
  Sized t(64);
  struct Case { F32 freqA; const char *detailA; F32 freqB; const char *detailB; bool same; };
  // The frequency acts as a whole number from 1 to 128: 0 acts as 1, 500 and -3 act as 128, 7.9
  // acts as 7. An unknown detail name acts as Normal. The last two pairs must differ, which shows
  // that both arguments have an effect.
  const Case cases[] = {{0, "Normal", 1, "Normal", true},     {500, "Normal", 128, "Normal", true},
                        {-3, "Normal", 128, "Normal", true},   {7.9f, "Normal", 7, "Normal", true},
                        {4, "very high", 4, "Very High", true}, {4, "odd", 4, "Normal", true},
                        {4, "Very High", 4, "Normal", false},  {2, "Normal", 4, "Normal", false}};
  for (const Case &c : cases) {
    t.fBm(1, c.freqA, 0.3f, c.detailA, 7);
    t.fBm(2, c.freqB, 0.3f, c.detailB, 7);
    EXPECT_EQ(values(t.getRegister(1)) == values(t.getRegister(2)), c.same)
        << c.freqA << " " << c.detailA << " / " << c.freqB << " " << c.detailB;
  }
}

TEST(TerraformerGenerators, FBmOctaveAmplitudesFollowRoughness) {
  // The second octave (double frequency) is added with amplitude 2^-H.
  Sized t(64);
  for (F32 roughness : {0.0f, 0.5f, 1.0f}) {
    t.fBm(1, 4, roughness, "Very Low", 5);
    t.fBm(2, 4, roughness, "Low", 5);
    // Both calls used seed 5, so this generator can compute the second octave again on its own.
    Noise2D &n = t.noise();
    // Roughness 0 gives 2^-1 = 0.5 and roughness 1 gives 2^0 = 1, an octave at full strength.
    const F32 amp1 = std::pow(2.0f, -(1.0f - roughness));
    for (S32 y = 0; y < 64; y += 5)
      for (S32 x = 0; x < 64; x += 3) {
        const F32 second = n.getValue(F32(x) * 8.0f / 64.0f, F32(y) * 8.0f / 64.0f, 8);
        ASSERT_NEAR(t.getRegister(2).at(x, y), t.getRegister(1).at(x, y) + amp1 * second, 1e-5f)
            << roughness;
      }
  }
}

TEST(TerraformerGenerators, RegistersTileWithoutSeam) {
  const S32 n = 64;
  Sized t(n);
  for (F32 freq : {1.0f, 3.0f, 5.0f, 16.0f}) {
    t.fBm(1, freq, 0.5f, "Very Low", 42);
    // With n steps of freq / n, the sample at n lands on freq, which is also the period given to
    // getValue and so wraps to 0.
    const F32 step = freq / F32(n);
    for (S32 i = 0; i < n; ++i) {
      // The sample one past the last column / row equals column / row 0.
      EXPECT_NEAR(t.noise().getValue(F32(n) * step, F32(i) * step, S32(freq)),
                  t.getRegister(1).at(0, i), 1e-5f);
      EXPECT_NEAR(t.noise().getValue(F32(i) * step, F32(n) * step, S32(freq)),
                  t.getRegister(1).at(i, 0), 1e-5f);
    }
  }
}

TEST(TerraformerGenerators, LatticePointsGiveZeroNoise) {
  Sized t(128);
  // Frequency 128 on a side of 128 is a step of 1, so each sample falls on a lattice point.
  t.fBm(1, 128, 0.5f, "Very Low", 11);
  for (F32 v : values(t.getRegister(1)))
    ASSERT_EQ(v, 0.0f);
  t.rigidMultiFractal(2, 128, 0.5f, "Very Low", 11);
  for (F32 v : values(t.getRegister(2)))
    ASSERT_FLOAT_EQ(v, 0.05f);
}

TEST(TerraformerGenerators, SeedZeroOnAFreshTerraformerIsDefined) {
  Sized a(32), b(32);
  a.fBm(1, 4, 0.5f, "Normal", 0);
  b.fBm(1, 4, 0.5f, "Normal", 0);
  EXPECT_EQ(values(a.getRegister(1)), values(b.getRegister(1)));
  for (F32 v : values(a.getRegister(1)))
    ASSERT_TRUE(std::isfinite(v));
}

TEST(TerraformerGenerators, CanyonAndSinusAreBoundedAndSeeded) {
  Sized t(64);
  EXPECT_TRUE(t.canyon(1, 3, 0.0f, 8));
  for (S32 x = 0; x < 64; ++x) // no turbulence: a pure cosine across the columns
    ASSERT_NEAR(t.getRegister(1).at(x, 17), std::cos(2.0f * 3.14159265f * 3.0f * F32(x) / 64.0f), 1e-5f);
  // Turbulence may shift the waves but not raise them above the cosine's 1; the extra 1e-6 allows
  // for rounding.
  EXPECT_TRUE(t.canyon(2, 3, 0.5f, 8));
  for (F32 v : values(t.getRegister(2)))
    ASSERT_LE(std::fabs(v), 1.0f + 1e-6f);

  const auto flat = [](F32) { return 1.0f; };
  t.sinus(3, flat, 21);
  t.sinus(4, flat, 21);
  t.sinus(5, flat, 22);
  EXPECT_EQ(values(t.getRegister(3)), values(t.getRegister(4)));
  EXPECT_NE(values(t.getRegister(3)), values(t.getRegister(5)));
  t.sinus(6, [](F32) { return 0.0f; }, 21);
  for (F32 v : values(t.getRegister(6)))
    ASSERT_EQ(v, 0.0f);
}
