/*
 * Runs one flying piece on the client from the settings in a DebrisData block. The block replaces
 * bad values and resolves the ids read from the wire in its onAdd; Debris::onAdd then rolls
 * lifetime, bounces and spin, so transform, velocity and part must be set before registration.
 * Each frame advanceTime spends the time in fixed slices of fly, which calls bounce and handles
 * the last one. A lifetime of zero ends a piece: advanceTime or fly sets it, and processTick
 * deletes. breakIntoDebris makes many pieces that share one source instance, freed with its last
 * use.
 */
#include "game/fx/debris.h"

#include <cmath>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/explosion.h"
#include "game/fx/fxCommon.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEngine.h"
#include "game/gameConnection.h"
#include "game/gameManagers.h"
#include "lightingSystem/lightInfo.h"
#include "math/mRandom.h"
#include "math/mathUtils.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "game/shapeBase.h"
#include "sceneGraph/detailManager.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(DebrisData);
IMPLEMENT_CONOBJECT(Debris);

// Its address goes to the type object below. ExplosionData declares its debris field with this id,
// just as the explosion field here uses TypeExplosionDataPtr, so the two blocks can refer to each
// other from script.
S32 TypeDebrisDataPtr = -1;
static DataBlockPtrType<DebrisData> gDebrisDataPtrType(&TypeDebrisDataPtr, "TypeDebrisDataPtr", "DebrisData");

// ---- DebrisData ---------------------------------------------------------------------------

DebrisData::DebrisData()
{
  textureName = StringTable->insert("");
  shapeName = StringTable->insert("");
}

// Script names and members can differ: texture sets textureName and shapeFile sets shapeName. The
// loaded shape and texture handle are not fields; preload and onAdd fill them from those names.
void DebrisData::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Display");
  addField("texture", TypeFilename, Offset(textureName, DebrisData));
  addField("shapeFile", TypeFilename, Offset(shapeName, DebrisData));
  addField("render2D", TypeBool, Offset(render2D, DebrisData));
  endGroup("Display");
  addGroup("Datablocks");
  addField("emitters", TypeParticleEmitterDataPtr, Offset(emitterList, DebrisData), DDC_NUM_EMITTERS);
  addField("explosion", TypeExplosionDataPtr, Offset(explosion, DebrisData));
  endGroup("Datablocks");
  addGroup("Physical Properties");
  addField("elasticity", TypeF32, Offset(elasticity, DebrisData));
  addField("friction", TypeF32, Offset(friction, DebrisData));
  addField("numBounces", TypeS32, Offset(numBounces, DebrisData));
  addField("bounceVariance", TypeS32, Offset(bounceVariance, DebrisData));
  addField("minSpinSpeed", TypeF32, Offset(minSpinSpeed, DebrisData));
  addField("maxSpinSpeed", TypeF32, Offset(maxSpinSpeed, DebrisData));
  addField("gravModifier", TypeF32, Offset(gravModifier, DebrisData));
  addField("terminalVelocity", TypeF32, Offset(terminalVelocity, DebrisData));
  addField("velocity", TypeF32, Offset(velocity, DebrisData));
  addField("velocityVariance", TypeF32, Offset(velocityVariance, DebrisData));
  addField("lifetime", TypeF32, Offset(lifetime, DebrisData));
  addField("lifetimeVariance", TypeF32, Offset(lifetimeVariance, DebrisData));
  addField("useRadiusMass", TypeBool, Offset(useRadiusMass, DebrisData));
  addField("baseRadius", TypeF32, Offset(baseRadius, DebrisData));
  endGroup("Physical Properties");
  addGroup("Behavior");
  addField("explodeOnMaxBounce", TypeBool, Offset(explodeOnMaxBounce, DebrisData));
  addField("staticOnMaxBounce", TypeBool, Offset(staticOnMaxBounce, DebrisData));
  addField("snapOnMaxBounce", TypeBool, Offset(snapOnMaxBounce, DebrisData));
  addField("fade", TypeBool, Offset(fade, DebrisData));
  addField("ignoreWater", TypeBool, Offset(ignoreWater, DebrisData));
  endGroup("Behavior");
}

