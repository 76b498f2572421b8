// Particle and emitter data blocks (their checks and wire forms), the
// emitter's timed emission, geometry and update, the particle pool, the
// emitter node, explosions, debris and splashes: case tables against what a
// player would see happen to particles and effects over time.
#include <cctype>
#include <cmath>

#include "core/bitStream.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEmitterNode.h"
#include "game/fx/splash.h"
#include "gameBaseTestEnv.h"
#include "math/mRandom.h"
#include "sim/sceneObject.h"

namespace {

// Looks the name up in the sim and casts it to T. The result is null both when nothing has that
// name and when the object is of another class, so the tests below read null as "the block was
// refused on add".
template <class T> T *block(const char *name)
{
  return dynamic_cast<T *>(Sim::findObject(name));
}

// A field's text; "times2" names element 2 of "times".
std::string fieldOf(SimObject *object, const std::string &field)
{
  size_t digits = field.size();
  // Walks back from the end over the digits, so "times2" splits into "times" and "2", while
  // "lifetimeMS" leaves the index empty and is read without one. The cast to U8 keeps isdigit away
  // from negative char values, for which its result is undefined.
  while (digits > 0 && std::isdigit(U8(field[digits - 1])))
    digits--;
  const std::string name = field.substr(0, digits), index = field.substr(digits);
  return object->getDataField(StringTable->insert(name.c_str()), index.empty() ? nullptr : index.c_str());
}

// The block's wire form read into a fresh block of its class.
template <class T> T *roundTrip(T *source)
{
  U8 buffer[4096];
  BitStream out(buffer, sizeof(buffer));
  source->packData(&out);
  // The reader starts at the front of the same buffer the writer filled, so what packData wrote
  // and what unpackData takes must agree field by field and bit by bit.
  BitStream in(buffer, sizeof(buffer));
  // The copy is never registered with the sim, so the caller owns it and frees it with a plain
  // delete, not with deleteObject.
  T *copy = new T;
  copy->unpackData(&in);
  EXPECT_FALSE(in.getErrorFlag());
  return copy;
}

// Fixture for the emitter tests. makeEmitter replaces the blocks Dot and Dots on each call, so a
// test deletes the emitter it has before it makes the next one; otherwise the older emitter would
// lose its block while still alive.
class ParticleTest : public GameSimTest {
protected:
  // A registered emitter of a block made from the fields; kind "Dot" lives
  // lifetimeMS 1000 unless the kind's fields say otherwise.
  ParticleEmitter *makeEmitter(const std::string &emitterFields, const std::string &kindFields = "")
  {
    // Fresh blocks: a block defined again keeps the fields it is not given.
    eval("if (isObject(Dots)) Dots.delete(); if (isObject(Dot)) Dot.delete();");
    // The caller's fields come after the default, and the later assignment wins: with "lifetimeMS
    // = 10;" the kind lives 10 ms, not 1000.
    eval("datablock ParticleData(Dot) { lifetimeMS = 1000; " + kindFields + " };");
    // Dot has to exist by now, because an emitter block looks up its particle names when it is
    // added and is refused if it finds none of them.
    eval("datablock ParticleEmitterData(Dots) { particles = \"Dot\"; " + emitterFields + " };");
    ParticleEmitter *emitter = new ParticleEmitter;
    emitter->setDataBlock(block<GameBaseData>("Dots"));
    EXPECT_TRUE(emitter->registerObject());
    return emitter;
  }
};

// ---- data blocks ----------------------------------------------------------------------

TEST_F(ParticleTest, ParticleDataIsCorrectedOrRefusedOnAdd)
{
  // One row is one block definition. A null line means that no warning is looked for, not that
  // silence is checked; a null field skips the value check, as the refused rows must, having no
  // block to read.
  struct Case {
    const char *fields;
    bool added;
    const char *line; // a warning it prints, or null
    const char *field;
    const char *value;
  };
  // A variance equal to the lifetime drops to one below it, 500 to 499. In the times row key 2
  // (0.4) lies before key 1 (0.6) and is raised to 0.6. Key 0 is put back to 0 without a warning
  // being expected. The longest lifetime is 1023 steps of 32 ms, which is 32736.
  const Case cases[] = {
      {"dragCoefficient = -1;", true, "ParticleData(PKind) drag coeff less than 0", "dragCoefficient", "0"},
      {"lifetimeMS = 0;", true, "ParticleData(PKind) lifetime < 1 ms", "lifetimeMS", "1"},
      {"lifetimeMS = 500; lifetimeVarianceMS = 500;", true, "ParticleData(PKind) lifetimeVariance >= lifetime",
       "lifetimeVarianceMS", "499"},
      {"spinSpeed = 20000;", false, "ParticleData(PKind) spinSpeed invalid", nullptr, nullptr},
      {"spinRandomMin = 5; spinRandomMax = 2;", false, "ParticleData(PKind) spinRandomMin greater than spinRandomMax",
       nullptr, nullptr},
      {"framesPerSec = -1;", false, "ParticleData(PKind) framesPerSec invalid", nullptr, nullptr},
      {"times[0] = 0.5; times[1] = 0.6; times[2] = 0.4; times[3] = 1;", true, "ParticleData(PKind) times[2] < times[1]",
       "times2", "0.6"},
      {"times[0] = 0.5;", true, nullptr, "times0", "0"},
      // The wire carries lifetimes up to 32 736 ms.
      {"lifetimeMS = 40000;", true, nullptr, "lifetimeMS", "32736"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fields);
    Lines lines;
    // The old PKind goes first, so that a refused row leaves nothing to find under the name. The
    // isObject guard is for the first row and for rows that follow a refused one.
    eval(std::string("if (isObject(PKind)) PKind.delete(); datablock ParticleData(PKind) { ") + c.fields + " };");
    ParticleData *kind = block<ParticleData>("PKind");
    EXPECT_EQ(kind != nullptr, c.added);
    if (c.line) {
      EXPECT_TRUE(lines.contains(c.line));
    }
    if (kind && c.field) {
      EXPECT_EQ(fieldOf(kind, c.field), c.value);
    }
  }
}

TEST_F(ParticleTest, EmitterDataIsCorrectedOrRefusedOnAdd)
{
  // Bk is the one kind that exists here. "A" is left undefined on purpose, so the rows can name a
  // missing kind alone or beside a good one.
  eval("datablock ParticleData(Bk) { lifetimeMS = 1000; };");
  struct Case {
    const char *fields;
    bool added;
    const char *line;
    const char *field;
    const char *value;
  };
  // One good name among the particles is enough for the block to be added. A spreadMax of exactly
  // 180 is lowered to 179.5 with no warning expected, while 200 has one. Unlike a particle's, an
  // emitter's lifetime variance may equal its lifetime. Velocity is held to 655.35, the most that
  // 16 bits of hundredths can carry (65535 / 100).
  const Case cases[] = {
      {"particles = \"A Bk\";", true, "ParticleEmitterData(Em) unable to find particle datablock: A", nullptr, nullptr},
      {"particles = \"\";", false, "ParticleEmitterData(Em) no particleString, invalid datablock", nullptr, nullptr},
      {"ejectionPeriodMS = 100;", false, "ParticleEmitterData(Em) no particleString, invalid datablock", nullptr, nullptr},
      {"particles = \"A\";", false, "ParticleEmitterData(Em) unable to find any particle datablocks", nullptr, nullptr},
      {"particles = Bk; ejectionPeriodMS = 0;", true, "ParticleEmitterData(Em) period < 1 ms", "ejectionPeriodMS", "1"},
      {"particles = Bk; spreadMax = 180;", true, nullptr, "spreadMax", "179.5"},
      {"particles = Bk; spreadMax = 200;", true, "ParticleEmitterData(Em) spreadMax > 180.0f", "spreadMax", "179.5"},
      {"particles = Bk; lifetimeMS = 500; lifetimeVarianceMS = 500;", true, nullptr, "lifetimeVarianceMS", "500"},
      {"particles = Bk; thetaMin = 50; thetaMax = 40;", true, "ParticleEmitterData(Em) thetaMin > thetaMax", "thetaMin",
       "40"},
      {"particles = Bk; phiVariance = 400;", true, "ParticleEmitterData(Em) invalid phiVariance", "phiVariance", "360"},
      {"particles = Bk; ejectionVelocity = 1000; velocityVariance = 0;", true, nullptr, "ejectionVelocity", "655.35"},
      {"particles = Bk; paths = \"Nowhere\";", false, "ParticleEmitterData(Em) unable to find any path datablocks",
       nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fields);
    Lines lines;
    eval(std::string("if (isObject(Em)) Em.delete(); datablock ParticleEmitterData(Em) { ") + c.fields + " };");
    ParticleEmitterData *data = block<ParticleEmitterData>("Em");
    EXPECT_EQ(data != nullptr, c.added);

    // Only the presence of the expected line is checked; further output from the same definition
    // does not fail the row.
    if (c.line) {
      EXPECT_TRUE(lines.contains(c.line));
    }
    if (data && c.field) {
      EXPECT_EQ(fieldOf(data, c.field), c.value);
    }
  }
  // The first row again, now looking at the resolved list: the missing "A" leaves no null entry
  // behind, so Bk sits at index 0 of a list of one. Code that walks dataBlocks can therefore use
  // the entries without a check.
  ParticleEmitterData *mixed = nullptr;
  eval("if (isObject(Em)) Em.delete(); datablock ParticleEmitterData(Em) { particles = \"A Bk\"; };");
  mixed = block<ParticleEmitterData>("Em");
  ASSERT_NE(mixed, nullptr);
  ASSERT_EQ(mixed->dataBlocks.size(), 1u);
  EXPECT_EQ(mixed->dataBlocks[0], block<ParticleData>("Bk"));
}

TEST_F(ParticleTest, ParticleDataCrossesTheWire)
{
  eval("datablock ParticleData(Wired) { dragCoefficient = 1.5; windCoefficient = 0.3; gravityCoefficient = -0.2;"
       " inheritedVelFactor = 0.5; lifetimeMS = 1000; lifetimeVarianceMS = 100; spinRandomMin = -30;"
       " spinRandomMax = 30; useInvAlpha = true; colors[1] = \"0.5 0.25 0 0.5\"; sizes[1] = 3;"
       " textureName = \"a\"; animTexName[2] = \"c\"; allowLighting = true; };"
       "datablock ParticleData(Keyed) { times[1] = 0.3; times[2] = 0.6; times[3] = 0.9; sizes[3] = 7; };");
  // Fields compared with EXPECT_NEAR may lose precision on the wire, and the tolerance says how
  // much is accepted. Those compared with EXPECT_FLOAT_EQ must come back practically unchanged.
  ParticleData *wired = roundTrip(block<ParticleData>("Wired"));
  EXPECT_NEAR(wired->dragCoefficient, 1.5f, 0.01f);
  EXPECT_FLOAT_EQ(wired->windCoefficient, 0.3f);
  EXPECT_FLOAT_EQ(wired->gravityCoefficient, -0.2f);
  EXPECT_NEAR(wired->inheritedVelFactor, 0.5f, 0.002f);
  // 1000 / 32 is 31.25, and the fraction is dropped: 31 * 32 = 992. The variance of 100 becomes 3
  // * 32 = 96 in the same way.
  EXPECT_EQ(wired->lifetimeMS, 992) << "lifetimes go in steps of 32 ms";
  EXPECT_EQ(wired->lifetimeVarianceMS, 96);
  EXPECT_FLOAT_EQ(wired->spinRandomMin, -30.0f);
  EXPECT_FLOAT_EQ(wired->spinRandomMax, 30.0f);
  EXPECT_TRUE(wired->useInvAlpha);
  EXPECT_TRUE(wired->allowLighting);
  EXPECT_FALSE(wired->constrainPos);
  EXPECT_NEAR(wired->colors[1].red, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(wired->sizes[1], 3.0f);
  EXPECT_EQ(dStricmp(wired->textureNameList[0], "a"), 0);
  // The texture names share one list: "a" is in slot 0 and "c" in slot 2. Slot 1 is empty, so
  // sending stops there and "c" stays behind.
  EXPECT_STREQ(wired->textureNameList[2], "") << "names after the first empty slot are not sent";
  // (0, 1, 2, 2) sends keys 0 and 1; a key beyond stays as made.
  ParticleData *keyed = roundTrip(block<ParticleData>("Keyed"));
  // The times of this block stop at 0.9, short of 1, so no key ends the sequence early and the
  // last one has to be sent with its size.
  EXPECT_NEAR(keyed->times[3], 0.9f, 0.005f) << "all four keys of (0, 0.3, 0.6, 0.9)";
  EXPECT_FLOAT_EQ(keyed->sizes[3], 7.0f);
  delete wired;
  delete keyed;
}

TEST_F(ParticleTest, EmitterDataCrossesTheWireAndBoundsItsIdLists)
{
  eval("datablock ParticleData(P1) { lifetimeMS = 100; }; datablock ParticleData(P2) { lifetimeMS = 100; };"
       "datablock ParticleEmitterData(Wired) { particles = \"P1 P2\"; ejectionVelocity = 2.345;"
       " velocityVariance = 1; ejectionOffset = 0.5; lifetimeMS = 1000; emitterType = \"disc\";"
       " vector = \"1 2 3\"; radiusMin = 0.25; radiusMax = 2; orientParticles = true; };");
  ParticleEmitterData *source = block<ParticleEmitterData>("Wired");
  ParticleEmitterData *wired = roundTrip(source);
  // Velocity travels in whole hundredths, so 2.345 arrives as 2.34.
  EXPECT_NEAR(wired->ejectionVelocity, 2.34f, 1e-4f);
  EXPECT_NEAR(wired->ejectionOffset, 0.5f, 1e-4f);
  EXPECT_EQ(wired->lifetimeMS, 992);
  EXPECT_EQ(wired->emitterType, S32(ParticleEmitterData::Disc));
  EXPECT_EQ(wired->vector.z, 3.0f);
  EXPECT_NEAR(wired->radiusMax, 2.0f, 1e-4f);
  EXPECT_TRUE(wired->orientParticles);
  // Unpacking yields ids only. The preload call below turns them into block pointers, in the same
  // order, which works here because P1 and P2 are registered in this same sim.
  ASSERT_EQ(wired->dataBlockIds.size(), 2u);
  char error[256] = "";
  EXPECT_TRUE(wired->preload(false, error));
  ASSERT_EQ(wired->dataBlocks.size(), 2u);
  EXPECT_EQ(wired->dataBlocks[1], block<ParticleData>("P2"));
  delete wired;

  // A packet that claims more ids than blocks can exist reads none and is
  // marked broken.
  U8 buffer[256] = {};
  // The packet is written by hand and has to follow the order and bit widths that unpackData
  // reads. A field added to the wire form must be added here too, or the reader would take its id
  // count from the wrong bits.
  BitStream out(buffer, sizeof(buffer));
  out.writeInt(100, 31);
  out.writeInt(0, 31);
  out.writeInt(200, 16);
  out.writeInt(100, 14);
  out.writeFlag(false);
  out.writeFlag(false);
  out.write(0.0f);
  out.write(90.0f);
  for (U32 i = 0; i < 5; i++)
    out.writeFlag(false);
  out.writeInt(0, 10);
  out.writeInt(0, 10);
  out.writeFlag(false);
  out.writeFlag(false);
  // All bits set is the largest count when read as unsigned and -1 when read as signed, so the
  // bound has to hold for either reading.
  out.write(U32(0xFFFFFFFFu));
  BitStream in(buffer, sizeof(buffer));
  ParticleEmitterData parsed;
  parsed.unpackData(&in);
  EXPECT_TRUE(in.getErrorFlag());
  EXPECT_TRUE(parsed.dataBlockIds.empty());
}

// ---- emission -------------------------------------------------------------------------

TEST_F(ParticleTest, TimedEmissionLandsOnThePeriodAtTheInterpolatedPoint)
{
  // With no ejection velocity a particle stays where it was born, so its position shows the
  // emission point.
  ParticleEmitter *emitter = makeEmitter("ejectionPeriodMS = 100; ejectionVelocity = 0; velocityVariance = 0;");
  // Each frame takes 30 ms off the wait: 100, 70, 40, 10. In the fourth frame the particle is born
  // after 10 ms and the remaining 20 ms count towards the next one, leaving 80. The seventh frame
  // starts with 20 and ends with 90. The remainder is carried over, so the rate does not depend on
  // frame length.
  const U32 counts[] = {0, 0, 0, 1, 1, 1, 2};
  const U32 pending[] = {70, 40, 10, 80, 50, 20, 90};
  for (U32 i = 0; i < 7; i++) {
    // The point moves 30 units in 30 ms, so x equals the clock in milliseconds and a particle born
    // at clock 100 belongs at x = 100, between the points of two calls.
    emitter->emitParticles(Point3F(F32(i + 1) * 30.0f, 0, 0), true, Point3F(0, 0, 1), Point3F(0, 0, 0), 30);
    EXPECT_EQ(emitter->getParticles().size(), counts[i]) << "frame " << i;
    EXPECT_EQ(emitter->getNextParticleTime(), pending[i]) << "frame " << i;
  }
  // 10 ms into the fourth frame (90 to 120): x = 100, 20 ms old.
  const ParticleEmitter::Particle &first = emitter->getParticles()[1];
  EXPECT_NEAR(first.pos.x, 100.0f, 1e-3f);
  // Still 20 although the clock has reached 210: emitting gives a particle its age at the end of
  // its own frame, and nothing in this test advances the particles after that.
  EXPECT_EQ(first.currentAge, 20u);
  EXPECT_EQ(emitter->getInternalClock(), 210u);
  emitter->deleteObject();
}

TEST_F(ParticleTest, AParticleOlderThanItsLifeAtBirthIsNeverKept)
{
  ParticleEmitter *emitter = makeEmitter("ejectionPeriodMS = 5; ejectionVelocity = 0; velocityVariance = 0;",
                                         "lifetimeMS = 10;");
  emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 100);
  // Born at 5..100 ms: ages 95..0; only 10, 5 and 0 are within the life.
  EXPECT_EQ(emitter->getParticles().size(), 3u);
  // An age equal to the lifetime still counts as alive, which is why 10 ms is among the three and
  // the comparison allows equality.
  for (const ParticleEmitter::Particle &p : emitter->getParticles())
    EXPECT_LE(p.currentAge, p.totalLifetime);
  emitter->deleteObject();
}

TEST_F(ParticleTest, AnEmittersLifetimeEndsEmissionAndItGoesTheTickAfterItsLastParticle)
{
  connectLocal();
  // The emitter deletes itself in this test. The SimObjectPtr turns null when that happens, so the
  // loops can watch for it without holding a dangling pointer.
  SimObjectPtr<ParticleEmitter> emitter =
      makeEmitter("ejectionPeriodMS = 32; lifetimeMS = 500;", "lifetimeMS = 200;");
  ASSERT_EQ(emitter->getLifetime(), 500);
  U32 lastEmitted = 0, elapsed = 0;
  for (U32 i = 0; i < 24; i++) {
    const U32 before = emitter->getInternalClock();
    emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 32);
    // A call made after the emitter's lifetime does not move its clock, so a changed clock is the
    // sign that it was still emitting in this frame.
    if (emitter->getInternalClock() != before)
      lastEmitted = elapsed;
    frame(32);
    elapsed += 32;
  }
  // Frames start at multiples of 32 ms and the lifetime of 500 falls between 480 and 512, so the
  // last frame that emits may start at either of the two.
  EXPECT_LE(lastEmitted, 512u) << "emission went on past the lifetime";
  EXPECT_GE(lastEmitted, 480u);
  // Particles outlive the emission; none is left 200 ms after it.
  emitter->deleteWhenEmpty();
  bool sawEmptyAlive = false;
  for (U32 i = 0; i < 20 && emitter; i++) {
    frame(32);
    // The pointer is tested again because frame() may just have deleted the emitter. One found
    // alive with no particles left must already be marked to go on the next tick.
    if (emitter && emitter->getParticles().empty()) {
      EXPECT_TRUE(emitter->isDeletingOnTick());
      sawEmptyAlive = true;
    }
  }
  EXPECT_FALSE(emitter);
  (void)sawEmptyAlive;
}

