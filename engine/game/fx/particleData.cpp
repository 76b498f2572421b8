/*
 * Defines two linked datablocks: one describes a kind of particle, the other how an emitter throws
 * such particles out. Both pass through validate in onAdd, which pulls fields into range, partly
 * to what the network format can carry, and for emitters turns lists of names into pointers and
 * ids. packData sends the ids, unpackData reads them in the same order, and preload looks them up
 * again and, on a client, loads textures. Other blocks hold plain pointers to these, so each
 * onRemove walks the datablock group and unlinks itself first.
 */
#include "game/fx/particleData.h"

#include <cstring>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEngine.h"
#include "game/fx/projectile.h"
#include "game/fx/splash.h"
#include "game/shapeImage.h"

IMPLEMENT_CO_DATABLOCK_V1(ParticleData);
IMPLEMENT_CO_DATABLOCK_V1(ParticleEmitterData);

S32 TypeParticleEmitterDataPtr = -1;
static DataBlockPtrType<ParticleEmitterData> gParticleEmitterDataPtrType(&TypeParticleEmitterDataPtr,
                                                                           "TypeParticleEmitterDataPtr",
                                                                           "ParticleEmitterData");

namespace {
// The largest lifetime the wire's 10 bits of 32-ms steps carry.
constexpr S32 c_maxWireLifetimeMS = 1023 << 5;
// The largest value x 100 that n unsigned bits carry.
constexpr F32 wireMax100(S32 bits) { return F32((1 << bits) - 1) * 0.01f; }

// These values travel as numbers in packData, so their order in the enum is part of the network
// format; the names serve the console field. The count given to the table below must match the
// rows.
const EnumTable::Enums emitterTypeEnums[] = {
    {ParticleEmitterData::Sprinkler, "sprinkler"}, {ParticleEmitterData::VectorType, "vector"},
    {ParticleEmitterData::Cone, "cone"},           {ParticleEmitterData::PathType, "path"},
    {ParticleEmitterData::Disc, "disc"},
};
const EnumTable emitterTypeTable(5, emitterTypeEnums);

const EnumTable::Enums pathOriginEnums[] = {
    {ParticleEmitterData::OriginOrigin, "origin"},
    {ParticleEmitterData::OriginPoint, "point"},
    {ParticleEmitterData::OriginVector, "vector"},
    {ParticleEmitterData::OriginTangent, "tangent"},
};
const EnumTable pathOriginTable(4, pathOriginEnums);

// Checks the upper bound only; callers deal with negative values themselves. The float overload
// below checks both ends.
void clampToWire(const char *block, const char *field, S32 &value, S32 max)
{
  if (value > max) {
    Con::warnf("%s: %s %d is more than the wire carries; set to %d", block, field, value, max);
    value = max;
  }
}

void clampToWire(const char *block, const char *field, F32 &value, F32 min, F32 max)
{
  if (value < min || value > max) {
    const F32 to = value < min ? min : max;
    Con::warnf("%s: %s %g is outside what the wire carries; set to %g", block, field, value, to);
    value = to;
  }
}

// The tokens of a list of names, split at blanks and tabs.
Vector<const char *> splitNames(const char *text, char buffer[256])
{
  // The tokens point into the caller's buffer, so they live no longer than it does. The copy has
  // no bound of its own: callers must first check that the text has at most 255 characters. A text
  // of blanks alone gives an empty list.
  Vector<const char *> tokens;
  dStrcpy(buffer, text);
  char *save = nullptr;
  for (char *token = strtok_r(buffer, " \t", &save); token; token = strtok_r(nullptr, " \t", &save))
    tokens.push_back(token);
  return tokens;
}

bool isPathData(SimObject *object)
{
  // Goes by the exact class name, so a derived class would not match. The test for SimDataBlock
  // comes first because callers static_cast to it after a true result.
  return object && dynamic_cast<SimDataBlock *>(object) && dStrcmp(object->getClassName(), "vfxPathData") == 0;
}
} // namespace

ParticleEmitterData *findParticleEmitterData(const char *nameOrId)
{
  // A null or empty name, an unknown one and an object of another class all give null.
  return nameOrId && nameOrId[0] ? dynamic_cast<ParticleEmitterData *>(Sim::findObject(nameOrId)) : nullptr;
}

// ---- ParticleData -----------------------------------------------------------------------

ParticleData::ParticleData()
{
  for (StringTableEntry &name : textureNameList)
    name = StringTable->insert("");
  for (U32 i = 0; i < PDC_NUM_KEYS; i++) {
    colors[i].set(1.0f, 1.0f, 1.0f, 1.0f);
    sizes[i] = 1.0f;
  }
  // Key times are fractions of the particle's life. With these defaults just the first two keys
  // lie within 0 to 1, so packData sends two keys for a block that leaves the times alone.
  times[0] = 0.0f;
  times[1] = 1.0f;
  times[2] = 2.0f;
  times[3] = 2.0f;
}

