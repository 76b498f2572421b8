/*
 * Draws a splash as a sheet of textured quads stretched between successive rings of points, each
 * ring thrown from one spot and pulled down by gravity. The data block carries shape, timing and
 * colour keys to clients, where preload turns received ids into pointers. A splash runs on two
 * clocks: processTick counts milliseconds and sets the dead flag that stops new rings, while
 * advanceTime colours, ages, moves and creates rings by frame time. The ring list stays in order
 * of birth, oldest at the head, so list neighbours are also neighbours in the sheet. Call setLocal
 * and setInitialState before registration, because onAdd uses what they set.
 */
#include "game/fx/splash.h"

#include <cmath>

#include "audio/audioDataBlock.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/explosion.h"
#include "game/fx/fxCommon.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

IMPLEMENT_CO_DATABLOCK_V1(SplashData);
IMPLEMENT_CO_NETOBJECT_V1(Splash);

S32 TypeSplashDataPtr = -1;
static DataBlockPtrType<SplashData> gSplashDataPtrType(&TypeSplashDataPtr, "TypeSplashDataPtr", "SplashData");

// One generator serves the random lifetime of every splash; its fixed seed gives the same number
// sequence on each run.
MRandomLCG gSplashRandom(S32(0xdeadbeef));

// ---- SplashData ---------------------------------------------------------------------------

SplashData::SplashData()
{
  for (ColorF &c : colors)
    c.set(1.0f, 1.0f, 1.0f, 1.0f);
  for (StringTableEntry &name : textureName)
    name = StringTable->insert("");
}

// Units differ between fields: lifetimeMS is in milliseconds, ringLifetime in seconds,
// ejectionAngle in degrees and ejectionFreq in rings per second. The times keys are fractions of a
// ring's life, not seconds.
void SplashData::initPersistFields()
{
  Parent::initPersistFields();
  addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, SplashData));
  addField("scale", TypePoint3F, Offset(scale, SplashData));
  addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, SplashData), NUM_EMITTERS);
  addField("delayMS", TypeS32, Offset(delayMS, SplashData));
  addField("delayVariance", TypeS32, Offset(delayVariance, SplashData));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, SplashData));
  addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, SplashData));
  addField("width", TypeF32, Offset(width, SplashData));
  addField("numSegments", TypeS32, Offset(numSegments, SplashData));
  addField("velocity", TypeF32, Offset(velocity, SplashData));
  addField("height", TypeF32, Offset(height, SplashData));
  addField("acceleration", TypeF32, Offset(acceleration, SplashData));
  addField("times", TypeF32, Offset(times, SplashData), NUM_TIME_KEYS);
  addField("colors", TypeColorF, Offset(colors, SplashData), NUM_TIME_KEYS);
  addField("texture", TypeFilename, Offset(textureName, SplashData), NUM_TEX);
  addField("texWrap", TypeF32, Offset(texWrap, SplashData));
  addField("texFactor", TypeF32, Offset(texFactor, SplashData));
  addField("ejectionFreq", TypeF32, Offset(ejectionFreq, SplashData));
  addField("ejectionAngle", TypeF32, Offset(ejectionAngle, SplashData));
  addField("ringLifetime", TypeF32, Offset(ringLifetime, SplashData));
  addField("startRadius", TypeF32, Offset(startRadius, SplashData));
  addField("explosion", TypeExplosionDataPtr, Offset(explosion, SplashData));
}

bool SplashData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A ring needs points and the rings a rate; nothing else is refused.
  if (numSegments < 1) {
    Con::warnf("SplashData(%s) numSegments < 1; set to 1", getName());
    numSegments = 1;
  }
  if (numSegments > 1000) {
    Con::warnf("SplashData(%s) numSegments > 1000; set to 1000", getName());
    numSegments = 1000;
  }
  // Written as a negated test so that NaN is caught too, which a plain "<= 0" would let through.
  // The value is later used as a divisor.
  if (!(ejectionFreq > 0.0f)) {
    Con::warnf("SplashData(%s) ejectionFreq must be above 0; set to 1", getName());
    ejectionFreq = 1.0f;
  }
  return true;
}