// Turns ids left by unpackData into pointers, then replaces values out of range. Neither an
// unknown id nor a bad number makes it fail: the first is logged and leaves a null pointer, which
// Debris tests for before use, and the second gets a warning and a substitute.
bool DebrisData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const char *name = getName();
  // An id is looked up only where the pointer is still null, so a reference already set is kept.
  for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
    if (!emitterList[i] && emitterIdList[i] != 0) {
      emitterList[i] = findFxDataBlock<ParticleEmitterData>(emitterIdList[i]);
      if (!emitterList[i])
        Con::errorf("DebrisData::onAdd: Invalid packet, bad datablockId(emitter): 0x%x", emitterIdList[i]);
    }
  if (!explosion && explosionId != 0) {
    explosion = findFxDataBlock<ExplosionData>(explosionId);
    if (!explosion)
      Con::errorf("DebrisData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x", explosionId);
  }
  if (textureName && textureName[0])
    texture = TextureHandle(textureName, TexModel);
  else
    texture = TextureHandle();

  // Debris::onAdd adds up to one variance either way, so this cap keeps a positive velocity from
  // rolling a negative speed. Velocity 5 with variance 8 becomes 5 with 5, which gives speeds from
  // 0 to 10.
  if (velocityVariance > velocity) {
    Con::warnf("DebrisData(%s)::onAdd: velocityVariance invalid", name);
    velocityVariance = velocity;
  }
  if (friction < -10.0f || friction > 10.0f) {
    Con::warnf("DebrisData(%s)::onAdd: friction invalid", name);
    friction = 0.2f;
  }
  if (elasticity < -10.0f || elasticity > 10.0f) {
    Con::warnf("DebrisData(%s)::onAdd: elasticity invalid", name);
    elasticity = 0.2f;
  }
  if (lifetime < 0.0f || lifetime > 1000.0f) {
    Con::warnf("DebrisData(%s)::onAdd: lifetime invalid", name);
    lifetime = 3.0f;
  }
  // Has to follow the lifetime check, because it compares with the corrected value: lifetime 2000
  // with variance 5 first becomes lifetime 3, and the variance of 5 is then too large and drops to
  // 0.
  if (lifetimeVariance < 0.0f || lifetimeVariance > lifetime) {
    Con::warnf("DebrisData(%s)::onAdd: lifetimeVariance invalid", name);
    lifetimeVariance = 0.0f;
  }
  if (numBounces < 0 || numBounces > 10000) {
    Con::warnf("DebrisData(%s)::onAdd: numBounces invalid", name);
    numBounces = 3;
  }
  // Holding the variance between 0 and numBounces keeps the rolled count from going below zero and
  // the divisor 2 * variance + 1 in Debris::onAdd positive.
  if (bounceVariance < 0 || bounceVariance > numBounces) {
    Con::warnf("DebrisData(%s)::onAdd: bounceVariance invalid", name);
    bounceVariance = 0;
  }
  if (minSpinSpeed < -10000.0f || minSpinSpeed > 10000.0f || minSpinSpeed > maxSpinSpeed) {
    Con::warnf("DebrisData(%s)::onAdd: minSpinSpeed invalid", name);
    minSpinSpeed = maxSpinSpeed - 1.0f;
  }
  if (maxSpinSpeed < -10000.0f || maxSpinSpeed > 10000.0f) {
    Con::warnf("DebrisData(%s)::onAdd: maxSpinSpeed invalid", name);
    maxSpinSpeed = 0.0f;
  }
  return true;
}