TEST_F(ParticleTest, GeometryOfTheEmitterTypes)
{
  struct Case {
    const char *fields;
    Point3F direction; // of every particle's velocity
  };
  // A thetaMax of 0, with spreadMax 0 for the cone, takes away the random spread, so one direction
  // can be checked for all particles. The inverted row ejects against its vector: (0, 0, -1) sends
  // them up.
  const Case cases[] = {
      // A zero vector points up.
      {"emitterType = \"vector\"; vector = \"0 0 0\"; thetaMax = 0;", Point3F(0, 0, 1)},
      {"emitterType = \"vector\"; vector = \"0 3 0\"; thetaMax = 0;", Point3F(0, 1, 0)},
      {"emitterType = \"vector\"; vector = \"0 0 -1\"; thetaMax = 0; ejectionInvert = true;", Point3F(0, 0, 1)},
      {"emitterType = \"cone\"; vector = \"1 0 0\"; spreadMax = 0; thetaMax = 0;", Point3F(1, 0, 0)},
      {"emitterType = \"disc\"; vector = \"0 0 1\"; thetaMax = 0;", Point3F(0, 0, 1)},
  };
  // Particles draw from their own generator, not the game's (which the rules
  // and AI draw from, seeded for journals and replays).
  mSeedGlobalRandom(5);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fields);
    ParticleEmitter *emitter = makeEmitter(std::string("ejectionPeriodMS = 10; velocityVariance = 0; ") + c.fields);
    emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 50);
    // 50 ms at one particle in 10 ms should give about five. The assertion also keeps the loop
    // below from passing on an empty list.
    ASSERT_GE(emitter->getParticles().size(), 4u);
    for (const ParticleEmitter::Particle &p : emitter->getParticles()) {
      // A copy, because normalize works in place and the list is const. A dot product above 0.999
      // allows about 2.5 degrees off the direction.
      Point3F v = p.vel;
      v.normalize();
      EXPECT_GT(mDot(v, c.direction), 0.999f) << v.x << " " << v.y << " " << v.z;
    }
    emitter->deleteObject();
  }
  // A disc puts its particles on the ring between the radii.
  ParticleEmitter *disc = makeEmitter("ejectionPeriodMS = 10; emitterType = \"disc\"; radiusMin = 2; radiusMax = 3;"
                                      " ejectionVelocity = 0; velocityVariance = 0;");
  disc->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 100);
  for (const ParticleEmitter::Particle &p : disc->getParticles()) {
    // Zero velocity leaves the particles at their birth points. The disc's axis is z, so the ring
    // lies in the xy plane and the radius is measured there.
    EXPECT_NEAR(p.pos.z, 0.0f, 1e-4f);
    EXPECT_GE(Point2F(p.pos.x, p.pos.y).len(), 2.0f - 1e-3f);
    EXPECT_LE(Point2F(p.pos.x, p.pos.y).len(), 3.0f + 1e-3f);
  }
  disc->deleteObject();
  // This must be the first number drawn after the seed. Had an emitter taken even one from the
  // global generator, it would be a later number of the sequence and differ from the first draw
  // after seeding again.
  const U32 after = U32(gGlobalRandom.randI());
  mSeedGlobalRandom(5);
  EXPECT_EQ(after, U32(gGlobalRandom.randI())) << "the global generator was not drawn from";
}