// A failed lookup is only logged: the pointer stays null, the block still loads, and later code
// tests the pointer before using it. Emitters and textures are resolved on clients only, the
// explosion on both sides.
bool SplashData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  if (!server) {
    for (U32 i = 0; i < NUM_EMITTERS; i++)
      if (!emitterList[i] && emitterIdList[i] != 0) {
        emitterList[i] = findFxDataBlock<ParticleEmitterData>(emitterIdList[i]);
        if (!emitterList[i])
          Con::errorf("SplashData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x",
                      emitterIdList[i]);
      }
    for (U32 i = 0; i < NUM_TEX; i++)
      if (textureName[i] && textureName[i][0])
        textureHandle[i] = TextureHandle(textureName[i], TexModel);
  }
  if (!explosion && explosionId != 0) {
    explosion = findFxDataBlock<ExplosionData>(explosionId);
    if (!explosion)
      Con::errorf("SplashData::preload: Invalid packet, bad datablockId(explosion): %d", explosionId);
  }
  return true;
}

// The order and width of these writes are the wire format; unpackData must read the same sequence,
// including the order inside the braced lists.
void SplashData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(scale.x);
  stream->write(scale.y);
  stream->write(scale.z);
  stream->write(delayMS);
  stream->write(delayVariance);
  stream->write(lifetimeMS);
  stream->write(lifetimeVariance);
  stream->write(width);
  stream->write(numSegments);
  for (F32 value : {velocity, height, acceleration, texWrap, texFactor, ejectionFreq, ejectionAngle, ringLifetime,
                    startRadius})
    stream->write(value);
  // A block that itself came from a stream may hold ids whose pointers were not resolved, so those
  // ids are passed along with the pointers.
  const bool unpacked = wasUnpacked();
  writeFxDataBlockRef(stream, explosion, unpacked ? explosionId : 0);
  for (U32 i = 0; i < NUM_EMITTERS; i++)
    writeFxDataBlockRef(stream, emitterList[i], unpacked ? emitterIdList[i] : 0);
  for (const ColorF &c : colors) {
    // Each channel takes 8 bits. Clamping keeps the conversion to U8 in range and the added 0.5
    // rounds: 0.5 becomes 128, which unpackData turns back into about 0.502.
    for (F32 channel : {c.red, c.green, c.blue, c.alpha})
      stream->write(U8(mClampF(channel, 0.0f, 1.0f) * 255.0f + 0.5f));
  }
  for (F32 t : times)
    stream->write(t);
  for (StringTableEntry name : textureName)
    stream->writeString(name);
}

void SplashData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  stream->read(&delayMS);
  stream->read(&delayVariance);
  stream->read(&lifetimeMS);
  stream->read(&lifetimeVariance);
  stream->read(&width);
  stream->read(&numSegments);
  for (F32 *value : {&velocity, &height, &acceleration, &texWrap, &texFactor, &ejectionFreq, &ejectionAngle,
                     &ringLifetime, &startRadius})
    stream->read(value);
  // A zero id leaves the stored one unchanged; preload treats a stored 0 as no reference.
  if (const S32 id = readFxDataBlockRef(stream))
    explosionId = id;
  for (U32 i = 0; i < NUM_EMITTERS; i++)
    if (const S32 id = readFxDataBlockRef(stream))
      emitterIdList[i] = id;
  for (ColorF &c : colors) {
    U8 r = 0, g = 0, b = 0, a = 0;
    stream->read(&r);
    stream->read(&g);
    stream->read(&b);
    stream->read(&a);
    c.set(F32(r) / 255.0f, F32(g) / 255.0f, F32(b) / 255.0f, F32(a) / 255.0f);
  }
  for (F32 &t : times)
    stream->read(&t);
  for (StringTableEntry &name : textureName)
    name = stream->readSTString();
}

// ---- Splash -------------------------------------------------------------------------------

Splash::Splash()
{
  mNetFlags |= Ghostable;
  allowBlocklessGhost();
}

Splash::~Splash()
{
  freeRings();
}