bool DebrisData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // The server stops here without loading the shape, so on that side the shape resource stays as
  // it was.
  if (server)
    return true;
  // An empty name is no error: the piece then draws a part or nothing. A shape already held is not
  // loaded again.
  if (shapeName && shapeName[0] && !shape.isValid()) {
    shape.assign(ResourceManager->load(shapeName));
    if (!shape.isValid() || !(TSShape *)shape) {
      dSprintf(errorBuffer, 256, "DebrisData::load: Couldn't load shape \"%s\"", shapeName);
      return false;
    }
    delete new TSShapeInstance(shape, true); // loads its textures
  }
  return true;
}

// The order and width of these writes are the format, and unpackData must read them back in step.
// A value added to one side alone shifts everything after it.
void DebrisData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(elasticity);
  stream->write(friction);
  stream->write(numBounces);
  stream->write(bounceVariance);
  stream->write(minSpinSpeed);
  stream->write(maxSpinSpeed);
  stream->write(render2D);
  stream->write(explodeOnMaxBounce);
  stream->write(staticOnMaxBounce);
  stream->write(snapOnMaxBounce);
  stream->write(lifetime);
  stream->write(lifetimeVariance);
  // The spin range goes out a second time and unpackData reads it twice as well. The second copy
  // carries the same values, but it can only be dropped from both methods together.
  stream->write(minSpinSpeed);
  stream->write(maxSpinSpeed);
  stream->write(velocity);
  stream->write(velocityVariance);
  stream->write(fade);
  stream->write(useRadiusMass);
  stream->write(baseRadius);
  stream->write(gravModifier);
  stream->write(terminalVelocity);
  stream->write(ignoreWater);
  stream->writeString(textureName);
  stream->writeString(shapeName);
  // A block that itself came from a stream passes on the ids it read; one defined here passes 0
  // and relies on its pointers.
  const bool unpacked = wasUnpacked();
  for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
    writeFxDataBlockRef(stream, emitterList[i], unpacked ? emitterIdList[i] : 0);
  writeFxDataBlockRef(stream, unpacked ? nullptr : explosion, unpacked ? explosionId : 0);
}

// Stores only ids for the emitters and the explosion. Their pointers are not touched here; onAdd
// looks them up afterwards.
void DebrisData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&elasticity);
  stream->read(&friction);
  stream->read(&numBounces);
  stream->read(&bounceVariance);
  stream->read(&minSpinSpeed);
  stream->read(&maxSpinSpeed);
  stream->read(&render2D);
  stream->read(&explodeOnMaxBounce);
  stream->read(&staticOnMaxBounce);
  stream->read(&snapOnMaxBounce);
  stream->read(&lifetime);
  stream->read(&lifetimeVariance);
  stream->read(&minSpinSpeed);
  stream->read(&maxSpinSpeed);
  stream->read(&velocity);
  stream->read(&velocityVariance);
  stream->read(&fade);
  stream->read(&useRadiusMass);
  stream->read(&baseRadius);
  stream->read(&gravModifier);
  stream->read(&terminalVelocity);
  stream->read(&ignoreWater);
  textureName = stream->readSTString();
  shapeName = stream->readSTString();
  for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
    emitterIdList[i] = readFxDataBlockRef(stream);
  explosionId = readFxDataBlockRef(stream);
}

// ---- Debris -------------------------------------------------------------------------------

Debris::Debris()
{
  // A client-side object of its own: never ghosted.
  setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost);
  // From 1 to 10 seconds and 0 or 1 bounces. Both hold only until registration, where onAdd
  // replaces them with values from the block.
  mLifetime = ParticleEngine::random.randF() * 9.0f + 1.0f;
  mNumBounces = S32(U32(ParticleEngine::random.randI()) & 1u);
  mLastPos = getPosition();
}

Debris::~Debris()
{
  delete mShape;
  mShape = nullptr;
  // Matters for a piece that was never registered or failed to register. After a normal onRemove
  // the part is already gone and the call does nothing.
  releasePart();
}

// Can be called repeatedly, since mPart is cleared the first time. The last piece to let go of the
// shared source instance deletes it.
void Debris::releasePart()
{
  if (!mPart)
    return;
  // Fetched before the part is deleted, because the part is the only way to reach it.
  TSShapeInstance *source = mPart->getSourceShapeInstance();
  delete mPart;
  mPart = nullptr;
  if (source) {
    source->decUseCount();
    if (source->getUseCount() == 0)
      delete source;
  }
}

