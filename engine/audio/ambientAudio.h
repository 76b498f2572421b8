// The ambient audio manager: how far the listener is inside an interior,
// the interior's ambient and power sounds, and the volume of the outside
// ambient emitters, which fade as the listener goes in.
#pragma once

#include <vector>

#include "audio/audio.h"
#include "console/sim/simObject.h"
#include "math/mMatrix.h"

class AudioEmitter;
class AudioProfile;

// What the manager reads of an interior the listener stands in. Interiors
// implement it; a hit on an interior-typed object without it is an error.
class AmbientInterior {
public:
  virtual ~AmbientInterior() = default;
  // The interior's "audioProfile", or null.
  virtual AudioProfile *getAmbientProfile() = 0;
  // Whether its alarm mode is on (setAlarmMode "On").
  virtual bool isAlarmOn() = 0;
  // The flags of a surface of its first detail level.
  virtual U32 getSurfaceFlags(S32 surface) = 0;
  // 0 outside every zone, up to 1 deep inside.
  virtual F32 getPointInsideScale(const Point3F &point) = 0;
  virtual const MatrixF &getAmbientTransform() = 0;
  // The scene object behind the interface (for the safe reference).
  virtual SimObject *getAmbientObject() = 0;
};

class AmbientAudioManager {
public:
  AmbientAudioManager() = default;
  ~AmbientAudioManager() = default;

  // The periodic step, run by the client frame after alxUpdate.
  void update();
  void addEmitter(AudioEmitter *emitter);
  void removeEmitter(AudioEmitter *emitter);
  // Stops the interior and power sounds and forgets the interior.
  void stopSounds();

  // The scale at the listener's camera: false when there is no camera or the
  // hit is no interior; interior is null when the listener is outside.
  bool getOutsideScale(F32 &scale, AmbientInterior *&interior);

  F32 getOutsideScaleValue() const { return mOutsideScale; }
  AUDIOHANDLE getInteriorSound() const { return mInteriorSound; }
  AUDIOHANDLE getPowerSound() const { return mPowerSound; }
  const std::vector<AudioEmitter *> &getEmitters() const { return mEmitters; }
  AudioProfile *getPowerUpProfile() const;
  AudioProfile *getPowerDownProfile() const;
  void setPowerProfiles(AudioProfile *up, AudioProfile *down);

  // The control camera of the client's connection for one 32 ms step; the
  // game layer fills it in. False when there is none.
  static bool (*smCameraTransform)(MatrixF *transform);

private:
  AmbientInterior *currentInterior();
  void applyOutsideScale();

  F32 mOutsideScale = 1.0f;
  std::vector<AudioEmitter *> mEmitters;
  SimObjectPtr<SimObject> mInterior;
  AmbientInterior *mInteriorFace = nullptr;
  AUDIOHANDLE mInteriorSound = NULL_AUDIOHANDLE;
  AUDIOHANDLE mPowerSound = NULL_AUDIOHANDLE;
  bool mAlarmSeen = false;
  SimObjectPtr<SimObject> mPowerUp;
  SimObjectPtr<SimObject> mPowerDown;
};

extern AmbientAudioManager gAmbientAudioManager;
