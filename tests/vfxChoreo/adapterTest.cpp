// The effect adapters and the effect objects they make: data block wire
// forms, the light record, the mooring's networking, the machine gun's and
// the damage effect's timing, one-shot launches, and an effectron with
// particles, sound, light, model and a projectile played over the
// in-process connection.
#include "vfxChoreoEnv.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/fx/cameraFXMgr.h"
#include "game/fx/particleEmitter.h"
#include "game/shapeBase.h"
#include "game/fx/particleEngine.h"
#include "game/fx/projectile.h"
#include "game/lighting/volumeLight.h"
#include "vfx/choreo/vfxAdapters.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectData.h"
#include "vfx/choreo/vfxEffectVector.h"
#include "vfx/choreo/vfxEffectron.h"
#include "vfx/choreo/vfxLight.h"
#include "vfx/choreo/vfxModel.h"
#include "vfx/choreo/vfxMooring.h"
#include "sim/netEvent.h"
#include "vfx/vfx.h"

namespace {

// Fixture of all the cases below. The particle engine comes up after the base fixture, and goes
// down after it too rather than in mirror order, so whatever the base teardown destroys still
// finds the engine there.
class VfxAdapter : public VfxSimTest {
protected:
  void SetUp() override
  {
    VfxSimTest::SetUp();
    ParticleEngine::init();
  }
  void TearDown() override
  {
    VfxSimTest::TearDown();
    ParticleEngine::destroy();
  }
  // Null when no object has the name or when it is of another class; many callers dereference the
  // result at once, so a block the script failed to make stops the test right there.
  template <class T> T *block(const std::string &name) { return dynamic_cast<T *>(Sim::findObject(name.c_str())); }
  // Runs the script; its errors fail the case.
  void run(const std::string &script)
  {
    // The collector must exist before the eval to catch what it prints. Warnings count as well as
    // errors, and each such line is a non-fatal failure, so the case goes on.
    Lines lines;
    eval(script);
    for (const std::string &line : lines.atLeast(ConsoleLogEntry::Warning))
      ADD_FAILURE() << line;
  }
  // A wrapper of the effect block, made and started with no choreographer.
  std::unique_ptr<vfxEffectWrapper> wrap(const std::string &effect, const std::string &fields,
                                         vfxChoreographer *choreo = nullptr)
  {
    // Counts over the whole run, not per test, so that two wrappers never share a block name:
    // AdW1, AdW2 and so on.
    static int n = 0;
    const std::string name = "AdW" + std::to_string(++n);
    // The fields are spliced into the script as they stand, so the caller ends each one with a
    // semicolon; an empty string is fine.
    eval("datablock vfxEffectWrapperData(" + name + ") { effect = " + effect + "; " + fields + " };");
    auto *data = block<vfxEffectWrapperData>(name);
    EXPECT_NE(data, nullptr);
    // No constraint manager is passed, so effects made here stand on no constraints. The camera
    // shake test, which needs them, builds its wrapper by hand.
    std::unique_ptr<vfxEffectWrapper> w(vfxEffectWrapper::create(choreo, data, nullptr, 1.0f));
    if (w) {
      // The time factor is applied before the start. For an effect without a delay start(0) also
      // makes the first update, so the wrapper comes back with what happens at life 0 already
      // done; the timing tests count their steps from there.
      w->applyTimeFactor();
      w->start(0);
    }
    return w;
  }
  // Packs a block and unpacks it into the other.
  static void roundTrip(SimDataBlock *from, SimDataBlock *to)
  {
    // The flag checked at the end tells of a read past these 4096 bytes. Fields read out of step
    // with how they were written show up in the callers' comparisons instead.
    U8 buffer[4096];
    BitStream out(buffer, sizeof(buffer));
    from->packData(&out);
    BitStream in(buffer, sizeof(buffer));
    to->unpackData(&in);
    EXPECT_FALSE(in.getErrorFlag());
  }
};

// ---- data blocks ----------------------------------------------------------------------------

TEST_F(VfxAdapter, EffectBlocksPickTheirAdapters)
{
  // Blocks that others refer to come first: AdP before AdEmitter, and all of them before the
  // wrappers. AdMoor starts with networking 8, the value for a mooring that lives on the client
  // alone.
  run("datablock ParticleData(AdP) { lifetimeMS = 100; };"
       "datablock ParticleEmitterData(AdEmitter) { particles = AdP; };"
       "datablock vfxLightData(AdLight) { type = Point; };"
       "datablock vfxModelData(AdModel) { category = \"fx\"; };"
       "datablock vfxMooringData(AdMoor) { networking = 8; };"
       "datablock vfxCameraShakeData(AdShake) { category = \"fx\"; };"
       "datablock vfxDamageData(AdDamage) { category = \"fx\"; };"
       "datablock vfxScriptEventData(AdEvent) { category = \"fx\"; };"
       "datablock vfxMachineGunData(AdGun) { category = \"fx\"; };"
       "datablock vfxAnimClipData(AdClip) { category = \"fx\"; };"
       "datablock vfxAnimLockData(AdLock) { category = \"fx\"; };"
       "datablock vfxVolumeLightData(AdVolume) { category = \"fx\"; };"
       "datablock ProjectileData(AdShot) { category = \"fx\"; };");
  struct Row {
    const char *effect;
    S32 type;
    bool server, client;
  };
  // The side is part of the expectation: what is seen or heard belongs to the client, damage,
  // script events, guns and projectiles to the server, and the two animation effects run on both.
  const Row rows[] = {
    {"AdEmitter", vfxEffectWrapperData::ParticleEmitterType, false, true},
    {"AdLight", vfxEffectWrapperData::LightType, false, true},
    {"AdModel", vfxEffectWrapperData::ModelType, false, true},
    {"AdMoor", vfxEffectWrapperData::MooringType, false, true},
    {"AdShake", vfxEffectWrapperData::CameraShakeType, false, true},
    {"AdDamage", vfxEffectWrapperData::DamageType, true, false},
    {"AdEvent", vfxEffectWrapperData::ScriptEventType, true, false},
    {"AdGun", vfxEffectWrapperData::MachineGunType, true, false},
    {"AdClip", vfxEffectWrapperData::AnimClipType, true, true},
    {"AdLock", vfxEffectWrapperData::AnimLockType, true, true},
    {"AdVolume", vfxEffectWrapperData::VolumeLightType, false, true},
    {"AdShot", vfxEffectWrapperData::ProjectileType, true, false},
  };
  for (const Row &row : rows) {
    auto w = wrap(row.effect, "lifetime = 1;");
    // Fatal, because the lines after it dereference the wrapper.
    ASSERT_NE(w, nullptr) << row.effect;
    EXPECT_EQ(w->getData()->effectType, row.type) << row.effect;
    EXPECT_EQ(w->getData()->runsOnServer(), row.server) << row.effect;
    EXPECT_EQ(w->getData()->runsOnClient(), row.client) << row.effect;
  }
  // The same block and effect type now answer the other way round, so the side of a mooring comes
  // from its networking value. A new wrapper block is made after the change so that the answer is
  // worked out with 2 in place.
  eval("AdMoor.networking = 2;");
  auto w = wrap("AdMoor", "");
  EXPECT_TRUE(w->getData()->runsOnServer());
  EXPECT_FALSE(w->getData()->runsOnClient());
}

// In each pair A is packed and read into B, which starts from its defaults, so a value found in B
// came off the stream. Neighbouring fields of one type mostly get different numbers, such as
// radius 7 and falloff 8, so that two swapped on the wire would show.
TEST_F(VfxAdapter, WireFormsCarryTheFields)
{
  run("datablock ProjectileData(WShot) { category = \"fx\"; };"
       "datablock vfxAnimClipData(WClipA) { clipName = \"adapterClipSwing\"; rate = -2; ignoreCorpse = true; lockAnimation = true; };"
       "datablock vfxAnimClipData(WClipB) { category = \"fx\"; };"
       "datablock vfxMachineGunData(WGunA) { projectile = WShot; roundsPerMinute = 120; };"
       "datablock vfxMachineGunData(WGunB) { category = \"fx\"; };"
       "datablock vfxMachineGunData(WGunC) { roundsPerMinute = 7; };"
       "datablock vfxCameraShakeData(WShakeA) { frequency = \"1 2 3\"; amplitude = \"4 5 6\"; radius = 7; falloff = 8; };"
       "datablock vfxCameraShakeData(WShakeB) { category = \"fx\"; };"
       "datablock vfxDamageData(WDamageA) { label = \"adapterDamageLabel\"; directDamage = 3; directDamageRepeats = 4; areaDamage = 5; };"
       "datablock vfxDamageData(WDamageB) { category = \"fx\"; };"
       "datablock vfxMooringData(WMoorA) { displayAxisMarker = true; trackPosOnly = true; networking = 5; };"
       "datablock vfxMooringData(WMoorB) { category = \"fx\"; };"
       "datablock vfxLightData(WLightA) { type = Spot; color = \"1 0.5 0.25 0.3\"; radius = 6; lkLightingModelName = \"Near Linear\"; };"
       "datablock vfxLightData(WLightB) { category = \"fx\"; };");
  EXPECT_TRUE(block<vfxAnimClipData>("WClipA")->ignoreDisabled) << "ignoreCorpse is ignoreDisabled";

  auto *clipB = block<vfxAnimClipData>("WClipB");
  roundTrip(block<vfxAnimClipData>("WClipA"), clipB);
  EXPECT_STREQ(clipB->clipName, "adapterClipSwing");
  EXPECT_FLOAT_EQ(clipB->rate, -2);
  EXPECT_EQ(clipB->clipFlags, U32(vfxAnimClipData::IgnoreDisabled | vfxAnimClipData::LockAnimation));
  // A bit once received stays set though the boolean is cleared.
  clipB->lockAnimation = false;
  // Second hop: clipB is packed with its boolean false but LockAnimation still in clipFlags, and
  // clipC, which no script ever touched, reads true. clipC is never registered, so a plain delete
  // ends it.
  auto *clipC = new vfxAnimClipData;
  roundTrip(clipB, clipC);
  EXPECT_TRUE(clipC->lockAnimation);
  delete clipC;

  auto *gunB = block<vfxMachineGunData>("WGunB");
  roundTrip(block<vfxMachineGunData>("WGunA"), gunB);
  // Compared by pointer: both ends share one Sim here, so the reference read from the stream must
  // lead back to the very same block.
  EXPECT_EQ(gunB->projectile, block<ProjectileData>("WShot"));
  EXPECT_EQ(gunB->roundsPerMinute, 120);
  {
    // Measures size instead of values. Both streams start at bit 0, so the difference is what the
    // machine gun adds to the part common to game data blocks: 1 + 32 = 33 bits. A gun without a
    // projectile therefore sends a cleared flag and no id.
    U8 buffer[256], baseBuffer[256];
    BitStream out(buffer, sizeof(buffer)), base(baseBuffer, sizeof(baseBuffer));
    block<vfxMachineGunData>("WGunC")->packData(&out);
    vfxAnimLockData lock; // writes only what every game data block writes
    lock.packData(&base);
    EXPECT_EQ(out.getBitPosition() - base.getBitPosition(), 1 + 32) << "one cleared flag bit and the rounds";
  }

  auto *shakeB = block<vfxCameraShakeData>("WShakeB");
  roundTrip(block<vfxCameraShakeData>("WShakeA"), shakeB);
  EXPECT_EQ(shakeB->frequency, Point3F(1, 2, 3));
  EXPECT_EQ(shakeB->amplitude, Point3F(4, 5, 6));
  EXPECT_FLOAT_EQ(shakeB->radius, 7);
  EXPECT_FLOAT_EQ(shakeB->falloff, 8);

  auto *damageB = block<vfxDamageData>("WDamageB");
  roundTrip(block<vfxDamageData>("WDamageA"), damageB);
  EXPECT_STREQ(damageB->label, "adapterDamageLabel");
  EXPECT_FLOAT_EQ(damageB->directDamage, 3);
  EXPECT_EQ(damageB->directDamageRepeats, 4);
  EXPECT_FLOAT_EQ(damageB->areaDamage, 5);

  auto *moorB = block<vfxMooringData>("WMoorB");
  roundTrip(block<vfxMooringData>("WMoorA"), moorB);
  EXPECT_TRUE(moorB->displayAxisMarker);
  EXPECT_TRUE(moorB->trackPosOnly);
  EXPECT_EQ(moorB->networking, 5);

  auto *lightA = block<vfxLightData>("WLightA");
  auto *lightB = block<vfxLightData>("WLightB");
  // Set on the receiver beforehand and unlike the sender's 0.3, so that finding 0.75 afterwards
  // proves the read neither took alpha from the stream nor reset it.
  lightB->light.mColor.alpha = 0.75f;
  roundTrip(lightA, lightB);
  EXPECT_EQ(lightB->light.mType, LightInfo::Spot);
  EXPECT_FLOAT_EQ(lightB->light.mColor.green, 0.5f);
  EXPECT_FLOAT_EQ(lightB->light.mColor.alpha, 0.75f) << "alpha is not sent";
  EXPECT_FLOAT_EQ(lightB->light.mRadius, 6);
  EXPECT_STREQ(lightB->light.mLightingModelName, "LK - Near Linear (Vovedero Doro)") << "named in full by the server";
}

TEST_F(VfxAdapter, AMachineGunWithABadProjectileIdIsRefused)
{
  // A projectile block that never got a data block id (id 0).
  ProjectileData stray;
  Lines lines;
  eval("datablock vfxMachineGunData(BadGun) { roundsPerMinute = 60; };");
  auto *gun = block<vfxMachineGunData>("BadGun");
  ASSERT_NE(gun, nullptr);
  // Set from C++ after the block has been added without trouble, so that the second, direct call
  // of onAdd is the one that meets the bad projectile.
  gun->projectile = &stray;
  EXPECT_FALSE(gun->onAdd());
  EXPECT_TRUE(lines.contains("vfxMachineGunData: bad ProjectileData datablock."));
  // The block stays in the Sim after this test body while stray dies with it, so the pointer is
  // taken back first.
  gun->projectile = nullptr;
}

TEST_F(VfxAdapter, TheServerFixesTheLightsColourAndModelName)
{
  eval("datablock vfxLightData(LegacyLight) { color = \"1 1 1 0.5\"; madeForLegacyLighting = true; "
       "lkLightingModelName = \"Inverse Square\"; };"
       "datablock vfxLightData(OtherModel) { lkLightingModelName = \"Something Else\"; };");
  // The server preloads the blocks as they are added.
  auto *legacy = block<vfxLightData>("LegacyLight");
  // Red comes down from 1 to 0.5 for a block made for legacy lighting, while alpha keeps its 0.5.
  EXPECT_FLOAT_EQ(legacy->light.mColor.red, 0.5f);
  EXPECT_FLOAT_EQ(legacy->light.mColor.alpha, 0.5f);
  EXPECT_STREQ(legacy->light.mLightingModelName, "LK - Inverse Square (Vovedero Doro)");
  // A name that matches no known model goes through unchanged; it is neither completed nor
  // replaced by a default.
  auto *other = block<vfxLightData>("OtherModel");
  EXPECT_STREQ(other->light.mLightingModelName, "Something Else");
}

TEST_F(VfxAdapter, AOneShotSoundWithNoLifetimeTakesItsLength)
{
  // The expectations below hold just for a binary that cannot read sound files. With a loader
  // registered the length would be asked of it, so the case is skipped.
  if (ResourceManager->getCreateFunction("sound.ogg"))
    GTEST_SKIP() << "this binary has the sound loaders";
  Lines lines;
  // Neither wrapper sets a lifetime, which is what makes the block look for the sound's length.
  // The two differ in looping alone.
  eval("datablock AudioDescription(LenOnce) { volume = 1; isLooping = false; };"
       "datablock AudioDescription(LenLoop) { volume = 1; isLooping = true; };"
       "datablock AudioProfile(LenOnceSound) { filename = \"sounds/once.wav\"; description = LenOnce; };"
       "datablock AudioProfile(LenLoopSound) { filename = \"sounds/loop.wav\"; description = LenLoop; };"
       "datablock vfxEffectWrapperData(LenOnceFx) { effect = LenOnceSound; };"
       "datablock vfxEffectWrapperData(LenLoopFx) { effect = LenLoopSound; };");
  // Without a loader to ask there is no length: the one-shot ends at once.
  EXPECT_FLOAT_EQ(block<vfxEffectWrapperData>("LenOnceFx")->lifetime, 0.0f);
  EXPECT_TRUE(lines.contains("vfxEffectWrapperData -- cannot get audio length from file, (sounds/once.wav)."));
  EXPECT_FLOAT_EQ(block<vfxEffectWrapperData>("LenLoopFx")->lifetime, -1.0f) << "a looping sound keeps its endless life";
}

// ---- objects --------------------------------------------------------------------------------

TEST_F(VfxAdapter, TheLightRecordIsPlacedTurnedAndFaded)
{
  eval("datablock vfxLightData(FadePoint) { type = Point; color = \"1 0.5 0 1\"; ambientColor = \"0.2 0.2 0.2 1\"; "
       "direction = \"1 0 0\"; };"
       "datablock vfxLightData(TurnSpot) { type = Spot; color = \"1 1 1 1\"; direction = \"1 0 0\"; };");
  struct Row {
    const char *block;
    F32 fade;
    ColorF colour;
    Point3F direction;
  };
  // A point light's colour is scaled by the fade, alpha included: 1, 0.5, 0, 1 at fade 0.5 gives
  // 0.5, 0.25, 0, 0.5. A fade of 1.5 gives the same as 1, so fading never brightens beyond the
  // data. The direction turns with the object for the spot light; the point light keeps the one
  // from its data.
  const Row rows[] = {
    {"FadePoint", 0.5f, ColorF(0.5f, 0.25f, 0, 0.5f), Point3F(1, 0, 0)},
    {"FadePoint", 1.0f, ColorF(1, 0.5f, 0, 1), Point3F(1, 0, 0)},
    {"FadePoint", 1.5f, ColorF(1, 0.5f, 0, 1), Point3F(1, 0, 0)},
    {"TurnSpot", 1.0f, ColorF(1, 1, 1, 1), Point3F(0, 1, 0)},
  };
  for (const Row &row : rows) {
    // A new light for each row, so no fade or transform carries over. It is used without being
    // registered: the record needs the data block and the fields set here, not the Sim.
    vfxLight light;
    ASSERT_TRUE(light.onNewDataBlock(block<vfxLightData>(row.block)));
    MatrixF xfm(EulerF(0, 0, -1.5707963f)); // a quarter turn about z: x goes to y
    xfm.setPosition(Point3F(3, 4, 5));
    // Transform and fade have to be in place before buildLight, which works them into the record
    // that getLight hands out.
    light.setTransform(xfm);
    light.mFade = row.fade;
    ASSERT_TRUE(light.buildLight());
    const LightInfo &l = light.getLight();
    EXPECT_EQ(l.mPos, Point3F(3, 4, 5));
    EXPECT_NEAR(l.mColor.red, row.colour.red, 1e-5f) << row.block << " " << row.fade;
    EXPECT_NEAR(l.mColor.green, row.colour.green, 1e-5f);
    EXPECT_NEAR(l.mColor.alpha, row.colour.alpha, 1e-5f);
    EXPECT_NEAR(l.mDirection.x, row.direction.x, 1e-5f) << row.block;
    EXPECT_NEAR(l.mDirection.y, row.direction.y, 1e-5f) << row.block;
  }
  vfxLight off;
  off.onNewDataBlock(block<vfxLightData>("FadePoint"));
  // The light has a valid block, as in the rows above, so the cleared flag is the one reason for
  // buildLight to refuse.
  off.mEnabled = false;
  EXPECT_FALSE(off.buildLight());
}

// An effect's light is a member of the sim set "LightSet" while it lives on
// the client, and leaves it when it goes.
TEST_F(VfxAdapter, AnEffectLightIsInTheLightSetWhileItLives)
{
  connectLocal();
  eval("datablock vfxLightData(SetPoint) { type = Point; color = \"1 1 1 1\"; };");
  SimSet *lightSet = Sim::getLightSet();
  ASSERT_NE(lightSet, nullptr);
  // This pointer turns null when the object is deleted, so it does not dangle after deleteObject
  // below. The block is given before registering, because joining the Sim is the step that needs
  // it.
  SimObjectPtr<vfxLight> light = new vfxLight;
  ASSERT_TRUE(light->onNewDataBlock(block<vfxLightData>("SetPoint")));
  ASSERT_TRUE(light->registerObject());
  EXPECT_NE(std::find(lightSet->begin(), lightSet->end(), light.getObject()), lightSet->end());
  light->deleteObject();
  // Checks that the set is empty, which is stricter than the light being gone: nothing else may
  // have been left in it either.
  EXPECT_EQ(lightSet->size(), 0u);
}

TEST_F(VfxAdapter, MooringNetworkingBitsGiveItsNetFlags)
{
  struct Row {
    U32 networking, flags;
  };
  // The value is read as bits, and the 2 outranks the 4: 6 (4 + 2) is ghosted and always in scope
  // just like 2, while 5 (4 + 1) is ghosted like 4. A lone 1 gives no flag, and with 0 or 8 the
  // mooring is marked as a ghost itself, being made on the client.
  const Row rows[] = {{6, NetObject::Ghostable | NetObject::ScopeAlways},
                      {2, NetObject::Ghostable | NetObject::ScopeAlways},
                      {5, NetObject::Ghostable},
                      {4, NetObject::Ghostable},
                      {1, 0},
                      {0, NetObject::IsGhost},
                      {8, NetObject::IsGhost}};
  for (const Row &row : rows) {
    EXPECT_EQ(vfxMooring::netFlagsFor(row.networking), row.flags) << row.networking;
    // The constructor must come to the same flags as the static function. The mask leaves out
    // other net flags the object may carry.
    vfxMooring m(row.networking, 0, nullptr);
    EXPECT_EQ(m.getNetFlags() & (NetObject::Ghostable | NetObject::ScopeAlways | NetObject::IsGhost), row.flags);
  }
}

// A mooring's transform travels as the server's block says (a position, or
// the whole transform): a ghost reads it so though the block named is gone
// here, and a new ghost that never had it too. The update is read to its
// end, a console line tells of the block, the connection stays.
TEST_F(VfxAdapter, AMooringGhostReadsItsTransformByTheBlockTheServerNames)
{
  GameConnection *client = connectLocal();
  GameConnection *serverEnd = GameConnection::getLocalClientConnection();
  serverEnd->activateGhosting();
  // Runs once with the position alone on the wire and once with the whole transform, since the two
  // take different numbers of bits.
  for (const bool positionOnly : {true, false}) {
    SCOPED_TRACE(positionOnly);
    // The two blocks get opposite trackPosOnly values on purpose. A reader going by its own block,
    // MoorKept, instead of by what the server sent would then read the wrong number of bits and
    // lose its place.
    eval(std::string("datablock vfxMooringData(MoorKept) { trackPosOnly = ") + (positionOnly ? "false" : "true") +
         "; }; datablock vfxMooringData(MoorGone) { trackPosOnly = " + (positionOnly ? "true" : "false") +
         "; }; new vfxMooring(Moor) { dataBlock = MoorKept; position = \"1 2 3\"; };");
    auto *server = block<vfxMooring>("Moor");
    ASSERT_NE(server, nullptr);
    vfxMooring *ghost = nullptr;
    // The ghost appears some frames later. Until then the index is negative and must not be
    // resolved.
    ASSERT_TRUE(frameUntil([&] {
      const S32 index = serverEnd->getGhostIndex(server);
      ghost = index >= 0 ? dynamic_cast<vfxMooring *>(client->resolveGhost(index)) : nullptr;
      return ghost != nullptr;
    }));
    ASSERT_EQ(ghost->getDataBlock(), block<GameBaseData>("MoorKept"));

    // Packed while the server holds MoorGone, with what follows it in a packet.
    ASSERT_TRUE(server->setDataBlock(block<GameBaseData>("MoorGone")));
    // Turned as well as moved, so that in the whole-transform case there is a real rotation on the
    // wire to be read past.
    MatrixF turned(EulerF(0.0f, 0.0f, 1.0f));
    turned.setPosition(Point3F(4, 5, 6));
    server->setTransform(turned);
    U8 update[1024] = {};
    BitStream out(update, sizeof(update));
    // Packed by hand with all mask bits set, so that the update holds everything, the block's id
    // included, and the same bytes can be read twice below.
    server->packUpdate(serverEnd, 0xFFFFFFFF, &out);
    // A marker right behind the update. It comes out as 0x5A if the reader stopped at exactly the
    // right bit; reading too little or too much gives other bits.
    out.writeInt(0x5A, 8);
    // The server's mooring goes back to the other block first, so that nothing uses MoorGone when
    // it is deleted. Both ends share one Sim, so after the delete the id in the update leads
    // nowhere for the client too.
    ASSERT_TRUE(server->setDataBlock(block<GameBaseData>("MoorKept")));
    eval("MoorGone.delete();");

    // Stands for a ghost seeing its first update: the flag is set by hand, and it is not
    // registered until it has been read, so it has no earlier block to fall back on.
    auto *fresh = new vfxMooring;
    fresh->setNetFlags(NetObject::IsGhost);
    for (vfxMooring *reader : {ghost, fresh}) {
      Lines lines;
      // Cleared for each reader, so that the check after the read sees the error of this read and
      // not one left from before.
      clearNetLastError();
      BitStream in(update, sizeof(update));
      reader->unpackUpdate(client, &in);
      EXPECT_EQ(in.readInt(8), 0x5A) << "read to the update's end";
      EXPECT_STREQ(getNetLastError(), "");
      EXPECT_TRUE(lines.mentions("vfxMooring::unpackUpdate: bad datablockId"));
      EXPECT_EQ(reader->getPosition(), Point3F(4, 5, 6));
    }
    EXPECT_EQ(ghost->getDataBlock(), block<GameBaseData>("MoorKept")) << "the ghost keeps its block";
    {
      Lines lines;
      // Registering after the unpack with no block found must still succeed, for a refusal here
      // would mean a failed ghost on a live connection.
      ASSERT_TRUE(fresh->registerObject()) << "a new ghost without its block still joins";
      EXPECT_TRUE(fresh->isBlocklessGhost());
      EXPECT_TRUE(lines.mentions("ghost without a data block"));
    }
    fresh->deleteObject();
    server->deleteObject();
    // Gives the deletion a frame to travel before the connection is checked.
    frame(32);
    ASSERT_EQ(GameConnection::getConnectionToServer(), client) << "the local client is still connected";
    // Both mooring blocks and the mooring are gone by now, so the second turn of the loop can use
    // the same names again.
    eval("MoorKept.delete();");
  }
}

TEST_F(VfxAdapter, AnEffectProjectileWatchesItsSourceOnce)
{
  vfxProjectile p;
  ShapeBase source;
  source.registerObject();
  p.init(Point3F(1, 2, 3), Point3F(0, 10, 0), &source);
  // The same source a second time must change nothing: the id and object stay, and one
  // unregistering further down is enough to clear them.
  p.init(Point3F(1, 2, 3), Point3F(0, 10, 0), &source);
  EXPECT_EQ(p.getSourceId(), S32(source.getId()));
  EXPECT_EQ(p.getSourceObject(), &source);
  p.init(Point3F(0, 0, 0), Point3F(0, 0, 1), nullptr);
  EXPECT_EQ(p.getSourceObject(), &source) << "no source keeps the old one";
  EXPECT_EQ(p.getCurrentPosition(), Point3F(0, 0, 0));
  // Taking the source out of the Sim tells those who watch it, which is how the projectile loses
  // its pointer. Without the watch it would keep the address of an object that is gone.
  source.unregisterObject();
  EXPECT_EQ(p.getSourceObject(), nullptr);
}

// A shot that outlives its effect is the mission's: deleting the mission's
// objects takes it, so it never ticks on a data block deleted after them.
TEST_F(VfxAdapter, AnEffectsShotInFlightGoesWithTheMission)
{
  run("datablock ProjectileData(FlightShot) { lifetime = 3200; muzzleVelocity = 20; };");
  // The group has to be registered under this name before the effect launches, because the shot
  // joins it when it is made.
  auto *cleanup = new SimGroup;
  cleanup->assignName("MissionCleanup");
  ASSERT_TRUE(cleanup->registerObject());
  auto w = wrap("FlightShot", "lifetime = 1;");
  ASSERT_NE(w, nullptr);
  auto *adapter = dynamic_cast<vfxEA_Projectile *>(w.get());
  ASSERT_NE(adapter, nullptr);
  w->update(0.03f);
  // Held apart from the adapter, so that it can tell whether the shot still exists once the
  // wrapper has been destroyed.
  SimObjectPtr<vfxProjectile> shot = adapter->getProjectile();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->getGroup(), cleanup);
  w.reset();
  ASSERT_TRUE(shot) << "the shot flies on after its effect";
  // Deleting a group deletes its members, and that alone ends the shot here, well within its 3200
  // ms.
  cleanup->deleteObject();
  EXPECT_FALSE(shot);
}

