/*
 * Plays explosions on the client from ExplosionData blocks. The block fits its values to what
 * packData can carry and resolves ids after unpackData. An Explosion rolls its times, shifts its
 * position and shakes the camera in onAdd, then after its delay explode throws debris, starts
 * child explosions and sets off shape, sound and particles. Ticks move mCurrMS towards mEndingMS,
 * and their ratio drives size and light, while frames feed emitters and animation. setInitialState
 * must precede registration, because an explosion without delay goes off inside it. A script
 * function at the end tests whether a blast reaches an object.
 */
#include "game/fx/explosion.h"

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "console/core/typeValidators.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/cameraFXMgr.h"
#include "game/fx/debris.h"
#include "game/fx/fxCommon.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mQuat.h"
#include "math/mathUtils.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(ExplosionData);
IMPLEMENT_CONOBJECT(Explosion);

// Used below for the subExplosion field, so blocks can name one another, and by DebrisData for its
// explosion field.
S32 TypeExplosionDataPtr = -1;
static DataBlockPtrType<ExplosionData> gExplosionDataPtrType(&TypeExplosionDataPtr, "TypeExplosionDataPtr",
                                                             "ExplosionData");

// The seed is fixed, so the draws follow the same sequence in each run. All explosions share it,
// and one more draw anywhere shifts what later explosions get.
MRandomLCG gExplosionRandom(S32(0xDEADBEEF));

namespace {
// A random integer from -v to v.
S32 randomSpread(S32 v)
{
  // There are 2v + 1 outcomes: v = 3 takes a remainder of 0 to 6 and subtracts 3. The unsigned
  // cast keeps the remainder from being negative, and v = 0 returns without drawing. v must not be
  // negative, which onAdd sees to.
  return v == 0 ? 0 : S32(U32(gExplosionRandom.randI()) % U32(2 * v + 1)) - v;
}

// One validator per field: a validator reports the field it was added with.
FRangeValidator gLightStartRadiusRange(0.0f, 20.0f);
FRangeValidator gLightEndRadiusRange(0.0f, 20.0f);

// A value beyond what n bits of value x factor carry, clamped with a warning.
void clampWire(const char *name, const char *field, F32 &value, F32 max)
{
  // Only the upper end is tested here; onAdd has already raised these values to their lower limits
  // before it calls this.
  if (value > max) {
    Con::warnf("ExplosionData(%s) %s %g is more than the wire carries; set to %g", name, field, value, max);
    value = max;
  }
}
} // namespace

// ---- ExplosionData ------------------------------------------------------------------------

ExplosionData::ExplosionData()
{
  dtsFileName = StringTable->insert("");
  // Unit size at every key, so a block that sets no sizes is drawn at scale 1.
  for (Point3F &s : sizes)
    s.set(1.0f, 1.0f, 1.0f);
}

// Emitters, sub-explosions, times and sizes are arrays, so script sets them by index. Times and
// sizes share EC_NUM_TIME_KEYS because updateSizes pairs them key by key.
void ExplosionData::initPersistFields()
{
  Parent::initPersistFields();
  addField("explosionShape", TypeFilename, Offset(dtsFileName, ExplosionData));
  addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, ExplosionData));
  addField("faceViewer", TypeBool, Offset(faceViewer, ExplosionData));
  addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, ExplosionData));
  addField("particleDensity", TypeS32, Offset(particleDensity, ExplosionData));
  addField("particleRadius", TypeF32, Offset(particleRadius, ExplosionData));
  addField("explosionScale", TypePoint3F, Offset(explosionScale, ExplosionData));
  addField("playSpeed", TypeF32, Offset(playSpeed, ExplosionData));
  addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, ExplosionData), EC_NUM_EMITTERS);
  addField("debris", TypeDebrisDataPtr, Offset(debrisList, ExplosionData));
  addField("debrisThetaMin", TypeF32, Offset(debrisThetaMin, ExplosionData));
  addField("debrisThetaMax", TypeF32, Offset(debrisThetaMax, ExplosionData));
  addField("debrisPhiMin", TypeF32, Offset(debrisPhiMin, ExplosionData));
  addField("debrisPhiMax", TypeF32, Offset(debrisPhiMax, ExplosionData));
  addField("debrisNum", TypeS32, Offset(debrisNum, ExplosionData));
  addField("debrisNumVariance", TypeS32, Offset(debrisNumVariance, ExplosionData));
  addField("debrisVelocity", TypeF32, Offset(debrisVelocity, ExplosionData));
  addField("debrisVelocityVariance", TypeF32, Offset(debrisVelocityVariance, ExplosionData));
  addField("subExplosion", TypeExplosionDataPtr, Offset(explosionList, ExplosionData), EC_MAX_SUB_EXPLOSIONS);
  addField("delayMS", TypeS32, Offset(delayMS, ExplosionData));
  addField("delayVariance", TypeS32, Offset(delayVariance, ExplosionData));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ExplosionData));
  addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, ExplosionData));
  addField("offset", TypeF32, Offset(offset, ExplosionData));
  addField("times", TypeF32, Offset(times, ExplosionData), EC_NUM_TIME_KEYS);
  addField("sizes", TypePoint3F, Offset(sizes, ExplosionData), EC_NUM_TIME_KEYS);
  addField("shakeCamera", TypeBool, Offset(shakeCamera, ExplosionData));
  addField("camShakeFreq", TypePoint3F, Offset(camShakeFreq, ExplosionData));
  addField("camShakeAmp", TypePoint3F, Offset(camShakeAmp, ExplosionData));
  addField("camShakeDuration", TypeF32, Offset(camShakeDuration, ExplosionData));
  addField("camShakeRadius", TypeF32, Offset(camShakeRadius, ExplosionData));
  addField("camShakeFalloff", TypeF32, Offset(camShakeFalloff, ExplosionData));
  // The limit of 20 is also the divisor in packData, which sends radius / 20 as a fraction of 8
  // bits. A wider range here needs the same change in packData and unpackData.
  addFieldWithValidator("lightStartRadius", TypeF32, Offset(lightStartRadius, ExplosionData),
                        &gLightStartRadiusRange);
  addFieldWithValidator("lightEndRadius", TypeF32, Offset(lightEndRadius, ExplosionData), &gLightEndRadiusRange);
  addField("lightStartColor", TypeColorF, Offset(lightStartColor, ExplosionData));
  addField("lightEndColor", TypeColorF, Offset(lightEndColor, ExplosionData));
}

