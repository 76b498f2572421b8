/*
 * Lets a choreography drive engine objects and actions: emitters, explosions, shots, models,
 * lights, sounds, camera shake, animation, damage and script calls. Adapters that need a data
 * block get it through effectAs and make nothing without it. onStart readies state or an
 * unregistered object, onUpdate creates or launches the object and passes on position, scale and
 * fade, and onFinish or the destructor lets go of it. Ownership turns on registration: an object
 * that was never registered is deleted directly, while a registered one is removed through the
 * engine or left to live on.
 */
#include "vfx/choreo/vfxAdapters.h"

#include <cmath>

#include "audio/audioDataBlock.h"
#include "game/fx/cameraFXMgr.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/lighting/volumeLight.h"
#include "game/shapeBase.h"
#include "ts/tsShapeInstance.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectData.h"
#include "vfx/choreo/vfxLight.h"
#include "vfx/choreo/vfxModel.h"
#include "vfx/choreo/vfxMooring.h"
#include "vfx/choreo/vfxResidueMgr.h"

namespace {
// Gives null for a missing wrapper block and for an effect of another type, so callers test just
// one pointer.
template <class T> T *effectAs(const vfxEffectWrapperData *data)
{
  return data ? dynamic_cast<T *>(data->effect) : nullptr;
}

// The centre of an object's render world box.
void boxCentre(SceneObject *object, Point3F &out)
{
  const Box3F &b = object->getRenderWorldBox();
  out.set((b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f);
}

// A registered object has to leave through deleteObject so that the engine's records of it go too;
// an unregistered one has no such records and is deleted directly.
void dropObject(SimObject *object)
{
  if (!object)
    return;
  if (object->isProperlyAdded())
    object->deleteObject();
  else
    delete object;
}

// A launch as the projectile and machine-gun adapters make it.
bool launchProjectile(vfxEffectWrapper *w, vfxProjectile *p, ProjectileData *data)
{
  // Takes over p: if registration fails p is deleted and false returned, and the caller must not
  // touch it again. The source stays null when the position constraint does not hold a ShapeBase.
  ShapeBase *source = nullptr;
  if (vfxConstraint *c = w->getPosConstraint())
    source = dynamic_cast<ShapeBase *>(c->getSceneObject());
  // The shot flies from the first position toward the second. Only the direction counts, so the
  // distance between them does not change the muzzle speed.
  Point3F dir = w->getUpdatedPos2() - w->getUpdatedPos();
  dir.normalizeSafe();
  p->init(w->getUpdatedPos(), dir * data->muzzleVelocity, source);
  if (!p->registerObject()) {
    delete p;
    return false;
  }
  // The mission's end takes a shot still in flight, before its data block goes.
  SimGroup *cleanup = dynamic_cast<SimGroup *>(Sim::findObject("MissionCleanup"));
  (cleanup ? cleanup : Sim::getRootGroup())->addObject(p);
  if (vfxChoreographer *choreo = w->getChoreographer()) {
    char idText[16];
    // The choreographer is recorded by id as text, not by pointer, so the field cannot dangle if
    // the choreographer goes first.
    dSprintf(idText, sizeof(idText), "%u", choreo->getId());
    p->setDataField(StringTable->insert("vfxOwner"), nullptr, idText);
  }
  return true;
}
} // namespace

// ---- particle emitter -----------------------------------------------------------------------

vfxEA_ParticleEmitter::~vfxEA_ParticleEmitter() { release(); }

ParticleEmitter *vfxEA_ParticleEmitter::getEmitter() const { return mEmitter; }

// The emitter is not deleted here but told to go when it is empty. Clearing the pointer makes a
// second call, from the destructor after onFinish, do nothing.
void vfxEA_ParticleEmitter::release()
{
  if (ParticleEmitter *e = mEmitter)
    e->deleteWhenEmpty();
  mEmitter = nullptr;
}

void vfxEA_ParticleEmitter::onStart()
{
  auto *data = effectAs<ParticleEmitterData>(getData());
  if (!data)
    return;
  auto *emitter = new ParticleEmitter;
  emitter->onNewDataBlock(data);
  if (!emitter->registerObject()) {
    delete emitter;
    return;
  }
  mEmitter = emitter;
  const Box3F &box = getData()->forcedBBox;
  // The forced box counts only if max is not below min on every axis; an inverted box on any axis
  // switches it off.
  mForceBox = box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z;
  if (getData()->updateTerrain)
    setFollowTerrain(true);
}

bool vfxEA_ParticleEmitter::onUpdate(F32 dt)
{
  ParticleEmitter *e = mEmitter;
  if (!e || !isInScope())
    return true;
  if (mForceBox) {
    Box3F box = getData()->forcedBBox;
    // The data block's box is relative to the effect, so it is moved to the current position.
    box.min += getUpdatedPos();
    box.max += getUpdatedPos();
    e->setForcedObjBox(box);
    e->setTransform(e->getTransform());
    // Without updateForcedBBox the box is placed once, on the first update in scope, and stays
    // there.
    if (!getData()->updateForcedBBox)
      mForceBox = false;
  }
  if (isFading())
    e->setFade(getFadeValue());
  // Time goes in as whole milliseconds: 0.0165 seconds becomes 16.
  e->emitParticlesAt(getUpdatedXfm(), getUpdatedPos(), Point3F(0, 0, 0), U32(dt * 1000.0f));
  return true;
}

void vfxEA_ParticleEmitter::onFinish(bool) { release(); }

// ---- explosion and debris -------------------------------------------------------------------

vfxEA_Explosion::~vfxEA_Explosion() { dropUnlaunched(); }

// The explosion belongs to this adapter only until registerObject succeeds. After that just the
// pointer is forgotten.
void vfxEA_Explosion::dropUnlaunched()
{
  if (mExplosion && !mRegistered)
    delete mExplosion;
  mExplosion = nullptr;
}

void vfxEA_Explosion::onStart()
{
  if (auto *data = effectAs<ExplosionData>(getData())) {
    mExplosion = new Explosion;
    mExplosion->onNewDataBlock(data);
  }
}

bool vfxEA_Explosion::onUpdate(F32)
{
  if (mDone || !mExplosion)
    return true;
  // There is a single chance to launch. If the effect is out of scope on this update mDone is
  // still set, and the explosion is deleted unlaunched in onFinish.
  if (isInScope()) {
    mExplosion->setTransform(getUpdatedXfm());
    mExplosion->setInitialState(getUpdatedPos(), Point3F(0, 0, 1), 1.0f);
    mRegistered = mExplosion->registerObject();
    if (!mRegistered) {
      delete mExplosion;
      mExplosion = nullptr;
    }
  }
  mDone = true;
  return true;
}

void vfxEA_Explosion::onFinish(bool)
{
  // A registered explosion lives on as its own object; one never launched is deleted.
  dropUnlaunched();
  mDone = false;
}

vfxEA_Debris::~vfxEA_Debris() { dropUnlaunched(); }

// Follows the same ownership rule as the explosion: deleted here only while unregistered.
void vfxEA_Debris::dropUnlaunched()
{
  if (mDebris && !mRegistered)
    delete mDebris;
  mDebris = nullptr;
}

void vfxEA_Debris::onStart()
{
  if (auto *data = effectAs<DebrisData>(getData())) {
    mDebris = new Debris;
    mDebris->onNewDataBlock(data);
  }
}

bool vfxEA_Debris::onUpdate(F32)
{
  if (mDone || !mDebris)
    return true;
  if (isInScope()) {
    // The debris starts along the effect's own Y axis, turned into world space as a direction, so
    // the effect's position does not enter into it.
    Point3F v(0, 1, 0);
    getUpdatedXfm().mulVInPlace(v);
    mDebris->setPositionAndVelocity(getUpdatedPos(), v);
    mRegistered = mDebris->registerObject();
    if (!mRegistered) {
      delete mDebris;
      mDebris = nullptr;
    }
  }
  mDone = true;
  return true;
}

void vfxEA_Debris::onFinish(bool)
{
  dropUnlaunched();
  mDone = false;
}

// ---- projectile and machine gun -------------------------------------------------------------

vfxEA_Projectile::~vfxEA_Projectile() { delete mPending; }

vfxProjectile *vfxEA_Projectile::getProjectile() const { return mProjectile; }

void vfxEA_Projectile::onStart()
{
  if (auto *data = effectAs<ProjectileData>(getData())) {
    mPending = new vfxProjectile;
    mPending->onNewDataBlock(data);
  }
}

bool vfxEA_Projectile::onUpdate(F32)
{
  if (mLaunched || !mPending)
    return true;
  // Unlike an explosion, a shot out of scope is kept back, and goes off on the first update that
  // is in scope.
  if (!isInScope())
    return true;
  vfxProjectile *p = mPending;
  // Cleared before the launch because launchProjectile deletes the projectile on failure; a
  // pointer left here would be deleted a second time.
  mPending = nullptr;
  if (launchProjectile(this, p, p->getProjectileData()))
    mProjectile = p;
  // Set even when the launch failed, so it is tried once per run.
  mLaunched = true;
  return true;
}

void vfxEA_Projectile::onFinish(bool)
{
  // Only a shot that was never launched is deleted; one in flight carries on without the adapter.
  delete mPending;
  mPending = nullptr;
  mProjectile = nullptr;
  mLaunched = false;
}

void vfxEA_MachineGun::onStart()
{
  auto *data = effectAs<vfxMachineGunData>(getData());
  // Seconds between rounds: 600 rounds a minute gives 0.1.
  if (data && data->roundsPerMinute > 0)
    mInterval = 60.0f / F32(data->roundsPerMinute);
}

bool vfxEA_MachineGun::onUpdate(F32)
{
  // The first update only starts the clock, so the first round comes one interval later.
  if (!mStarted) {
    mStarted = true;
    mStartTime = getElapsed();
    return true;
  }
  // Each round's time follows from the start time and the count, so a slow frame catches up. With
  // an interval of 0.1, a start at 0 and two rounds counted, an update at 0.55 handles those due
  // at 0.3, 0.4 and 0.5.
  F32 next = mStartTime + F32(mShots + 1) * mInterval;
  while (next < getElapsed()) {
    // Rounds due while out of scope are counted but not fired, so coming back into scope causes no
    // burst.
    if (isInScope())
      fire();
    ++mShots;
    next += mInterval;
  }
  return true;
}

void vfxEA_MachineGun::fire()
{
  auto *data = effectAs<vfxMachineGunData>(getData());
  if (!data || !data->projectile)
    return;
  auto *p = new vfxProjectile;
  p->onNewDataBlock(data->projectile);
  // mFired counts only launches that succeeded, while mShots counts every round due.
  if (launchProjectile(this, p, data->projectile))
    ++mFired;
}

// ---- mooring --------------------------------------------------------------------------------

vfxEA_Mooring::~vfxEA_Mooring()
{
  dropObject(mMooring);
  mMooring = nullptr;
}

vfxMooring *vfxEA_Mooring::getMooring() const { return mMooring; }

// The mooring is made on the first update that finds its data block, then moved on each one.
// Failed registration returns false; a missing or different data block returns true.
bool vfxEA_Mooring::onUpdate(F32)
{
  if (!mMooring) {
    auto *data = effectAs<vfxMooringData>(getData());
    if (!data)
      return true;
    // The mooring gets an id and name only when it serves as a constraint source and the name is
    // not empty; otherwise it gets 0 and null.
    const bool named = getData()->ghostIsConstraintSrc && getData()->effectName && *getData()->effectName;
    auto *m = named ? new vfxMooring(U32(U8(data->networking)), getChoreographer() ? getChoreographer()->getChoreographerId() : 0,
                                     getData()->effectName)
                    : new vfxMooring(U32(U8(data->networking)), 0, nullptr);
    m->onNewDataBlock(data);
    if (!m->registerObject()) {
      delete m;
      return false;
    }
    mMooring = m;
  }
  mMooring->setTransform(getUpdatedXfm());
  return true;
}

// ---- model and static shape -----------------------------------------------------------------

vfxEA_Model::~vfxEA_Model()
{
  dropObject(mModel);
  mModel = nullptr;
}

vfxModel *vfxEA_Model::getModel() const { return mModel; }

bool vfxEA_Model::onUpdate(F32)
{
  if (!mModel) {
    auto *data = effectAs<vfxModelData>(getData());
    if (!data)
      return true;
    auto *m = new vfxModel;
    m->onNewDataBlock(data);
    if (!m->registerObject()) {
      delete m;
      return false;
    }
    mModel = m;
    // The rate is divided by the time factor: rate 1 with factor 2 plays at 0.5. It is set once,
    // when the model is made.
    m->setSequenceRateFactor(getData()->rateFactor / getPropTimeFactor());
  }
  vfxModel *m = mModel;
  // When the effect is not fading, mFade keeps the value last set.
  if (isFading())
    m->mFade = getFadeValue();
  m->setTransform(getUpdatedXfm());
  m->setScale(getUpdatedScale());
  return true;
}

void vfxEA_Model::onFinish(bool)
{
  vfxModel *m = mModel;
  // Cleared before the hand-over, so the destructor cannot drop a model that the residue manager
  // now holds.
  mModel = nullptr;
  if (!m)
    return;
  vfxResidueMgr *mgr = vfx::getResidueMgr();
  // The model outlives the effect only if it is in scope, has a residue lifetime and there is a
  // manager to take it; otherwise it is dropped now.
  if (isInScope() && getResidueLifetime() > 0 && mgr)
    mgr->addObjectResidue(getResidueLifetime(), getResidueFadeTime(), m);
  else
    dropObject(m);
}

void vfxEA_Model::setInScope(bool inScope)
{
  if (vfxModel *m = mModel)
    m->mVisible = inScope;
}

void vfxEA_Model::getBoxCenter(Point3F &out)
{
  if (vfxModel *m = mModel)
    boxCentre(m, out);
}

TSShape *vfxEA_Model::getShape()
{
  vfxModel *m = mModel;
  return m && m->getModelData() ? (TSShape *)m->getModelData()->shape : nullptr;
}

TSShapeInstance *vfxEA_Model::getShapeInstance()
{
  vfxModel *m = mModel;
  return m ? m->getShapeInstance() : nullptr;
}

vfxEA_StaticShape::~vfxEA_StaticShape()
{
  dropObject(mShape);
  mShape = nullptr;
}

vfxStaticShape *vfxEA_StaticShape::getStaticShape() const { return mShape; }

void vfxEA_StaticShape::onStart() { mFading = false; }

bool vfxEA_StaticShape::onUpdate(F32)
{
  if (!mShape) {
    auto *data = effectAs<StaticShapeData>(getData());
    if (!data)
      return true;
    auto *s = new vfxStaticShape;
    // The id and name are set before registration, and only for a named constraint source with a
    // choreographer.
    if (getData()->ghostIsConstraintSrc && getData()->effectName && *getData()->effectName && getChoreographer())
      s->init(getChoreographer()->getChoreographerId(), getData()->effectName);
    s->onNewDataBlock(data);
    if (!s->registerObject()) {
      delete s;
      return false;
    }
    mShape = s;
    if (getFadeInTime() > 0)
      s->startFade(getFadeInTime(), 0, false);
  }
  vfxStaticShape *s = mShape;
  // Runs once, on the first update after the fade-out start. With no fade-out time the flag is set
  // but no fade begins.
  if (!mFadeOutStarted && getFadeOutStart() < getElapsed()) {
    if (getFadeOutTime() > 0)
      s->startFade(getFadeOutTime(), 0, true);
    mFadeOutStarted = true;
  }
  s->setTransform(getUpdatedXfm());
  s->setScale(getUpdatedScale());
  return true;
}

void vfxEA_StaticShape::onFinish(bool)
{
  // A static shape leaves no residue, unlike a model.
  dropObject(mShape);
  mShape = nullptr;
}

void vfxEA_StaticShape::setInScope(bool inScope)
{
  if (vfxStaticShape *s = mShape)
    s->mVisible = inScope;
}

void vfxEA_StaticShape::getBoxCenter(Point3F &out)
{
  if (vfxStaticShape *s = mShape)
    boxCentre(s, out);
}

TSShape *vfxEA_StaticShape::getShape()
{
  vfxStaticShape *s = mShape;
  return s && s->getShapeInstance() ? s->getShapeInstance()->getShape() : nullptr;
}

TSShapeInstance *vfxEA_StaticShape::getShapeInstance()
{
  vfxStaticShape *s = mShape;
  return s ? s->getShapeInstance() : nullptr;
}

// ---- lights ---------------------------------------------------------------------------------

vfxEA_Light::~vfxEA_Light()
{
  dropObject(mLight);
  mLight = nullptr;
}

vfxLight *vfxEA_Light::getLight() const { return mLight; }

// Creation is tried again on the next update if registration fails, since mLight stays null.
bool vfxEA_Light::onUpdate(F32)
{
  if (!mLight) {
    auto *data = effectAs<vfxLightData>(getData());
    if (!data)
      return true;
    auto *l = new vfxLight;
    l->onNewDataBlock(data);
    if (!l->registerObject()) {
      delete l;
      return true;
    }
    mLight = l;
    l->mFade = getUpdatedScale().x;
  }
  vfxLight *l = mLight;
  // The x component of the scale serves as the brightness factor: a fade of 0.5 at scale 2 gives
  // 1. Outside fades the last value stays.
  if (isFading())
    l->mFade = getFadeValue() * getUpdatedScale().x;
  l->setTransform(getUpdatedXfm());
  return true;
}

void vfxEA_Light::onFinish(bool)
{
  dropObject(mLight);
  mLight = nullptr;
}

void vfxEA_Light::setInScope(bool inScope)
{
  if (vfxLight *l = mLight)
    l->mEnabled = inScope;
}

vfxEA_KitLight::~vfxEA_KitLight()
{
  dropObject(mLight);
  mLight = nullptr;
}

lkLightObject *vfxEA_KitLight::getLightObject() const { return mLight; }

// makeLight and configure are the two steps that the volume light supplies in its own form; the
// rest of onUpdate is written once, here.
lkLightObject *vfxEA_KitLight::makeLight() { return new lkLightObject; }

bool vfxEA_KitLight::onUpdate(F32)
{
  if (!mLight) {
    auto *data = effectAs<lkLightObjectData>(getData());
    if (!data)
      return true;
    lkLightObject *l = makeLight();
    // Marks the light as a client-side object that is not itself sent over the network. The flags
    // are set before registration so that the object is added in that role.
    l->setNetFlags((l->getNetFlags() & ~U32(NetObject::Ghostable | NetObject::ScopeAlways)) | NetObject::IsGhost);
    l->onNewDataBlock(data);
    configure(l);
    if (!l->registerObject()) {
      delete l;
      return true;
    }
    mLight = l;
    // A client object of the connection, as the emitters are.
    if (GameConnection *connection = GameConnection::getConnectionToServer())
      connection->addObject(l);
    l->mBrightnessMultiplier = getUpdatedScale().x;
    // The emitter is looked up by effect name once, when the light is made, so it is linked only
    // if that effect already has its emitter by then.
    if (data->mEmitterEffectName && *data->mEmitterEffectName && getChoreographer())
      if (auto *fx = dynamic_cast<vfxEA_ParticleEmitter *>(
              getChoreographer()->findNamedEffect(StringTable->insert(data->mEmitterEffectName))))
        if (ParticleEmitter *e = fx->getEmitter())
          l->setParticleEmitter(e);
  }
  lkLightObject *l = mLight;
  if (isFading())
    l->mBrightnessMultiplier = getFadeValue() * getUpdatedScale().x;
  l->setTransform(getUpdatedXfm());
  return true;
}

void vfxEA_KitLight::onFinish(bool)
{
  dropObject(mLight);
  mLight = nullptr;
}

void vfxEA_KitLight::setInScope(bool inScope)
{
  if (lkLightObject *l = mLight)
    l->setEnable(inScope);
}

lkLightObject *vfxEA_VolumeLight::makeLight() { return new volumeLight; }

void vfxEA_VolumeLight::configure(lkLightObject *light)
{
  // The static cast holds because makeLight of this same adapter creates a volumeLight. The
  // settings are copied before the light is registered.
  auto *v = static_cast<volumeLight *>(light);
  auto *d = effectAs<vfxVolumeLightData>(getData());
  if (!d)
    return;
  v->setTexture(d->texture);
  v->setLpDistance(d->lpDistance);
  v->setShootDistance(d->shootDistance);
  v->setXextent(d->xExtent);
  v->setYextent(d->yExtent);
  v->setSubdivideU(d->subdivideU);
  v->setSubdivideV(d->subdivideV);
  v->setFootColour(d->footColour);
  v->setTailColour(d->tailColour);
}

// ---- sound ----------------------------------------------------------------------------------

vfxEA_Sound::~vfxEA_Sound() { mHandle = NULL_AUDIOHANDLE; }

bool vfxEA_Sound::onUpdate(F32)
{
  // The first update starts the sound at the effect's transform and returns; later ones move it.
  // If no handle came back, the next update tries again.
  if (mHandle == NULL_AUDIOHANDLE) {
    if (auto *profile = effectAs<AudioProfile>(getData()))
      mHandle = alxPlayProfile(profile, &getUpdatedXfm());
    return true;
  }
  alxSetSourceTransform(mHandle, getUpdatedXfm());
  // Fade and the x component of the scale multiply: a fade of 0.5 at scale 1 sends 0.5.
  alxSourceSetFloat(mHandle, 0xFF01, getFadeValue() * getUpdatedScale().x);
  return true;
}

void vfxEA_Sound::onFinish(bool)
{
  if (mHandle != NULL_AUDIOHANDLE)
    alxStopSource(mHandle);
  mHandle = NULL_AUDIOHANDLE;
}

// ---- camera shake ---------------------------------------------------------------------------

vfxEA_CameraShake::~vfxEA_CameraShake()
{
  undoOffset();
  delete mShake;
}

void vfxEA_CameraShake::onStart()
{
  auto *data = effectAs<vfxCameraShakeData>(getData());
  vfxConstraint *pos = getPosConstraint();
  vfxConstraint *pos2 = getPos2Constraint();
  // The shake lasts as long as the effect, so the lifetime has to be positive and not endless. The
  // first constraint is the centre of the shake, the second gives the camera.
  if (!data || !pos || !pos2 || getFullLifetime() <= 0 || getFullLifetime() >= Endless)
    return;
  auto *camera = dynamic_cast<ShapeBase *>(pos2->getSceneObject());
  if (!camera)
    return;
  Point3F at;
  pos->getPosition(at, 0);
  const F32 d = (camera->getPosition() - at).len();
  // Written as a negated test so that a distance that is NaN is turned away too, along with a
  // radius of zero.
  if (!(d < data->radius))
    return;
  mShake = new CameraShake;
  mShake->mDuration = getFullLifetime();
  mShake->mFreq = data->frequency;
  // Amplitude drops with the square of base, which runs from 1 at the centre to nearly 11 at the
  // radius. Halfway out base is 6, leaving 1/36 of the amplitude.
  const F32 base = 10.0f * d / data->radius + 1.0f;
  mShake->mStartAmp = data->amplitude * (1.0f / (base * base));
  mShake->mFalloff = data->falloff;
  mShake->init();
  mCamera = camera;
}

// Takes back exactly the offset added last, so movement from other causes is kept. The reset to
// zero makes a second call harmless.
void vfxEA_CameraShake::undoOffset()
{
  if (SceneObject *camera = mCamera)
    camera->setPosition(camera->getPosition() - mApplied);
  mApplied.set(0, 0, 0);
}

bool vfxEA_CameraShake::onUpdate(F32 dt)
{
  if (!mShake || !getPos2Constraint())
    return true;
  mShake->update(dt);
  SceneObject *camera = mCamera;
  if (!camera)
    return true;
  // The shake moves the camera from where it would be without it.
  MatrixF base = camera->getTransform();
  // Without taking off the last offset first, the offsets would add up and the camera would drift.
  base.setPosition(base.getPosition() - mApplied);
  MatrixF shaken;
  shaken.mul(base, mShake->getTrans());
  mApplied = shaken.getPosition() - base.getPosition();
  camera->setPosition(shaken.getPosition());
  return true;
}

void vfxEA_CameraShake::onFinish(bool)
{
  undoOffset();
  delete mShake;
  mShake = nullptr;
}

// ---- animation clip and lock ----------------------------------------------------------------

void vfxEA_AnimClip::onStart()
{
  auto *data = effectAs<vfxAnimClipData>(getData());
  mDuration = getFullLifetime();
  // An endless effect has no length of its own, so the clip's duration is used.
  if (mDuration >= Endless && data)
    if (vfxConstraint *c = getPosConstraint())
      mDuration = c->getAnimClipDuration(data->clipName);
  // A tag of 0 means that there is nothing for onFinish to undo.
  mClipTag = mLockTag = 0;
}

bool vfxEA_AnimClip::onUpdate(F32)
{
  auto *data = effectAs<vfxAnimClipData>(getData());
  vfxConstraint *c = getPosConstraint();
  if (mStarted || !c || !data)
    return true;
  // Set before the test below, so a clip refused because of the damage state is not tried again in
  // this run.
  mStarted = true;
  const S32 state = c->getDamageState();
  // State 0 plays unless ignoreEnabled is set, state 1 unless ignoreDisabled is set, and other
  // states play regardless.
  const bool play = state != 0 ? !(state == 1 && data->ignoreDisabled) : !data->ignoreEnabled;
  if (!play || mDuration <= 0)
    return true;
  // An effect joined late starts partway into the clip. With 2.5 seconds elapsed and a duration of
  // 2, d is 0.5 and the position 0.25, or 0.75 when the rate is negative.
  const F32 d = std::fmod(getLifeElapsed(), mDuration);
  const F32 pos = data->rate < 0 ? 1 - d / mDuration : d / mDuration;
  mClipTag = c->setAnimClip(data->clipName, pos, data->rate / getPropTimeFactor(), data->transitionTime,
                            data->treatAsDeathAnim);
  if (data->lockAnimation)
    mLockTag = c->lockAnimation();
  return true;
}

void vfxEA_AnimClip::onFinish(bool)
{
  auto *data = effectAs<vfxAnimClipData>(getData());
  // Only what this run obtained is undone: each tag is checked before it is given back to the
  // constraint.
  if (vfxConstraint *c = getPosConstraint()) {
    if (mClipTag)
      c->resetAnimation(mClipTag, data && data->treatAsDeathAnim);
    if (mLockTag)
      c->unlockAnimation(mLockTag);
  }
  mStarted = false;
}

bool vfxEA_AnimLock::onUpdate(F32)
{
  vfxConstraint *c = getPosConstraint();
  if (mStarted || !c)
    return true;
  // Keeps the lock from being taken again on each update; onFinish gives it back by its tag.
  mStarted = true;
  mLockTag = c->lockAnimation();
  return true;
}

void vfxEA_AnimLock::onFinish(bool)
{
  if (vfxConstraint *c = getPosConstraint())
    if (mLockTag)
      c->unlockAnimation(mLockTag);
  mStarted = false;
}

// ---- damage ---------------------------------------------------------------------------------

bool vfxEA_Damage::isDone()
{
  auto *data = effectAs<vfxDamageData>(getData());
  return !data || S32(mHits) >= data->directDamageRepeats;
}

void vfxEA_Damage::onStart()
{
  auto *data = effectAs<vfxDamageData>(getData());
  if (data && data->directDamageRepeats >= 2) {
    // The hits are spread from the start to the end of the lifetime, so there is one gap fewer
    // than hits. A lifetime of 8 with 5 hits gives 2: at 0, 2, 4, 6 and 8. The division is in
    // whole numbers, so fractions are dropped.
    mInterval = U32(getFullLifetime()) / U32(data->directDamageRepeats - 1);
    mNextHit = mInterval;
  }
}

// Area damage goes out with the first hit only; repeats carry direct damage alone. The hook gets
// the count before it is raised, so the first hit is number 0.
void vfxEA_Damage::hit(bool first)
{
  auto *data = effectAs<vfxDamageData>(getData());
  if (!data || !getChoreographer())
    return;
  getChoreographer()->damageHook(data->label, data->flavor, mTarget, data->directDamage, mHits,
                                 first ? data->areaDamage : 0, first ? data->areaDamageRadius : 0, mImpact,
                                 first ? data->areaDamageImpulse : 0);
  ++mHits;
}

bool vfxEA_Damage::onUpdate(F32)
{
  auto *data = effectAs<vfxDamageData>(getData());
  if (!data)
    return true;
  // The impact point and target are taken once, on the first update, and later hits reuse them
  // even if the constraints have moved on.
  if (!mStarted) {
    mStarted = true;
    if (vfxConstraint *c = getPosConstraint())
      c->getPosition(mImpact, 0);
    if (vfxConstraint *c2 = getPos2Constraint())
      if (SceneObject *o = c2->getSceneObject())
        mTarget = o->getId();
    hit(true);
    return true;
  }
  if (S32(mHits) >= data->directDamageRepeats)
    return true;
  // Lands at most one repeat per update. The next time is counted from the schedule, not from now,
  // so a late hit does not shift those after it.
  if (getLifeElapsed() >= F32(mNextHit)) {
    hit(false);
    mNextHit += mInterval;
  }
  return true;
}

void vfxEA_Damage::onFinish(bool)
{
  auto *data = effectAs<vfxDamageData>(getData());
  // The last hit falls due right at the end of the lifetime, where no further update may come, so
  // one that is due and still missing is dealt here.
  if (mStarted && data && S32(mHits) < data->directDamageRepeats && getLifeElapsed() >= F32(mNextHit))
    hit(false);
  mStarted = false;
}

// ---- script event ---------------------------------------------------------------------------

void vfxEA_ScriptEvent::onStart()
{
  auto *data = effectAs<vfxScriptEventData>(getData());
  // With no data block or method name the event counts as done from the start, so onUpdate can use
  // data without checking it.
  mDone = !data || !data->methodName || !*data->methodName;
}

bool vfxEA_ScriptEvent::onUpdate(F32)
{
  // The call is made once, on the first update that has a choreographer, whether or not the effect
  // is in scope.
  if (mDone || !getChoreographer())
    return true;
  auto *data = effectAs<vfxScriptEventData>(getData());
  getChoreographer()->executeScriptEvent(data->methodName, getPosConstraint(), getUpdatedPos(), data->scriptData);
  mDone = true;
  return true;
}