TEST_F(ParticleTest, TheSprinklerTurnsAFullCircleASecondOfItsClock)
{
  // 360 degrees a second over a period of 250 ms turns the direction by 90 degrees between births.
  // With no variance in phi, the clock alone decides the angle.
  ParticleEmitter *emitter = makeEmitter("ejectionPeriodMS = 250; thetaMin = 90; thetaMax = 90; spreadMax = 0;"
                                         " phiReferenceVel = 360; phiVariance = 0; velocityVariance = 0;");
  emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 1000);
  ASSERT_EQ(emitter->getParticles().size(), 4u);
  // Newest first: clocks 1000, 750, 500, 250; a quarter turn each.
  Point3F dirs[4];
  U32 i = 0;
  for (const ParticleEmitter::Particle &p : emitter->getParticles())
    dirs[i++] = p.orientDir;
  for (U32 k = 0; k + 1 < 4; k++) {
    EXPECT_NEAR(dirs[k].z, 0.0f, 1e-4f) << "theta 90 lies flat";
    EXPECT_NEAR(mDot(dirs[k], dirs[k + 1]), 0.0f, 1e-3f) << "a quarter turn between " << k;
  }
  // The quarter-turn checks would also pass for a direction swinging back and forth between two
  // angles. Births 500 ms apart must point opposite ways, which shows that the turn goes on.
  EXPECT_NEAR(mDot(dirs[0], dirs[2]), -1.0f, 1e-3f) << "half a second: half a turn";
  emitter->deleteObject();
}

