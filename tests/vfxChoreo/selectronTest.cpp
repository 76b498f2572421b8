// Selectrons on the in-process client: the data block found by style and
// type mask after the hand-over, the phrases, the zodiac under the object
// and the deselect that ends select effects that never end.
#include "vfxChoreoEnv.h"

#include "core/bitStream.h"
#include "vfx/choreo/vfxSelectron.h"
#include "vfx/choreo/vfxZodiacData.h"
#include "vfx/vfxZodiac.h"

namespace {

// Gives its cases a selectron block that has been through its wire form and preload, and a
// registered zodiac to play the selected object. No client exists yet: a case that needs one calls
// connectLocal itself.
class VfxSelectron : public VfxSimTest {
protected:
  void SetUp() override
  {
    VfxSimTest::SetUp();
    // The blocks are declared in the order they refer to each other: the effect names SRing, the
    // selectron names SRingEffect. Style 1 is what the cases pass to start.
    eval("datablock vfxZodiacData(SRing) { radius = 1.5; color = \"0 1 0 1\"; };"
         "datablock vfxEffectWrapperData(SRingEffect) { effect = SRing; posConstraint = shadow; };"
         "datablock vfxSelectronData(SRingSel) { selectionTypeStyle = 1; mainDur = -1;"
         "  addSelectEffect = SRingEffect; };");
    data = dynamic_cast<vfxSelectronData *>(Sim::findObject("SRingSel"));
    ASSERT_NE(data, nullptr);
    // As the hand-over to the client does: packed, unpacked, preloaded.
    U8 buffer[512];
    // Both streams work on the same buffer from its beginning, so the block reads back its own
    // bytes and keeps its name and id.
    BitStream out(buffer, sizeof(buffer));
    data->packData(&out);
    BitStream in(buffer, sizeof(buffer));
    data->unpackData(&in);
    char error[256] = {};
    ASSERT_TRUE(data->preload(false, error));
    ASSERT_TRUE(data->registered);
    eval("datablock vfxZodiacData(STarget) { radius = 1; };");
    target = new vfxZodiac;
    target->setDataBlock(dynamic_cast<vfxZodiacData *>(Sim::findObject("STarget")));
    ASSERT_TRUE(target->registerObject());
    target->setTransform(MatrixF(true));
  }
  void TearDown() override
  {
    // The pointer clears itself when its object is deleted, hence the test. The object has to go
    // before the base class shuts the sim down.
    if (target)
      target->deleteObject();
    VfxSimTest::TearDown();
  }
  vfxSelectronData *data = nullptr;
  SimObjectPtr<vfxZodiac> target;
};

TEST_F(VfxSelectron, NeedsAConnectionToTheServer)
{
  Lines lines;
  // No connectLocal was called, so start gives null and reports it on the console.
  EXPECT_EQ(vfxSelectron::start(target, 1), nullptr);
  EXPECT_TRUE(lines.contains("vfxSelectron: failed to register effect instance."));
}

TEST_F(VfxSelectron, UnknownStylesStartNothing)
{
  connectLocal();
  Lines lines;
  // A client is connected here and no block has style 9, so the null comes from the failed style
  // lookup. The missing registration message tells this apart from the case without a connection.
  EXPECT_EQ(vfxSelectron::start(target, 9), nullptr);
  EXPECT_FALSE(lines.contains("vfxSelectron: failed to register effect instance."));
  EXPECT_EQ(eval("return startSelectron(NoSuchThing, 1);"), "0");
  EXPECT_TRUE(lines.contains("startSelectron() -- failed to find selected object [NoSuchThing]."));
}

TEST_F(VfxSelectron, DrawsItsRingUntilDeselected)
{
  GameConnection *client = connectLocal();
  // The guarded pointer turns null when the selectron is deleted, which the waits below use as
  // their end signal.
  SimObjectPtr<vfxSelectron> sel = vfxSelectron::start(target, 1);
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->getGroup(), client) << "deleted with the connection";
  // "shadow" is the name SRingEffect gives as its posConstraint, so this ties the ring's position
  // to the target.
  sel->addObjectConstraint(target, "shadow");
  sel->zodiacScale = 2;
  ASSERT_TRUE(frameUntil([&] { return sel->getState() == vfxSelectron::Active; }));
  // frameUntil returns as soon as it sees the state, without a further frame, so one more is run
  // before the drawn zodiacs are counted.
  frame(32);
  ASSERT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 1u);
  const auto &ring = vfxZodiacRenderer::getTerrainZodiac(0);
  // The block's radius of 1.5 times the zodiacScale of 2 gives 3.
  EXPECT_FLOAT_EQ(ring.radius, 3.0f) << "the selectron's scale";
  EXPECT_EQ(ring.color.green, 255);

  eval(std::to_string(sel->getId()) + ".stopSelectron();");
  // The null test comes first because the selectron may already be gone, and the state must not be
  // read through an empty pointer.
  ASSERT_TRUE(frameUntil([&] { return !sel || sel->getState() == vfxSelectron::Deselecting; }));
  // The select effect never ends by itself; deselecting ends it.
  ASSERT_TRUE(frameUntil([&] { return !sel; }));
  frame(32);
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 0u);
}

TEST_F(VfxSelectron, AnOnActivateThatDeletesItsSelectronEndsIt)
{
  connectLocal();
  // The callback deletes the selectron while its own activation is still running, so the code
  // after the callback must cope with the object being gone.
  eval("function SRingSel::onActivate(%this, %s) { echo(\"kill\"); %s.delete(); }");
  Lines lines;
  SimObjectPtr<vfxSelectron> sel = vfxSelectron::start(target, 1);
  ASSERT_TRUE(sel);
  // Seeing "kill" proves that the callback ran, so the empty pointer below is its doing. The wait
  // is at most 200 frames of 32 ms, 6.4 s of sim time.
  ASSERT_TRUE(frameUntil([&] { return lines.contains("kill"); }, 32, 200));
  frame(32);
  EXPECT_FALSE(sel);
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 0u) << "its ring never starts";
  // The console lives for the whole binary, so the function would outlast this case and act on the
  // SRingSel that the next SetUp declares. An empty body takes its place.
  eval("function SRingSel::onActivate(%this, %s) { }");
}

TEST_F(VfxSelectron, IsZodiacInDirectoryIsCaseSensitive)
{
  // The search has to go from the selectron through its main effect to the zodiac's texture path.
  // "rings/" occurs in the middle of that path, so a match need not be at its start.
  eval("datablock vfxZodiacData(SDir) { texture = \"fx/rings/ring.png\"; };"
       "datablock vfxEffectWrapperData(SDirEffect) { effect = SDir; };"
       "datablock vfxSelectronData(SDirSel) { addMainEffect = SDirEffect; };");
  auto *d = dynamic_cast<vfxSelectronData *>(Sim::findObject("SDirSel"));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isZodiacInDirectory("rings/"));
  EXPECT_FALSE(d->isZodiacInDirectory("RINGS/"));
}

} // namespace
