// Audio emitters (what the server sends their ghosts, the ghost's sound and
// its controlled loops) and the ambient audio manager (interior sounds,
// power sounds, outside emitters fading as the listener goes in).
#include <gtest/gtest.h>

#include "audio/ambientAudio.h"
#include "audio/audioDataBlock.h"
#include "audio/audioEmitter.h"
#include "audio/openal.h"
#include "audioTestUtil.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "sim/sceneObject.h"

namespace {

// The listener's camera for the ambient manager.
MatrixF gCamera(true);
// The success flag cameraTransform returns. Clearing it makes the ambient manager see no camera,
// and SetUp sets it again because this global outlives a single test.
bool gHaveCamera = true;
// SetUp installs this as AmbientAudioManager::smCameraTransform. It writes the matrix even when it
// returns false, so only the return value tells whether there is a camera.
bool cameraTransform(MatrixF *transform)
{
  *transform = gCamera;
  return gHaveCamera;
}

// A client interior: a box that answers rays with a chosen surface.
class TestInterior : public SceneObject, public AmbientInterior {
  typedef SceneObject Parent;

public:
  TestInterior()
  {
    mTypeMask = 0x80;
    // The flag has to be in place before registerObject leads to onAdd, so the constructor sets
    // it.
    setNetFlags(IsGhost);
  }
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    // The box reaches from z -10 up to z 0, so a camera at (0, 0, 5) has its top face below it,
    // while one at (500, 500, 5) has nothing below. The world box is worked out from mObjBox, so
    // the order is box, resetWorldBox, then addToScene.
    mObjBox = Box3F(-10, -10, -10, 10, 10, 0); // a floor at z 0
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override
  {
    // Undoes onAdd in reverse: out of the scene first, then the parent's own removal.
    removeFromScene();
    Parent::onRemove();
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    // The box test fills in the hit, and then the face is replaced by the one the test picked.
    // getSurfaceFlags ignores its argument, so surfaceFlags applies whichever face is reported.
    if (!castRayOnBox(start, end, info))
      return false;
    info->face = face;
    return true;
  }
  AudioProfile *getAmbientProfile() override { return profile; }
  bool isAlarmOn() override { return alarm; }
  U32 getSurfaceFlags(S32) override { return surfaceFlags; }
  F32 getPointInsideScale(const Point3F &) override { return inside; }
  const MatrixF &getAmbientTransform() override { return getTransform(); }
  SimObject *getAmbientObject() override { return this; }

  AudioProfile *profile = nullptr;
  bool alarm = false;
  U32 surfaceFlags = 0;
  // How far inside the listener counts as being, whatever the point asked about. With 0.75 the
  // tests expect an outside scale of 1 - 0.75 = 0.25.
  F32 inside = 0.75f;
  S32 face = 0;
};

// Runs each test with audio started and the camera hook installed. The ambient manager is a
// global, so whatever a test leaves in it has to be undone in TearDown.
struct EmitterTest : AudioTest {
  void SetUp() override
  {
    AudioTest::SetUp();
    startAudio();
    AmbientAudioManager::smCameraTransform = cameraTransform;
    gHaveCamera = true;
    gCamera.identity();
  }
  void TearDown() override
  {
    // The manager lets go of its sounds, profiles and camera hook while the audio layer is still
    // up; the base TearDown comes last.
    gAmbientAudioManager.stopSounds();
    gAmbientAudioManager.setPowerProfiles(nullptr, nullptr);
    AmbientAudioManager::smCameraTransform = nullptr;
    AudioTest::TearDown();
  }