// ---- adapter timing -------------------------------------------------------------------------

TEST_F(VfxAdapter, AMachineGunFiresOnItsRounds)
{
  // The interval is 60 seconds over the rounds: 60 / 120 = 0.5. With 0 rounds there is nothing to
  // divide by, and the gun falls back to 0.2 seconds.
  eval("datablock vfxMachineGunData(Gun120) { roundsPerMinute = 120; };"
       "datablock vfxMachineGunData(Gun0) { roundsPerMinute = 0; };");
  auto w = wrap("Gun120", "lifetime = 10;");
  auto *gun = dynamic_cast<vfxEA_MachineGun *>(w.get());
  ASSERT_NE(gun, nullptr);
  EXPECT_FLOAT_EQ(gun->getShotInterval(), 0.5f);
  std::vector<F32> shotsAt;
  // The first update was the start's; steps of 1/8 s up to 2.2 s.
  for (S32 i = 1; i <= 17; ++i) {
    // The count is compared around each update, so a shot is dated by the step it came out on.
    const S32 before = gun->getShotCount();
    w->update(0.125f);
    if (gun->getShotCount() != before)
      shotsAt.push_back(F32(i) * 0.125f);
  }
  ASSERT_EQ(shotsAt.size(), 4u);
  // Step 4 lands exactly on 0.5 and does not fire; step 5, at 0.625, does, so the due time must be
  // passed, not just reached. Shots stay on the 0.5 grid instead of being timed from the last one:
  // counted from 0.625 the next would be due at 1.125 and come out at 1.25.
  const F32 want[] = {0.625f, 1.125f, 1.625f, 2.125f}; // the first update past 0.5, 1.0, 1.5, 2.0
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(shotsAt[i], want[i], 1e-4f);
  auto w0 = wrap("Gun0", "lifetime = 10;");
  EXPECT_FLOAT_EQ(dynamic_cast<vfxEA_MachineGun *>(w0.get())->getShotInterval(), 0.2f);
}