// Makes a client-side splash that is never ghosted onward yet still counts as a ghost. mLocal
// tells it apart from one sent by the server: it starts no emitters or explosion and must delete
// itself in processTick.
void Splash::setLocal()
{
  mLocal = true;
  setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost);
}

void Splash::setInitialState(const Point3F &point, const Point3F &normal, F32 fade)
{
  mInitialPosition = point;
  mInitialNormal = normal;
  mFade = fade;
  setPosition(point);
}

// A block of another type makes the cast null and is refused. mDataBlock is overwritten even then,
// so the old block is not kept after a failure.
bool Splash::onNewDataBlock(GameBaseData *dataBlock)
{
  mDataBlock = dynamic_cast<SplashData *>(dataBlock);
  if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

ParticleEmitter *Splash::getEmitter(U32 i) const
{
  return i < SplashData::NUM_EMITTERS ? (ParticleEmitter *)mEmitterList[i] : nullptr;
}

U32 Splash::getRingCount() const
{
  U32 n = 0;
  for (const Ring *r = mRingHead; r; r = r->next)
    n++;
  return n;
}

// Needs a connection to a server, so registration fails where there is none. A ghost without a
// data block registers with the parent alone and skips the setup below, which reads the block
// throughout.
bool Splash::onAdd()
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection)
    return false;
  if (isBlocklessGhost())
    return Parent::onAdd();
  if (!mDataBlock && !onNewDataBlock(Parent::getDataBlock()))
    return false;
  if (!Parent::onAdd())
    return false;
  const SplashData *data = mDataBlock;
  mEndingMS = U32(data->lifetimeMS);
  // Spreads the lifetime evenly on both sides of lifetimeMS: a variance of 100 gives a remainder
  // of 0 to 200, so an offset of -100 to +100 ms.
  if (data->lifetimeVariance != 0)
    mEndingMS += U32(S32(U32(gSplashRandom.randI()) % U32(2 * data->lifetimeVariance + 1)) - data->lifetimeVariance);
  // Starts with one full interval already saved up, so the first advanceTime throws a ring at once
  // instead of waiting for 1 / ejectionFreq seconds.
  mTimeSinceLastRing = 1.0f / data->ejectionFreq;

  // Only a ghost throws particles and starts the explosion; one a projectile
  // made on its own runs neither.
  if (isGhost() && !mLocal) {
    startFxEmitters(mEmitterList, data->emitterList, SplashData::NUM_EMITTERS, data->getName());
    if (data->explosion) {
      Explosion *explosion = new Explosion;
      explosion->setDataBlock(data->explosion);
      explosion->setTransform(getTransform());
      explosion->setInitialState(getPosition(), Point3F(0.0f, 0.0f, 1.0f), 1.0f);
      // An explosion that fails to register has no other owner and is freed here.
      if (!explosion->registerObject())
        delete explosion;
    }
  }
  mObjBox.min.set(-1.0f, -1.0f, -1.0f);
  mObjBox.max.set(1.0f, 1.0f, 1.0f);
  resetWorldBox();
  addToScene();
  // Goes with the connection, whoever made it.
  connection->addObject(this);
  return true;
}

void Splash::onRemove()
{
  releaseFxEmitters(mEmitterList, SplashData::NUM_EMITTERS);
  freeRings();
  removeFromScene();
  Parent::onRemove();
}

// Leaves an empty, valid list, so onRemove and the destructor can both call it; the destructor
// covers a splash that was never registered.
void Splash::freeRings()
{
  while (mRingHead) {
    Ring *next = mRingHead->next;
    delete mRingHead;
    mRingHead = next;
  }
  mRingTail = nullptr;
}

