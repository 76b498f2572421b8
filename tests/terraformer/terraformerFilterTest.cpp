// Smoothing, filter, blend, warp, erosion and masks.
#include "editor/terraformer/terraformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr S32 kSide = 16;

class TerraformerFilters : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(t.setTerrainInfo(kSide, 8.0f, 100.0f, 300.0f, 0.0f)); }

  Heightfield &reg(S32 n) { return t.getRegister(n); }
  std::vector<F32> values(S32 n) { return {reg(n).data(), reg(n).data() + reg(n).count()}; }
  F64 total(S32 n) {
    F64 sum = 0.0;
    for (F32 v : values(n))
      sum += v;
    return sum;
  }
  // A bumpy register with distinct values.
  void bumpy(S32 n) { t.fBm(n, 3, 0.6f, "High", 77); }

  Terraformer t;
};

const Terraformer::Curve kIdentity = [](F32 v) { return v; };

} // namespace

TEST_F(TerraformerFilters, SinglePeakSmoothing) {
  reg(1).at(5, 9) = 1.0f;
  ASSERT_TRUE(t.smooth(1, 2, 1.0f, 1));
  for (S32 y = 0; y < kSide; ++y)
    for (S32 x = 0; x < kSide; ++x) {
      const S32 dx = std::abs(x - 5), dy = std::abs(y - 9);
      const F32 want = dx == 0 && dy == 0 ? 0.0f
                       : dx + dy == 1     ? 1.0f / 6.0f
                       : dx == 1 && dy == 1 ? 1.0f / 12.0f
                                            : 0.0f;
      ASSERT_FLOAT_EQ(reg(2).at(x, y), want) << x << "," << y;
    }
  // The same peak across the wrap lands on the far edges.
  reg(3).at(0, 0) = 1.0f;
  ASSERT_TRUE(t.smooth(3, 3, 1.0f, 1));
  EXPECT_FLOAT_EQ(reg(3).at(kSide - 1, 0), 1.0f / 6.0f);
  EXPECT_FLOAT_EQ(reg(3).at(kSide - 1, kSide - 1), 1.0f / 12.0f);
}

TEST_F(TerraformerFilters, SmoothingIterationsAndFactors) {
  bumpy(1);
  const std::vector<F32> source = values(1);
  struct Case { F32 factor; S32 iterations; bool unchanged; };
  const Case cases[] = {{0.7f, 0, true}, {0.0f, 4, true}, {-2.0f, 3, true}, {0.5f, 2, false}};
  for (const Case &c : cases) {
    ASSERT_TRUE(t.smooth(1, 2, c.factor, c.iterations));
    EXPECT_EQ(values(2) == source, c.unchanged) << c.factor << " x" << c.iterations;
  }
  t.smooth(1, 2, 5.0f, 3);
  t.smooth(1, 3, 1.0f, 3);
  EXPECT_EQ(values(2), values(3));
  EXPECT_NEAR(total(2), total(1), 1e-3); // smoothing keeps the total

  // Counts below 0 or past the bound are refused and leave the destination
  // alone (2^31 - 1 passes would hold the game for days).
  reg(4).fill(3.0f);
  for (S32 n : {-1, -1000, Terraformer::MaxIterations + 1, 2147483647}) {
    EXPECT_FALSE(t.smooth(1, 4, 0.5f, n));
    EXPECT_FALSE(t.smoothWater(1, 4, 0.5f, n));
    EXPECT_FALSE(t.smoothRidges(1, 4, 0.5f, n));
    EXPECT_FALSE(t.erodeHydraulic(1, 4, n));
    EXPECT_FALSE(t.erodeThermal(1, 4, 30.0f, 10.0f, n));
  }
  for (F32 v : values(4))
    ASSERT_EQ(v, 3.0f);
}