// Stands in for the choreographer that the damage effect reports to, and notes each hit with its
// number, area damage and moment.
class DamageChoreo : public vfxChoreographer {
public:
  void damageHook(const char *, const char *, U32, F32, U8 hit, F32 area, F32, const Point3F &, F32) override
  {
    hits.push_back(hit);
    areas.push_back(area);
    // The first hit comes from within the wrapper's start, before the test has been able to set
    // the pointer, so its time is recorded as -1.
    at.push_back(wrapper ? wrapper->getLifeElapsed() : -1);
  }
  vfxEffectWrapper *wrapper = nullptr;
  std::vector<U8> hits;
  std::vector<F32> areas, at;
};

TEST_F(VfxAdapter, DamageHitsAreSpreadOverTheLifetime)
{
  eval("datablock vfxDamageData(Dmg3) { directDamage = 2; directDamageRepeats = 3; areaDamage = 9; };");
  struct Row {
    F32 lifetime;
    std::vector<F32> at;
  };
  // These are the steps on which the hits come out, not the moments they fall due, as the wrapper
  // is updated in steps of 0.25. A lifetime of 0.9 still fits all three hits, at 0, 0.25 and 0.5.
  const Row rows[] = {{2.5f, {0, 1, 2}}, {0.9f, {0, 0.25f, 0.5f}}};
  for (const Row &row : rows) {
    // Declared before the wrapper so that it outlives it, and made anew for each row so that the
    // lists start empty.
    DamageChoreo choreo;
    auto w = wrap("Dmg3", "lifetime = " + std::to_string(row.lifetime) + ";", &choreo);
    choreo.wrapper = w.get();
    // start made the first update (hit 0 at life 0); then 0.25 s steps.
    while (!w->isDone() && w->getLifeElapsed() < 3)
      w->update(0.25f);
    // Fatal, as the loop below indexes three entries of each list.
    ASSERT_EQ(choreo.hits.size(), 3u) << row.lifetime;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(choreo.hits[i], i);
      if (i > 0) { // the first came with the start's update
        EXPECT_NEAR(choreo.at[i], row.at[i], 1e-4f) << row.lifetime << " hit " << i;
      }
      EXPECT_FLOAT_EQ(choreo.areas[i], i == 0 ? 9.0f : 0.0f) << "area damage with the first hit only";
    }
    EXPECT_TRUE(w->isDone());
  }
}