// Appends one ring at the splash's position. The start direction is straight up tilted by
// ejectionAngle, then turned about the vertical for each point: 0 degrees throws straight up, 90
// flat outward. The horizontal part of the velocity is at right angles to the point's offset from
// the centre, so points leave along the tangent and the ring still widens.
void Splash::createRing()
{
  const SplashData *data = mDataBlock;
  Ring *ring = new Ring;
  // The circle is divided by this count, not by numSegments: 3 segments give 4 points at 0, 90,
  // 180 and 270 degrees. No point is stored twice; renderSegment closes the loop.
  const U32 count = U32(data->numSegments) + 1;
  const Point3F side(-1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
  const Point3F tilted = fxRotate(up, side, mDegToRad(data->ejectionAngle));
  const Point3F origin = getPosition();
  ring->points.setSize(count);
  for (U32 i = 0; i < count; i++) {
    const F32 phi = M_2PI_F * F32(i) / F32(count);
    const Point3F direction = fxRotate(tilted, up, phi);
    const Point3F offset = fxRotate(side, up, phi);
    ring->points[i].position = origin + offset * data->startRadius;
    ring->points[i].velocity = direction * data->velocity;
  }
  ring->color = data->colors[0];
  ring->lifetime = data->ringLifetime;
  ring->elapsedTime = 0.0f;
  // The birth time fixes where the ring sits along the texture and repeats each second: at 1.25 s
  // with a texFactor of 2, v is 0.5.
  ring->v = std::fmod(mElapsedTime, 1.0f) * data->texFactor;
  // Rings must join at the tail, since renderObject links each ring to the next one in the list.
  ring->prev = mRingTail;
  if (mRingTail)
    mRingTail->next = ring;
  else
    mRingHead = ring;
  mRingTail = ring;
}

// Moves the points only; the ring's age is left to the caller. Velocity changes before position,
// so a point rising at 5 drops to 4.02 after 0.1 s and climbs 0.402.
void Splash::updateRing(Ring *ring, F32 dt)
{
  for (RingPoint &p : ring->points) {
    // The acceleration acts only once the splash has ended, along each point's current direction
    // of travel.
    if (mDead) {
      Point3F direction = p.velocity;
      direction.normalizeSafe();
      p.velocity += direction * (mDataBlock->acceleration * dt);
    }
    p.velocity.z -= 9.8f * dt;
    p.position += p.velocity * dt;
  }
}

// Turns saved time into whole rings and keeps the remainder, so the rate does not depend on the
// frame rate. With a frequency of 50, a 0.1 s frame and 0.01 s left over, 0.11 s yields 5 rings
// and 0.01 s remains.
void Splash::emitRings(F32 dt)
{
  mTimeSinceLastRing += dt;
  const S32 n = S32(mTimeSinceLastRing * mDataBlock->ejectionFreq);
  if (n <= 0)
    return;
  mTimeSinceLastRing -= F32(n) / mDataBlock->ejectionFreq;
  // Each ring is moved ahead by the time since it was due, oldest first to keep the list in order.
  // In the example above the five rings get 0.09, 0.07, 0.05, 0.03 and 0.01 s, so they are spaced
  // out instead of stacked.
  for (S32 i = n - 1; i >= 0; i--) {
    createRing();
    updateRing(mRingTail, dt * F32(i) / F32(n) + mTimeSinceLastRing);
  }
}

void Splash::advanceTime(F32 dt)
{
  if (dt == 0.0f)
    return;
  Parent::advanceTime(dt);
  mElapsedTime += dt;
  const SplashData *data = mDataBlock;
  for (Ring *ring = mRingHead; ring; ring = ring->next) {
    // The fraction comes from the age before this frame's dt is added. A ring with no lifetime
    // counts as finished.
    const F32 t = ring->lifetime > 0.0f ? ring->elapsedTime / ring->lifetime : 1.0f;
    for (U32 i = 1; i < SplashData::NUM_TIME_KEYS; i++) {
      const F32 span = data->times[i] - data->times[i - 1];
      // A segment of no length has no inside to blend across.
      if (span <= 0.0f || t > data->times[i])
        continue;
      // With keys at 0 and 0.5, a ring at 0.25 of its life gets an even mix of the two colours.
      // Past the last key no segment matches and the ring keeps its colour.
      ring->color.interpolate(data->colors[i - 1], data->colors[i], (t - data->times[i - 1]) / span);
      break;
    }
  }
  const U32 ms = U32(dt * 1000.0f);
  for (SimObjectPtr<ParticleEmitter> &emitter : mEmitterList)
    if (emitter)
      emitter->emitParticlesBetween(getPosition(), getPosition(), mInitialNormal, Point3F(0.0f, 0.0f, 0.0f), ms);
  for (Ring *ring = mRingHead; ring;) {
    // Saved first because the ring may be deleted below.
    Ring *next = ring->next;
    ring->elapsedTime += dt;
    // Unlinking patches both neighbours; at either end of the list the head or tail pointer takes
    // the neighbour's place.
    if (ring->elapsedTime >= ring->lifetime) {
      (ring->prev ? ring->prev->next : mRingHead) = ring->next;
      (ring->next ? ring->next->prev : mRingTail) = ring->prev;
      delete ring;
    } else {
      updateRing(ring, dt);
    }
    ring = next;
  }
  // Comes after the loop because emitRings has already moved its new rings to their place in this
  // frame; the loop would move them a second time.
  if (!mDead)
    emitRings(dt);
}

void Splash::processTick(const Move *move)
{
  Parent::processTick(move);
  mCurrMS += ProcessList::TickMs;
  const bool fromServer = isGhost() && !mLocal;
  if (mCurrMS >= mEndingMS)
    mDead = true;
  // After the end, rings already in the air get one more ringLifetime to finish. With an end at
  // 500 ms and rings of 1 s, deletion comes at the first tick at or past 1500 ms. A ghost from the
  // server is left for the server to remove.
  if (!fromServer && F32(mCurrMS) >= F32(mEndingMS) + mDataBlock->ringLifetime * 1000.0f)
    deleteObject();
}

U32 Splash::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitialStateMask)) {
    stream->write(mInitialPosition.x);
    stream->write(mInitialPosition.y);
    stream->write(mInitialPosition.z);
  }
  return retMask;
}