TEST_F(TerraformerFilters, SmoothWaterTouchesOnlyCellsAtOrBelowWater) {
  bumpy(1);
  F32 min, max;
  t.getMinMax(reg(1), min, max);
  ASSERT_TRUE(t.smoothWater(1, 2, 1.0f, 1));
  S32 changed = 0;
  for (S32 y = 0; y < kSide; ++y)
    for (S32 x = 0; x < kSide; ++x)
      if (reg(1).at(x, y) != min)
        ASSERT_EQ(reg(2).at(x, y), reg(1).at(x, y));
      else
        changed += reg(2).at(x, y) != min;
  EXPECT_EQ(changed, 1);
}

TEST_F(TerraformerFilters, SmoothRidgesKeepsCellsNearTheirNeighbourMean) {
  // A gentle ramp (every cell equals its neighbours' mean away from the wrap)
  // and one spike.
  for (S32 y = 0; y < kSide; ++y)
    for (S32 x = 0; x < kSide; ++x)
      reg(1).at(x, y) = F32(x);
  reg(1).at(6, 6) = 40.0f;
  ASSERT_TRUE(t.smoothRidges(1, 2, 1.0f, 1));
  EXPECT_EQ(reg(2).at(3, 12), 3.0f);
  EXPECT_NE(reg(2).at(6, 6), 40.0f);
}

TEST_F(TerraformerFilters, ScaleAndFilter) {
  bumpy(1);
  ASSERT_TRUE(t.scale(1, 2, -5.0f, 5.0f));
  F32 min, max;
  t.getMinMax(reg(2), min, max);
  EXPECT_FLOAT_EQ(min, -5.0f);
  EXPECT_FLOAT_EQ(max, 5.0f);

  ASSERT_TRUE(t.filter(1, 3, kIdentity));
  for (size_t i = 0; i < reg(1).count(); ++i)
    ASSERT_NEAR(reg(3).data()[i], reg(1).data()[i], 1e-5f);

  // A flat register has no range: it normalises to 0 instead of dividing by it.
  reg(4).fill(2.0f);
  ASSERT_TRUE(t.scale(4, 5, 10.0f, 20.0f));
  for (F32 v : values(5))
    ASSERT_EQ(v, 10.0f);
  ASSERT_TRUE(t.maskHeight(4, 6, kIdentity, false, 0));
  for (F32 v : values(6))
    ASSERT_EQ(v, 0.0f);
}

TEST_F(TerraformerFilters, BlendOperations) {
  struct Name { const char *name; Terraformer::BlendOp op; };
  const Name names[] = {{"add", Terraformer::BlendOp::Add},         {"SUBTRACT", Terraformer::BlendOp::Subtract},
                        {"Max", Terraformer::BlendOp::Max},         {"mIn", Terraformer::BlendOp::Min},
                        {"multiply", Terraformer::BlendOp::Multiply}, {"divide", Terraformer::BlendOp::Add},
                        {"", Terraformer::BlendOp::Add}};
  for (const Name &n : names)
    EXPECT_EQ(Terraformer::blendOp(n.name), n.op) << n.name;

  bumpy(1);
  t.fBm(2, 5, 0.4f, "Normal", 3);
  ASSERT_TRUE(t.blend(1, 1, 3, 0.5f, "subtract"));
  for (F32 v : values(3))
    ASSERT_NEAR(v, 0.0f, 1e-4f);

  F32 minA, maxA, minB, maxB;
  t.getMinMax(reg(1), minA, maxA);
  t.getMinMax(reg(2), minB, maxB);
  struct Op { const char *name; F32 (*combine)(F32, F32); };
  const Op ops[] = {{"Add", [](F32 a, F32 b) { return a + b; }},
                    {"subtract", [](F32 a, F32 b) { return a - b; }},
                    {"max", [](F32 a, F32 b) { return std::max(a, b); }},
                    {"MIN", [](F32 a, F32 b) { return std::min(a, b); }},
                    {"multiply", [](F32 a, F32 b) { return a * b; }},
                    {"nonsense", [](F32 a, F32 b) { return a + b; }}};
  for (const Op &op : ops) {
    ASSERT_TRUE(t.blend(1, 2, 4, 0.3f, op.name));
    for (size_t i = 0; i < reg(4).count(); ++i) {
      const F32 a = (reg(1).data()[i] - minA) / (maxA - minA) * kSide * 0.3f;
      const F32 b = (reg(2).data()[i] - minB) / (maxB - minB) * kSide * 0.7f;
      ASSERT_NEAR(reg(4).data()[i], op.combine(a, b), 1e-3f) << op.name << " cell " << i;
    }
  }
}

