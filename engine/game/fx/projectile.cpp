/*
 * Runs a round from launch to explosion on the server and on its client ghosts. Both step it in
 * processTick: gravity, a ray cast along the step, then an impact, a bounce or free flight.
 * ProjectileData holds the settings and crosses the network as ids, which onAdd and preload turn
 * back into pointers. The server ends the lifetime, calls script and marks bounces and explosions
 * for packUpdate; unpackUpdate applies them to the ghost, which adds trail, sound, light and
 * decals. Once explode sets mHidden, movement, effects and drawing stop.
 */
#include "game/fx/projectile.h"

#include <algorithm>
#include <cmath>

#include "audio/audioDataBlock.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simEvent.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/explosion.h"
#include "game/fx/fxCommon.h"
#include "game/fx/particleData.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEngine.h"
#include "game/fx/splash.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mathUtils.h"
#include "math/mRandom.h"
#include "platform/platformGL.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "terrain/waterBlock.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(ProjectileData);
IMPLEMENT_CO_NETOBJECT_V1(Projectile);

S32 TypeProjectileDataPtr = -1;
static DataBlockPtrType<ProjectileData> gProjectileDataPtrType(&TypeProjectileDataPtr, "TypeProjectileDataPtr",
                                                               "ProjectileData");

namespace {

FRangeValidator gLightRadiusRange(1.0f, 20.0f);
FRangeValidator gVelInheritRange(0.0f, 1.0f);
FRangeValidator gMuzzleVelocityRange(0.0f, 10000.0f);
// The top stays below 1, so a bounce takes some speed away even with no friction.
FRangeValidator gElasticityRange(0.0f, 0.999f);
// One validator per field: a validator reports the field it was added with.
FRangeValidator gFrictionRange(0.0f, 1.0f);
FRangeValidator gGravityModRange(0.0f, 1.0f);
// lifetime, armingDelay and fadeDelay are held in ticks: they are compared with mCurrTick, and
// packData writes them as ranged values up to MaxTicks, so this range also keeps them packable.
IRangeValidatorScaled gLifetimeRange(32, 0, ProjectileData::MaxTicks);
IRangeValidatorScaled gArmingDelayRange(32, 0, ProjectileData::MaxTicks);
IRangeValidatorScaled gFadeDelayRange(32, 0, ProjectileData::MaxTicks);

// The color channels travel as small fractions of 1, so they must lie in [0, 1] before packData
// sees them.
void clampColor(ColorF &c)
{
  c.red = mClampF(c.red, 0.0f, 1.0f);
  c.green = mClampF(c.green, 0.0f, 1.0f);
  c.blue = mClampF(c.blue, 0.0f, 1.0f);
  c.alpha = mClampF(c.alpha, 0.0f, 1.0f);
}

// The unit direction of v, or straight up when it is next to nothing.
Point3F directionOf(const Point3F &v)
{
  // Compares squares, so the limit is 0.01 per component and all three must be that small. (0.005,
  // 0, 0.02) is still normalized, since 0.0004 is over the limit; (0.005, 0, 0.005) gives straight
  // up instead of dividing by a tiny length.
  if (v.x * v.x <= 0.0001f && v.y * v.y <= 0.0001f && v.z * v.z <= 0.0001f)
    return Point3F(0.0f, 0.0f, 1.0f);
  Point3F d = v;
  d.normalize();
  return d;
}

// Deletes its object when it falls due.
class ObjectDeleteEvent : public SimEvent {
public:
  void process(SimObject *object) override { object->deleteObject(); }
};

// Turns a received id into a pointer. A pointer that is already set wins, and id 0 means no
// reference. A failed lookup is logged and leaves null, so users of these references must test
// them.
template <class T> void resolveRef(T *&ref, S32 id, const char *field)
{
  if (ref || id == 0)
    return;
  ref = findFxDataBlock<T>(id);
  if (!ref)
    Con::errorf("ProjectileData::onAdd: Invalid packet, bad datablockId(%s): %d", field, id);
}

} // namespace

// ---- ProjectileData -----------------------------------------------------------------------

ProjectileData::ProjectileData()
{
  // An empty name means no shape: preload then skips loading, and the round flies without being
  // drawn.
  projectileShapeName = StringTable->insert("");
}