void ParticleData::initPersistFields()
{
  Parent::initPersistFields();
  addField("dragCoefficient", TypeF32, Offset(dragCoefficient, ParticleData));
  addField("windCoefficient", TypeF32, Offset(windCoefficient, ParticleData));
  addField("gravityCoefficient", TypeF32, Offset(gravityCoefficient, ParticleData));
  addField("inheritedVelFactor", TypeF32, Offset(inheritedVelFactor, ParticleData));
  addField("constantAcceleration", TypeF32, Offset(constantAcceleration, ParticleData));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleData));
  addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, ParticleData));
  addField("spinSpeed", TypeF32, Offset(spinSpeed, ParticleData));
  addField("spinRandomMin", TypeF32, Offset(spinRandomMin, ParticleData));
  addField("spinRandomMax", TypeF32, Offset(spinRandomMax, ParticleData));
  addField("useInvAlpha", TypeBool, Offset(useInvAlpha, ParticleData));
  addField("animateTexture", TypeBool, Offset(animateTexture, ParticleData));
  addField("framesPerSec", TypeS32, Offset(framesPerSec, ParticleData));
  // Both names share one array: textureName is the same slot as animTexName[0], and the one set
  // last wins.
  addField("textureName", TypeFilename, Offset(textureNameList, ParticleData));
  addField("animTexName", TypeFilename, Offset(textureNameList, ParticleData), PDC_MAX_TEX);
  addField("colors", TypeColorF, Offset(colors, ParticleData), PDC_NUM_KEYS);
  addField("sizes", TypeF32, Offset(sizes, ParticleData), PDC_NUM_KEYS);
  addField("times", TypeF32, Offset(times, ParticleData), PDC_NUM_KEYS);
  addField("allowLighting", TypeBool, Offset(allowLighting, ParticleData));
  addField("constrainPos", TypeBool, Offset(constrainPos, ParticleData));
}

bool ParticleData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  return validate();
}

// Some bad values are corrected with a warning, while spin and frame rate out of range return
// false, which makes onAdd refuse the block. The corrections made before such a return stay in
// place.
bool ParticleData::validate()
{
  const char *name = getName();
  if (dragCoefficient < 0.0f) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) drag coeff less than 0", name);
    dragCoefficient = 0.0f;
  }
  if (lifetimeMS < 1) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) lifetime < 1 ms", name);
    lifetimeMS = 1;
  }
  // Keeps the shortest life at 1 ms or more: a lifetime of 1000 with a variance of 1500 gets 999,
  // so lives run from 1 to 1999.
  if (lifetimeVarianceMS >= lifetimeMS) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) lifetimeVariance >= lifetime", name);
    lifetimeVarianceMS = lifetimeMS - 1;
  }
  if (spinSpeed > 10000.0f || spinSpeed < -10000.0f) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) spinSpeed invalid", name);
    return false;
  }
  if (spinRandomMin > 10000.0f || spinRandomMin < -10000.0f) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) spinRandomMin invalid", name);
    return false;
  }
  // This order lets initializeParticle add a share of the difference to the minimum and stay
  // between the two.
  if (spinRandomMin > spinRandomMax) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) spinRandomMin greater than spinRandomMax", name);
    return false;
  }
  if (spinRandomMax > 10000.0f || spinRandomMax < -10000.0f) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) spinRandomMax invalid", name);
    return false;
  }
  // The cast turns a negative rate into a huge one, so a single comparison refuses both ends.
  if (U32(framesPerSec) > 200) {
    Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) framesPerSec invalid", name);
    return false;
  }
  // Times must start at 0 and never fall; a key that is too early is moved up to the one before
  // it. {0.2, 0.5, 0.3, 1} becomes {0, 0.5, 0.5, 1}.
  times[0] = 0.0f;
  for (U32 i = 1; i < PDC_NUM_KEYS; i++)
    if (times[i] < times[i - 1]) {
      Con::warnfWithType(ConsoleLogEntry::General, "ParticleData(%s) times[%d] < times[%d]", name, S32(i),
                         S32(i - 1));
      times[i] = times[i - 1];
    }
  // What the wire cannot carry would differ between server and client.
  char block[96];
  dSprintf(block, sizeof(block), "ParticleData(%s)", name ? name : "");
  // The limit is 1023 steps of 32 ms, which is 32736 ms.
  clampToWire(block, "lifetimeMS", lifetimeMS, c_maxWireLifetimeMS);
  clampToWire(block, "lifetimeVarianceMS", lifetimeVarianceMS, c_maxWireLifetimeMS);
  // A negative variance would break the modulus in initializeParticle, which needs 2 * variance +
  // 1 to be positive.
  if (lifetimeVarianceMS < 0)
    lifetimeVarianceMS = 0;
  clampToWire(block, "dragCoefficient", dragCoefficient, 0.0f, 5.0f);
  clampToWire(block, "inheritedVelFactor", inheritedVelFactor, 0.0f, 1.0f);
  return true;
}