TEST_F(VfxAdapter, OneShotsWithoutAConnectionAreDeletedAndDone)
{
  // No local connection is made in this case, so a launched explosion or debris has no client to
  // belong to. The effect must then clear up after itself and not wait for it.
  eval("datablock ExplosionData(NoConBoom) { lifetimeMS = 100; };"
       "datablock DebrisData(NoConBit) { lifetime = 1; };");
  for (const char *effect : {"NoConBoom", "NoConBit"}) {
    auto w = wrap(effect, "");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isDone()) << effect << " launched at its first update";
    w->cleanup(false);
  }
  // Made in onStart and never launched: the adapter deletes it (LeakSanitizer
  // sees the rest).
  auto w = wrap("NoConBoom", "delay = 5;");
  // With a delay of 5 the start's update does not launch anything yet, so the cleanup meets an
  // object that was made but never handed over.
  EXPECT_FALSE(w->isDone());
  w->cleanup(false);
}

TEST_F(VfxAdapter, AnEmitterEffectFeedsItsEmitterAndLetsItPlayOut)
{
  eval("datablock ParticleData(FeedP) { lifetimeMS = 5000; };"
       "datablock ParticleEmitterData(FeedE) { particles = FeedP; ejectionPeriodMS = 10; };");
  GameConnection *client = connectLocal();
  auto w = wrap("FeedE", "lifetime = 1; fadeInTime = 0.5;");
  auto *fx = dynamic_cast<vfxEA_ParticleEmitter *>(w.get());
  ASSERT_NE(fx, nullptr);
  SimObjectPtr<ParticleEmitter> emitter = fx->getEmitter();
  ASSERT_TRUE(emitter);
  w->update(0.25f);
  // A quarter second into a fade-in of 0.5 is half way: 0.25 / 0.5 = 0.5.
  EXPECT_NEAR(emitter->getFade(), 0.5f, 1e-5f);
  EXPECT_GT(emitter->getParticles().size(), 0u);
  // The particles live for 5 seconds, far longer than the effect. The emitter must therefore
  // survive both the cleanup and the wrapper, marked to delete itself once its last particle is
  // gone.
  w->cleanup(false);
  w.reset();
  ASSERT_TRUE(emitter);
  EXPECT_TRUE(emitter->isDeletingWhenEmpty());
  client->deleteObject();
}