// Resolves references, applies the lower and upper limits, and then fits the numbers to the wire.
// Bad values are replaced and missing references logged; only the parent can make it fail.
bool ExplosionData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const char *name = getName();
  if (!soundProfile && soundProfileId != 0) {
    soundProfile = findFxDataBlock<AudioProfile>(soundProfileId);
    if (!soundProfile)
      Con::errorf("Error, unable to load sound profile for explosion datablock");
  }
  if (!particleEmitter && particleEmitterId != 0) {
    particleEmitter = findFxDataBlock<ParticleEmitterData>(particleEmitterId);
    if (!particleEmitter)
      Con::errorf("Error, unable to load particle emitter for explosion datablock");
  }
  if (explosionScale.x < 0.01f || explosionScale.y < 0.01f || explosionScale.z < 0.01f) {
    Con::warnf("ExplosionData(%s)::onAdd: ExplosionScale components must be >= 0.01", name);
    explosionScale.x = explosionScale.x < 0.01f ? 0.01f : explosionScale.x;
    explosionScale.y = explosionScale.y < 0.01f ? 0.01f : explosionScale.y;
    explosionScale.z = explosionScale.z < 0.01f ? 0.01f : explosionScale.z;
  }
  if (debrisThetaMin < 0.0f) {
    Con::warnf("ExplosionData(%s) debrisThetaMin < 0.0", name);
    debrisThetaMin = 0.0f;
  }
  if (debrisThetaMax > 180.0f) {
    Con::warnf("ExplosionData(%s) debrisThetaMax > 180.0", name);
    debrisThetaMax = 180.0f;
  }
  // Comes after both ends have been limited, so the pair is compared in its corrected form: a
  // minimum of 120 with a maximum of 90 ends as 90 and 90.
  if (debrisThetaMin > debrisThetaMax) {
    Con::warnf("ExplosionData(%s) debrisThetaMin > debrisThetaMax", name);
    debrisThetaMin = debrisThetaMax;
  }
  if (debrisPhiMin < 0.0f) {
    Con::warnf("ExplosionData(%s) debrisPhiMin < 0.0", name);
    debrisPhiMin = 0.0f;
  }
  if (debrisPhiMax > 360.0f) {
    Con::warnf("ExplosionData(%s) debrisPhiMax > 360.0", name);
    debrisPhiMax = 360.0f;
  }
  if (debrisPhiMin > debrisPhiMax) {
    Con::warnf("ExplosionData(%s) debrisPhiMin > debrisPhiMax", name);
    debrisPhiMin = debrisPhiMax;
  }
  // The limit of 1000 is the top of the range that packData writes for the count and its variance.
  if (debrisNum > 1000) {
    Con::warnf("ExplosionData(%s) debrisNum > 1000", name);
    debrisNum = 1000;
  }
  if (debrisNumVariance > 1000) {
    Con::warnf("ExplosionData(%s) debrisNumVariance > 1000", name);
    debrisNumVariance = 1000;
  }
  if (debrisVelocity < 0.1f) {
    Con::warnf("ExplosionData(%s) debrisVelocity < 0.1", name);
    debrisVelocity = 0.1f;
  }
  if (debrisVelocityVariance > 1000.0f) {
    Con::warnf("ExplosionData(%s) debrisVelocityVariance > 1000", name);
    debrisVelocityVariance = 1000.0f;
  }
  // 0.05 is one step of the wire's 20 steps per unit; anything smaller would be sent as zero.
  if (playSpeed < 0.05f) {
    Con::warnf("ExplosionData(%s) playSpeed < 0.05", name);
    playSpeed = 0.05f;
  }
  if (lifetimeMS < 1) {
    Con::warnf("ExplosionData(%s) lifetimeMS < 1", name);
    lifetimeMS = 1;
  }
  // A variance no larger than its base keeps base plus spread from going below zero, which
  // Explosion::onAdd relies on when it casts the sum to unsigned. The delay below follows the same
  // rule.
  if (lifetimeVariance > lifetimeMS) {
    Con::warnf("ExplosionData(%s) lifetimeVariance > lifetimeMS", name);
    lifetimeVariance = lifetimeMS;
  }
  if (delayMS < 0) {
    Con::warnf("ExplosionData(%s) delayMS < 0", name);
    delayMS = 0;
  }
  if (delayVariance > delayMS) {
    Con::warnf("ExplosionData(%s) delayVariance > delayMS", name);
    delayVariance = delayMS;
  }
  if (offset < 0.0f) {
    Con::warnf("ExplosionData(%s) offset < 0.0", name);
    offset = 0.0f;
  }
  // What the wire cannot carry would differ between server and client.
  clampWire(name, "explosionScale.x", explosionScale.x, 655.35f);
  clampWire(name, "explosionScale.y", explosionScale.y, 655.35f);
  clampWire(name, "explosionScale.z", explosionScale.z, 655.35f);
  // The limits are the largest field value over the factor: 14 bits hold 16383, so 16383 / 20 is
  // 819.15 here and 16383 / 10 is 1638.3 for the debris velocity. The scale has 16 bits at 100 per
  // unit, 65535 / 100 = 655.35.
  clampWire(name, "playSpeed", playSpeed, 819.15f);
  clampWire(name, "debrisVelocity", debrisVelocity, 1638.3f);
  if (particleDensity < 0 || particleDensity > 16383) {
    const S32 to = particleDensity < 0 ? 0 : 16383;
    Con::warnf("ExplosionData(%s) particleDensity %d is outside what the wire carries; set to %d", name,
               particleDensity, to);
    particleDensity = to;
  }
  // Negative counts and variances pass the upper checks above and are set to zero here without a
  // warning.
  if (debrisNumVariance < 0)
    debrisNumVariance = 0;
  if (debrisNum < 0)
    debrisNum = 0;
  if (debrisVelocityVariance < 0.0f)
    debrisVelocityVariance = 0.0f;
  if (lifetimeVariance < 0)
    lifetimeVariance = 0;
  if (delayVariance < 0)
    delayVariance = 0;
  // Times travel in units of 32 ms in 16 bits, so the longest is 65535 * 32 = 2097120 ms. Base and
  // variance are cut to the same limit, so a variance still cannot exceed its base.
  for (S32 *ms : {&delayMS, &delayVariance, &lifetimeMS, &lifetimeVariance})
    if (*ms > (0xFFFF << 5)) {
      Con::warnf("ExplosionData(%s) a time of %d ms is more than the wire carries", name, *ms);
      *ms = 0xFFFF << 5;
    }
  // Sizes go out in hundredths within 0 to 16000, which is 160 units. They are limited without a
  // warning.
  for (Point3F &s : sizes) {
    s.x = mClampF(s.x, 0.0f, 160.0f);
    s.y = mClampF(s.y, 0.0f, 160.0f);
    s.z = mClampF(s.z, 0.0f, 160.0f);
  }

  // References are looked up only where the pointer is null and an id was read. One that is not
  // found stays null, and explode, launchDebris and spawnSubExplosions skip null entries.
  if (!debrisList && debrisId != 0) {
    debrisList = findFxDataBlock<DebrisData>(debrisId);
    if (!debrisList)
      Con::errorf("ExplosionData::onAdd: Invalid packet, bad datablockId(debris): 0x%x", debrisId);
  }
  for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
    if (!emitterList[i] && emitterIdList[i] != 0) {
      emitterList[i] = findFxDataBlock<ParticleEmitterData>(emitterIdList[i]);
      if (!emitterList[i])
        Con::errorf("ExplosionData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x",
                    emitterIdList[i]);
    }
  for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
    if (!explosionList[i] && explosionIdList[i] != 0) {
      explosionList[i] = findFxDataBlock<ExplosionData>(explosionIdList[i]);
      if (!explosionList[i])
        Con::errorf("ExplosionData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x", explosionIdList[i]);
    }
  return true;
}