// The remaining seconds serve directly as the alpha: 0.25 s left gives 0.25. A piece whose whole
// lifetime is 0.4 s therefore starts at 0.4 and is never opaque.
F32 Debris::getFadeAlpha() const
{
  if (!mDataBlock || !mDataBlock->fade || mLifetime >= 1.0f)
    return 1.0f;
  return mLifetime > 0.0f ? mLifetime : 0.0f;
}

void Debris::initPersistFields()
{
  // Only its own field: the lifetime left.
  addGroup("Misc");
  addField("lifetime", TypeF32, Offset(mLifetime, Debris));
  endGroup("Misc");
}

// Keeps a typed pointer beside the one the parent holds. A block of another class makes the cast
// null, and the call is refused.
bool Debris::onNewDataBlock(GameBaseData *dataBlock)
{
  mDataBlock = dynamic_cast<DebrisData *>(dataBlock);
  if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

ParticleEmitter *Debris::getEmitter(U32 i) const
{
  return i < DebrisData::DDC_NUM_EMITTERS ? (ParticleEmitter *)mEmitterList[i] : nullptr;
}

// Fails without a connection to the server or a usable block. The rolls, the bounds and the radius
// are settled before addToScene, so the scene receives the piece with its final box.
bool Debris::onAdd()
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection)
    return false;
  if (!mDataBlock && !onNewDataBlock(Parent::getDataBlock()))
    return false;
  if (!Parent::onAdd())
    return false;
  const DebrisData *data = mDataBlock;
  // The spread runs from three variances below to one above. A lifetime of
  // nothing ends the debris in its first frame and tick.
  mLifetime = data->lifetime + (ParticleEngine::random.randF() * 4.0f - 3.0f) * data->lifetimeVariance;
  if (mLifetime < 0.0f)
    mLifetime = 0.0f;

  for (U32 i = 0; i < DebrisData::DDC_NUM_EMITTERS; i++) {
    if (!data->emitterList[i])
      continue;
    ParticleEmitter *emitter = new ParticleEmitter;
    // The emitter needs its block before it is registered. If registration fails the piece goes on
    // without that emitter, and the null entry is skipped in advanceTime.
    emitter->onNewDataBlock(data->emitterList[i]);
    if (!emitter->registerObject()) {
      Con::warnf("Could not register emitter for particle of class: %s", data->getName());
      delete emitter;
      continue;
    }
    // The fourth key goes on growing as the third did.
    const F32 sizes[2][4] = {{mSize * 0.5f, mSize, mSize * 1.5f, mSize * 2.0f},
                             {0.0f, mSize * 0.5f, mSize, mSize * 1.5f}};
    // With mSize at its default of 2 the first emitter gets 1, 2, 3, 4 and the second 0, 1, 2, 3.
    // The table has one row per emitter, so raising DDC_NUM_EMITTERS needs another row.
    emitter->setSizes(sizes[i]);
    mEmitterList[i] = emitter;
  }

  // A uniform roll over 2 * variance + 1 whole numbers: 3 bounces with variance 1 take a remainder
  // of 0 to 2, less 1, and end at 2, 3 or 4.
  mNumBounces = data->numBounces;
  if (data->bounceVariance != 0)
    mNumBounces += S32(U32(ParticleEngine::random.randI()) % U32(2 * data->bounceVariance + 1)) - data->bounceVariance;

  // Spin is in degrees per second. The x rate falls between the two limits, y stays still, and z
  // is a separate roll cut to between 0.1 and 0.5 of itself, so a z roll of 200 becomes 20 to 100.
  const F32 spin = data->maxSpinSpeed - data->minSpinSpeed;
  mRotAngles.x = data->minSpinSpeed + ParticleEngine::random.randF() * spin;
  mRotAngles.y = 0.0f;
  mRotAngles.z = (data->minSpinSpeed + ParticleEngine::random.randF() * spin) * (0.1f + 0.4f * ParticleEngine::random.randF());
  mElasticity = data->elasticity;
  mFriction = data->friction;

  if ((TSShape *)data->shape) {
    const TSShape *shape = data->shape;
    mObjBox = shape->bounds;
    mShape = new TSShapeInstance(data->shape, true);
  } else {
    mObjBox.min.set(-1.0f, -1.0f, -1.0f);
    mObjBox.max.set(1.0f, 1.0f, 1.0f);
  }
  // A part comes after the shape and wins: its bounds replace the box chosen above. Half its
  // radius becomes the bounce radius, the same half that breakIntoDebris uses to lift low pieces.
  if (mPart) {
    mRadius = mPart->getRadius() * 0.5f;
    mObjBox = mPart->getBounds();
  }
  resetWorldBox();
  mInitialTrans = getTransform();

  // A nonzero block velocity replaces the speed the caller gave and keeps only its direction. With
  // zero in the block, the speed from launchDebris or breakIntoDebris stands.
  if (data->velocity != 0.0f) {
    Point3F direction = mVelocity;
    direction.normalizeSafe();
    mVelocity = direction * (data->velocity + (ParticleEngine::random.randF() * 2.0f - 1.0f) * data->velocityVariance);
  }
  // Larger pieces act heavier. The radius is first raised to at least baseRadius, so the ratio
  // does not exceed 1: radius 2 over base 1 gives 0.5, and elasticity 0.3, friction 0.2 and every
  // spin rate are halved.
  if (data->useRadiusMass) {
    if (mRadius < data->baseRadius)
      mRadius = data->baseRadius;
    const F32 ratio = data->baseRadius / mRadius;
    mElasticity *= ratio;
    mFriction *= ratio;
    mRotAngles *= ratio;
  }
  mLastPos = getRenderPosition();
  addToScene();
  connection->addObject(this);
  return true;
}

