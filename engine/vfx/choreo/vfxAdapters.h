// The effect adapters: one vfxEffectWrapper subclass per effect kind, each
// making and feeding its object (emitter, explosion, debris, projectile,
// model, static shape, light, mooring) or acting itself (sound, camera
// shake, animation, damage, script event). The zodiac adapter lives with
// the zodiacs (vfxZodiacData.h).
#pragma once

#include "audio/audio.h"
#include "console/sim/simBase.h"
#include "vfx/choreo/vfxEffectWrapper.h"

class CameraShake;
class Debris;
class Explosion;
class ParticleEmitter;
class lkLightObject;
class volumeLight;
class vfxLight;
class vfxModel;
class vfxMooring;
class vfxProjectile;
class vfxStaticShape;

// The emitter sits behind a SimObjectPtr, so if something else deletes it the pointer turns null
// and nothing dangles. Whatever getEmitter() returns can therefore be null from one update to the
// next and has to be tested each time.
class vfxEA_ParticleEmitter : public vfxEffectWrapper {
public:
  ~vfxEA_ParticleEmitter() override;
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  ParticleEmitter *getEmitter() const;

private:
  void release();
  SimObjectPtr<ParticleEmitter> mEmitter;
  bool mForceBox = false;
};

class vfxEA_Explosion : public vfxEffectWrapper {
public:
  ~vfxEA_Explosion() override;
  // Answers from mDone alone and leaves out the base class's test, so no lifetime held there ends
  // this effect through isDone().
  bool isDone() override { return mDone; }
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  Explosion *getExplosion() const { return mExplosion; }

private:
  void dropUnlaunched();
  // A plain pointer, unlike the SimObjectPtr members elsewhere in this header: it does not turn
  // null when the explosion is deleted, so it must be cleared by hand before anything can read it
  // again.
  Explosion *mExplosion = nullptr;
  bool mRegistered = false;
  bool mDone = false;
};

class vfxEA_Debris : public vfxEffectWrapper {
public:
  ~vfxEA_Debris() override;
  bool isDone() override { return mDone; }
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;

private:
  void dropUnlaunched();
  // Plain pointer under the same rule as the explosion's: deletion elsewhere does not clear it.
  Debris *mDebris = nullptr;
  bool mRegistered = false;
  bool mDone = false;
};

class vfxEA_Projectile : public vfxEffectWrapper {
public:
  ~vfxEA_Projectile() override;
  // Done once the launched projectile is gone.
  bool isDone() override { return mLaunched && !mProjectile; }
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  vfxProjectile *getProjectile() const;
  bool isLaunched() const { return mLaunched; }

private:
  vfxProjectile *mPending = nullptr; // made, not yet registered
  // Turns null by itself when the projectile is deleted; isDone() relies on that and needs no
  // callback.
  SimObjectPtr<vfxProjectile> mProjectile;
  // Separates "not launched yet" from "launched and gone". mProjectile is null in both cases, so
  // without this flag isDone() would report the effect finished before it had fired.
  bool mLaunched = false;
};

class vfxEA_MachineGun : public vfxEffectWrapper {
public:
  void onStart() override;
  bool onUpdate(F32 dt) override;
  F32 getShotInterval() const { return mInterval; }
  S32 getShotCount() const { return mShots; }
  S32 getFiredCount() const { return mFired; }

private:
  void fire();
  bool mStarted = false;
  F32 mStartTime = 0;
  F32 mInterval = 0.2f;
  S32 mShots = 0;
  S32 mFired = 0;
};

// Overrides neither onStart() nor onFinish(), so the base versions run at both ends, and
// onUpdate() and the destructor are its own places to handle the mooring.
class vfxEA_Mooring : public vfxEffectWrapper {
public:
  ~vfxEA_Mooring() override;
  bool onUpdate(F32 dt) override;
  vfxMooring *getMooring() const;

private:
  SimObjectPtr<vfxMooring> mMooring;
};

class vfxEA_Model : public vfxEffectWrapper {
public:
  ~vfxEA_Model() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  void setInScope(bool inScope) override;
  void getBoxCenter(Point3F &out) override;
  TSShape *getShape() override;
  TSShapeInstance *getShapeInstance() override;
  vfxModel *getModel() const;

private:
  SimObjectPtr<vfxModel> mModel;
};

