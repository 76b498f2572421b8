// The ambient audio manager and "setPowerAudioProfiles".
#include "audio/ambientAudio.h"

#include <algorithm>

#include "audio/audioDataBlock.h"
#include "audio/audioEmitter.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "sim/sceneObject.h"

// Balances the outside ambience against the interior below the camera. Each update casts a ray
// down from the camera to get an outside scale and an interior, then starts, stops or switches
// that interior's sounds and, if the scale changed, resets the gain of the registered outside
// emitters. Both sides share mOutsideScale: emitters play at their volume times the scale,
// interior sounds at one minus it. Until smCameraTransform is set, update only stops the
// interior's sounds.
AmbientAudioManager gAmbientAudioManager;
bool (*AmbientAudioManager::smCameraTransform)(MatrixF *transform) = nullptr;

namespace {
// Objects of interior type.
constexpr U32 kInteriorObjectType = 0x80;
// How far below the camera the ray looks for a floor.
constexpr F32 kRayDepth = 2000.0f;
// A surface flag that makes the floor count as outside.
constexpr U32 kOutsideSurfaceFlag = 0x10;
} // namespace

AudioProfile *AmbientAudioManager::getPowerUpProfile() const
{
  return dynamic_cast<AudioProfile *>(mPowerUp.getObject());
}

AudioProfile *AmbientAudioManager::getPowerDownProfile() const
{
  return dynamic_cast<AudioProfile *>(mPowerDown.getObject());
}

void AmbientAudioManager::setPowerProfiles(AudioProfile *up, AudioProfile *down)
{
  mPowerUp = up;
  mPowerDown = down;
}

AmbientInterior *AmbientAudioManager::currentInterior()
{
  // The safe reference clears when the interior is deleted.
  if (mInterior.isNull())
    mInteriorFace = nullptr;
  return mInteriorFace;
}

void AmbientAudioManager::addEmitter(AudioEmitter *emitter)
{
  // Kept as a raw pointer that later updates dereference, so an emitter must be removed before it
  // is destroyed.
  mEmitters.push_back(emitter);
  if (emitter->isOutsideAmbient() && emitter->getHandle() != NULL_AUDIOHANDLE)
    alxSourceSetFloat(emitter->getHandle(), Audio::AL_GAIN_LINEAR, emitter->getVolume() * mOutsideScale);
}

// The last entry fills the gap, so the list's order is not kept; an emitter that is not listed is
// ignored.
void AmbientAudioManager::removeEmitter(AudioEmitter *emitter)
{
  auto it = std::find(mEmitters.begin(), mEmitters.end(), emitter);
  if (it == mEmitters.end())
    return;
  *it = mEmitters.back();
  mEmitters.pop_back();
}

void AmbientAudioManager::stopSounds()
{
  if (mInteriorSound != NULL_AUDIOHANDLE)
    alxStopSource(mInteriorSound);
  if (mPowerSound != NULL_AUDIOHANDLE)
    alxStopSource(mPowerSound);
  mInterior = nullptr;
  mInteriorFace = nullptr;
  mInteriorSound = NULL_AUDIOHANDLE;
  mPowerSound = NULL_AUDIOHANDLE;
}

bool AmbientAudioManager::getOutsideScale(F32 &scale, AmbientInterior *&interior)
{
  MatrixF camera;
  if (!smCameraTransform || !smCameraTransform(&camera))
    return false;
  Point3F p;
  camera.getColumn(3, p);
  RayHit hit;
  if (!gClientContainer.castRay(p, p - Point3F(0.0f, 0.0f, kRayDepth), kInteriorObjectType, &hit)) {
    scale = 1.0f;
    interior = nullptr;
    return true;
  }
  // With no surface to judge by, the last scale and interior stand.
  if (hit.face == -1) {
    scale = mOutsideScale;
    interior = currentInterior();
    return true;
  }
  AmbientInterior *found = dynamic_cast<AmbientInterior *>(hit.object);
  if (!found) {
    Con::errorf("AmbientAudioManager::getOutsideScale: invalid interior on collision");
    return false;
  }
  if (found->getSurfaceFlags(hit.face) & kOutsideSurfaceFlag) {
    scale = 1.0f;
    interior = nullptr;
  } else {
    interior = found;
    // A point 0.25 inside gives a scale of 0.75: outside emitters then play at three quarters of
    // their volume and the interior's sounds at 0.25.
    scale = 1.0f - found->getPointInsideScale(p);
  }
  return true;
}

