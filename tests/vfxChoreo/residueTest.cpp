// The residue manager: zodiac residues held, faded and dropped on the
// virtual clock, the 256 cap, and the fade rules of drawing them.
#include "vfxChoreoEnv.h"

#include "core/frameAllocator.h"
#include "platform/platform.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxResidueMgr.h"
#include "vfx/choreo/vfxZodiacData.h"
#include "vfx/vfxZodiac.h"

namespace {

class VfxResidue : public VfxSimTest {
protected:
  void SetUp() override
  {
    VfxSimTest::SetUp();
    mgr = vfx::getResidueMgr();
    ASSERT_NE(mgr, nullptr);
    eval("datablock vfxZodiacData(RNormal) { radius = 1; };"
         "datablock vfxZodiacData(RSub) { radius = 1; blend = subtractive; };");
    normal = dynamic_cast<vfxZodiacData *>(Sim::findObject("RNormal"));
    sub = dynamic_cast<vfxZodiacData *>(Sim::findObject("RSub"));
    vfxZodiacRenderer::clearZodiacs();
  }
  // One frame of the manager after the clock moved by ms.
  void step(U32 ms)
  {
    Platform::advanceTime(ms);
    vfxZodiacRenderer::clearZodiacs();
    mgr->advanceTime(ms / 1000.0f);
  }
  vfxResidueMgr *mgr = nullptr;
  vfxZodiacData *normal = nullptr;
  vfxZodiacData *sub = nullptr;
};

TEST_F(VfxResidue, HoldsThenFadesThenGoes)
{
  mgr->addZodiacResidue(2, 1, normal, 1, 2, 3, 4, ColorF(1, 1, 1, 1), 30);
  ASSERT_EQ(mgr->getCount(), 1u);
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 1u) << "drawn at once";
  struct {
    U32 ms;
    F32 fade;
    U32 count;
  } steps[] = {{1000, 1.0f, 1}, {1000, 1.0f, 1}, {500, 0.5f, 1}, {499, 0.001f, 1}, {1, 0, 0}};
  for (const auto &s : steps) {
    step(s.ms);
    ASSERT_EQ(mgr->getCount(), s.count);
    if (s.count) {
      EXPECT_NEAR(mgr->getResidue(0).fade, s.fade, 1e-3f);
    }
  }
  // Below 0.01 it stayed but was not drawn; gone now.
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 0u);
}

TEST_F(VfxResidue, AResidueWithoutFadeTimeEndsAtItsFadeStart)
{
  mgr->addZodiacResidue(1, 0, normal, 0, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  step(999);
  EXPECT_EQ(mgr->getCount(), 1u);
  EXPECT_FLOAT_EQ(mgr->getResidue(0).fade, 1.0f);
  step(1);
  EXPECT_EQ(mgr->getCount(), 0u);
}

TEST_F(VfxResidue, ZeroLifetimeLeavesNothing)
{
  mgr->addZodiacResidue(0, 1, normal, 0, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  EXPECT_EQ(mgr->getCount(), 0u);
}

TEST_F(VfxResidue, TheLimitPushesOutTheOneThatEndsFirst)
{
  for (U32 i = 0; i < vfxResidueMgr::Limit; ++i)
    mgr->addZodiacResidue(10.0f + F32(i % 7), 1, normal, F32(i), 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  ASSERT_EQ(mgr->getCount(), 256u);
  // Entries 0, 7, 14 ... end first (lifetime 10); the earliest of them goes.
  mgr->addZodiacResidue(20, 1, normal, 999, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  ASSERT_EQ(mgr->getCount(), 256u);
  EXPECT_EQ(mgr->getResidue(0).centre.x, 1.0f);
  EXPECT_EQ(mgr->getResidue(255).centre.x, 999.0f);
}

TEST_F(VfxResidue, SubtractiveResiduesFadeEveryChannel)
{
  FrameAllocator::init(1 << 16);
  mgr->addZodiacResidue(1, 2, normal, 0, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  mgr->addZodiacResidue(1, 2, sub, 5, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  step(2000); // half way through the fade
  ASSERT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 2u);
  for (U32 i = 0; i < 2; ++i) {
    const auto &z = vfxZodiacRenderer::getTerrainZodiac(i);
    const bool subtractive = z.centre.x == 5;
    EXPECT_NEAR(z.color.alpha, 128, 1) << i;
    EXPECT_NEAR(z.color.red, subtractive ? 128 : 255, 1) << i;
  }
  FrameAllocator::destroy();
}

// A mission's end deletes its data blocks; the residues drawn with one go
// with it, and the rest stay.
TEST_F(VfxResidue, AResidueGoesWithItsDeletedZodiacBlock)
{
  eval("datablock vfxZodiacData(RGone) { radius = 1; };");
  auto *gone = dynamic_cast<vfxZodiacData *>(Sim::findObject("RGone"));
  ASSERT_NE(gone, nullptr);
  mgr->addZodiacResidue(600, 1, gone, 0, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  mgr->addZodiacResidue(600, 1, normal, 5, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  mgr->addZodiacResidue(600, 1, gone, 9, 0, 0, 1, ColorF(1, 1, 1, 1), 0);
  gone->deleteObject();
  step(16);
  ASSERT_EQ(mgr->getCount(), 1u);
  EXPECT_EQ(mgr->getResidue(0).centre.x, 5.0f);
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 1u);
}

} // namespace