void ParticleData::onRemove()
{
  // Emitters keep plain pointers, which would dangle once this block is gone. The walk runs
  // backwards so that an erase does not shift entries still to be visited, and it removes repeated
  // entries too. The emitter's dataBlockIds are left alone.
  if (SimGroup *blocks = Sim::getDataBlockGroup())
    for (SimObject *member : *blocks)
      if (auto *emitter = dynamic_cast<ParticleEmitterData *>(member))
        for (S32 k = S32(emitter->dataBlocks.size()) - 1; k >= 0; k--)
          if (emitter->dataBlocks[U32(k)] == this)
            emitter->dataBlocks.erase(U32(k));
  Parent::onRemove();
}

bool ParticleData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // The server never draws particles, so textures are loaded on clients alone, and a texture that
  // fails to load makes the preload fail.
  return server || loadTextures(errorBuffer);
}

bool ParticleData::loadTextures(char errorBuffer[256])
{
  bool ok = true;
  // Starts from 0 because reload runs this again on the same block.
  numFrames = 0;
  for (U32 i = 0; i < PDC_MAX_TEX; i++) {
    const char *name = textureNameList[i];
    if (!name || !name[0])
      continue;
    // A name refused here never reaches the texture loader; with no texture in its slot it is then
    // reported like a file that was not found.
    if (ResManager::isConfinedFileName(name, "ParticleData"))
      textureList[i] = TextureHandle(name, TexModel);
    if (!textureList[i]) {
      // Each failure overwrites the one before, so the caller sees the last name that failed. The
      // loop goes on, and the slot still counts as a frame.
      dSprintf(errorBuffer, 256, "Missing particle texture: %s", name);
      ok = false;
    }
    numFrames++;
  }
  return ok;
}

void ParticleData::initializeParticle(Particle *particle, const Point3F &inheritedVelocity)
{
  particle->dataBlock = this;
  // The order matters: the inherited share is added first, so the acceleration in the next line
  // works along the combined velocity.
  particle->vel += inheritedVelocity * inheritedVelFactor;
  particle->acc = particle->vel * constantAcceleration;
  particle->totalLifetime = U32(lifetimeMS);
  // The remainder gives 2 * variance + 1 equally spaced values. A variance of 100 gives 0 to 200,
  // shifted to -100 to 100. A negative shift wraps as unsigned and the addition wraps it back, so
  // 1000 and -100 still make 900.
  if (lifetimeVarianceMS != 0)
    particle->totalLifetime +=
        U32(S32(U32(ParticleEngine::random.randI()) % U32(2 * lifetimeVarianceMS + 1)) - lifetimeVarianceMS);
  // A random spin between the two bounds on top of the fixed one: speed 10 with bounds -5 and 5
  // gives 5 to 15.
  particle->spinSpeed =
      spinRandomMin + ParticleEngine::randomFraction() * (spinRandomMax - spinRandomMin) + spinSpeed;
}

void ParticleData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // A default block to compare with: a field that equals its default costs one false flag, and
  // unpackData fills it from a default block of its own. The two sides must therefore agree on the
  // defaults.
  const ParticleData defaults;
  // writeFloat carries 0 to 1, hence the factor: validate holds the drag to 0 to 5, so 2.5 goes
  // out as 0.5 and is multiplied by 5 on arrival.
  stream->writeFloat(dragCoefficient * 0.2f, 10);
  if (stream->writeFlag(windCoefficient != defaults.windCoefficient))
    stream->write(windCoefficient);
  stream->write(gravityCoefficient);
  stream->writeFloat(inheritedVelFactor, 9);
  if (stream->writeFlag(constantAcceleration != defaults.constantAcceleration))
    stream->write(constantAcceleration);
  // Lifetimes travel in steps of 32 ms, rounded down: 1000 is sent as 31 and arrives as 992.
  stream->writeInt(lifetimeMS >> 5, 10);
  stream->writeInt(lifetimeVarianceMS >> 5, 10);
  if (stream->writeFlag(spinSpeed != defaults.spinSpeed))
    stream->write(spinSpeed);
  if (stream->writeFlag(spinRandomMin != defaults.spinRandomMin || spinRandomMax != defaults.spinRandomMax)) {
    stream->write(spinRandomMin);
    stream->write(spinRandomMax);
  }
  stream->writeFlag(useInvAlpha);
  // Finds the last key that matters, the first one at or past the end of life. Times {0, 0.5, 1,
  // 1} give 2, so keys 0 to 2 are sent. The value sent is an index and not a number of keys, which
  // lets four keys fit in two bits and is why the loops run to count inclusive.
  S32 count = 3;
  for (S32 i = 0; i < 3; i++)
    if (times[i] >= 1.0f) {
      count = i;
      break;
    }
  stream->writeInt(count, 2);
  for (S32 i = 0; i <= count; i++) {
    stream->writeFloat(colors[i].red, 7);
    stream->writeFloat(colors[i].green, 7);
    stream->writeFloat(colors[i].blue, 7);
    stream->writeFloat(colors[i].alpha, 7);
    stream->write(sizes[i]);
    stream->writeFloat(times[i], 8);
  }
  // Names are sent up to the first empty slot, so a name after a gap does not reach the client.
  U32 textures = 0;
  while (textures < PDC_MAX_TEX && textureNameList[textures] && textureNameList[textures][0])
    textures++;
  stream->writeInt(S32(textures), 6);
  for (U32 i = 0; i < textures; i++)
    stream->writeString(textureNameList[i]);
  stream->writeFlag(allowLighting);
  stream->writeFlag(constrainPos);
}