TEST_F(ParticleTest, ConstrainedParticlesFollowTheirEmitter)
{
  ParticleEmitter *emitter = makeEmitter("ejectionPeriodMS = 10; ejectionVelocity = 0; velocityVariance = 0;"
                                         " emitterType = \"vector\";",
                                         "constrainPos = true;");
  emitter->emitParticlesAt(MatrixF(true), Point3F(5, 0, 0), Point3F(0, 0, 0), 30);
  ASSERT_FALSE(emitter->getParticles().empty());
  frame(32);
  for (const ParticleEmitter::Particle &p : emitter->getParticles())
    EXPECT_NEAR(p.pos.x, 5.0f, 1e-3f);
  // The first batch lives 1000 ms and is still in the list. Its particles have no velocity of
  // their own, so reaching x = 9 shows that the update ties old ones to the new point as well as
  // new ones.
  emitter->emitParticlesAt(MatrixF(true), Point3F(9, 0, 0), Point3F(0, 0, 0), 30);
  emitter->advanceTime(0.016f);
  for (const ParticleEmitter::Particle &p : emitter->getParticles())
    EXPECT_NEAR(p.pos.x, 9.0f, 1e-3f) << "every particle moved with the new point";
  emitter->deleteObject();
}

TEST_F(ParticleTest, KeysInterpolateAndZeroLengthSegmentsAreSkipped)
{
  // Keys 0 and 1 both lie at time 0. Interpolating across that empty segment would divide by zero,
  // so the update has to move on to the segment from 0 to 0.5.
  ParticleEmitter *emitter =
      makeEmitter("ejectionPeriodMS = 1000; ejectionVelocity = 0; velocityVariance = 0;",
                  "lifetimeMS = 1000; times[1] = 0; times[2] = 0.5; times[3] = 1; colors[1] = \"1 0 0 1\";"
                  " colors[2] = \"0 0 1 1\"; sizes[1] = 2; sizes[2] = 4;");
  emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 1000);
  ASSERT_EQ(emitter->getParticles().size(), 1u);
  // A reference to the live particle, so the later checks see what advanceTime does to it.
  const ParticleEmitter::Particle &p = emitter->getParticles()[0];
  // One period of 1000 ms gives one particle of age 0. Updating it by 0 ms sets its colour and
  // size from the keys without ageing it.
  ParticleEngine::updateParticle(const_cast<ParticleEmitter::Particle *>(&p), emitter, 0, 1.0f);
  EXPECT_FALSE(std::isnan(p.color.red));
  EXPECT_FLOAT_EQ(p.size, 2.0f) << "age 0 takes key 1 of the first segment that has a length";
  // 250 ms of a 1000 ms life is time 0.25, halfway between the keys at 0 and 0.5: size (2 + 4) / 2
  // = 3, and equal parts of red and blue.
  emitter->advanceTime(0.25f);
  EXPECT_NEAR(p.size, 3.0f, 1e-3f);
  EXPECT_NEAR(p.color.red, 0.5f, 1e-3f);
  EXPECT_NEAR(p.color.blue, 0.5f, 1e-3f);
  emitter->deleteObject();
}