void ProjectileData::initPersistFields()
{
  Parent::initPersistFields();
  addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, ProjectileData));
  addField("particleWaterEmitter", TypeParticleEmitterDataPtr, Offset(particleWaterEmitter, ProjectileData));
  addField("projectileShapeName", TypeFilename, Offset(projectileShapeName, ProjectileData));
  addField("scale", TypePoint3F, Offset(scale, ProjectileData));
  addField("sound", TypeAudioProfilePtr, Offset(sound, ProjectileData));
  addField("explosion", TypeExplosionDataPtr, Offset(explosion, ProjectileData));
  addField("waterExplosion", TypeExplosionDataPtr, Offset(waterExplosion, ProjectileData));
  addField("splash", TypeSplashDataPtr, Offset(splash, ProjectileData));
  // One script array of NumDecals slots. Gaps are allowed here; preload closes them on the client.
  addField("decals", TypeDecalDataPtr, Offset(decals, ProjectileData), NumDecals);
  addField("hasLight", TypeBool, Offset(hasLight, ProjectileData));
  addFieldWithValidator("lightRadius", TypeF32, Offset(lightRadius, ProjectileData), &gLightRadiusRange);
  addField("lightColor", TypeColorF, Offset(lightColor, ProjectileData));
  addField("hasWaterLight", TypeBool, Offset(hasWaterLight, ProjectileData));
  addField("waterLightColor", TypeColorF, Offset(waterLightColor, ProjectileData));
  addField("isBallistic", TypeBool, Offset(isBallistic, ProjectileData));
  // packData sends neither velInheritFactor nor muzzleVelocity, so a client's copy keeps its
  // defaults for both.
  addFieldWithValidator("velInheritFactor", TypeF32, Offset(velInheritFactor, ProjectileData), &gVelInheritRange);
  addFieldWithValidator("muzzleVelocity", TypeF32, Offset(muzzleVelocity, ProjectileData), &gMuzzleVelocityRange);
  addFieldWithValidator("lifetime", TypeS32, Offset(lifetime, ProjectileData), &gLifetimeRange);
  addFieldWithValidator("armingDelay", TypeS32, Offset(armingDelay, ProjectileData), &gArmingDelayRange);
  addFieldWithValidator("fadeDelay", TypeS32, Offset(fadeDelay, ProjectileData), &gFadeDelayRange);
  addFieldWithValidator("bounceElasticity", TypeF32, Offset(bounceElasticity, ProjectileData), &gElasticityRange);
  addFieldWithValidator("bounceFriction", TypeF32, Offset(bounceFriction, ProjectileData), &gFrictionRange);
  addFieldWithValidator("gravityMod", TypeF32, Offset(gravityMod, ProjectileData), &gGravityModRange);
}

// On a client the ids come from unpackData, which must have run before this. Decal ids are left
// for preload.
bool ProjectileData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  resolveRef(particleEmitter, particleEmitterId, "particleEmitter");
  resolveRef(particleWaterEmitter, particleWaterEmitterId, "particleWaterEmitter");
  resolveRef(explosion, explosionId, "explosion");
  resolveRef(waterExplosion, waterExplosionId, "waterExplosion");
  resolveRef(splash, splashId, "splash");
  if (!sound && soundId != 0) {
    sound = findFxDataBlock<AudioProfile>(soundId);
    if (!sound)
      Con::errorf("ProjectileData::onAdd: Invalid packet, bad datablockid(sound): %d", soundId);
  }
  clampColor(lightColor);
  clampColor(waterLightColor);
  return true;
}

// Loads the shape, looks up its sequences and resolves the decals. Returning false with a message
// in errorBuffer reports a shape that can't be loaded; a missing decal is just logged.
bool ProjectileData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // The isValid test keeps a second call from loading the shape again.
  if (projectileShapeName && projectileShapeName[0] && !projectileShape.isValid()) {
    projectileShape.assign(ResourceManager->load(projectileShapeName));
    if (!projectileShape.isValid() || !(TSShape *)projectileShape) {
      dSprintf(errorBuffer, 256, "ProjectileData::load: Couldn't load shape \"%s\"", projectileShapeName);
      return false;
    }
    // findSequence gives -1 when the shape has no such sequence; onAdd and advanceTime test for
    // that before they start a thread.
    activateSeq = projectileShape->findSequence("activate");
    maintainSeq = projectileShape->findSequence("maintain");
    delete new TSShapeInstance(projectileShape, !server); // loads its materials
  }
  // Needs the raw slot order, where decals[i] belongs to decalId[i], so it must run before the
  // slots are closed up below.
  for (U32 i = 0; i < NumDecals; i++)
    if (!decals[i] && decalId[i] != 0) {
      decals[i] = dynamic_cast<DecalData *>(Sim::findObjectById(SimObjectId(decalId[i])));
      if (!decals[i])
        Con::errorf("ProjectileData::preload Invalid packet, bad datablockId(decals): 0x%x", decalId[i]);
    }
  // Moves the decals that exist to the front, so explode can pick one at random below decalCount
  // without meeting a gap. Slots {A, null, B} become {A, B, null...} with a count of 2. The server
  // keeps its slots as script set them.
  if (!server) {
    U32 count = 0;
    for (U32 i = 0; i < NumDecals; i++)
      if (decals[i])
        decals[count++] = decals[i];
    for (U32 i = count; i < NumDecals; i++)
      decals[i] = nullptr;
    decalCount = count;
  }
  return true;
}

