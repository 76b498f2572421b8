// Zodiac data: the rotation angle, the flag word and the wire form; the
// zodiac adapter's radius, colour and selectron parameters.
#include "vfxChoreoEnv.h"

#include <memory>

#include "core/bitStream.h"
#include "vfx/choreo/vfxZodiacData.h"
#include "vfx/vfxZodiac.h"

namespace {

// Adds nothing to the base, whose sim and console the script declarations need.
class VfxZodiacData : public VfxSimTest {};

TEST_F(VfxZodiacData, RotationAngles)
{
  vfxZodiacData z;
  z.startAngle = 350, z.rotationRate = 20;
  // 350 + 20 * 1 = 370, which wraps to 10.
  EXPECT_FLOAT_EQ(z.calcRotationAngle(1, 1), 10.0f);
  z.startAngle = 0, z.rotationRate = -20;
  // Negative angles are not brought into the range from 0 to 360: the result is -20, not 340. The
  // second argument scales the turn, so 0.5 gives -10 on the next line.
  EXPECT_FLOAT_EQ(z.calcRotationAngle(1, 1), -20.0f);
  EXPECT_FLOAT_EQ(z.calcRotationAngle(1, 0.5f), -10.0f);
}

TEST_F(VfxZodiacData, FlagsAndWireFormRoundTrip)
{
  eval("datablock vfxZodiacData(ZWire) { texture = \"ring.png\"; radius = 3; startAngle = 15; rotationRate = 90;"
       "growInTime = 0.5; shrinkOutTime = 0.25; growthRate = 2; color = \"1 0.5 0 0.25\"; blend = additive;"
       "showOnInteriors = false; interiorIgnoreBackfaces = true; };");
  auto *z = dynamic_cast<vfxZodiacData *>(Sim::findObject("ZWire"));
  ASSERT_NE(z, nullptr);
  // The flag word is derived from the block's fields. It is checked before packing, so a wrong
  // derivation shows here and not as a wire fault.
  EXPECT_EQ(z->zflags, 0x1u | 0x4u | 0x200u);
  U8 buffer[256];
  BitStream out(buffer, sizeof(buffer));
  z->packData(&out);
  // The copy is never registered; unpackData alone has to fill it, including its flag word, which
  // must equal the original's at the end.
  vfxZodiacData copy;
  BitStream in(buffer, sizeof(buffer));
  copy.unpackData(&in);
  EXPECT_FALSE(in.getErrorFlag());
  EXPECT_STREQ(copy.texture, z->texture);
  EXPECT_FLOAT_EQ(copy.radius, 3);
  EXPECT_FLOAT_EQ(copy.rotationRate, 90);
  EXPECT_FLOAT_EQ(copy.growthRate, 2);
  // The tolerance is one step of an eight-bit colour channel.
  EXPECT_NEAR(copy.color.green, 0.5f, 1.0f / 255);
  EXPECT_NEAR(copy.color.alpha, 0.25f, 1.0f / 255);
  EXPECT_EQ(copy.blend, vfxZodiacData::BlendAdditive);
  EXPECT_FALSE(copy.showOnInteriors);
  EXPECT_TRUE(copy.showOnTerrain);
  EXPECT_TRUE(copy.interiorIgnoreBackfaces);
  EXPECT_EQ(copy.zflags, z->zflags);
}

TEST_F(VfxZodiacData, TheAdapterGrowsItsRadiusAndFadesItsColour)
{
  eval("datablock vfxZodiacData(ZGrow) { radius = 2; growInTime = 1; color = \"1 1 1 1\"; blend = subtractive; };"
       "datablock vfxEffectWrapperData(ZGrowEffect) { effect = ZGrow; lifetime = 4; fadeInTime = 2; };");
  auto *data = dynamic_cast<vfxEffectWrapperData *>(Sim::findObject("ZGrowEffect"));
  ASSERT_NE(data, nullptr);
  std::unique_ptr<vfxEffectWrapper> w(vfxEffectWrapper::create(nullptr, data, nullptr, 1.0f));
  auto *zodiac = dynamic_cast<vfxEA_Zodiac *>(w.get());
  ASSERT_NE(zodiac, nullptr);
  w->applyTimeFactor();
  // The renderer's list is global and may hold entries from elsewhere, so it is emptied before
  // anything is counted.
  vfxZodiacRenderer::clearZodiacs();
  w->start(0);
  // At time 0 the fade is 0: nothing drawn.
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 0u);
  // A quarter of the 2 s fade-in has passed, so the fade is 0.25 and white is scaled to that,
  // alpha included. For the radius only the bounds are checked, which leaves the shape of the
  // growth curve open.
  w->update(0.5f);
  EXPECT_GT(zodiac->getRadius(), 0.001f);
  EXPECT_LT(zodiac->getRadius(), 2.0f);
  EXPECT_NEAR(zodiac->getColor().red, 0.25f, 1e-5f) << "subtractive: every channel faded";
  EXPECT_NEAR(zodiac->getColor().alpha, 0.25f, 1e-5f);
  w->update(0.5f);
  EXPECT_FLOAT_EQ(zodiac->getRadius(), 2.0f) << "full radius at the grow-in time";
  // No frame runs here to clear the list, so both updates have left an entry. Index 1 belongs to
  // the second update.
  ASSERT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 2u);
  EXPECT_FLOAT_EQ(vfxZodiacRenderer::getTerrainZodiac(1).radius, 2.0f);
}

} // namespace