// Unlike DebrisData, this loads the shape on the server too; the flag passed to the temporary
// instance is then false.
bool ExplosionData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // Without a shape name the animation is set to -1, which explode tests, and the block is still
  // valid: it can consist of sound, particles and debris alone.
  if (!dtsFileName || !dtsFileName[0]) {
    explosionShape = Resource<TSShape>();
    explosionAnimation = -1;
    return true;
  }
  explosionShape.assign(ResourceManager->load(dtsFileName));
  if (!explosionShape.isValid() || !(TSShape *)explosionShape) {
    dSprintf(errorBuffer, 256, "ExplosionData: Couldn't load shape \"%s\"", dtsFileName);
    return false;
  }
  TSShape *shape = explosionShape;
  explosionAnimation = shape->findSequence("ambient");
  delete new TSShapeInstance(explosionShape, !server); // loads its textures
  return true;
}

// A packed format that unpackData must mirror step by step. Most numbers are scaled to whole steps
// and truncated, so what arrives can be slightly smaller than what was set.
void ExplosionData::packData(BitStream *stream)
{
  Parent::packData(stream);
  const bool unpacked = wasUnpacked();
  stream->writeString(dtsFileName);
  writeFxDataBlockRef(stream, soundProfile, unpacked ? soundProfileId : 0);
  writeFxDataBlockRef(stream, particleEmitter, unpacked ? particleEmitterId : 0);
  stream->writeInt(particleDensity, 14);
  stream->write(particleRadius);
  stream->writeFlag(faceViewer);
  // One flag stands for the common scale of 1 on all axes. Otherwise each axis goes as hundredths:
  // 1.5 is sent as 150.
  if (stream->writeFlag(explosionScale.x != 1.0f || explosionScale.y != 1.0f || explosionScale.z != 1.0f)) {
    stream->writeInt(S32(explosionScale.x * 100.0f), 16);
    stream->writeInt(S32(explosionScale.y * 100.0f), 16);
    stream->writeInt(S32(explosionScale.z * 100.0f), 16);
  }
  stream->writeInt(S32(playSpeed * 20.0f), 14);
  // Angles lose their fraction, so 22.5 degrees arrives as 22. onAdd has kept them within these
  // ranges.
  stream->writeRangedU32(U32(debrisThetaMin), 0, 180);
  stream->writeRangedU32(U32(debrisThetaMax), 0, 180);
  stream->writeRangedU32(U32(debrisPhiMin), 0, 360);
  stream->writeRangedU32(U32(debrisPhiMax), 0, 360);
  stream->writeRangedU32(U32(debrisNum), 0, 1000);
  stream->writeRangedU32(U32(debrisNumVariance), 0, 1000);
  stream->writeInt(S32(debrisVelocity * 10.0f), 14);
  stream->writeRangedU32(U32(debrisVelocityVariance * 10.0f), 0, 10000);
  // Dropping five bits rounds down to a multiple of 32 ms: 500 is sent as 15 and comes back as
  // 480, and anything under 32 ms comes back as 0.
  stream->writeInt(delayMS >> 5, 16);
  stream->writeInt(delayVariance >> 5, 16);
  stream->writeInt(lifetimeMS >> 5, 16);
  stream->writeInt(lifetimeVariance >> 5, 16);
  stream->write(offset);
  stream->writeFlag(shakeCamera);
  stream->write(camShakeFreq.x);
  stream->write(camShakeFreq.y);
  stream->write(camShakeFreq.z);
  stream->write(camShakeAmp.x);
  stream->write(camShakeAmp.y);
  stream->write(camShakeAmp.z);
  stream->write(camShakeDuration);
  stream->write(camShakeRadius);
  stream->write(camShakeFalloff);
  writeFxDataBlockRef(stream, debrisList, unpacked ? debrisId : 0);
  for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
    writeFxDataBlockRef(stream, emitterList[i], unpacked ? emitterIdList[i] : 0);
  for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
    writeFxDataBlockRef(stream, explosionList[i], unpacked ? explosionIdList[i] : 0);
  // Keys after the first time of 1 or more are left out, as the explosion's progress ends at 1.
  // Times 0, 0.5, 1, 1 give a count of 3; if no time reaches 1, every key is sent.
  U32 count = EC_NUM_TIME_KEYS;
  for (U32 i = 0; i < EC_NUM_TIME_KEYS; i++)
    if (times[i] >= 1.0f) {
      count = i + 1;
      break;
    }
  stream->writeRangedU32(count, 0, EC_NUM_TIME_KEYS);
  for (U32 i = 0; i < count; i++)
    stream->writeFloat(mClampF(times[i], 0.0f, 1.0f), 8);
  for (U32 i = 0; i < count; i++) {
    stream->writeRangedU32(U32(sizes[i].x * 100.0f), 0, 16000);
    stream->writeRangedU32(U32(sizes[i].y * 100.0f), 0, 16000);
    stream->writeRangedU32(U32(sizes[i].z * 100.0f), 0, 16000);
  }
  stream->writeFloat(lightStartRadius / 20.0f, 8);
  stream->writeFloat(lightEndRadius / 20.0f, 8);
  // Colour parts are limited to 0 to 1 here because, unlike the radii, no validator holds them to
  // that range.
  stream->writeFloat(mClampF(lightStartColor.red, 0.0f, 1.0f), 7);
  stream->writeFloat(mClampF(lightStartColor.green, 0.0f, 1.0f), 7);
  stream->writeFloat(mClampF(lightStartColor.blue, 0.0f, 1.0f), 7);
  stream->writeFloat(mClampF(lightEndColor.red, 0.0f, 1.0f), 7);
  stream->writeFloat(mClampF(lightEndColor.green, 0.0f, 1.0f), 7);
  stream->writeFloat(mClampF(lightEndColor.blue, 0.0f, 1.0f), 7);
}