void Debris::onRemove()
{
  releaseFxEmitters(mEmitterList, DebrisData::DDC_NUM_EMITTERS);
  releasePart();
  removeFromScene();
  Parent::onRemove();
}

// Casts a ray along the slice's path and, on a hit, changes velocity, spin and render position
// itself. On false nothing has changed and fly makes the move to next.
bool Debris::bounce(const Point3F &next, F32 dt)
{
  const Point3F current = getRenderPosition();
  const Point3F d = next - current;
  // A move of at most 0.01 on every axis counts as no hit. The length test also keeps normalize
  // below from dividing by zero.
  if ((d.x * d.x <= 0.0001f && d.y * d.y <= 0.0001f && d.z * d.z <= 0.0001f) || d.len() == 0.0f)
    return false;
  Point3F dir = d;
  dir.normalize();
  // The ray reaches one radius past the target, so the surface is met by the piece's edge and not
  // by its centre.
  const Point3F extent = next + dir * mRadius;
  U32 mask = FxTypes::TerrainObjectType | FxTypes::InteriorObjectType;
  if (!mDataBlock->ignoreWater)
    mask |= FxTypes::WaterObjectType;
  Container *container = getContainer() ? getContainer() : &gClientContainer;
  RayHit hit;
  if (!container->castRay(current, extent, mask, &hit))
    return false;
  const Point3F &n = hit.normal;
  const F32 vn = mDot(mVelocity, n);
  // Mirrors the velocity, then takes friction off the part along the surface and scales the whole
  // by elasticity. On flat ground (4, 0, -2) turns into (4, 0, 2), with friction 0.2 into (3.2, 0,
  // 2), and with elasticity 0.3 into (0.96, 0, 0.6).
  mVelocity -= n * (2.0f * vn);
  const Point3F tangent = mVelocity - n * mDot(mVelocity, n);
  mVelocity -= tangent * mFriction;
  mVelocity *= mElasticity;
  const F32 reach = (extent - current).len();
  MatrixF render = getRenderTransform();
  render.setPosition(current + dir * (hit.t * (d.len() / reach)) + mVelocity * dt);
  setRenderTransform(render);
  mRotAngles *= mElasticity;
  return true;
}