void ParticleData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  const ParticleData defaults;
  dragCoefficient = stream->readFloat(10) * 5.0f;
  // A false flag means the default, so it is set first in case the object already holds another
  // value.
  windCoefficient = defaults.windCoefficient;
  if (stream->readFlag())
    stream->read(&windCoefficient);
  stream->read(&gravityCoefficient);
  inheritedVelFactor = stream->readFloat(9);
  constantAcceleration = defaults.constantAcceleration;
  if (stream->readFlag())
    stream->read(&constantAcceleration);
  lifetimeMS = stream->readInt(10) << 5;
  lifetimeVarianceMS = stream->readInt(10) << 5;
  spinSpeed = defaults.spinSpeed;
  if (stream->readFlag())
    stream->read(&spinSpeed);
  spinRandomMin = defaults.spinRandomMin;
  spinRandomMax = defaults.spinRandomMax;
  if (stream->readFlag()) {
    stream->read(&spinRandomMin);
    stream->read(&spinRandomMax);
  }
  useInvAlpha = stream->readFlag();
  const S32 count = stream->readInt(2);
  // Keys past count are not touched; in a fresh block they keep the constructor's white, size 1
  // and times of 2, which still do not fall below the last key received.
  for (S32 i = 0; i <= count; i++) {
    colors[i].red = stream->readFloat(7);
    colors[i].green = stream->readFloat(7);
    colors[i].blue = stream->readFloat(7);
    colors[i].alpha = stream->readFloat(7);
    stream->read(&sizes[i]);
    times[i] = stream->readFloat(8);
  }
  const U32 textures = U32(stream->readInt(6));
  // Slots beyond the received number are emptied, so no name from earlier contents is left over.
  for (U32 i = 0; i < PDC_MAX_TEX; i++)
    textureNameList[i] = i < textures ? stream->readSTString() : StringTable->insert("");
  allowLighting = stream->readFlag();
  constrainPos = stream->readFlag();
}

ConsoleMethod(ParticleData, reload, void, 2, 2, "")
{
  (void)argv;
  char errorBuffer[256] = "";
  // Neither result is used: the textures are loaded again even if validate returned false, and the
  // text in the buffer is dropped.
  object->validate();
  object->loadTextures(errorBuffer);
}

// ---- ParticleEmitterData ----------------------------------------------------------------

ParticleEmitterData::ParticleEmitterData()
{
  // Never null from here on. An empty string means no paths, and validatePaths then leaves the
  // path ids as they are.
  pathsString = StringTable->insert("");
}