// Leaves only ids for the referenced blocks, which onAdd resolves. The factors undo those of
// packData, such as 0.05 for the 20 steps per unit of playSpeed.
void ExplosionData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  dtsFileName = stream->readSTString();
  soundProfileId = readFxDataBlockRef(stream);
  particleEmitterId = readFxDataBlockRef(stream);
  particleDensity = stream->readInt(14);
  stream->read(&particleRadius);
  faceViewer = stream->readFlag();
  if (stream->readFlag()) {
    explosionScale.x = F32(stream->readInt(16)) * 0.01f;
    explosionScale.y = F32(stream->readInt(16)) * 0.01f;
    explosionScale.z = F32(stream->readInt(16)) * 0.01f;
  } else {
    // The sender left the scale out because it was 1, so it has to be set here rather than kept.
    explosionScale.set(1.0f, 1.0f, 1.0f);
  }
  playSpeed = F32(stream->readInt(14)) * 0.05f;
  debrisThetaMin = F32(stream->readRangedU32(0, 180));
  debrisThetaMax = F32(stream->readRangedU32(0, 180));
  debrisPhiMin = F32(stream->readRangedU32(0, 360));
  debrisPhiMax = F32(stream->readRangedU32(0, 360));
  debrisNum = S32(stream->readRangedU32(0, 1000));
  debrisNumVariance = S32(stream->readRangedU32(0, 1000));
  debrisVelocity = F32(stream->readInt(14)) * 0.1f;
  debrisVelocityVariance = F32(stream->readRangedU32(0, 10000)) * 0.1f;
  delayMS = stream->readInt(16) << 5;
  delayVariance = stream->readInt(16) << 5;
  lifetimeMS = stream->readInt(16) << 5;
  lifetimeVariance = stream->readInt(16) << 5;
  stream->read(&offset);
  shakeCamera = stream->readFlag();
  stream->read(&camShakeFreq.x);
  stream->read(&camShakeFreq.y);
  stream->read(&camShakeFreq.z);
  stream->read(&camShakeAmp.x);
  stream->read(&camShakeAmp.y);
  stream->read(&camShakeAmp.z);
  stream->read(&camShakeDuration);
  stream->read(&camShakeRadius);
  stream->read(&camShakeFalloff);
  debrisId = readFxDataBlockRef(stream);
  for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
    emitterIdList[i] = readFxDataBlockRef(stream);
  for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
    explosionIdList[i] = readFxDataBlockRef(stream);
  // The second test in the loops guards the arrays against a count beyond their size. Keys past
  // the count keep the values they already had.
  const U32 count = stream->readRangedU32(0, EC_NUM_TIME_KEYS);
  for (U32 i = 0; i < count && i < EC_NUM_TIME_KEYS; i++)
    times[i] = stream->readFloat(8);
  for (U32 i = 0; i < count && i < EC_NUM_TIME_KEYS; i++) {
    sizes[i].x = F32(stream->readRangedU32(0, 16000)) * 0.01f;
    sizes[i].y = F32(stream->readRangedU32(0, 16000)) * 0.01f;
    sizes[i].z = F32(stream->readRangedU32(0, 16000)) * 0.01f;
  }
  lightStartRadius = stream->readFloat(8) * 20.0f;
  lightEndRadius = stream->readFloat(8) * 20.0f;
  lightStartColor.red = stream->readFloat(7);
  lightStartColor.green = stream->readFloat(7);
  lightStartColor.blue = stream->readFloat(7);
  lightEndColor.red = stream->readFloat(7);
  lightEndColor.green = stream->readFloat(7);
  lightEndColor.blue = stream->readFloat(7);
}