// unpackData must read the same fields in the same order and with the same bit widths; a change to
// one side alone shifts everything after it in the stream.
void ProjectileData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->writeString(projectileShapeName);
  stream->writeFlag(faceViewer);
  // The usual scale of 1 costs a single bit; the reader restores it when the flag is clear.
  if (stream->writeFlag(scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f)) {
    stream->write(scale.x);
    stream->write(scale.y);
    stream->write(scale.z);
  }
  // A block that itself came over the network passes on the ids it received. Its pointers may have
  // failed to resolve, and its decals may have been moved by preload, so they no longer match
  // their slots.
  const bool unpacked = wasUnpacked();
  writeFxDataBlockRef(stream, unpacked ? nullptr : (SimObject *)particleEmitter, unpacked ? particleEmitterId : 0);
  writeFxDataBlockRef(stream, unpacked ? nullptr : (SimObject *)particleWaterEmitter,
                      unpacked ? particleWaterEmitterId : 0);
  writeFxDataBlockRef(stream, unpacked ? nullptr : (SimObject *)explosion, unpacked ? explosionId : 0);
  writeFxDataBlockRef(stream, unpacked ? nullptr : (SimObject *)waterExplosion, unpacked ? waterExplosionId : 0);
  writeFxDataBlockRef(stream, unpacked ? nullptr : (SimObject *)splash, unpacked ? splashId : 0);
  writeFxDataBlockRef(stream, unpacked ? nullptr : (SimObject *)sound, unpacked ? soundId : 0);
  for (U32 i = 0; i < NumDecals; i++)
    writeFxDataBlockRef(stream, unpacked ? nullptr : (SimObject *)decals[i], unpacked ? decalId[i] : 0);
  if (stream->writeFlag(hasLight)) {
    // Divided by 20, the top of the field's range, to fit a fraction of 1. With 8 bits the radius
    // comes back in steps of about 0.08.
    stream->writeFloat(lightRadius / 20.0f, 8);
    // Alpha isn't sent, so the receiver keeps its own default for it.
    stream->writeFloat(lightColor.red, 7);
    stream->writeFloat(lightColor.green, 7);
    stream->writeFloat(lightColor.blue, 7);
  }
  if (stream->writeFlag(hasWaterLight)) {
    stream->writeFloat(waterLightColor.red, 7);
    stream->writeFloat(waterLightColor.green, 7);
    stream->writeFloat(waterLightColor.blue, 7);
  }
  stream->writeRangedU32(U32(lifetime), 0, MaxTicks);
  stream->writeRangedU32(U32(armingDelay), 0, MaxTicks);
  stream->writeRangedU32(U32(fadeDelay), 0, MaxTicks);
  // Gravity, elasticity and friction are used for ballistic rounds alone, so the others save the
  // space.
  if (stream->writeFlag(isBallistic)) {
    stream->write(gravityMod);
    stream->write(bounceElasticity);
    stream->write(bounceFriction);
  }
}

// Mirrors packData. References are stored as ids here because the blocks they name are looked up
// later, in onAdd and preload.
void ProjectileData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  projectileShapeName = stream->readSTString(true);
  faceViewer = stream->readFlag();
  if (stream->readFlag()) {
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
  } else {
    scale.set(1.0f, 1.0f, 1.0f);
  }
  particleEmitterId = readFxDataBlockRef(stream);
  particleWaterEmitterId = readFxDataBlockRef(stream);
  explosionId = readFxDataBlockRef(stream);
  waterExplosionId = readFxDataBlockRef(stream);
  splashId = readFxDataBlockRef(stream);
  soundId = readFxDataBlockRef(stream);
  for (U32 i = 0; i < NumDecals; i++)
    decalId[i] = readFxDataBlockRef(stream);
  hasLight = stream->readFlag();
  if (hasLight) {
    lightRadius = stream->readFloat(8) * 20.0f;
    lightColor.red = stream->readFloat(7);
    lightColor.green = stream->readFloat(7);
    lightColor.blue = stream->readFloat(7);
  }
  hasWaterLight = stream->readFlag();
  if (hasWaterLight) {
    waterLightColor.red = stream->readFloat(7);
    waterLightColor.green = stream->readFloat(7);
    waterLightColor.blue = stream->readFloat(7);
  }
  lifetime = S32(stream->readRangedU32(0, MaxTicks));
  armingDelay = S32(stream->readRangedU32(0, MaxTicks));
  fadeDelay = S32(stream->readRangedU32(0, MaxTicks));
  isBallistic = stream->readFlag();
  if (isBallistic) {
    stream->read(&gravityMod);
    stream->read(&bounceElasticity);
    stream->read(&bounceFriction);
  }
}

// ---- Projectile ---------------------------------------------------------------------------

Projectile::Projectile()
{
  mNetFlags |= Ghostable;
  mLight.mType = LightInfo::Point;
  allowBlocklessGhost();
}

// Deleting the shape instance also does away with the activate and maintain threads that point
// into it.
Projectile::~Projectile()
{
  delete mProjectileShape;
  mProjectileShape = nullptr;
}

void Projectile::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Physics");
  // Script writes straight into the simulation state, so both values must be set before the object
  // is registered: onAdd places the object at mCurrPosition.
  addField("initialPosition", TypePoint3F, Offset(mCurrPosition, Projectile));
  addField("initialVelocity", TypePoint3F, Offset(mCurrVelocity, Projectile));
  endGroup("Physics");
  addGroup("Source");
  // An id and not a pointer; the server looks it up in onAdd, and -1 means there is no source.
  addField("sourceObject", TypeS32, Offset(mSourceObjectId, Projectile));
  addField("sourceSlot", TypeS32, Offset(mSourceObjectSlot, Projectile));
  endGroup("Source");
}