// The camera object at a distance from the effect: no shake at the radius,
// the whole amplitude at 0; the camera comes back to where it stood, the
// offsets never adding up.
TEST_F(VfxAdapter, ACameraShakeFallsOffWithDistanceAndLeavesTheCameraWhereItWas)
{
  eval("datablock vfxCameraShakeData(NearShake) { radius = 10; amplitude = \"1 1 1\"; frequency = \"7 9 11\"; };"
       "datablock vfxEffectWrapperData(NearShakeFx) { effect = NearShake; posConstraint = \"quake\"; "
       "posConstraint2 = \"viewer\"; lifetime = 2; };");
  auto *data = block<vfxEffectWrapperData>("NearShakeFx");
  ASSERT_NE(data, nullptr);
  // The radius itself is already outside: at 10 of 10 no shake is made. At 5 the amplitude is 1 /
  // (6 * 6), about 0.028 and far below one half, so the falloff is much steeper than linear.
  const struct {
    F32 distance;
    bool shakes;
    F32 amplitude;
  } rows[] = {{10, false, 0}, {12, false, 0}, {0, true, 1}, {5, true, 1.0f / 36.0f}};
  for (const auto &row : rows) {
    // Both objects are declared before the choreographer whose constraints point at them, so they
    // are destroyed after it.
    ShapeBase source, camera;
    source.setPosition(Point3F(0, 0, 0));
    camera.setPosition(Point3F(row.distance, 0, 0));
    vfxChoreographer choreo;
    // The names must be those of posConstraint and posConstraint2 in the block: the effect shakes
    // from the first and moves the second.
    choreo.addObjectConstraint(&source, "quake");
    choreo.addObjectConstraint(&camera, "viewer");
    // The order matters: the objects are added, the constraints built from the block's specs and
    // then set up, and last comes the wrapper, which finds its positions through the manager.
    std::vector<vfxConstraintDef> specs = {data->posSpec, data->pos2Spec};
    choreo.getConstraintMgr()->buildConstraints(specs, false);
    choreo.setupDynamicConstraints();
    std::unique_ptr<vfxEffectWrapper> w(vfxEffectWrapper::create(&choreo, data, choreo.getConstraintMgr(), 1.0f));
    w->applyTimeFactor();
    w->start(0);
    auto *fx = dynamic_cast<vfxEA_CameraShake *>(w.get());
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->getShake() != nullptr, row.shakes) << row.distance;
    if (!row.shakes)
      continue;
    EXPECT_NEAR(fx->getShake()->mStartAmp.x, row.amplitude, 1e-5f) << row.distance;
    const Point3F rest(row.distance, 0, 0);
    F32 farthest = 0;
    // 40 steps of 0.025 make one second, half of the lifetime, so the camera is still shaking when
    // the loop ends and the cleanup has an offset to undo.
    for (int i = 0; i < 40; ++i) {
      w->update(0.025f);
      farthest = std::max(farthest, (camera.getPosition() - rest).len());
    }
    EXPECT_GT(farthest, 0.0f) << "the camera moved";
    // An amplitude of 1 on all three axes has a length of about 1.73, rounded up to 1.8, and the 2
    // leaves headroom: the limit is 3.6 at distance 0 and 0.1 at distance 5. Offsets piling up
    // over 40 updates could run past that.
    EXPECT_LT(farthest, 2.0f * row.amplitude * 1.8f) << "by the shake, not by offsets added up";
    w->cleanup(false);
    EXPECT_NEAR((camera.getPosition() - rest).len(), 0.0f, 1e-4f) << "back where it stood";
  }
}