// ---- Explosion ----------------------------------------------------------------------------

Explosion::Explosion()
{
  // A client-side object of its own: never ghosted.
  setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost);
  // Chosen once for the object's life: renderObject rolls a viewer-facing shape by it, so
  // explosions of one block look different but none jitters between frames.
  mRandAngle = gExplosionRandom.randF() * M_2PI_F;
  mLight.mType = LightInfo::Point;
  mLight.mRadius = 0.0f;
}

Explosion::~Explosion()
{
  delete mShapeInstance;
  mShapeInstance = nullptr;
}

// mDataBlock is the typed view that every other method uses. A block of another class leaves it
// null and is refused.
bool Explosion::onNewDataBlock(GameBaseData *dataBlock)
{
  mDataBlock = dynamic_cast<ExplosionData *>(dataBlock);
  if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

// For use before registerObject. The normal steers the offset, the debris cone and the particles,
// and fade scales both the drawn alpha input and the number of burst particles.
void Explosion::setInitialState(const Point3F &point, const Point3F &normal, F32 fade)
{
  setPosition(point);
  mInitialNormal = normal;
  mFade = fade;
  mFog = 0.0f;
}

ParticleEmitter *Explosion::getEmitter(U32 i) const
{
  return i < ExplosionData::EC_NUM_EMITTERS ? (ParticleEmitter *)mEmitterList[i] : nullptr;
}

// The order matters: the offset moves the explosion before the shake measures its distance and
// before explode places debris and children, and explode sets scale and box before addToScene.
bool Explosion::onAdd()
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection)
    return false;
  if (!mDataBlock && !onNewDataBlock(Parent::getDataBlock()))
    return false;
  if (!Parent::onAdd())
    return false;
  const ExplosionData *data = mDataBlock;
  mDelayMS = U32(data->delayMS + randomSpread(data->delayVariance));
  mEndingMS = U32(data->lifetimeMS + randomSpread(data->lifetimeVariance));

  // A random direction of length offset, turned to the initial normal. The y part is drawn from 0
  // to 1 and the others from -1 to 1, so the shift never goes against the orientation's y axis.
  if (std::fabs(data->offset) > 0.001f) {
    Point3F v(gExplosionRandom.randF() * 2.0f - 1.0f, gExplosionRandom.randF(),
              gExplosionRandom.randF() * 2.0f - 1.0f);
    v.normalize();
    v *= data->offset;
    MatrixF orientation;
    mOrientationFromDirection(orientation, mInitialNormal);
    orientation.mulVInPlace(v);
    MatrixF moved = getTransform();
    moved.setPosition(moved.getPosition() + v);
    setTransform(moved);
  }

  // The shake depends on the object the player controls; without one there is none. It starts now,
  // not after the delay.
  if (data->shakeCamera) {
    if (ShapeBase *control = connection->getControlObject()) {
      bool eyePoint = false;
      // Follows the chain of objects controlled through the first one. If any of them uses the eye
      // point, the camera is not shaken.
      for (ShapeBase *inner = control->getControlObject(); inner; inner = inner->getControlObject())
        eyePoint = eyePoint || inner->usesEyePoint();
      const F32 d = (control->getPosition() - getPosition()).len();
      if (!eyePoint && d < data->camShakeRadius) {
        CameraShake *shake = new CameraShake;
        shake->mDuration = data->camShakeDuration;
        shake->mFreq = data->camShakeFreq;
        // The amplitude falls with the square of the distance: full at the centre, 1/36 at half
        // the radius and close to 1/121 at its edge. The test d < camShakeRadius also ensures that
        // the divisor is above zero.
        const F32 base = 1.0f + 10.0f * d / data->camShakeRadius;
        shake->mStartAmp = data->camShakeAmp * (1.0f / (base * base));
        shake->mFalloff = data->camShakeFalloff;
        shake->init();
        // The manager owns the shake from here on, so it outlives this explosion if its duration
        // is longer.
        gCamFXMgr.addFX(shake);
      }
    }
  }

  // Without a delay everything goes off here, inside registration. With one, processTick calls
  // explode later.
  if (mDelayMS == 0 && !explode())
    return false;

  addToScene();
  connection->addObject(this);

  // A light is made only if one of the radii is nonzero. registerLights then updates it each time
  // it is asked for.
  if (data->lightStartRadius != 0.0f || data->lightEndRadius != 0.0f) {
    mHasLight = true;
    mLight.mType = LightInfo::Point;
    mLight.mRadius = data->lightStartRadius;
    mLight.mColor = data->lightStartColor;
    mLight.mPos = getPosition();
    gClientLightManager().addToLightSet(this);
    mInLightSet = true;
  }
  return true;
}