#include "vfx/choreo/vfxPathData.h"

namespace {

TEST_F(VfxZodiacData, PathDataParsesItsPoints)
{
  // Double blanks and a tab separate the numbers as well as single blanks do. Seven numbers make
  // three points, the last one filled up with zeros to (7, 0, 0). The single roll is extended with
  // zeros to one per point, and the loop name is accepted with a capital letter.
  eval("datablock vfxPathData(PathSeven) { points = \"1 2 3  4 5 6\t7\"; roll = \"9\"; loop = \"Oscillate\"; };");
  auto *p = dynamic_cast<vfxPathData *>(Sim::findObject("PathSeven"));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->points.size(), 3u);
  EXPECT_EQ(p->points[2].x, 7.0f);
  EXPECT_EQ(p->points[2].y, 0.0f);
  ASSERT_EQ(p->rolls.size(), 3u);
  EXPECT_EQ(p->rolls[0], 9.0f);
  EXPECT_EQ(p->rolls[2], 0.0f);
  EXPECT_EQ(p->loopType, 2);

  Lines lines;
  // Setting another field does not help: a path without points is refused, so the lookup finds
  // nothing.
  eval("datablock vfxPathData(PathNone) { mult = 2; };");
  EXPECT_EQ(Sim::findObject("PathNone"), nullptr);
  EXPECT_TRUE(lines.contains("vfxPathData(PathNone) no points_string, invalid datablock")) << ::testing::PrintToString(lines.lines());
}

TEST_F(VfxZodiacData, PathDataRoundTripsAndRefusesHugeCounts)
{
  eval("datablock vfxPathData(PathWire) { points = \"0 0 0 3 0 0 3 1 0\"; loop = cycle; lifetime = 4; };");
  auto *p = dynamic_cast<vfxPathData *>(Sim::findObject("PathWire"));
  ASSERT_NE(p, nullptr);
  U8 buffer[256];
  BitStream out(buffer, sizeof(buffer));
  p->packData(&out);
  vfxPathData copy;
  BitStream in(buffer, sizeof(buffer));
  copy.unpackData(&in);
  ASSERT_EQ(copy.points.size(), 3u);
  EXPECT_EQ(copy.points[1].x, 3.0f);
  // With no roll given the list stays empty, unlike a partial one, which is filled up to the
  // number of points.
  EXPECT_TRUE(copy.rolls.empty());
  EXPECT_FLOAT_EQ(copy.lifetime, 4.0f);
  EXPECT_STRCASEEQ(copy.loopText, "cycle");

  U8 bad[16] = {};
  BitStream badOut(bad, sizeof(bad));
  // The stream starts with a count far beyond what 16 bytes can hold. The points must stay empty,
  // with no memory sized from that number.
  badOut.write(U32(0xFFFFFFF0));
  vfxPathData victim;
  BitStream badIn(bad, sizeof(bad));
  victim.unpackData(&badIn);
  EXPECT_TRUE(victim.points.empty());
}

} // namespace
