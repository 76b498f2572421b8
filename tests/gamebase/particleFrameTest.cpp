// Particle drawing in a real OpenGL window (Mesa's software renderer, SDL's
// offscreen driver): emitters on the client throw textured billboards (the
// build's smoke and flame textures) that grow and change colour through
// their keys, additive flames beside alpha-blended smoke, and quads
// stretched along their motion; drawn through SceneGraph::renderScene from a
// fixed camera and compared with a stored image within a tolerance. Without
// a display the test is skipped.
//
// The stored image is data/particle_frame_reference.png. To make it again
// (after a deliberate change to what the frame draws), from the build folder:
//   KV_PARTICLE_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/gamebase/test_gamebase
//     --gtest_filter='ParticleFrame.*'
// which writes the frame over the stored image; check it by eye first.
#include <filesystem>

#include "game/fx/particleEmitter.h"
#include "shapeFrameFixture.h"
#include "terrain/sky.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;
// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of the pixels may differ (edges and rounding of the
// software rasteriser).
constexpr S32 c_channelTolerance = 12;
constexpr F64 c_maxDiffering = 0.01;

class ParticleFrame : public ShapeFrameTest {
protected:
  ParticleFrame() : ShapeFrameTest("particles", c_width, c_height) {}

  void SetUp() override
  {
    ShapeFrameTest::SetUp();
    if (IsSkipped())
      return;
    namespace fs = std::filesystem;
    fs::copy(fs::path(KV_SHAPES_DIR).parent_path() / "particles", "particles", fs::copy_options::recursive);
  }

  // A client emitter fed for ms from the point; the fields make it
  // deterministic (no spread, no variance).
  ParticleEmitter *emit(const char *name, const std::string &kind, const std::string &emitter, const Point3F &at,
                        U32 ms)
  {
    eval(std::string("datablock ParticleData(") + name + "Kind) { " + kind + " };");
    eval(std::string("datablock ParticleEmitterData(") + name + ") { particles = " + name +
         "Kind; emitterType = \"vector\"; thetaMax = 0; velocityVariance = 0; " + emitter + " };");
    ParticleEmitterData *data = dynamic_cast<ParticleEmitterData *>(Sim::findObject(name));
    EXPECT_NE(data, nullptr);
    char error[256] = "";
    for (ParticleData *k : data->dataBlocks)
      EXPECT_TRUE(k->preload(false, error)) << error;
    ParticleEmitter *e = new ParticleEmitter;
    e->setDataBlock(data);
    EXPECT_TRUE(e->registerObject());
    e->emitParticles(at, false, Point3F(0, 0, 1), Point3F(0, 0, 0), ms);
    return e;
  }

  // From the south, looking north at the emitters round the origin.
  GBitmap *renderFrame() { return renderSceneFrom(Point3F(0.0f, -7.0f, 0.5f), EulerF(0.0f, 0.0f, 0.0f)); }
};

// The mean brightness of a rectangle of the frame.
F32 brightness(const GBitmap &frame, U32 x0, U32 y0, U32 x1, U32 y1)
{
  F64 sum = 0;
  U32 n = 0;
  for (U32 y = y0; y < y1; ++y)
    for (U32 x = x0; x < x1; ++x) {
      ColorI c;
      frame.getColor(x, y, c);
      sum += (c.red + c.green + c.blue) / 3.0;
      ++n;
    }
  return F32(sum / n);
}

TEST_F(ParticleFrame, BillboardsAndStretchedQuadsDrawWithTheirKindsBlend)
{
  eval("new Sky() { visibleDistance = 400; fogDistance = 300; fogColor = \"0 0 0 1\"; };");
  connectLocal();
  // Flames rise from the left, additive, growing from 0.5 to 2, yellow to red.
  emit("Flames",
       "lifetimeMS = 1600; textureName = \"particles/flame\"; colors[0] = \"1 1 0.3 1\";"
       " colors[1] = \"1 0.2 0 0.6\"; sizes[0] = 0.5; sizes[1] = 2; times[1] = 1; spinSpeed = 90;",
       "ejectionPeriodMS = 200; ejectionVelocity = 2; vector = \"0 0 1\";", Point3F(-3, 0, -2), 1600);
  // Dark smoke rises from the right, blended over what is behind it.
  emit("Smoke",
       "lifetimeMS = 1600; textureName = \"particles/smoke\"; useInvAlpha = true; colors[0] = \"0.2 0.2 0.2 0.9\";"
       " colors[1] = \"0.6 0.6 0.6 0.3\"; sizes[0] = 1; sizes[1] = 3; times[1] = 1;",
       "ejectionPeriodMS = 200; ejectionVelocity = 2; vector = \"0 0 1\";", Point3F(3, 0, -2), 1600);
  // Sparks fly sideways through the middle, stretched along their motion.
  emit("Sparks",
       "lifetimeMS = 1000; textureName = \"particles/spark\"; colors[0] = \"0.4 0.8 1 1\"; colors[1] = \"0.4 0.8 1 1\";"
       " sizes[0] = 1.5; sizes[1] = 1.5; times[1] = 1;",
       "ejectionPeriodMS = 150; ejectionVelocity = 5; vector = \"1 0 0\"; orientParticles = true;",
       Point3F(-2, 0, -3), 900);
  ParticleEmitter *resting =
      emit("Resting", "lifetimeMS = 1000; colors[0] = \"1 1 1 1\"; colors[1] = \"1 1 1 1\"; sizes[0] = 3;",
           "ejectionPeriodMS = 100; ejectionVelocity = 0; orientParticles = true;", Point3F(0, 0, 3), 300);
  ASSERT_FALSE(resting->getParticles().empty());

  GBitmap *frame = renderFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(brightness(*frame, 120, 200, 280, 400), 20.0f) << "the flames show left of the middle";
  EXPECT_GT(brightness(*frame, 520, 200, 680, 400), 10.0f) << "the smoke shows right of the middle";
  EXPECT_LT(brightness(*frame, 360, 40, 440, 120), 1.0f) << "a quad stretched along no motion is not drawn";
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blending is off after the particles";

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/particle_frame_reference.png",
                                        (mHome / "particle_frame.png").string(), c_channelTolerance, c_maxDiffering,
                                        "KV_PARTICLE_WRITE_REFERENCE", &wrote));
  delete frame;
  if (wrote)
    GTEST_SKIP();
}

} // namespace