// The volume-light effect makes its shaft with the data's settings where
// the effect stands, fades its light in and deletes it at the end.
TEST_F(VfxAdapter, AVolumeLightEffectMakesItsShaftWhereTheEffectIs)
{
  run("datablock vfxXM_WorldOffsetData(VolLift) { worldOffset = \"5 6 7\"; };"
      "datablock vfxVolumeLightData(VolShaft) { LightOn = true; Texture = \"volShaftTexture\"; lpDistance = 3;"
      " ShootDistance = 9; Xextent = 2; Yextent = 4; SubdivideU = 5; SubdivideV = 7;"
      " FootColour = \"0.6 0.2 0.8 0.5\"; TailColour = \"0.1 0 0.2 0\"; };");
  // There is no choreographer and so no constraint to place the effect. The modifier's world
  // offset alone puts it at 5 6 7, which the position checks below look for.
  auto w = wrap("VolShaft", "lifetime = 2; fadeInTime = 1; xfmModifiers[0] = VolLift;");
  auto *fx = dynamic_cast<vfxEA_VolumeLight *>(w.get());
  ASSERT_NE(fx, nullptr);
  // A pointer that clears itself, since the last check asks whether the cleanup has deleted the
  // shaft.
  SimObjectPtr<volumeLight> shaft = dynamic_cast<volumeLight *>(fx->getLightObject());
  ASSERT_TRUE(shaft) << "made at the first update";
  EXPECT_TRUE(shaft->isClientObject());
  EXPECT_STREQ(shaft->mTextureName, "volShaftTexture");
  EXPECT_FLOAT_EQ(shaft->mLpDistance, 3);
  EXPECT_FLOAT_EQ(shaft->mShootDistance, 9);
  EXPECT_FLOAT_EQ(shaft->mXextent, 2);
  EXPECT_FLOAT_EQ(shaft->mYextent, 4);
  EXPECT_EQ(shaft->mSubdivideU, 5);
  EXPECT_EQ(shaft->mSubdivideV, 7);
  EXPECT_NEAR(shaft->mFootColour.blue, 0.8f, 1e-5f);
  EXPECT_NEAR(shaft->mTailColour.blue, 0.2f, 1e-5f);
  EXPECT_EQ(shaft->getWorldBox().max.x - shaft->getWorldBox().min.x, 4.0f) << "the box of its extents";
  w->update(0.5f);
  EXPECT_NEAR(shaft->mBrightnessMultiplier, 0.5f, 1e-5f) << "half way through the fade-in";
  // Placed and drawn where the effect is.
  EXPECT_EQ(shaft->getRenderTransform().getPosition(), Point3F(5, 6, 7));
  EXPECT_EQ(shaft->getPosition(), Point3F(5, 6, 7));
  // Out of scope the shaft is switched off but kept; it goes with the cleanup.
  fx->setInScope(false);
  EXPECT_FALSE(shaft->isEnabled());
  w->cleanup(false);
  EXPECT_FALSE(shaft) << "deleted with the effect";
}