// Ages the piece, flies it, then feeds the emitters. It never deletes: at the end of the lifetime
// it only stops, and the next processTick removes the object.
void Debris::advanceTime(F32 dt)
{
  if (EngineMain::isGamePaused())
    return;
  Parent::advanceTime(dt);
  mElapsedTime += dt;
  mLifetime -= dt;
  if (mLifetime <= 0.0f) {
    mLifetime = 0.0f;
    return;
  }
  mLastPos = getRenderPosition();
  // The flight moves in slices of one length whatever the frame's, so that a
  // piece bounces and comes to rest where it would at any frame rate.
  mFlightCarryUs += U32(dt * 1e6f + 0.5f);
  // Whole slices are spent and the rest waits for the next frame: 16700 microseconds make two
  // slices of 8000 and carry 700. The lifetime is tested for each slice because an explosion
  // inside fly sets it to zero, and the remaining slices must not move the piece.
  for (; mFlightCarryUs >= FlightStepUs; mFlightCarryUs -= FlightStepUs)
    if (!mStatic && mLifetime > 0.0f)
      fly(FlightStepUs * 1e-6f);
  // Particles leave against the direction of flight, or straight up when the piece has no velocity
  // to normalize.
  Point3F axis = -mVelocity;
  if (axis.magnitudeSafe() == 0.0f)
    axis.set(0.0f, 0.0f, 1.0f);
  else
    axis.normalize();
  const U32 ms = U32(dt * 1000.0f);
  // mLastPos was taken before the slices, so the particles are spread over the whole path of the
  // frame and not just its last slice.
  for (SimObjectPtr<ParticleEmitter> &emitter : mEmitterList)
    if (emitter)
      emitter->emitParticlesBetween(mLastPos, getRenderPosition(), axis, mVelocity, ms);
}

void Debris::fly(F32 dt)
{
  // Spin about the render position.
  MatrixF render = getRenderTransform();
  const Point3F position = render.getPosition();
  // Degrees per second become radians for this slice: 90 degrees per second over 0.008 s is 0.72
  // degrees.
  const Point3F turn = mRotAngles * (dt * M_PI_F / 180.0f);
  render.mul(MatrixF(EulerF(turn.x, turn.y, turn.z)));
  render.setPosition(position);
  setRenderTransform(render);

  Point3F next = getRenderPosition();
  const F32 terminal = mDataBlock->terminalVelocity;
  // Above the cap the speed is cut back and gravity is left out for this slice; otherwise gravity
  // is added. A falling piece thus hovers about the cap, gaining some 0.08 per slice before it is
  // cut again.
  if (terminal > 0.0001f && mVelocity.len() > terminal) {
    mVelocity.normalize();
    mVelocity *= terminal;
  } else {
    mVelocity.z += dt * (-9.81f * mDataBlock->gravModifier);
  }
  next += mVelocity * dt;

  if (!bounce(next, dt)) {
    MatrixF moved = getRenderTransform();
    moved.setPosition(next);
    setRenderTransform(moved);
    return;
  }
  // With a count of 3 the third hit is the last, and with 0 or 1 the first is. If the piece
  // neither explodes nor turns static it flies on, and each further hit comes through here as a
  // last one again.
  mNumBounces--;
  if (mNumBounces > 0)
    return;
  if (mDataBlock->explodeOnMaxBounce) {
    explode();
    mLifetime = 0.0f;
  }
  if (mDataBlock->snapOnMaxBounce) {
    // Keeps the heading but drops its vertical part, so the piece stands level, raised 0.1 above
    // where it was.
    Point3F forward;
    getRenderTransform().getColumn(1, forward);
    forward.z = 0.0f;
    forward.normalizeSafe();
    MatrixF upright;
    mOrientationFromDirection(upright, forward);
    // Where it bounced, not where the last tick left it.
    upright.setPosition(getRenderPosition() + Point3F(0.0f, 0.0f, 0.1f));
    setRenderTransform(upright);
  }
  if (mDataBlock->staticOnMaxBounce)
    mStatic = true;
}