class vfxEA_StaticShape : public vfxEffectWrapper {
public:
  ~vfxEA_StaticShape() override;
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  void setInScope(bool inScope) override;
  void getBoxCenter(Point3F &out) override;
  TSShape *getShape() override;
  TSShapeInstance *getShapeInstance() override;
  vfxStaticShape *getStaticShape() const;

private:
  SimObjectPtr<vfxStaticShape> mShape;
  bool mFadeOutStarted = false;
};

class vfxEA_Light : public vfxEffectWrapper {
public:
  ~vfxEA_Light() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  void setInScope(bool inScope) override;
  vfxLight *getLight() const;

private:
  SimObjectPtr<vfxLight> mLight;
};

// The light-object adapter; the volume-light adapter makes a volume light
// with its data's shaft settings.
class vfxEA_KitLight : public vfxEffectWrapper {
public:
  ~vfxEA_KitLight() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  void setInScope(bool inScope) override;
  lkLightObject *getLightObject() const;

protected:
  // The hook that lets a subclass supply another kind of light while sharing the rest of the
  // adapter. Do not call it from this class's constructor or destructor: a virtual call there
  // reaches this version, not the subclass's.
  virtual lkLightObject *makeLight();
  // Empty by default, so a light that needs no extra settings has nothing to override.
  virtual void configure(lkLightObject *) {}
  SimObjectPtr<lkLightObject> mLight;
};

// Overrides only the making and configuring of the light; updating, finishing, scope and clean-up
// come from vfxEA_KitLight. The shared mLight is typed as the base light, so settings special to a
// volume light need a cast.
class vfxEA_VolumeLight : public vfxEA_KitLight {
protected:
  lkLightObject *makeLight() override;
  void configure(lkLightObject *light) override;
};

class vfxEA_Sound : public vfxEffectWrapper {
public:
  ~vfxEA_Sound() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  AUDIOHANDLE getHandle() const { return mHandle; }

private:
  AUDIOHANDLE mHandle = NULL_AUDIOHANDLE;
};

class vfxEA_CameraShake : public vfxEffectWrapper {
public:
  ~vfxEA_CameraShake() override;
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  CameraShake *getShake() const { return mShake; }

private:
  void undoOffset();
  CameraShake *mShake = nullptr;
  // What the last update added to the camera's position, taken off again
  // before the next one, so the offsets do not add up.
  Point3F mApplied{0, 0, 0};
  // mApplied belongs to this object only: taking it off a different camera would move that one by
  // an offset it never received. Change the two together.
  SimObjectPtr<SceneObject> mCamera;
};

class vfxEA_AnimClip : public vfxEffectWrapper {
public:
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  F32 getClipDuration() const { return mDuration; }

private:
  bool mStarted = false;
  F32 mDuration = 0;
  U32 mClipTag = 0, mLockTag = 0;
};

class vfxEA_AnimLock : public vfxEffectWrapper {
public:
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;

private:
  bool mStarted = false;
  U32 mLockTag = 0;
};

class vfxEA_Damage : public vfxEffectWrapper {
public:
  bool isDone() override;
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;
  U8 getHitCount() const { return mHits; }

private:
  void hit(bool first);
  bool mStarted = false;
  // Eight bits wide, so a count past 255 wraps to 0.
  U8 mHits = 0;
  // Both are unsigned: subtracting a larger value from a smaller one wraps to a huge number, so
  // compare them rather than testing a difference for a negative sign.
  U32 mInterval = 0, mNextHit = 0;
  Point3F mImpact{0, 0, 0};
  U32 mTarget = 0;
};

class vfxEA_ScriptEvent : public vfxEffectWrapper {
public:
  void onStart() override;
  bool onUpdate(F32 dt) override;
  // Clearing the flag lets a wrapper that is started again run its script once more; left set,
  // isDone() would be true from the outset.
  void onFinish(bool wasStopped) override { mDone = false; }
  // Done once it has run (whatever its lifetime).
  bool isDone() override { return mDone || vfxEffectWrapper::isDone(); }

private:
  bool mDone = false;
};
