#include "game/fx/particleEmitter.h"

#include <cstring>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "math/mRandom.h"
#include "game/dataBlockPtrType.h"
#include "game/gameConnection.h"
#include "game/gameManagers.h"

IMPLEMENT_CO_DATABLOCK_V1(ParticleData);
IMPLEMENT_CO_DATABLOCK_V1(ParticleEmitterData);
IMPLEMENT_CONOBJECT(ParticleEmitter);

S32 TypeParticleEmitterDataPtr = -1;
static DataBlockPtrType<ParticleEmitterData> gParticleEmitterDataPtrType(&TypeParticleEmitterDataPtr,
                                                                           "TypeParticleEmitterDataPtr",
                                                                           "ParticleEmitterData");

// ---- ParticleData -----------------------------------------------------------------------

void ParticleData::initPersistFields()
{
  Parent::initPersistFields();
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleData));
}

bool ParticleData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (lifetimeMS < 1) {
    Con::warnf("ParticleData(%s) lifetime < 1 ms", getName());
    lifetimeMS = 1;
  }
  return true;
}

// ---- ParticleEmitterData ----------------------------------------------------------------

void ParticleEmitterData::initPersistFields()
{
  Parent::initPersistFields();
  addField("ejectionPeriodMS", TypeS32, Offset(ejectionPeriodMS, ParticleEmitterData));
  addField("ejectionVelocity", TypeF32, Offset(ejectionVelocity, ParticleEmitterData));
  addField("particles", TypeString, Offset(particleString, ParticleEmitterData));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleEmitterData));
}

bool ParticleEmitterData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (ejectionPeriodMS < 1) {
    Con::warnf("ParticleEmitterData(%s) period < 1 ms", getName());
    ejectionPeriodMS = 1;
  }
  if (ejectionVelocity < 0.0f) {
    Con::warnf("ParticleEmitterData(%s) ejectionVelocity < 0.0f", getName());
    ejectionVelocity = 0.0f;
  }
  if (!particleString || !particleString[0]) {
    if (!dataBlocks.empty())
      return true;
    Con::warnf("ParticleEmitterData(%s) no particleString, invalid datablock", getName());
    return false;
  }
  if (dStrlen(particleString) > 255) {
    Con::errorf("ParticleEmitterData(%s) particle string too long [> 255 chars]", getName());
    return false;
  }
  char tokens[256];
  dStrcpy(tokens, particleString);
  dataBlocks.clear();
  bool anyToken = false;
  char *save = nullptr;
  for (char *token = strtok_r(tokens, " \t", &save); token; token = strtok_r(nullptr, " \t", &save)) {
    anyToken = true;
    if (ParticleData *kind = dynamic_cast<ParticleData *>(Sim::findObject(token)))
      dataBlocks.push_back(kind);
    else
      Con::warnf("ParticleEmitterData(%s) unable to find particle datablock: %s", getName(), token);
  }
  if (!anyToken) {
    Con::warnf("ParticleEmitterData(%s) invalid particles string.  No datablocks found", getName());
    return false;
  }
  if (dataBlocks.empty()) {
    Con::warnf("ParticleEmitterData(%s) unable to find any particle datablocks", getName());
    return false;
  }
  return true;
}

// ---- ParticleEmitter --------------------------------------------------------------------

ParticleEmitter::ParticleEmitter()
{
  // A client-side object of its own: never ghosted.
  setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost);
}

bool ParticleEmitter::onNewDataBlock(GameBaseData *dataBlock)
{
  mEmitterData = dynamic_cast<ParticleEmitterData *>(dataBlock);
  if (!mEmitterData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

bool ParticleEmitter::onAdd()
{
  if (!mEmitterData && !onNewDataBlock(mDataBlock))
    return false;
  if (!Parent::onAdd())
    return false;
  mLifetimeMS = mEmitterData->lifetimeMS;
  // Deleted with the connection it belongs to.
  if (GameConnection *connection = GameConnection::getConnectionToServer())
    connection->addObject(this);
  return true;
}

void ParticleEmitter::addParticle(const Point3F &position, U32 age)
{
  const Vector<ParticleData *> &kinds = mEmitterData->dataBlocks;
  const ParticleData *kind = kinds.empty() ? nullptr : kinds[U32(gGlobalRandom.randI()) % kinds.size()];
  Particle particle;
  particle.lifetime = kind ? U32(kind->lifetimeMS) : 1000u;
  if (age > particle.lifetime)
    return; // dead before it could be seen
  particle.velocity = Point3F(0.0f, 0.0f, mEmitterData->ejectionVelocity);
  particle.position = position + particle.velocity * (F32(age) * 0.001f);
  particle.age = age;
  mParticles.push_back(particle);
}

void ParticleEmitter::emitParticles(const Point3F &point, bool useLastPosition, const Point3F &, const Point3F &,
                                    U32 ms)
{
  if (!mEmitterData || lifetimeOver() || ms == 0)
    return;
  const Point3F start = useLastPosition && mHasLastPosition ? mLastPosition : point;
  U32 t = 0;
  if (mNextParticleTime != 0) {
    if (mNextParticleTime > ms) {
      mNextParticleTime -= ms;
      mLastPosition = point;
      mHasLastPosition = true;
      return;
    }
    t = mNextParticleTime;
    Point3F at;
    at.interpolate(start, point, F32(t) / F32(ms));
    addParticle(at, ms - t);
    mNextParticleTime = 0;
  }
  const U32 period = U32(mEmitterData->ejectionPeriodMS);
  while (t < ms) {
    if (t + period > ms) {
      mNextParticleTime = t + period - ms;
      break;
    }
    t += period;
    Point3F at;
    at.interpolate(start, point, F32(t) / F32(ms));
    addParticle(at, ms - t);
  }
  mLastPosition = point;
  mHasLastPosition = true;
}

void ParticleEmitter::advanceTime(F32 dt)
{
  if (EngineMain::isGamePaused())
    return;
  Parent::advanceTime(dt);
  const U32 ms = U32(dt * 1000.0f);
  mElapsedMS += S32(ms);
  if (ms == 0)
    return;
  const F32 seconds = F32(ms) * 0.001f;
  for (U32 i = 0; i < U32(mParticles.size());) {
    Particle &p = mParticles[i];
    p.age += ms;
    if (p.age >= p.lifetime) {
      mParticles.erase(i);
      continue;
    }
    p.position += p.velocity * seconds;
    i++;
  }
  if (mParticles.empty() && mDeleteWhenEmpty)
    mDeleteOnTick = true;
}

void ParticleEmitter::processTick(const Move *move)
{
  Parent::processTick(move);
  if (mDeleteOnTick || (mDeleteWhenEmpty && mParticles.empty()))
    deleteObject();
}