void Explosion::onRemove()
{
  releaseFxEmitters(mEmitterList, ExplosionData::EC_NUM_EMITTERS);
  // onAdd can return before the light is added, so the flag and not the block decides whether
  // there is anything to take out.
  if (mInLightSet) {
    gClientLightManager().removeFromLightSet(this);
    mInLightSet = false;
  }
  removeFromScene();
  Parent::onRemove();
}

// Sets off everything at once and fails only without a connection. Called either by onAdd or by
// processTick, and mActive keeps it to a single run.
bool Explosion::explode()
{
  mActive = true;
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection)
    return false;
  const ExplosionData *data = mDataBlock;
  launchDebris();
  spawnSubExplosions();

  // Needs both a shape and its sequence. An explosion without them keeps the rolled lifetime,
  // which has been counting since it was registered, delay included.
  if ((TSShape *)data->explosionShape && data->explosionAnimation != -1) {
    mShapeInstance = new TSShapeInstance(data->explosionShape, true);
    mThread = mShapeInstance->addThread();
    mShapeInstance->setSequence(mThread, data->explosionAnimation, 0.0f);
    mShapeInstance->setTimeScale(mThread, data->playSpeed);
    // The animation now decides how long the explosion lasts: a scaled duration of 1.5 s makes it
    // 1500 ms. The clock restarts with it, so a delay does not shorten the animation.
    mEndingMS = U32(mShapeInstance->getScaledDuration(mThread) * 1000.0f);
    mCurrMS = 0;
    const Point3F scale = getScale();
    setScale(Point3F(scale.x * data->explosionScale.x, scale.y * data->explosionScale.y,
                     scale.z * data->explosionScale.z));
    const TSShape *shape = data->explosionShape;
    mObjBox = shape->bounds;
    resetWorldBox();
  }

  if (data->soundProfile)
    alxPlayProfile(data->soundProfile, &getTransform());

  if (data->particleEmitter) {
    ParticleEmitter *burst = new ParticleEmitter;
    burst->onNewDataBlock(data->particleEmitter);
    if (burst->registerObject()) {
      // The density is scaled by the fade: 20 particles at a fade of 0.5 become 10.
      burst->emitParticleBurst(getPosition(), mInitialNormal, data->particleRadius, Point3F(0.0f, 0.0f, 0.0f),
                               U32(F32(data->particleDensity) * mFade));
      // Nothing here keeps a pointer to the burst, so it has to remove itself once its particles
      // are gone. That lets it outlast the explosion.
      burst->deleteWhenEmpty();
    } else {
      delete burst;
    }
  }

  startFxEmitters(mEmitterList, data->emitterList, ExplosionData::EC_NUM_EMITTERS, data->getName());
  return true;
}