// A block of another class makes the cast null and is refused. mDataBlock is set before the parent
// and script hear of the change, so they find the new block in place.
bool Projectile::onNewDataBlock(GameBaseData *dataBlock)
{
  mDataBlock = dynamic_cast<ProjectileData *>(dataBlock);
  if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

ShapeBase *Projectile::getSourceObject() const
{
  return mSourceObject;
}

ParticleEmitter *Projectile::getTrailEmitter() const
{
  return mParticleEmitter;
}

ParticleEmitter *Projectile::getWaterTrailEmitter() const
{
  return mParticleWaterEmitter;
}

// Client and server set up different halves: the ghost gets its shape, emitters and light, while
// the server finds the source object and starts the tick count. A ghost's source and tick come
// from unpackUpdate instead.
bool Projectile::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Such a ghost stays registered but gets no shape, emitters or place in the scene, because
  // everything below reads mDataBlock.
  if (isBlocklessGhost())
    return true;
  if (!mDataBlock)
    return false;
  if (isClientObject()) {
    if ((TSShape *)mDataBlock->projectileShape) {
      mProjectileShape = new TSShapeInstance(mDataBlock->projectileShape, true);
      if (mDataBlock->activateSeq != -1) {
        mActivateThread = mProjectileShape->addThread();
        mProjectileShape->setTimeScale(mActivateThread, 1.0f);
        mProjectileShape->setSequence(mActivateThread, mDataBlock->activateSeq, 0.0f);
      }
    }
    // An emitter goes into its slot only after it registers; one that fails is deleted here, and
    // the round flies without that trail. The slot is a SimObjectPtr, so it turns null if the
    // emitter is deleted elsewhere.
    auto makeEmitter = [this](ParticleEmitterData *data, SimObjectPtr<ParticleEmitter> &slot) {
      if (!data)
        return;
      ParticleEmitter *emitter = new ParticleEmitter;
      emitter->onNewDataBlock(data);
      if (!emitter->registerObject()) {
        Con::warnf("Could not register particle emitter for particle of class: %s", mDataBlock->getName());
        delete emitter;
        return;
      }
      slot = emitter;
    };
    makeEmitter(mDataBlock->particleEmitter, mParticleEmitter);
    makeEmitter(mDataBlock->particleWaterEmitter, mParticleWaterEmitter);
    // mInLightSet remembers that the object joined, so onRemove takes it out only if it did.
    if (mDataBlock->hasLight) {
      gClientLightManager().addToLightSet(this);
      mInLightSet = true;
    }
  } else {
    // A wrong id is reported but doesn't stop the round; it simply flies without a source to
    // ignore.
    ShapeBase *source =
        mSourceObjectId != -1 ? dynamic_cast<ShapeBase *>(Sim::findObjectById(SimObjectId(mSourceObjectId))) : nullptr;
    mSourceObject = source;
    if (!source && mSourceObjectId != -1)
      Con::errorf("Projectile::onAdd: mSourceObjectId is invalid");
    mCurrTick = 0;
  }
  // The source ticks first, so the round is tested against where the source stands in this tick
  // and not in the last one.
  if (mSourceObject)
    processAfter(mSourceObject);
  if ((TSShape *)mDataBlock->projectileShape)
    mObjBox = mDataBlock->projectileShape->bounds;
  else
    mObjBox = Box3F(Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f));
  MatrixF transform(true);
  transform.setPosition(mCurrPosition);
  setTransform(transform);
  mCurrDeltaBase = mCurrPosition;
  resetWorldBox();
  addToScene();
  return true;
}

// The emitters are told to go once empty, not deleted at once, so particles already in the air can
// live out their time. The pointers are cleared because the round no longer owns that trail.
void Projectile::onRemove()
{
  if (mParticleEmitter) {
    mParticleEmitter->deleteWhenEmpty();
    mParticleEmitter = nullptr;
  }
  if (mParticleWaterEmitter) {
    mParticleWaterEmitter->deleteWhenEmpty();
    mParticleWaterEmitter = nullptr;
  }
  if (mSoundHandle != NULL_AUDIOHANDLE) {
    alxStopSource(mSoundHandle);
    mSoundHandle = NULL_AUDIOHANDLE;
  }
  if (mInLightSet) {
    gClientLightManager().removeFromLightSet(this);
    mInLightSet = false;
  }
  removeFromScene();
  Parent::onRemove();
}

F32 Projectile::getUpdatePriority(ScopeQuery *focus, U32 updateMask, S32 updateSkips)
{
  F32 priority = Parent::getUpdatePriority(focus, updateMask, updateSkips);
  // The client who looks through the shooter's eyes gets this round's updates sooner. Once
  // processTick drops the source, the bonus ends.
  if (mSourceObject && focus && focus->camera == static_cast<SimObject *>(mSourceObject.getObject()))
    priority += 0.2f;
  return priority;
}