void ParticleEmitterData::initPersistFields()
{
  Parent::initPersistFields();
  addField("ejectionPeriodMS", TypeS32, Offset(ejectionPeriodMS, ParticleEmitterData));
  addField("periodVarianceMS", TypeS32, Offset(periodVarianceMS, ParticleEmitterData));
  addField("ejectionVelocity", TypeF32, Offset(ejectionVelocity, ParticleEmitterData));
  addField("velocityVariance", TypeF32, Offset(velocityVariance, ParticleEmitterData));
  addField("ejectionOffset", TypeF32, Offset(ejectionOffset, ParticleEmitterData));
  addField("ejectionDistance", TypeF32, Offset(ejectionDistance, ParticleEmitterData));
  addField("thetaMin", TypeF32, Offset(thetaMin, ParticleEmitterData));
  addField("thetaMax", TypeF32, Offset(thetaMax, ParticleEmitterData));
  addField("phiReferenceVel", TypeF32, Offset(phiReferenceVel, ParticleEmitterData));
  addField("phiVariance", TypeF32, Offset(phiVariance, ParticleEmitterData));
  addField("overrideAdvance", TypeBool, Offset(overrideAdvance, ParticleEmitterData));
  addField("orientParticles", TypeBool, Offset(orientParticles, ParticleEmitterData));
  addField("orientOnVelocity", TypeBool, Offset(orientOnVelocity, ParticleEmitterData));
  // Names only: validate looks them up and fills dataBlocks and dataBlockIds. The field named
  // paths works the same way through validatePaths.
  addField("particles", TypeString, Offset(particleString, ParticleEmitterData));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleEmitterData));
  addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, ParticleEmitterData));
  addField("useEmitterSizes", TypeBool, Offset(useEmitterSizes, ParticleEmitterData));
  addField("useEmitterColors", TypeBool, Offset(useEmitterColors, ParticleEmitterData));
  // The emitter type's own fields come last.
  addField("emitterType", TypeEnum, Offset(emitterType, ParticleEmitterData), 1, &emitterTypeTable);
  addField("ejectionInvert", TypeBool, Offset(ejectionInvert, ParticleEmitterData));
  addField("fadeColor", TypeBool, Offset(fadeColor, ParticleEmitterData));
  addField("fadeSize", TypeBool, Offset(fadeSize, ParticleEmitterData));
  addField("fadeVelocity", TypeBool, Offset(fadeVelocity, ParticleEmitterData));
  addField("fadeOffset", TypeBool, Offset(fadeOffset, ParticleEmitterData));
  addField("vector", TypePoint3F, Offset(vector, ParticleEmitterData));
  addField("spreadMin", TypeF32, Offset(spreadMin, ParticleEmitterData));
  addField("spreadMax", TypeF32, Offset(spreadMax, ParticleEmitterData));
  addField("paths", TypeString, Offset(pathsString, ParticleEmitterData));
  addField("pathOrigin", TypeEnum, Offset(pathOrigin, ParticleEmitterData), 1, &pathOriginTable);
  addField("radiusMin", TypeF32, Offset(radiusMin, ParticleEmitterData));
  addField("radiusMax", TypeF32, Offset(radiusMax, ParticleEmitterData));
}

bool ParticleEmitterData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  return validate();
}

namespace {
// Clears each reference to a going emitter block, and the id it was read from.
void forgetEmitter(const ParticleEmitterData *gone, ParticleEmitterData **blocks, S32 *ids, U32 count)
{
  // blocks and ids run side by side with count entries each; a single reference is passed as a
  // list of one.
  for (U32 i = 0; i < count; i++)
    if (blocks[i] == gone) {
      blocks[i] = nullptr;
      ids[i] = 0;
    }
}
} // namespace

void ParticleEmitterData::onRemove()
{
  // These are the block classes that hold emitters by plain pointer. A new class that does so
  // needs a branch here, or it would keep a pointer to a block that is gone.
  if (SimGroup *blocks = Sim::getDataBlockGroup())
    for (SimObject *member : *blocks) {
      if (auto *explosion = dynamic_cast<ExplosionData *>(member)) {
        forgetEmitter(this, &explosion->particleEmitter, &explosion->particleEmitterId, 1);
        forgetEmitter(this, explosion->emitterList, explosion->emitterIdList, ExplosionData::EC_NUM_EMITTERS);
      } else if (auto *debris = dynamic_cast<DebrisData *>(member)) {
        forgetEmitter(this, debris->emitterList, debris->emitterIdList, DebrisData::DDC_NUM_EMITTERS);
      } else if (auto *splash = dynamic_cast<SplashData *>(member)) {
        forgetEmitter(this, splash->emitterList, splash->emitterIdList, SplashData::NUM_EMITTERS);
      } else if (auto *projectile = dynamic_cast<ProjectileData *>(member)) {
        forgetEmitter(this, &projectile->particleEmitter, &projectile->particleEmitterId, 1);
        forgetEmitter(this, &projectile->particleWaterEmitter, &projectile->particleWaterEmitterId, 1);
      } else if (auto *image = dynamic_cast<ShapeBaseImageData *>(member)) {
        // Image states keep the emitter in two places, the field array and the state table, and
        // both have to be cleared.
        for (U32 i = 0; i < ShapeBaseImageData::MaxStates; i++) {
          if (image->stateEmitter[i] == this)
            image->stateEmitter[i] = nullptr;
          if (image->states[i].emitter == this)
            image->states[i].emitter = nullptr;
        }
      }
    }
  Parent::onRemove();
}