TEST_F(ParticleTest, ThePoolGrowsInBlocksAndReusesFreedParticles)
{
  ParticleEmitter *emitter =
      makeEmitter("ejectionPeriodMS = 1; ejectionVelocity = 0; velocityVariance = 0;", "lifetimeMS = 5000;");
  // The pool is shared by the whole program and may hold blocks from earlier tests, so the counts
  // are compared with what was there before.
  const U32 blocksBefore = ParticleEngine::getBlockCount();
  const U32 freeBefore = ParticleEngine::getFreeCount();
  emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 600);
  EXPECT_EQ(emitter->getParticles().size(), 600u);
  const U32 blocks = ParticleEngine::getBlockCount();
  EXPECT_GE(blocks, blocksBefore);
  // Blocks hold 512 particles. Starting from an empty pool, 600 particles would need two blocks
  // and leave 1024 - 600 = 424 free. The 5000 ms life keeps any from dying during the count.
  EXPECT_EQ(ParticleEngine::getFreeCount() + 600u, freeBefore + (blocks - blocksBefore) * 512u);
  emitter->deleteObject();
  EXPECT_EQ(ParticleEngine::getFreeCount(), freeBefore + (blocks - blocksBefore) * 512u) << "all came back";
  ParticleEmitter *again =
      makeEmitter("ejectionPeriodMS = 1; ejectionVelocity = 0; velocityVariance = 0;", "lifetimeMS = 5000;");
  again->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 600);
  EXPECT_EQ(ParticleEngine::getBlockCount(), blocks) << "freed particles are used again";
  again->deleteObject();
}