void AmbientAudioManager::applyOutsideScale()
{
  for (AudioEmitter *emitter : mEmitters)
    if (emitter->isOutsideAmbient() && emitter->getHandle() != NULL_AUDIOHANDLE)
      alxSourceSetFloat(emitter->getHandle(), Audio::AL_GAIN_LINEAR, emitter->getVolume() * mOutsideScale);
}

void AmbientAudioManager::update()
{
  if (!currentInterior() && mInteriorSound != NULL_AUDIOHANDLE)
    stopSounds();

  F32 scale = mOutsideScale;
  AmbientInterior *found = nullptr;
  if (!getOutsideScale(scale, found)) {
    // The interior is dropped, but going back to the stored scale leaves the outside emitters
    // untouched below.
    stopSounds();
    found = nullptr;
    scale = mOutsideScale;
  }

  if (found) {
    AmbientInterior *current = currentInterior();
    if (current && current != found) {
      stopSounds();
      current = nullptr;
    }
    if (current) {
      if (AudioProfile *profile = current->getAmbientProfile()) {
        const MatrixF &where = current->getAmbientTransform();
        // mAlarmSeen is the alarm state already acted on, so a change is handled once: power-up
        // when the alarm ends, power-down when it starts.
        if (current->isAlarmOn() != mAlarmSeen) {
          if (mAlarmSeen) {
            mAlarmSeen = false;
            if (AudioProfile *up = getPowerUpProfile())
              mPowerSound = alxPlayProfile(up, &where);
          } else {
            if (mInteriorSound != NULL_AUDIOHANDLE)
              alxStopSource(mInteriorSound);
            mInteriorSound = NULL_AUDIOHANDLE;
            mAlarmSeen = true;
            if (AudioProfile *down = getPowerDownProfile())
              mPowerSound = alxPlayProfile(down, &where);
          }
        }
        // The ambient sound waits for the power-up sound to end: its handle is cleared further
        // down once it stops playing, so the ambient sound starts on the next update.
        if (mInteriorSound == NULL_AUDIOHANDLE && mPowerSound == NULL_AUDIOHANDLE && !mAlarmSeen)
          mInteriorSound = alxPlayProfile(profile, &where);
        if (mInteriorSound != NULL_AUDIOHANDLE)
          alxSourceSetFloat(mInteriorSound, Audio::AL_GAIN_LINEAR, 1.0f - scale);
        if (mPowerSound != NULL_AUDIOHANDLE) {
          if (alxSourceIsPlaying(mPowerSound))
            alxSourceSetFloat(mPowerSound, Audio::AL_GAIN_LINEAR, 1.0f - scale);
          else
            mPowerSound = NULL_AUDIOHANDLE;
        }
      }
    } else {
      mInterior = found->getAmbientObject();
      mInteriorFace = found;
      // Taking over the alarm state on entry means that an interior already in alarm starts with
      // neither a power-down nor an ambient sound.
      mAlarmSeen = found->isAlarmOn();
      if (!mAlarmSeen)
        if (AudioProfile *profile = found->getAmbientProfile())
          mInteriorSound = alxPlayProfile(profile, &found->getAmbientTransform());
    }
  } else {
    stopSounds();
  }

  // The scale is stored first because applyOutsideScale reads the member.
  if (scale != mOutsideScale) {
    mOutsideScale = scale;
    applyOutsideScale();
  }
}

ConsoleFunction(setPowerAudioProfiles, void, 3, 3, "")
{
  // An object that is not an AudioProfile casts to null, and update then plays nothing for that
  // change of power.
  gAmbientAudioManager.setPowerProfiles(dynamic_cast<AudioProfile *>(Sim::findObject(argv[1])),
                                        dynamic_cast<AudioProfile *>(Sim::findObject(argv[2])));
}

// 1 outside, falling toward 0 as the listener goes into an interior.
ConsoleFunction(getAmbientOutsideScale, F32, 1, 1, "") { return gAmbientAudioManager.getOutsideScaleValue(); }