  // Fields are set before registerObject, so the object already has them when onAdd runs. They are
  // applied in list order, and values are text, as a script would give them.
  template <class T> T *add(T *object, const std::vector<std::pair<const char *, std::string>> &fields = {})
  {
    for (const auto &[name, value] : fields)
      object->setDataField(StringTable->insert(name), nullptr, value.c_str());
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
  AudioEmitter *server(const std::vector<std::pair<const char *, std::string>> &fields = {})
  {
    return add(new AudioEmitter, fields);
  }
  // Writes one update of the server object and reads it into the ghost
  // (made and added on the first, initial, update).
  AudioEmitter *send(AudioEmitter *from, AudioEmitter *ghost, U32 mask)
  {
    // Writer and reader share this one buffer. The error flag checked after reading shows a ghost
    // that tried to read more than the buffer holds.
    U8 buffer[2048];
    BitStream out(buffer, sizeof(buffer));
    from->packUpdate(nullptr, mask, &out);
    BitStream in(buffer, sizeof(buffer));
    if (!ghost) {
      ghost = new AudioEmitter;
      // The ghost flag comes before unpackUpdate and registerObject, so both already see a client
      // object.
      ghost->setNetFlags(NetObject::IsGhost);
      ghost->unpackUpdate(nullptr, &in);
      // Taken between unpacking and registering, so it shows exactly what the packet brought.
      // Later updates go through the other branch and leave lastDirty as it was.
      lastDirty = ghost->getDirty();
      EXPECT_TRUE(ghost->registerObject());
      Sim::getRootGroup()->addObject(ghost);
    } else {
      ghost->unpackUpdate(nullptr, &in);
    }
    EXPECT_FALSE(in.getErrorFlag());
    return ghost;
  }
  // A data block profile (ids in the data block range, as the wire form wants).
  AudioProfile *profile(const char *name, const std::string &file)
  {
    // Builds two data blocks, for example HumDesc and Hum. The description comes first because the
    // profile refers to it by name. The file path goes into a quoted script string unescaped, so
    // it must not contain quotes.
    const std::string script = std::string("datablock AudioDescription(") + name +
                               "Desc) { volume = 0.5; is3D = 1; };" + "datablock AudioProfile(" + name +
                               ") { filename = \"" + file + "\"; description = " + name + "Desc; };";
    Con::evaluate(script.c_str());
    // The lookup is by name, so each call within a test needs a name of its own. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    AudioProfile *p = dynamic_cast<AudioProfile *>(Sim::findObject(name));
    EXPECT_TRUE(p) << name;
    return p;
  }
  U32 lastDirty = 0;
};

TEST_F(EmitterTest, TheInitialUpdateLeavesOutWhatEqualsTheDefaults)
{
  // Fields set on the server emitter, and the exact mask the ghost must report after its first
  // update.
  struct Case {
    std::vector<std::pair<const char *, std::string>> fields;
    U32 received;
  };
  const std::string file = sound("tone440.wav");
  // The transform bit is expected in every row, even the one with no fields set. The other bits
  // appear just for values that differ from the defaults.
  const Case cases[] = {
      {{}, AudioEmitter::DirtyTransform},
      {{{"fileName", file}}, AudioEmitter::DirtyTransform | AudioEmitter::DirtyFilename},
      {{{"fileName", file}, {"volume", "0.5"}, {"outsideAmbient", "0"}},
       AudioEmitter::DirtyTransform | AudioEmitter::DirtyFilename | AudioEmitter::DirtyVolume |
           AudioEmitter::DirtyOutsideAmbient},
      // A 2-D sound sends is3D and none of the 3-D fields.
      {{{"is3D", "0"}, {"maxDistance", "50"}}, AudioEmitter::DirtyTransform | AudioEmitter::DirtyIs3D},
      {{{"loopCount", "2"}}, AudioEmitter::DirtyTransform | AudioEmitter::DirtyLoopCount},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.received);
    // Passing nullptr makes a fresh ghost for each row, so lastDirty is that row's own mask.
    AudioEmitter *ghost = send(server(c.fields), nullptr, AudioEmitter::InitialUpdateMask);
    EXPECT_EQ(lastDirty, c.received);
    ghost->deleteObject();
  }
}

TEST_F(EmitterTest, TheServerEmitterKeepsItsValuesInRangeNegativesIncluded)
{
  struct Case {
    std::vector<std::pair<const char *, std::string>> fields;
    const char *field;
    const char *expected;
  };
  // Cone angles are held to 0..360, and the outside angle is never less than the inside one: 500
  // inside becomes 360, which lifts an outside angle of 90 to 360. Loop gaps work alike: a lower
  // gap of 400 lifts an upper gap of 100 to 400.
  const Case cases[] = {
      {{{"is3D", "1"}, {"coneInsideAngle", "-20"}, {"coneOutsideAngle", "-10"}}, "coneInsideAngle", "0"},
      {{{"is3D", "1"}, {"coneInsideAngle", "-20"}, {"coneOutsideAngle", "-10"}}, "coneOutsideAngle", "0"},
      {{{"is3D", "1"}, {"coneInsideAngle", "500"}, {"coneOutsideAngle", "90"}}, "coneOutsideAngle", "360"},
      {{{"minLoopGap", "-300"}, {"maxLoopGap", "-100"}}, "minLoopGap", "0"},
      {{{"minLoopGap", "-300"}, {"maxLoopGap", "-100"}}, "maxLoopGap", "-100"},
      {{{"minLoopGap", "400"}, {"maxLoopGap", "100"}}, "maxLoopGap", "400"},
  };
  for (const Case &c : cases) {
    AudioEmitter *emitter = server(c.fields);
    // Reads the value back as text through the field system, so what is compared is what a script
    // would see after registration.
    EXPECT_STREQ(emitter->getDataField(StringTable->insert(c.field), nullptr), c.expected) << c.field;
    emitter->deleteObject();
  }
}

TEST_F(EmitterTest, TheGhostPlaysAndAPositionChangeOnlyMovesTheSound)
{
  AudioEmitter *emitter = server({{"fileName", sound("tone440.wav")}, {"type", "40"}});
  AudioEmitter *ghost = send(emitter, nullptr, AudioEmitter::InitialUpdateMask);
  const AUDIOHANDLE handle = ghost->getHandle();
  ASSERT_NE(handle, NULL_AUDIOHANDLE);
  EXPECT_TRUE(alxSourceIsPlaying(handle));
  EXPECT_EQ(ghost->getValues().type, 0); // a type above 31 arrives as 0

  MatrixF moved(true);
  // Column 3 of the matrix is the position. The handle must survive the move, since a new sound
  // would start again from its beginning.
  moved.setColumn(3, Point3F(5, 6, 7));
  emitter->setTransform(moved);
  send(emitter, ghost, AudioEmitter::TransformUpdateMask);
  EXPECT_EQ(ghost->getHandle(), handle);
  F32 x = 0, y = 0, z = 0;
  alxSourceGetFloat3(handle, AL_POSITION, &x, &y, &z);
  EXPECT_EQ(Point3F(x, y, z), Point3F(5, 6, 7));

  // A changed volume adjusts the same sound; a changed file makes a new one.
  emitter->inspectPreApply();
  emitter->setDataField(StringTable->insert("volume"), nullptr, "0.25");
  // The edit sits between inspectPreApply and inspectPostApply, and the DirtyUpdateMask update
  // that follows carries the change to the ghost.
  emitter->inspectPostApply();
  send(emitter, ghost, AudioEmitter::DirtyUpdateMask);
  EXPECT_EQ(ghost->getHandle(), handle);
  EXPECT_FLOAT_EQ(ghost->getVolume(), 0.25f);
  emitter->inspectPreApply();
  emitter->setDataField(StringTable->insert("fileName"), nullptr, sound("tone660_stereo.wav").c_str());
  emitter->inspectPostApply();
  send(emitter, ghost, AudioEmitter::DirtyUpdateMask);
  EXPECT_NE(ghost->getHandle(), handle);
  // The old sound must have stopped, or both files would be heard together.
  EXPECT_FALSE(alxSourceIsPlaying(handle));
}

TEST_F(EmitterTest, WithTheProfilesDescriptionTheEmittersOwnValuesAreNotSent)
{
  AudioProfile *p = profile("EmitterProfile", sound("tone440.wav"));
  AudioEmitter *emitter = server({{"profile", std::to_string(p->getId())}, {"useProfileDescription", "1"}});
  AudioEmitter *ghost = send(emitter, nullptr, AudioEmitter::InitialUpdateMask);
  // An exact match: no volume, distance or file name bit may come along with the profile.
  EXPECT_EQ(lastDirty, AudioEmitter::DirtyTransform | AudioEmitter::DirtyProfile |
                           AudioEmitter::DirtyUseProfileDescription);
  EXPECT_NE(ghost->getHandle(), NULL_AUDIOHANDLE);

  emitter->inspectPreApply();
  emitter->setDataField(StringTable->insert("volume"), nullptr, "0.1");
  emitter->setDataField(StringTable->insert("maxDistance"), nullptr, "10");
  emitter->inspectPostApply();
  send(emitter, ghost, AudioEmitter::DirtyUpdateMask);
  // These are the ghost's own untouched defaults, not the 0.1 and 10 set on the server, nor the
  // 0.5 of the profile's description.
  EXPECT_FLOAT_EQ(ghost->getVolume(), 1.0f);
  EXPECT_FLOAT_EQ(ghost->getValues().maxDistance, 100.0f);
}

TEST_F(EmitterTest, AControlledLoopPlaysOnceAndThenLoopCountTimesMoreAfterItsGaps)
{
  // Two seconds of silence at 8 kHz.
  const std::string file = writeSound("two.wav", makeWav(8000, 1, 8, std::vector<U8>(16000, 128)));
  AudioEmitter *emitter =
      server({{"fileName", file}, {"loopCount", "2"}, {"minLoopGap", "1000"}, {"maxLoopGap", "3000"}});
  AudioEmitter *ghost = send(emitter, nullptr, AudioEmitter::InitialUpdateMask);
  EXPECT_EQ(ghost->getLoopsLeft(), 2);

  // Starts at 1 for the play begun when the ghost was added; loopCount counts only the repeats
  // after it.
  U32 plays = 1;
  // Rounds 0 and 1 each restart the sound, taking the loops left from 2 to 0, and round 2 leaves
  // through the break. The limit of 5 only keeps a loop that never runs out from hanging the test.
  for (S32 round = 0; round < 5; round++) {
    const AUDIOHANDLE playing = ghost->getHandle();
    const U32 event = ghost->getLoopEventId();
    ASSERT_TRUE(Sim::isEventPending(event)) << round;
    // length + lower gap + a random gap within [lower, upper]
    const S32 left = Sim::getEventTimeLeft(event);
    // 16000 one-byte samples at 8000 Hz last 2000 ms. With the lower gap of 1000 and a random gap
    // of 1000 to 3000, the wait lies between 4000 and 6000 ms.
    EXPECT_GE(left, 2000 + 1000 + 1000);
    EXPECT_LE(left, 2000 + 1000 + 3000);
    // The test calls processLoopEvent itself, so the scheduled event is cancelled first; otherwise
    // it could run a second time.
    Sim::cancelEvent(event);
    if (ghost->getLoopsLeft() == 0) {
      // The repeats are used up: the event does nothing.
      ghost->processLoopEvent();
      EXPECT_EQ(ghost->getHandle(), playing);
      // An unchanged id shows that no further event was scheduled.
      EXPECT_EQ(ghost->getLoopEventId(), event);
      break;
    }
    // While the sound still plays the emitter polls every 50 ms.
    ghost->processLoopEvent();
    EXPECT_EQ(Sim::getEventTimeLeft(ghost->getLoopEventId()), 50);
    EXPECT_EQ(ghost->getHandle(), playing);
    Sim::cancelEvent(ghost->getLoopEventId());
    // Stands in for the sound reaching its end, so the test need not wait two seconds a round.
    alxStopSource(playing);
    ghost->processLoopEvent();
    ASSERT_NE(ghost->getHandle(), playing);
    EXPECT_TRUE(alxSourceIsPlaying(ghost->getHandle()));
    plays++;
  }
  EXPECT_EQ(plays, 3u);
  EXPECT_EQ(ghost->getLoopsLeft(), 0);
}

TEST_F(EmitterTest, OutsideEmittersFadeAsTheListenerGoesIntoAnInterior)
{
  AudioProfile *inside = profile("InteriorHum", sound("tone440.wav"));
  AudioEmitter *outdoor = send(server({{"fileName", sound("tone440.wav")}, {"volume", "0.8"}}), nullptr,
                               AudioEmitter::InitialUpdateMask);
  AudioEmitter *indoor = send(server({{"fileName", sound("tone440.wav")}, {"outsideAmbient", "0"}}), nullptr,
                              AudioEmitter::InitialUpdateMask);
  // Four emitters exist by now, two on the server and two ghosts, and only the ghosts are in the
  // manager's list.
  ASSERT_EQ(gAmbientAudioManager.getEmitters().size(), 2u);

  // Outside: nothing below the camera.
  gCamera.setColumn(3, Point3F(500, 500, 5));
  gAmbientAudioManager.update();
  EXPECT_EQ(gAmbientAudioManager.getOutsideScaleValue(), 1.0f);
  EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);