// ---- the whole path over the in-process connection ------------------------------------------

TEST_F(VfxAdapter, AnEffectronOfEveryClientKindPlaysAndLeavesNothing)
{
  // The four client effects last 0.5 seconds inside an effectron of 1 second with one loop, so
  // they all end on their own and the test just has to wait.
  eval("datablock ParticleData(AllP) { lifetimeMS = 200; };"
       "datablock ParticleEmitterData(AllE) { particles = AllP; ejectionPeriodMS = 20; };"
       "datablock AudioDescription(AllSoundDesc) { volume = 1; isLooping = false; };"
       "datablock AudioProfile(AllSound) { filename = \"none.wav\"; description = AllSoundDesc; };"
       "datablock vfxLightData(AllLight) { type = Point; color = \"1 1 0 1\"; radius = 4; };"
       "datablock vfxModelData(AllModel) { category = \"fx\"; };"
       "datablock ProjectileData(AllShot) { lifetime = 320; muzzleVelocity = 20; };"
       "datablock vfxEffectWrapperData(AllEmitFx) { effect = AllE; lifetime = 0.5; };"
       "datablock vfxEffectWrapperData(AllSoundFx) { effect = AllSound; lifetime = 0.5; };"
       "datablock vfxEffectWrapperData(AllLightFx) { effect = AllLight; lifetime = 0.5; fadeOutTime = 0.2; };"
       "datablock vfxEffectWrapperData(AllModelFx) { effect = AllModel; lifetime = 0.5; };"
       "datablock vfxEffectWrapperData(AllShotFx) { effect = AllShot; posConstraint2 = \"\"; };"
       "datablock vfxEffectronData(AllFx) { duration = 1; numLoops = 1; addEffect = AllEmitFx; addEffect = AllSoundFx;"
       " addEffect = AllLightFx; addEffect = AllModelFx; addEffect = AllShotFx; };");
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  server->activateGhosting();
  vfx::syncToNewClient(server);
  // Taken before the effect starts, as the baseline the ghost count has to return to.
  const S32 ghostsBefore = server->getGhostsActive();

  SimObjectPtr<vfxEffectron> fx = vfxEffectron::start(block<vfxEffectronData>("AllFx"));
  ASSERT_TRUE(fx);
  // While it plays the client holds a light and a model, the server a projectile.
  bool sawLight = false, sawModel = false, sawShot = false;
  // The three sightings are remembered from frame to frame, because the light, the model and the
  // shot need not all exist in the same one.
  ASSERT_TRUE(frameUntil([&] {
    for (SimObject *o : *client) {
      sawLight = sawLight || dynamic_cast<vfxLight *>(o);
      sawModel = sawModel || dynamic_cast<vfxModel *>(o);
    }
    // The effectron, its phrase or the current effect list may be missing in any given frame, so
    // each is checked before the next is reached.
    if (fx && fx->getPhrase() && fx->getPhrase()->getCurrent())
      for (U32 i = 0; i < fx->getPhrase()->getCurrent()->count(); ++i)
        if (auto *p = dynamic_cast<vfxEA_Projectile *>(fx->getPhrase()->getCurrent()->at(i)))
          sawShot = sawShot || p->getProjectile() != nullptr;
    return sawLight && sawModel && sawShot;
  }));
  // Waits from the server outward: first the effectron itself goes, then its ghosts, then the
  // client's choreographers. Leftovers are counted after that, when a light or model still there
  // is a real leak.
  ASSERT_TRUE(frameUntil([&] { return !fx; }));
  ASSERT_TRUE(frameUntil([&] { return server->getGhostsActive() == ghostsBefore; }));
  ASSERT_TRUE(frameUntil([&] { return vfx::getClientChoreographerCount() == 0; }));
  U32 lights = 0, models = 0;
  for (SimObject *o : *client) {
    lights += dynamic_cast<vfxLight *>(o) != nullptr;
    models += dynamic_cast<vfxModel *>(o) != nullptr;
  }
  EXPECT_EQ(lights, 0u);
  EXPECT_EQ(models, 0u);
  EXPECT_EQ(vfx::getClientChoreographerCount(), 0u);
  client->deleteObject();
}