// Finds water objects whose bounds touch a box of 0.02 per side round the point, then asks each
// whether the point is really submerged, since bounds alone can also cover dry space. Searches the
// container of the object's own side.
bool Projectile::isPointInWater(const Point3F &point) const
{
  struct Query {
    Point3F point;
    bool wet = false;
  } query{point};
  Container *container = isServerObject() ? &gServerContainer : &gClientContainer;
  const Box3F box(point - Point3F(0.01f, 0.01f, 0.01f), point + Point3F(0.01f, 0.01f, 0.01f));
  // The callback can't capture anything, so the point and the answer travel through the key
  // pointer.
  container->findObjects(
      box, FxTypes::WaterObjectType,
      [](SceneObject *object, void *key) {
        Query *q = static_cast<Query *>(key);
        if (const WaterBlock *water = dynamic_cast<const WaterBlock *>(object))
          if (water->isPointSubmerged(q->point))
            q->wet = true;
      },
      &query);
  return query.wet;
}

// Order matters: the lifetime check comes before the hidden check, the ray is cast over the whole
// step before the object moves, and the interpolation base is set last, once the final position is
// known.
void Projectile::processTick(const Move *move)
{
  Parent::processTick(move);
  mCurrTick++;
  // After this many ticks the round can hit its own source. Dropping the source also ends its
  // priority bonus and the attempts to send it in packUpdate.
  if (mSourceObject && mCurrTick > SourceImmuneTicks) {
    mSourceObject = nullptr;
    mSourceObjectId = 0;
  }
  // The ghost doesn't end its own life; it goes when the server's object does. With a lifetime of
  // 0 the server removes the round in its first tick, since mCurrTick is already 1 here.
  if (isServerObject() && mCurrTick >= U32(mDataBlock->lifetime)) {
    deleteObject();
    return;
  }
  if (mHidden)
    return;

  Point3F oldPosition = mCurrPosition;
  if (mDataBlock->isBallistic)
    mCurrVelocity.z -= 9.81f * TickSeconds * mDataBlock->gravityMod;
  Point3F newPosition = oldPosition + mCurrVelocity * TickSeconds;

  // A local handle, which becomes null if a script callback deletes the source during this tick.
  SimObjectPtr<ShapeBase> source = mSourceObject;
  // The source must not block the ray, or a round leaving the muzzle would hit the one who fired
  // it.
  if (source)
    source->disableCollision();
  Container *container = isServerObject() ? &gServerContainer : &gClientContainer;
  RayHit hit;
  if (container->castRay(oldPosition, newPosition, CollisionMask, &hit) && hit.object) {
    // Read before onCollision, whose script may delete the object that was hit; explode still
    // needs the type afterwards.
    const U32 hitType = hit.object->getTypeMask();
    // A moving object may stand elsewhere on a client, so the ghost's own ray can miss it. The
    // server therefore sends position and velocity after such a hit; static hits are left to the
    // ghost's own cast.
    if (isServerObject() && !(hitType & StaticCollisionMask))
      setDirtyBits(BounceMask);
    if (mCurrTick > U32(mDataBlock->armingDelay)) {
      MatrixF transform(true);
      transform.setPosition(hit.point);
      setTransform(transform);
      mCurrPosition = hit.point;
      mCurrVelocity.set(0.0f, 0.0f, 0.0f);
      if (source)
        source->enableCollision();
      // Both calls below can run script that deletes this round; the handle tells whether members
      // may still be touched.
      SimObjectPtr<Projectile> self = this;
      onCollision(hit.point, hit.normal, hit.object);
      if (!self)
        return; // a callback deleted it
      explode(hit.point, hit.normal, hitType);
      if (!self)
        return;
    } else if (mDataBlock->isBallistic) {
      // Reflects the velocity, then takes friction from the part along the surface and elasticity
      // from the whole. With normal (0, 0, 1), friction 0.2 and elasticity 0.5, (10, 0, -10) turns
      // to (10, 0, 10), then (8, 0, 10), then (4, 0, 5). An unarmed round that isn't ballistic
      // takes neither branch and flies on.
      const Point3F &n = hit.normal;
      mCurrVelocity -= n * (2.0f * mDot(mCurrVelocity, n));
      const Point3F tangent = mCurrVelocity - n * mDot(mCurrVelocity, n);
      mCurrVelocity -= tangent * mDataBlock->bounceFriction;
      mCurrVelocity *= mDataBlock->bounceElasticity;
      // Starts slightly off the surface, so the next ray doesn't begin on it and hit it again at
      // once.
      oldPosition = hit.point + n * 0.05f;
      // hit.t is the share of the step already used. A hit at 0.75 leaves a quarter of the tick to
      // travel at the new velocity.
      newPosition = oldPosition + mCurrVelocity * ((1.0f - hit.t) * TickSeconds);
    }
  }
  if (source)
    source->enableCollision();

  if (isClientObject()) {
    emitTrailParticles(mCurrPosition, newPosition, mCurrVelocity, U32(TickSeconds * 1000.0f));
    updateFlightSound();
  }

  // The base is the end of the step and the back delta leads to its start, which is what
  // interpolateTick needs to go between them.
  mCurrDeltaBase = newPosition;
  mCurrBackDelta = mCurrPosition - newPosition;
  mCurrPosition = newPosition;
  MatrixF transform(true);
  transform.setPosition(mCurrPosition);
  setTransform(transform);
}