bool ParticleEmitterData::validate()
{
  const char *name = getName();
  const ConsoleLogEntry::Type general = ConsoleLogEntry::General;
  if (ejectionPeriodMS < 1) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) period < 1 ms", name);
    ejectionPeriodMS = 1;
  }
  // Keeps every period positive: with a period of 100 a variance of 100 becomes 99, so the
  // shortest wait is 1 ms.
  if (periodVarianceMS >= ejectionPeriodMS) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) periodVariance >= period", name);
    periodVarianceMS = ejectionPeriodMS - 1;
  }
  if (ejectionVelocity < 0.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) ejectionVelocity < 0.0f", name);
    ejectionVelocity = 0.0f;
  }
  // A variance above the speed could turn the ejection backwards.
  if (velocityVariance > ejectionVelocity) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) velocityVariance > ejectionVelocity", name);
    velocityVariance = ejectionVelocity;
  }
  if (ejectionOffset < 0.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) ejectionOffset < 0", name);
    ejectionOffset = 0.0f;
  }
  if (ejectionDistance < 0.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) ejectionDistance < 0", name);
    ejectionDistance = 0.0f;
  }
  if (thetaMin < 0.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) thetaMin < 0.0", name);
    thetaMin = 0.0f;
  }
  if (thetaMax > 180.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) thetaMax > 180.0", name);
    thetaMax = 180.0f;
  }
  // Runs after both outer limits, so the pair ends up ordered within them: 200 and 190 first
  // become 200 and 180, then 180 and 180.
  if (thetaMin > thetaMax) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) thetaMin > thetaMax", name);
    thetaMin = thetaMax;
  }
  if (phiVariance < 0.0f || phiVariance > 360.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) invalid phiVariance", name);
    phiVariance = phiVariance < 0.0f ? 0.0f : 360.0f;
  }
  // What the wire cannot carry would differ between server and client.
  char block[96];
  dSprintf(block, sizeof(block), "ParticleEmitterData(%s)", name ? name : "");
  // These fields travel as hundredths in unsigned integers: 16 bits reach 655.35 and 14 bits
  // 163.83. A value past that would lose its top bits.
  clampToWire(block, "ejectionVelocity", ejectionVelocity, 0.0f, wireMax100(16));
  clampToWire(block, "velocityVariance", velocityVariance, 0.0f, wireMax100(14));
  clampToWire(block, "ejectionOffset", ejectionOffset, 0.0f, wireMax100(16));
  clampToWire(block, "ejectionDistance", ejectionDistance, 0.0f, wireMax100(16));
  clampToWire(block, "radiusMin", radiusMin, 0.0f, wireMax100(16));
  clampToWire(block, "radiusMax", radiusMax, 0.0f, wireMax100(16));

  const bool hasString = particleString != nullptr;
  // Two ways to be valid: a string with names, or no string but ids that unpackData has read. In
  // the second case the lookup below is skipped and resolveParticleIds finds the blocks. A string
  // that is set but empty is refused.
  if ((!hasString && dataBlockIds.empty()) || (hasString && !particleString[0])) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) no particleString, invalid datablock", name);
    return false;
  }
  // Has to come before splitNames, whose buffer holds 255 characters and the terminator.
  if (hasString && dStrlen(particleString) > 255) {
    Con::errorfWithType(general, "ParticleEmitterData(%s) particle string too long [> 255 chars]", name);
    return false;
  }
  if (lifetimeVarianceMS > lifetimeMS) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) lifetimeVarianceMS >= lifetimeMS", name);
    lifetimeVarianceMS = lifetimeMS;
  }
  clampToWire(block, "lifetimeMS", lifetimeMS, c_maxWireLifetimeMS);
  clampToWire(block, "lifetimeVarianceMS", lifetimeVarianceMS, c_maxWireLifetimeMS);
  if (hasString) {
    char buffer[256];
    const Vector<const char *> tokens = splitNames(particleString, buffer);
    if (tokens.empty()) {
      Con::warnfWithType(general, "ParticleEmitterData(%s) invalid particles string.  No datablocks found", name);
      return false;
    }
    // Cleared first, so that a second validate through reload rebuilds the lists instead of
    // appending to them. Pointers and ids are filled together and keep the order of the names; a
    // name given twice is entered twice.
    dataBlocks.clear();
    dataBlockIds.clear();
    for (const char *token : tokens) {
      if (ParticleData *kind = dynamic_cast<ParticleData *>(Sim::findObject(token))) {
        dataBlocks.push_back(kind);
        dataBlockIds.push_back(kind->getId());
      } else {
        Con::warnfWithType(general, "ParticleEmitterData(%s) unable to find particle datablock: %s", name, token);
      }
    }
    // Unknown names cost a warning each, and the block fails only if no name at all was found.
    if (dataBlocks.empty()) {
      Con::warnfWithType(general, "ParticleEmitterData(%s) unable to find any particle datablocks", name);
      return false;
    }
  }
  return validatePaths();
}