// The path emitter type: one particle per path each time, on the path
// (scaled by its multiplier, turned with the emitter), leaving in the
// direction its origin rule gives.
TEST_F(VfxAdapter, PathEmittersThrowAlongTheirPaths)
{
  // The path runs straight up from the origin for 8 units. LongPath has the same points doubled by
  // mult, so it must reach 16.
  run("datablock vfxPathData(LinePath) { points = \"0 0 0 0 0 8\"; };"
      "datablock vfxPathData(LongPath) { points = \"0 0 0 0 0 8\"; mult = 2; };"
      "datablock ParticleData(PathDot) { lifetimeMS = 5000; };");
  struct Case {
    const char *fields;
    bool turned;     // the emitter turned a quarter about y: up becomes +x
    F32 length;      // the furthest a particle sits from the origin
    Point3F direction;
  };
  // The origin rule decides the direction. With origin it is away from the emitter; with vector it
  // is the given vector at unit length, so 0 3 0 becomes 0 1 0; with point it is away from that
  // point, and 0 0 20 lies above the path, so particles head down; with tangent it follows the
  // path.
  const Case cases[] = {
      {"paths = \"LinePath\"; pathOrigin = \"origin\";", false, 8, Point3F(0, 0, 1)},
      {"paths = \"LongPath\"; pathOrigin = \"origin\";", false, 16, Point3F(0, 0, 1)},
      {"paths = \"LinePath\"; pathOrigin = \"vector\"; vector = \"0 3 0\";", false, 8, Point3F(0, 1, 0)},
      {"paths = \"LinePath\"; pathOrigin = \"point\"; vector = \"0 0 20\";", false, 8, Point3F(0, 0, -1)},
      {"paths = \"LinePath\"; pathOrigin = \"tangent\";", false, 8, Point3F(0, 0, 1)},
      {"paths = \"LinePath\"; pathOrigin = \"origin\";", true, 8, Point3F(1, 0, 0)},
  };
  S32 n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string name = "PathE" + std::to_string(++n);
    // Without ejection velocity or variance the particles stay where they were put, so their
    // positions show the path itself.
    run("datablock ParticleEmitterData(" + name + ") { particles = PathDot; emitterType = \"path\"; " + c.fields +
        " ejectionPeriodMS = 10; ejectionVelocity = 0; velocityVariance = 0; };");
    ParticleEmitter *emitter = new ParticleEmitter;
    emitter->setDataBlock(block<GameBaseData>(name));
    ASSERT_TRUE(emitter->registerObject());
    EXPECT_EQ(emitter->getPathCount(), 1u);
    MatrixF turn(true);
    if (c.turned)
      turn.set(EulerF(0, -M_PI_F / 2, 0));
    emitter->setTransform(turn);
    // 200 ms at one particle per 10 ms is about 20; the check below asks for 15, leaving room for
    // how the first and last are counted.
    emitter->emitParticles(Point3F(0, 0, 0), false, Point3F(0, 0, 1), Point3F(0, 0, 0), 200);
    ASSERT_GE(emitter->getParticles().size(), 15u);
    F32 furthest = 0;
    for (const ParticleEmitter::Particle &p : emitter->getParticles()) {
      Point3F along = c.turned ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
      // Splits the position into its distance along the expected line and a remainder across it,
      // which must be close to zero.
      const F32 d = mDot(p.pos, along);
      EXPECT_LT((p.pos - along * d).len(), 0.05f) << "on the path's line";
      furthest = std::max(furthest, d);
      // The particles do not move, so their direction is read from here and not from a velocity. A
      // dot product above 0.999 allows under 3 degrees between unit vectors.
      const Point3F &v = p.orientDir;
      EXPECT_GT(mDot(v, c.direction), 0.999f) << v.x << " " << v.y << " " << v.z;
    }
    // The particles must spread over most of the path and never pass its end. For the doubled path
    // the lower bound is 11.2, beyond the 8 of the plain one, so a multiplier that had no effect
    // would fail.
    EXPECT_GT(furthest, c.length * 0.7f);
    EXPECT_LE(furthest, c.length + 0.1f);
    emitter->deleteObject();
  }
}

} // namespace