void Projectile::interpolateTick(F32 delta)
{
  Parent::interpolateTick(delta);
  if (mHidden)
    return;
  // A delta of 1 gives the tick's start and 0 its end. Moving from x = 10 to 12 stores base 12 and
  // back delta -2, so delta 0.25 draws at 11.5. This sets the render transform alone; the
  // simulated position stays put.
  const Point3F position = mCurrDeltaBase + mCurrBackDelta * delta;
  MatrixF transform;
  mOrientationFromDirection(transform, directionOf(mCurrVelocity));
  transform.setPosition(position);
  setRenderTransform(transform);

  const S32 time = S32(F32(mCurrTick) - delta);
  // A lifetime of 0 would divide by zero below, so such a round stays fully opaque.
  if (time > mDataBlock->fadeDelay && mDataBlock->lifetime > 0)
    mFadeValue = 1.0f - F32(time - mDataBlock->fadeDelay) / F32(mDataBlock->lifetime);
  else
    mFadeValue = 1.0f;
  updateFlightSound();
}

// Plays the activate sequence once, then hands over to maintain. With a duration of 0.5, a time of
// 0.48 and dt 0.03, the step would pass the end, so maintain starts and takes that dt. Without a
// maintain sequence the shape holds its last pose, and without an activate thread maintain doesn't
// start.
void Projectile::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  if (mHidden || dt == 0.0f || !mProjectileShape)
    return;
  if (mActivateThread &&
      mProjectileShape->getDuration(mActivateThread) > mProjectileShape->getTime(mActivateThread) + dt) {
    mProjectileShape->advanceTime(dt, mActivateThread);
    return;
  }
  if (!mMaintainThread && mActivateThread && mDataBlock->maintainSeq != -1) {
    mMaintainThread = mProjectileShape->addThread();
    mProjectileShape->setTimeScale(mMaintainThread, 1.0f);
    mProjectileShape->setSequence(mMaintainThread, mDataBlock->maintainSeq, 0.0f);
  }
  if (mMaintainThread)
    mProjectileShape->advanceTime(dt, mMaintainThread);
}

// Picks the trail by testing both ends of the step: dry, wet or crossing. A crossing is split at
// the water's surface and also makes a splash; it needs both emitters, or this step shows neither
// trail nor splash.
void Projectile::emitTrailParticles(const Point3F &from, const Point3F &to, const Point3F &velocity, U32 ms)
{
  if (mHidden)
    return;
  const Point3F axis = -directionOf(velocity);
  const bool fromWet = isPointInWater(from);
  const bool toWet = isPointInWater(to);
  if (!fromWet && !toWet) {
    if (mParticleEmitter)
      mParticleEmitter->emitParticlesBetween(from, to, axis, velocity, ms);
    return;
  }
  if (fromWet && toWet) {
    if (mParticleWaterEmitter)
      mParticleWaterEmitter->emitParticlesBetween(from, to, axis, velocity, ms);
    return;
  }
  if (!mParticleEmitter || !mParticleWaterEmitter)
    return;
  RayHit hit;
  // Casts from the dry end to the wet end whichever way the round flies, so the ray meets the
  // surface from outside.
  const Point3F &start = fromWet ? to : from;
  const Point3F &end = fromWet ? from : to;
  if (!gClientContainer.castRay(start, end, FxTypes::WaterObjectType, &hit))
    return;
  Splash *splash = new Splash;
  // The splash exists on this client alone; each ghost that crosses the surface makes its own.
  splash->setLocal();
  splash->onNewDataBlock(mDataBlock->splash);
  MatrixF transform = getTransform();
  transform.setPosition(hit.point);
  splash->setTransform(transform);
  splash->setInitialState(hit.point, Point3F(0.0f, 0.0f, 1.0f), 1.0f);
  if (!splash->registerObject())
    delete splash;
  // Keeps each emitter on its own side of the surface, in flight order from the step's start to
  // its end.
  if (fromWet) {
    mParticleWaterEmitter->emitParticlesBetween(from, hit.point, axis, velocity, ms);
    mParticleEmitter->emitParticlesBetween(hit.point, to, axis, velocity, ms);
  } else {
    mParticleEmitter->emitParticlesBetween(from, hit.point, axis, velocity, ms);
    mParticleWaterEmitter->emitParticlesBetween(hit.point, to, axis, velocity, ms);
  }
}

// Starts, moves or stops the sound to suit the current state, so it can be called at any time. A
// sound that has ended or failed to start leaves no special case: an empty handle is simply tried
// again on the next call.
void Projectile::updateFlightSound()
{
  if (!mDataBlock->sound)
    return;
  if (mHidden) {
    if (mSoundHandle != NULL_AUDIOHANDLE) {
      alxStopSource(mSoundHandle);
      mSoundHandle = NULL_AUDIOHANDLE;
    }
    return;
  }
  if (mSoundHandle == NULL_AUDIOHANDLE)
    mSoundHandle = alxPlayProfile(mDataBlock->sound, &getRenderTransform());
  if (mSoundHandle != NULL_AUDIOHANDLE)
    alxSetSourceTransform(mSoundHandle, getRenderTransform());
}

