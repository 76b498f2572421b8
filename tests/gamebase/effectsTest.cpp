// Particle emitters and debris as their owners drive them: emission timing,
// the emitter's lifetime, deletion once empty; debris needs a connection.
#include "game/fx/debris.h"
#include "game/fx/particleEmitter.h"
#include "gameBaseTestEnv.h"

namespace {

class EffectsTest : public GameSimTest {
protected:
  ParticleEmitter *makeEmitter(const char *fields)
  {
    eval(std::string("datablock ParticleData(Spark) { lifetimeMS = 200; };"
                     "datablock ParticleEmitterData(Sparks) { particles = \"Spark\"; thetaMax = 0; spreadMax = 0; velocityVariance = 0; ") +
         fields + " };");
    ParticleEmitter *emitter = new ParticleEmitter;
    emitter->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("Sparks")));
    EXPECT_TRUE(emitter->registerObject());
    return emitter;
  }
};

TEST_F(EffectsTest, EmittersEjectOnTheirPeriodAlongTheSegment)
{
  ParticleEmitter *emitter = makeEmitter("ejectionPeriodMS = 100;");
  // 30-ms frames: the pending time runs 70, 40, 10 and the fourth frame ejects.
  const U32 counts[] = {0, 0, 0, 1, 1, 1, 2};
  for (U32 i = 0; i < 7; i++) {
    const Point3F to(F32(i + 1) * 30.0f, 0.0f, 0.0f);
    emitter->emitParticles(to, true, Point3F(0, 0, 1), Point3F(0, 0, 0), 30);
    EXPECT_EQ(emitter->getParticles().size(), counts[i]) << "frame " << i;
  }
  // The first one left 10 ms into the fourth frame, 20 ms before its end,
  // and has risen for those 20 ms.
  const ParticleEmitter::Particle &first = emitter->getParticles()[1]; // newest first
  EXPECT_NEAR(first.pos.x, 100.0f, 1e-3f);
  EXPECT_NEAR(first.pos.z, 2.0f * 0.02f, 1e-4f);
  EXPECT_EQ(first.currentAge, 20u);
  emitter->deleteObject();
}

TEST_F(EffectsTest, AnEmitterStopsAfterItsLifetimeAndGoesOnceEmpty)
{
  SimObjectPtr<ParticleEmitter> emitter = makeEmitter("ejectionPeriodMS = 32; lifetimeMS = 96;");
  bool stopped = false;
  for (U32 i = 0; i < 8; i++) {
    const U32 before = emitter->getParticles().size();
    const bool over = emitter->lifetimeOver();
    emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 32);
    if (over)
      EXPECT_EQ(emitter->getParticles().size(), before) << "emission went on past the lifetime";
    else
      EXPECT_EQ(emitter->getParticles().size(), before + 1);
    stopped = stopped || over;
    frame(32);
  }
  EXPECT_TRUE(stopped);
  emitter->deleteWhenEmpty();
  // Its particles live their 200 ms, then the next tick deletes it.
  frame(32);
  EXPECT_TRUE(emitter);
  for (U32 i = 0; i < 10 && emitter; i++)
    frame(32);
  EXPECT_FALSE(emitter);
}

TEST_F(EffectsTest, DebrisNeedsAConnectionAndFallsUntilItsLifetimeEnds)
{
  eval("datablock DebrisData(Chip) { lifetime = 0.2; };");
  GameBaseData *chip = dynamic_cast<GameBaseData *>(Sim::findObject("Chip"));
  ASSERT_NE(chip, nullptr);
  Debris *orphan = new Debris;
  orphan->setDataBlock(chip);
  EXPECT_FALSE(orphan->registerObject()) << "debris without a connection to the server";
  delete orphan;

  GameConnection *client = connectLocal();
  SimObjectPtr<Debris> debris = new Debris;
  debris->setDataBlock(chip);
  ASSERT_TRUE(debris->registerObject());
  EXPECT_EQ(debris->getGroup(), client);
  debris->setPositionAndVelocity(Point3F(1, 2, 3), Point3F(1, 0, 0));
  frame(32);
  ASSERT_TRUE(debris);
  EXPECT_NEAR(debris->getVelocity().z, -9.81f * 0.032f, 1e-4f);
  EXPECT_GT(debris->getRenderTransform().getPosition().x, 1.0f);
  for (U32 i = 0; i < 10 && debris; i++)
    frame(32);
  EXPECT_FALSE(debris);
}

} // namespace