  TestInterior *interior = add(new TestInterior);
  interior->profile = inside;
  gCamera.setColumn(3, Point3F(0, 0, 5));
  gAmbientAudioManager.update();
  EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScaleValue(), 0.25f);
  const AUDIOHANDLE hum = gAmbientAudioManager.getInteriorSound();
  ASSERT_NE(hum, NULL_AUDIOHANDLE);
  F32 gain = 0;
  alxSourceGetFloat(outdoor->getHandle(), Audio::AL_GAIN_LINEAR, &gain);
  // The emitter's own volume times the outside scale: 0.8 * 0.25 = 0.2. The emitter with
  // outsideAmbient off keeps its full 1.0 below.
  EXPECT_NEAR(gain, 0.8f * 0.25f, 1e-4f);
  alxSourceGetFloat(indoor->getHandle(), Audio::AL_GAIN_LINEAR, &gain);
  EXPECT_NEAR(gain, 1.0f, 1e-4f);
  // The hum's level is checked only after another update, and is expected to equal the inside
  // scale of 0.75.
  gAmbientAudioManager.update();
  alxSourceGetFloat(hum, Audio::AL_GAIN_LINEAR, &gain);
  EXPECT_NEAR(gain, 0.75f, 1e-4f);

  // A floor whose surface is marked outside counts as outside.
  interior->surfaceFlags = 0x10;
  gAmbientAudioManager.update();
  EXPECT_EQ(gAmbientAudioManager.getOutsideScaleValue(), 1.0f);
  EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
  EXPECT_FALSE(alxSourceIsPlaying(hum));
  alxSourceGetFloat(outdoor->getHandle(), Audio::AL_GAIN_LINEAR, &gain);
  EXPECT_NEAR(gain, 0.8f, 1e-4f);

  // Without a camera the sounds stop and the scale stays.
  interior->surfaceFlags = 0;
  // Gets the interior sound going again, so that losing the camera has something to stop.
  gAmbientAudioManager.update();
  ASSERT_NE(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
  gHaveCamera = false;
  gAmbientAudioManager.update();
  EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
  // Still 1 - 0.75 from the last update that had a camera.
  EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScaleValue(), 0.25f);

  outdoor->deleteObject();
  EXPECT_EQ(gAmbientAudioManager.getEmitters().size(), 1u);
  interior->deleteObject();
}