// The copy gives the rest of the engine the position reached by the frames. Deletion comes last,
// since nothing may touch the object after it.
void Debris::processTick(const Move *move)
{
  Parent::processTick(move);
  setTransform(getRenderTransform());
  if (mLifetime <= 0.0f)
    deleteObject();
}

// The new explosion points straight up whatever surface was hit. It needs its place and normal
// before registration, because with no delay it goes off inside registerObject.
void Debris::explode()
{
  if (!mDataBlock->explosion)
    return;
  Explosion *explosion = new Explosion;
  explosion->setDataBlock(mDataBlock->explosion);
  MatrixF at(true);
  at.setPosition(getRenderPosition());
  explosion->setTransform(at);
  explosion->setInitialState(getRenderPosition(), Point3F(0.0f, 0.0f, 1.0f), 1.0f);
  if (!explosion->registerObject())
    delete explosion;
}

// Returns false on every path; drawing is requested by insertFxRenderImage, not by the result. A
// negative detail level means there is nothing to draw at this distance.
bool Debris::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  // Without a shape or a part there is nothing to draw, whatever render2D says.
  if (!mShape && !mPart)
    return false;
  const F32 distance = (getPosition() - state->getCameraPosition()).len();
  const Point3F &scale = getScale();
  F32 largest = scale.x > scale.y ? scale.x : scale.y;
  largest = largest > scale.z ? largest : scale.z;
  // Dividing the distance by the largest scale makes an object of scale 2 at 40 units choose the
  // detail of an unscaled one at 20. A scale of zero falls back to 1.
  const F32 inverseScale = largest > 0.0f ? 1.0f / largest : 1.0f;
  if (mShape && mShape->selectCurrentDetailScaled(distance * inverseScale) < 0)
    return false;
  if (!mShape) {
    selectPartDetail(mPart, distance, inverseScale);
    if (mPart->getCurrentObjectDetail() < 0)
      return false;
  }
  insertFxRenderImage(state, this);
  return false;
}

// The projection is begun and ended on every path, and so is the reset of the render state, even
// when the part has no detail to draw.
void Debris::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectProjection(this);
  if (mShape || (mPart && applyPartDetail(mPart))) {
    setTransform(getRenderTransform());
    LightManager &lights = gClientLightManager();
    lights.setupObjectLights(getWorldBox());
    glPushMatrix();
    dglMultMatrix(&getRenderTransform());
    const Point3F &scale = getScale();
    glScalef(scale.x, scale.y, scale.z);
    const Point3F offset = getPosition() - state->getCameraPosition();
    const F32 fog = state->computeFogFactor(offset.len(), offset.z);
    const F32 alpha = getFadeAlpha();
    if (mShape) {
      mShape->setupFog(fog, state->getFogColor());
      mShape->setAlphaAlways(alpha);
      mShape->animate();
      mShape->render();
    } else {
      TSShapeInstance *source = mPart->getSourceShapeInstance();
      // Fog is set on the source instance, which sibling pieces share, so it must be set again
      // before each part is drawn.
      source->setupFog(fog, state->getFogColor());
      mPart->render(nullptr, alpha);
    }
    glPopMatrix();
    lights.resetLights();
  }
  dglResetRenderState();
  state->endObjectProjection(viewport);
}