TEST_F(TerraformerFilters, TurbulenceWarp) {
  bumpy(1);
  ASSERT_TRUE(t.turbulence(1, 2, 0.8f, 0.0f));
  EXPECT_EQ(values(2), values(1));
  ASSERT_TRUE(t.turbulence(1, 3, 0.0f, 4.0f));
  EXPECT_EQ(values(3), values(1));
  // A warp only moves values: every result is one of the source's.
  ASSERT_TRUE(t.turbulence(1, 4, 0.8f, 3.0f));
  const std::vector<F32> src = values(1);
  for (F32 v : values(4))
    ASSERT_NE(std::find(src.begin(), src.end(), v), src.end());
  // In place gives the same as into another register.
  reg(5).copyFrom(reg(1));
  ASSERT_TRUE(t.turbulence(5, 5, 0.8f, 3.0f));
  EXPECT_EQ(values(5), values(4));
}

TEST_F(TerraformerFilters, ThermalErosion) {
  bumpy(1);
  // Loss 0 conserves the total; loss 100 loses what slides.
  ASSERT_TRUE(t.erodeThermal(1, 2, 0.0f, 0.0f, 3));
  EXPECT_NEAR(total(2), total(1), 1e-3);
  EXPECT_NE(values(2), values(1));
  ASSERT_TRUE(t.erodeThermal(1, 3, 0.0f, 100.0f, 3));
  EXPECT_LT(total(3), total(1) - 1e-3);
  // Slope above 89 degrees behaves as 89, losses clamp to 0..100.
  t.erodeThermal(1, 4, 100.0f, 20.0f, 2);
  t.erodeThermal(1, 5, 89.0f, 20.0f, 2);
  EXPECT_EQ(values(4), values(5));
  t.erodeThermal(1, 4, 10.0f, 250.0f, 2);
  t.erodeThermal(1, 5, 10.0f, 100.0f, 2);
  EXPECT_EQ(values(4), values(5));
  ASSERT_TRUE(t.erodeThermal(1, 6, 30.0f, 50.0f, 0));
  EXPECT_EQ(values(6), values(1));

  // One diagonal step of 1 next to a flat field at slope 0: a tenth slides.
  reg(7).at(4, 4) = 1.0f;
  ASSERT_TRUE(t.erodeThermal(7, 8, 0.0f, 0.0f, 1));
  EXPECT_FLOAT_EQ(reg(8).at(4, 4), 1.0f - 4 * 0.1f);
  EXPECT_FLOAT_EQ(reg(8).at(5, 5), 0.1f);
  EXPECT_FLOAT_EQ(reg(8).at(5, 4), 0.0f); // orthogonal neighbours take no part
}

TEST_F(TerraformerFilters, HydraulicErosion) {
  reg(1).fill(4.0f);
  ASSERT_TRUE(t.erodeHydraulic(1, 2, 5));
  EXPECT_EQ(values(2), values(1));

  bumpy(3);
  ASSERT_TRUE(t.erodeHydraulic(3, 4, 0));
  EXPECT_EQ(values(4), values(3));
  ASSERT_TRUE(t.erodeHydraulic(3, 4, 4));
  EXPECT_NEAR(total(4), total(3), 1e-3); // water moves height, it does not lose it
  EXPECT_NE(values(4), values(3));
  F32 min0, max0, min1, max1;
  t.getMinMax(reg(3), min0, max0);
  t.getMinMax(reg(4), min1, max1);
  EXPECT_LE(max1, max0);

  // The lower diagonal in the row below wins over a lower one above.
  reg(5).fill(0.0f);
  reg(5).at(6, 6) = 0.5f;
  reg(5).at(5, 5) = -10.0f; // above, the steepest drop
  reg(5).at(7, 7) = -1.0f;  // below
  reg(5).at(12, 1) = 5.0f;  // the top, which moves nothing (its factor is 0)
  ASSERT_TRUE(t.erodeHydraulic(5, 6, 1));
  EXPECT_LT(reg(6).at(6, 6), 0.5f);
  EXPECT_GT(reg(6).at(7, 7), -1.0f);
  EXPECT_EQ(reg(6).at(12, 1), 5.0f);
}