// Throws the pieces into a cone about the initial normal. The pieces are separate objects after
// registration and do not depend on this explosion.
void Explosion::launchDebris()
{
  const ExplosionData *data = mDataBlock;
  if (!GameConnection::getConnectionToServer() || !data->debrisList)
    return;
  // Half a unit up, so that an explosion lying on the ground does not start its pieces in it.
  const Point3F start = getPosition() + Point3F(0.0f, 0.0f, 0.5f);
  // The variance may be larger than the number: 2 with a spread of -5 gives -3, and the loop then
  // throws nothing.
  const S32 count = data->debrisNum + randomSpread(data->debrisNumVariance);
  for (S32 i = 0; i < count; i++) {
    Point3F direction;
    mRandomDirectionInCone(direction, mInitialNormal, data->debrisThetaMin, data->debrisThetaMax,
                           data->debrisPhiMin, data->debrisPhiMax);
    const F32 speed =
        data->debrisVelocity + (gExplosionRandom.randF() * 2.0f - 1.0f) * data->debrisVelocityVariance;
    Debris *piece = new Debris;
    piece->setDataBlock(data->debrisList);
    piece->setTransform(getTransform());
    // Set before registration, where Debris::onAdd keeps the direction but takes its own speed if
    // the debris block has a nonzero velocity.
    piece->setPositionAndVelocity(start, direction * speed);
    if (!piece->registerObject()) {
      Con::warnf("Could not register debris for class: %s", data->getName());
      delete piece;
    }
  }
}

// Makes one child per filled slot at this explosion's place. A child without delay explodes while
// it is being registered and makes its own children, so this can run several levels deep.
void Explosion::spawnSubExplosions()
{
  if (!GameConnection::getConnectionToServer())
    return;
  for (ExplosionData *sub : mDataBlock->explosionList) {
    if (!sub)
      continue;
    // A block that leads back to itself would make explosions without end.
    if (sub == mDataBlock || std::find(mAncestors.begin(), mAncestors.end(), sub) != mAncestors.end()) {
      Con::warnf("Explosion(%s): sub-explosion %s leads back to itself; not made", mDataBlock->getName(),
                 sub->getName());
      continue;
    }
    Explosion *child = new Explosion;
    // Must be filled before registerObject. Each child knows the blocks above it: if A starts B
    // and B starts C, C holds A and B and refuses either.
    child->mAncestors = mAncestors;
    child->mAncestors.push_back(mDataBlock);
    child->setDataBlock(sub);
    child->setTransform(getTransform());
    child->setInitialState(getPosition(), mInitialNormal, 1.0f);
    if (!child->registerObject())
      delete child;
  }
}

// The only place that ends an explosion by time. The end is tested first, and the return after
// deleteObject keeps the object from being used again.
void Explosion::processTick(const Move *move)
{
  Parent::processTick(move);
  mCurrMS += ProcessList::TickMs;
  if (mCurrMS >= mEndingMS) {
    deleteObject();
    return;
  }
  // Goes off on the first tick whose total is beyond the delay: with ticks of 32 ms and a delay of
  // 100, that is at 128.
  if (mCurrMS > mDelayMS && !mActive)
    explode();
}

// Smooth work between ticks: the emitters receive the frame's milliseconds at one fixed point, and
// the shape's animation advances. Size and light are not computed here but when drawn or asked
// for.
void Explosion::advanceTime(F32 dt)
{
  if (dt == 0.0f || !GameConnection::getConnectionToServer())
    return;
  Parent::advanceTime(dt);
  const U32 ms = U32(dt * 1000.0f);
  const Point3F position = getPosition();
  for (SimObjectPtr<ParticleEmitter> &emitter : mEmitterList)
    if (emitter)
      emitter->emitParticlesBetween(position, position, mInitialNormal, Point3F(0.0f, 0.0f, 0.0f), ms);
  if (mShapeInstance && mThread)
    mShapeInstance->advanceTime(dt, mThread);
}

// Finds the first segment whose end is not before the current progress and blends its two sizes.
// With times 0, 0.5, 1 and sizes 1, 3, 2, a progress of 0.75 lies halfway through the second
// segment and gives 2.5. Past the last time the scale is left as it was.
void Explosion::updateSizes()
{
  const ExplosionData *data = mDataBlock;
  const F32 t = mEndingMS == 0 ? 1.0f : F32(mCurrMS) / F32(mEndingMS);
  for (U32 i = 1; i < ExplosionData::EC_NUM_TIME_KEYS; i++) {
    const F32 span = data->times[i] - data->times[i - 1];
    // A segment of no length has no inside to blend across.
    if (data->times[i] < t || span <= 0.0f)
      continue;
    const F32 a = (t - data->times[i - 1]) / span;
    // The keys are the object's scale from then on.
    setScale(data->sizes[i - 1] * (1.0f - a) + data->sizes[i] * a);
    return;
  }
}