// Returns 0 for a missing object or block, a server object, or one without a shape instance. The
// pieces are cut from a new instance, so the object's own is left as it was.
U32 Debris::breakIntoDebris(ShapeBase *object, DebrisData *data, const TSPartInstance::Grid &cells, F32 speed)
{
  if (!object || !data || !object->isClientObject() || !object->getShapeInstance())
    return 0;
  auto *source = new TSShapeInstance(object->getShapeInstance()->getShapeResource(), true);
  std::vector<TSPartInstance *> parts;
  TSPartInstance::breakShape(source, 0, cells, parts);
  if (parts.empty()) {
    // With no parts nobody holds a use of the source, so it is deleted here; otherwise the pieces
    // free it through releasePart.
    delete source;
    return 0;
  }
  const MatrixF &at = object->getRenderTransform();
  const Point3F &scale = object->getScale();
  Point3F base = object->getShapeInstance()->getShape()->center;
  base.z = object->getShapeInstance()->getShape()->bounds.min.z;
  U32 launched = 0;
  for (TSPartInstance *part : parts) {
    Point3F local = part->getCenter();
    // Outward from the shape's foot and up.
    Point3F out = local - base;
    // Every piece leaves at 45 degrees or steeper in the shape's space. One straight to the side
    // goes from (1, 0, 0) to (1, 0, 1), and one straight above stays vertical.
    out.z = out.z > 0.0f ? out.z : 0.0f;
    out.normalizeSafe();
    out.z += 1.0f;
    out.normalizeSafe();
    at.mulVInPlace(out);
    // A piece starts clear of the ground under the shape's foot by its
    // bounce radius, so that its first bounce finds the ground.
    const F32 lowest = base.z + part->getRadius() * 0.5f;
    if (local.z < lowest)
      local.z = lowest;
    // Scale is applied by hand because the object's transform is used apart from its scale.
    local.convolve(scale);
    Point3F position;
    at.mulP(local, position);
    auto *debris = new Debris;
    debris->setDataBlock(data);
    MatrixF placed = at;
    placed.setPosition(position);
    debris->setTransform(placed);
    debris->setScale(scale);
    debris->setPositionAndVelocity(position, out * speed);
    // Must come before registerObject, as onAdd takes radius and box from the part. From here the
    // debris owns it.
    debris->setPartInstance(part);
    if (!debris->registerObject()) {
      delete debris; // its part and the source's use go with it
      continue;
    }
    launched++;
  }
  return launched;
}

ConsoleMethod(ShapeBase, breakIntoDebris, S32, 3, 5, "(DebrisData, [cells x y z], [speed]): pieces thrown")
{
  auto *data = dynamic_cast<DebrisData *>(Sim::findObject(argv[2]));
  if (!data) {
    Con::errorf("%s::breakIntoDebris: no DebrisData '%s'", object->getClassName(), argv[2]);
    return 0;
  }
  TSPartInstance::Grid cells;
  if (argc > 3 && dSscanf(argv[3], "%d %d %d", &cells.x, &cells.y, &cells.z) != 3) {
    Con::errorf("%s::breakIntoDebris: cells '%s' are not three whole numbers", object->getClassName(), argv[3]);
    return 0;
  }
  // At most 8 cells per axis bounds one call to 8 * 8 * 8 = 512 cells.
  if (cells.x < 1 || cells.y < 1 || cells.z < 1 || cells.x > 8 || cells.y > 8 || cells.z > 8) {
    Con::errorf("%s::breakIntoDebris: cells '%s' outside 1 to 8", object->getClassName(), argv[3]);
    return 0;
  }
  const F32 speed = argc > 4 ? dAtof(argv[4]) : 5.0f;
  return S32(Debris::breakIntoDebris(object, data, cells, speed));
}

ConsoleMethod(Debris, init, bool, 4, 4, "(position, velocity)")
{
  (void)argc;
  Point3F position(0.0f, 0.0f, 0.0f), velocity(0.0f, 0.0f, 0.0f);
  // Numbers missing from the string keep their zero: "1 2" gives (1, 2, 0). Call this before
  // registering, since onAdd reads the velocity.
  dSscanf(argv[2], "%g %g %g", &position.x, &position.y, &position.z);
  dSscanf(argv[3], "%g %g %g", &velocity.x, &velocity.y, &velocity.z);
  object->setPositionAndVelocity(position, velocity);
  return true;
}
