// The transform modifiers: their weights, the runtime class each data
// block makes, what each does to the effect's position, orientation, second
// position and scale, and their wire forms.
#include "vfxChoreoEnv.h"

#include <cmath>
#include <memory>

#include "core/bitStream.h"
#include "vfx/choreo/vfxEffectWrapper.h"
#include "vfx/choreo/vfxPathData.h"
#include "vfx/choreo/vfxXfmMod.h"

namespace {

class VfxXfm : public VfxSimTest {
protected:
  // A zodiac wrapper with the modifiers, made with the time factor.
  std::unique_ptr<vfxEffectWrapper> wrap(const std::string &mods, const std::string &fields = "lifetime = 10;",
                                         F32 timeFactor = 1)
  {
    // The counter gives each call a block name of its own, so a second wrap in the same case does
    // not redeclare the block an earlier wrapper still uses.
    static int n = 0;
    const std::string name = "XmW" + std::to_string(++n);
    eval("datablock vfxZodiacData(XmZodiac) { radius = 1; };");
    eval("datablock vfxEffectWrapperData(" + name + ") { effect = XmZodiac; " + fields + " " + mods + " };");
    auto *data = dynamic_cast<vfxEffectWrapperData *>(Sim::findObject(name.c_str()));
    EXPECT_NE(data, nullptr);
    std::unique_ptr<vfxEffectWrapper> w(vfxEffectWrapper::create(nullptr, data, nullptr, timeFactor));
    // The times are scaled before the start, so the wrapper is returned running at time 0 and
    // ready for update.
    w->applyTimeFactor();
    w->start(0);
    return w;
  }
  // Null when the name is unknown or the block is of another class.
  template <class T> T *block(const char *name) { return dynamic_cast<T *>(Sim::findObject(name)); }
};

TEST_F(VfxXfm, TheWeightRisesHoldsAndFalls)
{
  // The weight is 0 up to the delay at 1 s, rises until 3 s, holds until delay plus lifetime at 6
  // s and falls to 0 at 7 s. So 2 s gives (2 - 1) / 2 = 0.5, and 6.5 s is halfway down the
  // fade-out.
  eval("datablock vfxXM_ScaleData(WeightScale) { delay = 1; fadeInTime = 2; lifetime = 5; fadeOutTime = 1; };");
  auto w = wrap("xfmModifiers[0] = WeightScale;");
  ASSERT_EQ(w->getModifierCount(), 1u);
  auto *m = dynamic_cast<vfxXM_WeightedBase *>(w->getModifier(0));
  ASSERT_NE(m, nullptr);
  const struct {
    F32 t, weight;
  } rows[] = {{0.5f, 0}, {2, 0.5f}, {4, 1}, {6.5f, 0.5f}, {7, 0}, {9, 0}};
  for (const auto &row : rows)
    EXPECT_NEAR(m->computeWeight(row.t), row.weight, 1e-5f) << row.t;
}

TEST_F(VfxXfm, EachBlockMakesItsRuntimeClass)
{
  // Setting category leaves the fields that choose the class at their defaults, so those blocks
  // show the default choice.
  eval("datablock vfxXM_AimData(KAim) { category = \"fx\"; };"
       "datablock vfxXM_AimData(KAimZW) { aimZOnly = true; delay = 1; };"
       "datablock vfxXM_FreezeData(KFreeze7) { category = \"fx\"; };"
       "datablock vfxXM_FreezeData(KFreeze1) { mask = 1; };"
       "datablock vfxXM_FreezeData(KFreeze3) { mask = 3; };"
       "datablock vfxXM_FreezeData(KFreeze0) { mask = 0; };"
       "datablock vfxXM_LocalOffsetData(KLocalW) { fadeInTime = 1; };"
       "datablock vfxXM_WorldOffsetData(KWorld2) { offsetPos2 = true; };"
       "datablock vfxXM_ScaleData(KScale) { category = \"fx\"; };"
       "datablock vfxXM_SpinData(KSpin) { category = \"fx\"; };"
       "datablock vfxXM_ShockwaveData(KShock) { category = \"fx\"; };"
       "datablock vfxXM_GroundConformData(KGround) { category = \"fx\"; };");
  // A delay or fade makes the weighted class and its absence the fixed one, as for aim; scale is
  // weighted even with default timing. The default freeze mask gives the class for everything and
  // mask 1 the one for position, while masks 3 and 0 fall back to the general class. offsetPos2
  // selects the variant that moves the second position.
  const struct {
    const char *block, *kind;
  } rows[] = {{"KAim", "vfxXM_Aim_fixed"},          {"KAimZW", "vfxXM_Aim_weighted_z"},
              {"KFreeze7", "vfxXM_Freeze_all"},     {"KFreeze1", "vfxXM_Freeze_pos"},
              {"KFreeze3", "vfxXM_Freeze"},         {"KFreeze0", "vfxXM_Freeze"},
              {"KLocalW", "vfxXM_LocalOffset_weighted"}, {"KWorld2", "vfxXM_WorldOffset2_fixed"},
              {"KScale", "vfxXM_Scale_weighted"},   {"KSpin", "vfxXM_Spin_fixed"},
              {"KShock", "vfxXM_Shockwave"},        {"KGround", "vfxXM_GroundConform"}};
  for (const auto &row : rows) {
    auto w = wrap(std::string("xfmModifiers[0] = ") + row.block + ";");
    // Asserted before the modifier is fetched, since the next line dereferences it.
    ASSERT_EQ(w->getModifierCount(), 1u) << row.block;
    EXPECT_STREQ(w->getModifier(0)->kind(), row.kind) << row.block;
  }
}

TEST_F(VfxXfm, ModifiersChangeTheUpdatedValues)
{
  eval("datablock vfxXM_ScaleData(TwoScale) { scale = \"1 1 1\"; };"
       "datablock vfxXM_WorldOffsetData(Up) { worldOffset = \"0 0 2\"; };"
       "datablock vfxXM_WorldOffsetData(Up2) { worldOffset = \"0 0 3\"; offsetPos2 = true; };"
       "datablock vfxXM_SpinData(Quarter) { spinRate = 90; };"
       "datablock vfxXM_ShockwaveData(Wave) { rate = 2; };"
       "datablock vfxXM_LocalOffsetData(Ahead) { localOffset = \"0 1 0\"; };");
  // Two scale modifiers of 1 on a scale factor of 1 give 3.
  auto scaled = wrap("xfmModifiers[0] = TwoScale; xfmModifiers[1] = TwoScale;");
  scaled->update(0.1f);
  EXPECT_EQ(scaled->getUpdatedScale(), Point3F(3, 3, 3));

  // The two offsets act on different points: Up moves the position and leaves the second one
  // alone, Up2 does the reverse.
  auto offset = wrap("xfmModifiers[0] = Up; xfmModifiers[1] = Up2;");
  offset->update(0.1f);
  EXPECT_EQ(offset->getUpdatedPos(), Point3F(0, 0, 2));
  EXPECT_EQ(offset->getUpdatedPos2(), Point3F(0, 0, 3));

  // Spin at 90 degrees a second under a time factor of 2 turns 45 a second;
  // then the local offset turns with it.
  auto spun = wrap("xfmModifiers[0] = Quarter; xfmModifiers[1] = Ahead;", "lifetime = 10;", 2.0f);
  for (int i = 0; i < 20; ++i)
    spun->update(0.1f); // 2 s: 90 degrees
  Point3F forward;
  spun->getUpdatedXfm().getColumn(1, forward);
  // The absolute value leaves the direction of the turn open.
  EXPECT_NEAR(std::fabs(forward.x), 1.0f, 1e-4f) << "the y axis turned a quarter";
  EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
  EXPECT_NEAR(spun->getUpdatedPos().len(), 1.0f, 1e-4f);
  EXPECT_NEAR(spun->getUpdatedPos().y, 0.0f, 1e-4f);

  // Shockwave at 2 a second: 3 units out after 1.5 s, past a second
  // position 1 unit away.
  auto wave = wrap("xfmModifiers[0] = Up2; xfmModifiers[1] = Wave;");
  for (int i = 0; i < 15; ++i)
    wave->update(0.1f);
  EXPECT_NEAR(wave->getUpdatedPos().z, 3.0f, 1e-3f);
}

TEST_F(VfxXfm, FreezeKeepsWhatItFirstSaw)
{
  eval("datablock vfxXM_FreezeData(HoldPos) { mask = 1; };"
       "datablock vfxXM_WorldOffsetData(Drift) { worldOffset = \"1 0 0\"; fadeInTime = 1; };"
       "datablock vfxXM_FreezeData(HoldNone) { mask = 0; };");
  // Drift grows with its weight; the freeze after it holds the first value.
  auto held = wrap("xfmModifiers[0] = Drift; xfmModifiers[1] = HoldPos;");
  held->update(0.5f);
  held->update(0.5f);
  EXPECT_NEAR(held->getUpdatedPos().x, 0.0f, 1e-5f) << "held at the weight of the start";
  // Mask 0 freezes nothing, so the same drift shows through: at 0.5 s of a 1 s fade-in its weight
  // is 0.5 and x is 0.5.
  auto free = wrap("xfmModifiers[0] = Drift; xfmModifiers[1] = HoldNone;");
  free->update(0.5f);
  EXPECT_NEAR(free->getUpdatedPos().x, 0.5f, 1e-5f);
}

TEST_F(VfxXfm, APathWithoutALifetimeLeavesTheSharedBlockAlone)
{
  eval("datablock vfxPathData(XmLine) { points = \"0 0 0 4 0 0\"; lifetime = 0; };"
       "datablock vfxXM_PathConformData(FollowLine) { paths = \"XmLine\"; };");
  // The path has no lifetime of its own and takes the effect's full time, lifetime 3 plus fade-out
  // 1. Twenty steps of 0.1 s reach 2 of those 4 seconds, so x is half of 4.
  auto w = wrap("xfmModifiers[0] = FollowLine;", "lifetime = 3; fadeOutTime = 1;");
  for (int i = 0; i < 20; ++i)
    w->update(0.1f);
  EXPECT_NEAR(w->getUpdatedPos().x, 2.0f, 1e-3f) << "half of the path at half of the effect's four seconds";
  // The derived duration must not be written into the data block, because other effects can follow
  // the same path with other lifetimes.
  EXPECT_FLOAT_EQ(block<vfxPathData>("XmLine")->lifetime, 0.0f);
}

TEST_F(VfxXfm, PathConformRefusesUnusablePaths)
{
  // Recording has to begin before the declaration, as the messages are printed while the block is
  // being registered.
  Lines lines;
  // One message names the path that was not found, the other says that no usable path was left.
  // The block is then refused, so its name cannot be looked up.
  eval("datablock vfxXM_PathConformData(NoSuchPath) { paths = \"Nowhere\"; };");
  EXPECT_EQ(Sim::findObject("NoSuchPath"), nullptr);
  EXPECT_TRUE(lines.contains("vfxEffectWrapperData(NoSuchPath) unable to find path datablock: Nowhere"));
  EXPECT_TRUE(lines.contains("vfxEffectWrapperData(NoSuchPath) unable to find any path datablocks"));
  // A list of nothing but blanks holds no path name and is refused as well.
  eval("datablock vfxXM_PathConformData(Blank) { paths = \" \"; };");
  EXPECT_EQ(Sim::findObject("Blank"), nullptr);
}

TEST_F(VfxXfm, WireFormsCarryTheModifiers)
{
  eval("datablock vfxPathData(WirePath) { points = \"0 0 0 1 0 0\"; };"
       "datablock vfxXM_SpinData(WireSpinA) { spinAxis = \"0 0 2\"; spinAngle = 30; spinRate = 45; delay = 2; "
       "ignoreTimeFactor = true; };"
       "datablock vfxXM_SpinData(WireSpinB) { category = \"fx\"; };"
       "datablock vfxXM_PathConformData(WirePathA) { paths = \"WirePath\"; pathMult = 2; orientToPath = true; };"
       "datablock vfxXM_PathConformData(WirePathB) { category = \"fx\"; };");
  // The sections below reuse this buffer; their streams start again at its beginning and overwrite
  // what the section before left.
  U8 buffer[1024];
  {
    BitStream out(buffer, sizeof(buffer));
    block<vfxXM_SpinData>("WireSpinA")->packData(&out);
    BitStream in(buffer, sizeof(buffer));
    // The receiving block was declared with default values, so the values checked below can only
    // have come through the stream.
    auto *b = block<vfxXM_SpinData>("WireSpinB");
    b->unpackData(&in);
    // The axis was already scaled to length 1 when WireSpinA was registered, so 0 0 2 arrives as 0
    // 0 1.
    EXPECT_EQ(b->spinAxis, Point3F(0, 0, 1)) << "normalized at onAdd";
    EXPECT_FLOAT_EQ(b->spinAngle, 30);
    EXPECT_FLOAT_EQ(b->spinRate, 45);
    EXPECT_FLOAT_EQ(b->delay, 2);
    EXPECT_TRUE(b->ignoreTimeFactor);
  }
  {
    BitStream out(buffer, sizeof(buffer));
    block<vfxXM_PathConformData>("WirePathA")->packData(&out);
    BitStream in(buffer, sizeof(buffer));
    auto *b = block<vfxXM_PathConformData>("WirePathB");
    b->unpackData(&in);
    ASSERT_EQ(b->pathIds.size(), 1u);
    // Paths travel as object ids. Sender and receiver share one sim here, so the id leads to the
    // same path block.
    EXPECT_EQ(b->pathIds[0], block<vfxPathData>("WirePath")->getId());
    EXPECT_FLOAT_EQ(b->pathMult, 2);
    EXPECT_TRUE(b->orientToPath);
  }
  // A damaged path count allocates nothing.
  {
    BitStream out(buffer, sizeof(buffer));
    vfxXM_SpinData base;
    // The base class part is written first so that the reader finds the count at the place it
    // expects it.
    base.vfxXM_WeightedBaseData::packData(&out);
    out.write(U32(0x7fffffff));
    BitStream in(buffer, sizeof(buffer));
    auto *b = block<vfxXM_PathConformData>("WirePathB");
    b->unpackData(&in);
    // WirePathB still held one path from the section above, so an empty list also shows that the
    // old entries are dropped when the count is rejected.
    EXPECT_TRUE(b->pathIds.empty());
  }
  // The wrapper sends its modifiers packed to the front, and a client
  // resolves them at preload.
  eval("datablock vfxZodiacData(WireZodiac) { radius = 1; };"
       "datablock vfxEffectWrapperData(WireWrapA) { effect = WireZodiac; xfmModifiers[2] = WireSpinA; };"
       "datablock vfxEffectWrapperData(WireWrapB) { effect = WireZodiac; };");
  {
    BitStream out(buffer, sizeof(buffer));
    // The modifier was set in slot 2 with slots 0 and 1 empty. It arrives in slot 0, so gaps are
    // not preserved, though the modifiers' order decides what they do together.
    block<vfxEffectWrapperData>("WireWrapA")->packData(&out);
    BitStream in(buffer, sizeof(buffer));
    auto *b = block<vfxEffectWrapperData>("WireWrapB");
    b->unpackData(&in);
    char error[256] = "";
    ASSERT_TRUE(b->preload(false, error));
    // The pointer is the very block the sender used, found again in the shared sim and not copied.
    EXPECT_EQ(b->xfmModifiers[0], block<vfxXM_SpinData>("WireSpinA"));
    EXPECT_EQ(b->xfmModifiers[1], nullptr);
  }
}

} // namespace