bool ParticleEmitterData::validatePaths()
{
  const char *name = getName();
  const ConsoleLogEntry::Type general = ConsoleLogEntry::General;
  if (spreadMin < 0.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) spreadMin < 0.0", name);
    spreadMin = 0.0f;
  }
  if (spreadMax > 180.0f) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) spreadMax > 180.0f", name);
    spreadMax = 180.0f;
  }
  // A half angle of 90 degrees has no tangent.
  if (spreadMax > 179.5f)
    spreadMax = 179.5f;
  // Compared after the upper limits, so a minimum of 180 also comes down to 179.5.
  if (spreadMin > spreadMax) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) spreadMin > spreadMax", name);
    spreadMin = spreadMax;
  }
  // Having no path names is valid. Path ids that came from the server are left in place for
  // resolvePathIds.
  if (!pathsString || !pathsString[0])
    return true;
  if (dStrlen(pathsString) > 255) {
    Con::errorfWithType(general, "ParticleEmitterData(%s) paths string too long [> 255 chars].", name);
    return false;
  }
  char buffer[256];
  const Vector<const char *> tokens = splitNames(pathsString, buffer);
  if (tokens.empty()) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) invalid paths string.  No datablocks found", name);
    return false;
  }
  pathDataBlocks.clear();
  pathDataBlockIds.clear();
  for (const char *token : tokens) {
    SimObject *object = Sim::findObject(token);
    if (isPathData(object)) {
      // The cast holds because isPathData has already tested for this base class.
      pathDataBlocks.push_back(static_cast<SimDataBlock *>(object));
      pathDataBlockIds.push_back(object->getId());
    } else {
      Con::warnfWithType(general, "ParticleEmitterData(%s) unable to find path datablock: %s", name, token);
    }
  }
  if (pathDataBlocks.empty()) {
    Con::warnfWithType(general, "ParticleEmitterData(%s) unable to find any path datablocks", name);
    return false;
  }
  return true;
}

// Builds the pointers again from the ids alone. An id that is not found is logged and left out of
// dataBlocks, which can then be shorter than dataBlockIds, so the two must not be indexed together
// after this. The result is true in every case.
bool ParticleEmitterData::resolveParticleIds()
{
  dataBlocks.clear();
  for (U32 id : dataBlockIds) {
    if (ParticleData *kind = dynamic_cast<ParticleData *>(Sim::findObjectById(SimObjectId(id))))
      dataBlocks.push_back(kind);
    else
      Con::warnfWithType(ConsoleLogEntry::General, "ParticleEmitterData(%s) unable to find particle datablock: %d",
                         getName(), S32(id));
  }
  return resolvePathIds();
}

bool ParticleEmitterData::resolvePathIds()
{
  pathDataBlocks.clear();
  for (U32 id : pathDataBlockIds) {
    SimObject *object = Sim::findObjectById(SimObjectId(id));
    if (isPathData(object))
      pathDataBlocks.push_back(static_cast<SimDataBlock *>(object));
    else
      Con::warnfWithType(ConsoleLogEntry::General, "ParticleEmitterData(%s) unable to find path datablock: %d",
                         getName(), S32(id));
  }
  return true;
}

bool ParticleEmitterData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // Runs on server and client alike. Ids that do not resolve leave warnings but do not fail the
  // preload.
  resolveParticleIds();
  return true;
}

void ParticleEmitterData::packData(BitStream *stream)
{
  Parent::packData(stream);
  const ParticleEmitterData defaults;
  stream->writeInt(ejectionPeriodMS, 31);
  stream->writeInt(periodVarianceMS, 31);
  // Truncated to hundredths: 1.237 goes out as 123 and arrives as 1.23. The bit widths must match
  // the limits that validate sets with wireMax100.
  stream->writeInt(S32(ejectionVelocity * 100.0f), 16);
  stream->writeInt(S32(velocityVariance * 100.0f), 14);
  if (stream->writeFlag(ejectionOffset != defaults.ejectionOffset))
    stream->writeInt(S32(ejectionOffset * 100.0f), 16);
  if (stream->writeFlag(ejectionDistance != defaults.ejectionDistance))
    stream->writeInt(S32(ejectionDistance * 100.0f), 16);
  stream->write(thetaMin);
  stream->write(thetaMax);
  if (stream->writeFlag(phiReferenceVel != defaults.phiReferenceVel))
    stream->write(phiReferenceVel);
  if (stream->writeFlag(phiVariance != defaults.phiVariance))
    stream->write(phiVariance);
  stream->writeFlag(overrideAdvance);
  stream->writeFlag(orientParticles);
  stream->writeFlag(orientOnVelocity);
  stream->writeInt(S32(U32(lifetimeMS) >> 5), 10);
  stream->writeInt(S32(U32(lifetimeVarianceMS) >> 5), 10);
  stream->writeFlag(useEmitterSizes);
  stream->writeFlag(useEmitterColors);
  // The ids, not the names, are sent, preceded by their number. readIds takes at most MaxWireIds
  // of them.
  stream->write(U32(dataBlockIds.size()));
  for (U32 id : dataBlockIds)
    stream->write(id);
  stream->write(U32(emitterType));
  stream->writeFlag(ejectionInvert);
  stream->writeFlag(fadeColor);
  stream->writeFlag(fadeSize);
  stream->writeFlag(fadeVelocity);
  stream->writeFlag(fadeOffset);
  stream->write(vector.x);
  stream->write(vector.y);
  stream->write(vector.z);
  stream->write(spreadMin);
  stream->write(spreadMax);
  stream->write(U32(pathDataBlockIds.size()));
  for (U32 id : pathDataBlockIds)
    stream->write(id);
  stream->write(U32(pathOrigin));
  stream->writeInt(S32(radiusMin * 100.0f), 16);
  stream->writeInt(S32(radiusMax * 100.0f), 16);
}