void Projectile::onCollision(const Point3F &point, const Point3F &normal, SceneObject *hitObject)
{
  if (!isServerObject() || !hitObject)
    return;
  char idText[32], hitText[32], fadeText[32], pointText[96], normalText[96];
  dSprintf(idText, sizeof(idText), "%d", S32(getId()));
  dSprintf(hitText, sizeof(hitText), "%d", S32(hitObject->getId()));
  dSprintf(fadeText, sizeof(fadeText), "%g", mFadeValue);
  dSprintf(pointText, sizeof(pointText), "%g %g %g", point.x, point.y, point.z);
  dSprintf(normalText, sizeof(normalText), "%g %g %g", normal.x, normal.y, normal.z);
  // The count includes the method name: onCollision and its five arguments make 6.
  Con::executeMethodV(mDataBlock, 6, "onCollision", idText, hitText, fadeText, pointText, normalText);
}

// Ends the flight once; later calls return at the mHidden test. So a ghost that already exploded
// from its own ray ignores the server's explosion when it arrives. The server records and
// announces the explosion, while the client shows it.
void Projectile::explode(const Point3F &point, const Point3F &normal, U32 collideType)
{
  if (mHidden)
    return;
  mHidden = true;
  if (isServerObject()) {
    // Moved slightly off the surface, so clients place the effect in front of it and not inside
    // it.
    mExplosionPosition = point + normal * 0.01f;
    mExplosionNormal = normal;
    mCollideHitType = collideType;
    char idText[32], positionText[96], fadeText[32];
    dSprintf(idText, sizeof(idText), "%d", S32(getId()));
    dSprintf(positionText, sizeof(positionText), "%g %g %g", point.x, point.y, point.z);
    dSprintf(fadeText, sizeof(fadeText), "%g", mFadeValue);
    SimObjectPtr<Projectile> self = this;
    Con::executeMethodV(mDataBlock, 4, "onExplode", idText, positionText, fadeText);
    if (!self)
      return;
    setDirtyBits(ExplosionMask);
    // Deletion waits half a second so the explosion update can reach the clients while the object
    // still exists. The round stays hidden until then.
    Sim::postEvent(this, new ObjectDeleteEvent, Sim::getCurrentTime() + 500);
    return;
  }
  // The water explosion needs both a block and a submerged point; everything else falls back to
  // the ordinary one. With neither, no decal is placed either.
  ExplosionData *data =
      mDataBlock->waterExplosion && isPointInWater(point) ? mDataBlock->waterExplosion : mDataBlock->explosion;
  if (data) {
    Explosion *explosion = new Explosion;
    explosion->onNewDataBlock(data);
    MatrixF transform(true);
    transform.setPosition(point);
    explosion->setTransform(transform);
    explosion->setInitialState(point, normal, 1.0f);
    explosion->setCollideType(collideType);
    if (!explosion->registerObject()) {
      Con::errorf("Projectile(%s)::explode: couldn't register explosion", mDataBlock->getName());
      delete explosion;
    }
    if (mDataBlock->decalCount > 0 && (collideType & DecalSurfaceMask)) {
      // With 3 decals, a draw of 0.5 gives ceil(1.5) - 1 = 1. A draw of exactly 0 gives -1, which
      // the test below turns into no decal.
      const S32 index = S32(std::ceil(gGlobalRandom.randF() * F32(mDataBlock->decalCount))) - 1;
      DecalManager *decals = gClientSceneGraph ? gClientSceneGraph->getCurrentDecalManager() : nullptr;
      if (index >= 0 && index < S32(ProjectileData::NumDecals) && mDataBlock->decals[index] && decals)
        decals->addSimpleDecal(&point, normal, mDataBlock->decals[index]);
    }
  }
  // mHidden is set by now, so this stops the flight sound. Later ticks return before they reach
  // it.
  updateFlightSound();
}

bool Projectile::calculateImpact(F32, Point3F &pointOfImpact, F32 &impactTime)
{
  Con::warnf("Projectile::calculateImpact: Should never be called");
  pointOfImpact.set(0.0f, 0.0f, 0.0f);
  impactTime = 0.0f;
  return false;
}

// Three optional sections, each behind a flag: the initial state, the explosion and a bounce.
// unpackUpdate reads them in the same order. Bits left in the returned mask are sent again.
U32 Projectile::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->writeCompressedPoint(getTransform().getPosition(), 0.01f);
    const F32 speed = mCurrVelocity.len();
    if (stream->writeFlag(speed > 0.02f)) {
      Point3F direction = mCurrVelocity;
      direction /= speed;
      stream->writeNormalVector(direction, 10);
      // Speed goes in steps of 1/32 and is capped to fit 13 bits: 40 is sent as 1280, and anything
      // above about 255.97 arrives as that.
      stream->writeInt(S32(std::min(speed * 32.0f, 8191.0f)), 13);
    }
    stream->writeRangedU32(mCurrTick & 0xFFFu, 0, 4095);
    if (mSourceObject) {
      const S32 ghostIndex = connection->getGhostIndex(mSourceObject);
      if (stream->writeFlag(ghostIndex != -1)) {
        stream->writeRangedU32(U32(ghostIndex), 0, 4096);
        stream->writeRangedU32(U32(std::clamp(mSourceObjectSlot, 0, 7)), 0, 7);
      } else {
        // The client doesn't know the source yet, so no index can be sent. The retries end by
        // themselves once processTick drops the source.
        retMask |= InitialUpdateMask; // sent again once the source is ghosted
      }
    } else {
      stream->writeFlag(false);
    }
  }
  if (stream->writeFlag((mask & ExplosionMask) && mHidden)) {
    stream->write(mExplosionPosition.x);
    stream->write(mExplosionPosition.y);
    stream->write(mExplosionPosition.z);
    stream->write(mExplosionNormal.x);
    stream->write(mExplosionNormal.y);
    stream->write(mExplosionNormal.z);
    stream->write(mCollideHitType);
  }
  if (stream->writeFlag(mask & BounceMask)) {
    stream->write(mCurrPosition.x);
    stream->write(mCurrPosition.y);
    stream->write(mCurrPosition.z);
    stream->write(mCurrVelocity.x);
    stream->write(mCurrVelocity.y);
    stream->write(mCurrVelocity.z);
  }
  return retMask;
}