TEST_F(TerraformerFilters, Masks) {
  bumpy(1);
  F32 min, max;
  t.getMinMax(reg(1), min, max);
  ASSERT_TRUE(t.maskWater(1, 2, false, 99));
  for (size_t i = 0; i < reg(1).count(); ++i)
    ASSERT_EQ(reg(2).data()[i], reg(1).data()[i] == min ? 1.0f : 0.0f);

  ASSERT_TRUE(t.maskHeight(1, 3, kIdentity, false, 98));
  t.getMinMax(reg(3), min, max);
  EXPECT_EQ(min, 0.0f);
  EXPECT_EQ(max, 1.0f);
  // An unset distort flag reads no register and creates none.
  EXPECT_EQ(t.findRegister(99), nullptr);
  EXPECT_EQ(t.findRegister(98), nullptr);

  reg(4).fill(0.5f);
  ASSERT_TRUE(t.maskHeight(1, 5, kIdentity, true, 4));
  for (size_t i = 0; i < reg(5).count(); ++i)
    ASSERT_FLOAT_EQ(reg(5).data()[i], reg(3).data()[i] * 0.5f);

  t.maskFBm(6, 4, 0.5f, 12, [](F32 v) { return 1.0f - v; }, false, 0);
  t.getMinMax(reg(6), min, max);
  EXPECT_FLOAT_EQ(min, 0.0f);
  EXPECT_FLOAT_EQ(max, 1.0f);
}

TEST_F(TerraformerFilters, SlopeMaskAtFortyFiveDegrees) {
  // Heights 0 and 1 with heightRange 8 and squareSize 8: an orthogonal step
  // of 1 is 45 degrees.
  ASSERT_TRUE(t.setTerrainInfo(kSide, 8.0f, 0.0f, 8.0f, 0.0f));
  for (S32 y = 0; y < kSide; ++y)
    for (S32 x = 0; x < kSide; ++x)
      reg(1).at(x, y) = x < kSide / 2 ? 0.0f : 1.0f;
  ASSERT_TRUE(t.maskSlope(1, 1, kIdentity, false, 0));
  EXPECT_NEAR(reg(1).at(kSide / 2, 3), 0.35355f, 1e-4f);
  EXPECT_NEAR(reg(1).at(kSide / 2 - 1, 3), 0.35355f, 1e-4f);
  EXPECT_EQ(reg(1).at(3, 3), 0.0f);
}

TEST_F(TerraformerFilters, MergeMasksMultiplies) {
  reg(1).fill(0.5f);
  reg(2).fill(0.5f);
  bumpy(3);
  reg(9).fill(7.0f);
  struct Case { std::vector<S32> sources; F32 want; };
  const Case cases[] = {{{1, 2}, 0.25f}, {{}, 0.0f}, {{1}, 0.5f}, {{1, 2, 1}, 0.125f}};
  for (const Case &c : cases) {
    ASSERT_TRUE(t.mergeMasks(c.sources, 9));
    for (F32 v : values(9))
      ASSERT_FLOAT_EQ(v, c.want) << c.sources.size();
  }
  // The destination may be one of the sources.
  reg(4).copyFrom(reg(3));
  ASSERT_TRUE(t.mergeMasks({4, 1}, 4));
  for (size_t i = 0; i < reg(4).count(); ++i)
    ASSERT_FLOAT_EQ(reg(4).data()[i], reg(3).data()[i] * 0.5f);
}