namespace {
// A list of ids from the wire; a count beyond the bound marks the stream
// broken and reads none.
void readIds(BitStream *stream, Vector<U32> &ids)
{
  U32 count = 0;
  stream->read(&count);
  ids.clear();
  if (count > ParticleEmitterData::MaxWireIds) {
    // Reading past the end marks the stream broken for its reader.
    stream->setPosition(stream->getStreamSize());
    stream->readFlag();
    return;
  }
  // The error flag is checked before each id, so a stream that ends early stops the loop instead
  // of filling the list up to count.
  for (U32 i = 0; i < count && !stream->getErrorFlag(); i++) {
    U32 id = 0;
    stream->read(&id);
    ids.push_back(id);
  }
}
} // namespace

void ParticleEmitterData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  const ParticleEmitterData defaults;
  ejectionPeriodMS = stream->readInt(31);
  periodVarianceMS = stream->readInt(31);
  // The cast to unsigned comes before the scaling by 0.01: 1234 becomes 12.34.
  ejectionVelocity = F32(U32(stream->readInt(16))) * 0.01f;
  velocityVariance = F32(U32(stream->readInt(14))) * 0.01f;
  ejectionOffset = stream->readFlag() ? F32(U32(stream->readInt(16))) * 0.01f : defaults.ejectionOffset;
  ejectionDistance = stream->readFlag() ? F32(U32(stream->readInt(16))) * 0.01f : defaults.ejectionDistance;
  stream->read(&thetaMin);
  stream->read(&thetaMax);
  phiReferenceVel = defaults.phiReferenceVel;
  if (stream->readFlag())
    stream->read(&phiReferenceVel);
  phiVariance = defaults.phiVariance;
  if (stream->readFlag())
    stream->read(&phiVariance);
  overrideAdvance = stream->readFlag();
  orientParticles = stream->readFlag();
  orientOnVelocity = stream->readFlag();
  lifetimeMS = stream->readInt(10) << 5;
  lifetimeVarianceMS = stream->readInt(10) << 5;
  useEmitterSizes = stream->readFlag();
  useEmitterColors = stream->readFlag();
  // Ids alone; the pointers in dataBlocks stay as they were until preload looks them up.
  readIds(stream, dataBlockIds);
  U32 type = 0;
  stream->read(&type);
  // A number outside the enum falls back to Sprinkler, and the path origin below to OriginOrigin,
  // so later code never meets an unknown value.
  emitterType = type < EmitterTypeCount ? S32(type) : Sprinkler;
  ejectionInvert = stream->readFlag();
  fadeColor = stream->readFlag();
  fadeSize = stream->readFlag();
  fadeVelocity = stream->readFlag();
  fadeOffset = stream->readFlag();
  stream->read(&vector.x);
  stream->read(&vector.y);
  stream->read(&vector.z);
  stream->read(&spreadMin);
  stream->read(&spreadMax);
  readIds(stream, pathDataBlockIds);
  U32 origin = 0;
  stream->read(&origin);
  pathOrigin = origin < PathOriginCount ? S32(origin) : OriginOrigin;
  radiusMin = F32(U32(stream->readInt(16))) * 0.01f;
  radiusMax = F32(U32(stream->readInt(16))) * 0.01f;
}

ConsoleMethod(ParticleEmitterData, reload, void, 2, 2, "")
{
  (void)argv;
  // With names, validate fills both lists anew and the next call repeats the lookup by id. Without
  // them, as after unpackData, the second call is the one that renews the pointers. A false result
  // from validate does not stop it.
  object->validate();
  object->resolveParticleIds();
}