void Explosion::updateLight()
{
  const ExplosionData *data = mDataBlock;
  // Limited to 1, because the light can be asked for when the clock has already passed the end. A
  // lifetime of zero counts as finished and avoids the division.
  const F32 t = mEndingMS == 0 ? 1.0f : mClampF(F32(mCurrMS) / F32(mEndingMS), 0.0f, 1.0f);
  mLight.mPos = getRenderPosition();
  mLight.mRadius = data->lightStartRadius + t * (data->lightEndRadius - data->lightStartRadius);
  mLight.mColor.red = data->lightStartColor.red + t * (data->lightEndColor.red - data->lightStartColor.red);
  mLight.mColor.green = data->lightStartColor.green + t * (data->lightEndColor.green - data->lightStartColor.green);
  mLight.mColor.blue = data->lightStartColor.blue + t * (data->lightEndColor.blue - data->lightStartColor.blue);
  mLight.mColor.alpha = data->lightStartColor.alpha + t * (data->lightEndColor.alpha - data->lightStartColor.alpha);
}

// Adds nothing during a lighting pass. Otherwise the light is brought up to date first, and the
// manager is given the address of the member, not of a temporary.
void Explosion::registerLights(LightManager *manager, bool lightingPass)
{
  if (lightingPass || !mHasLight)
    return;
  updateLight();
  manager->addLight(&mLight);
}

// Only computes fog and queues the image; the result is false on every path. An explosion without
// a shape is queued too, and renderObject returns at once for it.
bool Explosion::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  if (mShapeInstance) {
    const Point3F offset = getPosition() - state->getCameraPosition();
    mFog = state->computeFogFactor(offset.len(), offset.z);
  } else {
    mFog = 0.0f;
  }
  insertFxRenderImage(state, this, mDataBlock);
  return false;
}

void Explosion::renderObject(SceneState *state, SceneRenderImage *)
{
  if (!mShapeInstance)
    return;
  MatrixF transform;
  // Facing the viewer, the shape is turned along the line from the camera and rolled about that
  // line by mRandAngle. Otherwise it follows the initial normal and stays put as the camera moves.
  if (mDataBlock->faceViewer) {
    Point3F toExplosion = getPosition() - state->getCameraPosition();
    toExplosion.normalizeSafe();
    MatrixF facing;
    mOrientationFromDirection(facing, toExplosion);
    MatrixF roll;
    AngAxisF(toExplosion, mRandAngle).setMatrix(roll);
    transform.mul(roll, facing);
  } else {
    mOrientationFromDirection(transform, mInitialNormal);
  }
  transform.setPosition(getPosition());
  // Has to come before beginObjectRender, which is given the scale that this sets.
  updateSizes();
  const RectI viewport = state->beginObjectRender(this, transform, getScale());
  renderFxShape(mShapeInstance, state, viewport, mFog, mFade);
}

// ---- calcExplosionCoverage ----------------------------------------------------------------

ConsoleFunction(calcExplosionCoverage, F32, 4, 4, "(Point3F position, SceneObject object, U32 typeMask)")
{
  (void)argc;
  Point3F position(0.0f, 0.0f, 0.0f);
  // Numbers that cannot be read leave their part of the position at zero.
  dSscanf(argv[1], "%g %g %g", &position.x, &position.y, &position.z);
  const U32 mask = U32(dAtoi(argv[3]));
  SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObjectById(SimObjectId(dAtoi(argv[2]))));
  if (!object) {
    Con::warnf("calcExplosionCoverage: couldn't find object: %s", argv[2]);
    return 1.0f;
  }
  // Only a server object within a container can be tested. This and an unknown id warn and return
  // 1, so the caller sees full exposure.
  if (object->isClientObject() || !object->getContainer()) {
    Con::warnf("calcExplosionCoverage: object is on the client, or not in the container system");
    return 1.0f;
  }
  // Aims at the centre of the object's box: scaled first, then taken to world space, since the
  // transform is used apart from the scale.
  Point3F target = object->getObjBox().getCenter();
  const Point3F &scale = object->getScale();
  target.set(target.x * scale.x, target.y * scale.y, target.z * scale.z);
  object->getTransform().mulP(target);
  Container *container = object->getContainer();
  // Keeps the ray from hitting the object itself, which would always look like cover. Every path
  // from here must reach enableCollision below.
  object->disableCollision();
  RayHit hit;
  F32 result = 1.0f;
  // The result is 1 or 0 and nothing between. If the direct line is blocked, a second try starts
  // one unit higher, so a low wall does not give cover. That try needs a free way up as well; a
  // ceiling right above the blast leaves the result at 0.
  if (container->castRay(position, target, mask, &hit)) {
    const Point3F raised = position + Point3F(0.0f, 0.0f, 1.0f);
    if (container->castRay(position, raised, mask, &hit))
      result = 0.0f;
    else
      result = container->castRay(raised, target, mask, &hit) ? 0.0f : 1.0f;
  }
  object->enableCollision();
  return result;
}