void Projectile::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    Point3F position;
    stream->readCompressedPoint(position, 0.01f);
    mCurrDeltaBase = position;
    // The back delta leads from the new position to the old one, so drawing slides across instead
    // of jumping.
    mCurrBackDelta = mCurrPosition - position;
    mCurrPosition = position;
    setPosition(position);
    if (stream->readFlag()) {
      Point3F direction;
      stream->readNormalVector(direction, 10);
      const F32 speed = F32(stream->readInt(13)) / 32.0f;
      mCurrVelocity = direction * speed;
    } else {
      mCurrVelocity.set(0.0f, 0.0f, 0.0f);
    }
    mCurrTick = stream->readRangedU32(0, 4095);
    if (stream->readFlag()) {
      const S32 ghostIndex = S32(stream->readRangedU32(0, 4096));
      mSourceObjectSlot = S32(stream->readRangedU32(0, 7));
      ShapeBase *source = dynamic_cast<ShapeBase *>(connection->resolveGhost(ghostIndex));
      // The ghost may be gone or of another class; the cast then gives null and the source is
      // cleared as a whole.
      mSourceObject = source;
      if (source) {
        mSourceObjectId = S32(source->getId());
      } else {
        mSourceObjectId = -1;
        mSourceObjectSlot = -1;
      }
    }
  }
  if (stream->readFlag()) {
    Point3F position, normal;
    U32 hitType = 0;
    stream->read(&position.x);
    stream->read(&position.y);
    stream->read(&position.z);
    stream->read(&normal.x);
    stream->read(&normal.y);
    stream->read(&normal.z);
    stream->read(&hitType);
    // The fields above are read in any case to keep the stream in step. explode needs a registered
    // object with a data block, so an explosion that arrives before onAdd isn't shown.
    if (isProperlyAdded() && !isBlocklessGhost())
      explode(position, normal, hitType);
  }
  if (stream->readFlag()) {
    stream->read(&mCurrPosition.x);
    stream->read(&mCurrPosition.y);
    stream->read(&mCurrPosition.z);
    stream->read(&mCurrVelocity.x);
    stream->read(&mCurrVelocity.y);
    stream->read(&mCurrVelocity.z);
  }
}

// Lights the dynamic pass alone, and not once the round has exploded. mLight is a member because
// the manager is handed a pointer to it. The water color is chosen anew on each call, so it
// changes as the round crosses the surface.
void Projectile::registerLights(LightManager *manager, bool lightingPass)
{
  if (lightingPass || !mDataBlock || !mDataBlock->hasLight || mHidden)
    return;
  mLight.mType = LightInfo::Point;
  mLight.mPos = getRenderPosition();
  mLight.mRadius = mDataBlock->lightRadius;
  mLight.mColor = mDataBlock->hasWaterLight && isPointInWater(mLight.mPos) ? mDataBlock->waterLightColor
                                                                          : mDataBlock->lightColor;
  manager->addLight(&mLight);
}

// Returns false in every case, even after adding the image. A round faded to 1/255 or less is
// skipped, as it would be invisible in 8-bit color.
bool Projectile::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (mHidden || mFadeValue <= 1.0f / 255.0f)
    return false;
  if (!state->isObjectRendered(this))
    return false;
  const Point3F offset = getRenderPosition() - state->getCameraPosition();
  mFog = state->computeFogFactor(offset.len(), offset.z);
  insertFxRenderImage(state, this, mDataBlock);
  return false;
}

void Projectile::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!mProjectileShape)
    return;
  MatrixF transform = getRenderTransform();
  if (mDataBlock->faceViewer) {
    // Turns the shape along the line from the camera instead of along its flight. normalizeSafe
    // covers a camera that sits exactly at the round, where the direction has no length.
    Point3F toObject = getRenderPosition() - state->getCameraPosition();
    toObject.normalizeSafe();
    mOrientationFromDirection(transform, toObject);
    transform.setPosition(getRenderPosition());
  }
  // Must come before the shape is drawn: it sets up the transform and scale and returns the
  // viewport that renderFxShape takes.
  const RectI viewport = state->beginObjectRender(this, transform, mDataBlock->scale);
  renderFxShape(mProjectileShape, state, viewport, mFog, mFadeValue);
}