// The engine's pool goes at shutdown before the sim deletes the last emitters:
// an emitter deleted afterwards lets go of its list without reading the freed
// blocks, and the next emitter takes its particles from the new pool.
TEST_F(ParticleTest, EmittersOutlivingThePoolLetGoOfTheirParticles)
{
  const char *emitterFields = "ejectionPeriodMS = 1; ejectionVelocity = 0; velocityVariance = 0;";
  ParticleEmitter *late = makeEmitter(emitterFields, "lifetimeMS = 5000;");
  late->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 100);
  ASSERT_GT(late->getParticles().size(), 0u);
  // The order matters: the pool is destroyed while the emitter still lists particles in it, the
  // emitter is deleted with no pool present, and init then makes the pool that later emitters
  // need.
  ParticleEngine::destroy();
  late->deleteObject();
  ParticleEngine::init();
  ParticleEmitter *again = makeEmitter(emitterFields, "lifetimeMS = 5000;");
  again->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 10);
  EXPECT_EQ(again->getParticles().size(), 10u) << "only the new pool's particles";
  again->deleteObject();
  // With this emitter gone too, every particle of the new pool must be free again; one lost or
  // handed back twice would upset the balance.
  EXPECT_EQ(ParticleEngine::getFreeCount(), ParticleEngine::getBlockCount() * 512u);
}

} // namespace