void Splash::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mInitialPosition.x);
    stream->read(&mInitialPosition.y);
    stream->read(&mInitialPosition.z);
    // Rings and particles start from the object's position, so storing the received point alone
    // would not move them.
    setPosition(mInitialPosition);
  }
}

// Returns false on every path; the render image is inserted here directly.
bool Splash::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  insertFxRenderImage(state, this, mDataBlock);
  return false;
}

// Draws the band between two neighbouring rings, fading each edge by the age of its own ring. The
// alpha in the colour keys is not used.
void Splash::renderSegment(const Ring &a, const Ring &b)
{
  glBindTexture(GL_TEXTURE_2D, mDataBlock->textureHandle[0].getGLTexture());
  const U32 count = a.points.size() < b.points.size() ? a.points.size() : b.points.size();
  if (count == 0)
    return;
  auto alphaOf = [](const Ring &r) { return ringAlpha(r.lifetime > 0.0f ? r.elapsedTime / r.lifetime : 1.0f); };
  const F32 alphaA = alphaOf(a), alphaB = alphaOf(b);
  glBegin(GL_QUAD_STRIP);
  // Runs one step past the last point and wraps to point 0 to close the band. Its u is the full
  // texWrap there, not 0: with 4 points and a texWrap of 2, u goes 0, 0.5, 1, 1.5, 2.
  for (U32 i = 0; i <= count; i++) {
    const U32 p = i % count;
    const F32 u = mDataBlock->texWrap * F32(i) / F32(count);
    glTexCoord2f(u, a.v);
    glColor4f(a.color.red, a.color.green, a.color.blue, alphaA);
    glVertex3f(a.points[p].position.x, a.points[p].position.y, a.points[p].position.z);
    glTexCoord2f(u, b.v);
    glColor4f(b.color.red, b.color.green, b.color.blue, alphaB);
    glVertex3f(b.points[p].position.x, b.points[p].position.y, b.points[p].position.z);
  }
  glEnd();
}

void Splash::renderObject(SceneState *state, SceneRenderImage *)
{
  const RectI viewport = state->beginObjectProjection(this);
  // The sheet is open and seen from inside and outside, so both faces are drawn. Without depth
  // writes its bands cannot hide each other, and additive blending gives the same result in any
  // order, so no sorting is needed.
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  // A band needs two rings, so a lone ring draws nothing.
  for (const Ring *ring = mRingHead; ring && ring->next; ring = ring->next)
    renderSegment(*ring, *ring->next);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  state->endObjectProjection(viewport);
}