TEST_F(EmitterTest, TheAlarmSwapsTheInteriorSoundForThePowerSounds)
{
  AudioProfile *hum = profile("Hum", sound("tone440.wav"));
  AudioProfile *down = profile("PowerDown", sound("tone660_stereo.wav").c_str());
  AudioProfile *up = profile("PowerUp", sound("tone660_stereo.wav").c_str());
  // The power-up profile is the first argument and power-down the second.
  call({"setPowerAudioProfiles", std::to_string(up->getId()), std::to_string(down->getId())});
  EXPECT_EQ(gAmbientAudioManager.getPowerUpProfile(), up);
  TestInterior *interior = add(new TestInterior);
  interior->profile = hum;
  gCamera.setColumn(3, Point3F(0, 0, 5));
  gAmbientAudioManager.update();
  const AUDIOHANDLE humming = gAmbientAudioManager.getInteriorSound();
  ASSERT_NE(humming, NULL_AUDIOHANDLE);

  interior->alarm = true;
  // One update does both steps: it stops the hum and starts the power-down sound.
  gAmbientAudioManager.update();
  EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
  EXPECT_FALSE(alxSourceIsPlaying(humming));
  const AUDIOHANDLE powerDown = gAmbientAudioManager.getPowerSound();
  EXPECT_NE(powerDown, NULL_AUDIOHANDLE);

  // Back on: the power-up sound plays, and the hum waits for it to end.
  interior->alarm = false;
  gAmbientAudioManager.update();
  const AUDIOHANDLE powerUp = gAmbientAudioManager.getPowerSound();
  EXPECT_NE(powerUp, powerDown);
  EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
  alxStopSource(powerUp);
  gAmbientAudioManager.update(); // the finished power sound is forgotten
  EXPECT_EQ(gAmbientAudioManager.getPowerSound(), NULL_AUDIOHANDLE);
  // It takes two updates to get the hum back: the one before only clears the ended power sound,
  // and this one starts the interior sound.
  gAmbientAudioManager.update();
  EXPECT_NE(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);

  // Names that are no profiles clear both.
  call({"setPowerAudioProfiles", "NoSuchThing", std::to_string(interior->getId())});
  // The second argument was the id of a real object, but one that is not an AudioProfile, so
  // finding an object is not enough.
  EXPECT_EQ(gAmbientAudioManager.getPowerUpProfile(), nullptr);
  EXPECT_EQ(gAmbientAudioManager.getPowerDownProfile(), nullptr);
  interior->deleteObject();
}

} // namespace
