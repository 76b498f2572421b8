/*
 * Hands out particles from blocks threaded on one free list, and moves and colours them for their
 * emitters. Allocation pops the head of the list and adds a block when it is empty; release pushes
 * the particle back in front. Destroying the pool frees its blocks whether or not emitters still
 * hold particles, and raises the generation. An update moves the particle first, then blends its
 * colour and size from its age, which the caller has to advance.
 */
#include "game/fx/particleEngine.h"

#include "game/fx/particleData.h"
#include "game/fx/particleEmitter.h"

namespace ParticleEngine {

Point3F windVelocity(0.0f, 0.0f, 0.0f);
MRandomLCG random(1);

namespace {
struct Pool {
  Vector<Particle *> blocks;
  Particle *freeList = nullptr;
  U32 freeCount = 0;
};
Pool *gPool = nullptr;
U32 gGeneration = 0;

void addBlock()
{
  Particle *block = new Particle[BlockSize];
  gPool->blocks.push_back(block);
  // The last particle links to the old head, so entries still on the list would be kept.
  for (U32 i = 0; i < BlockSize; i++)
    block[i].nextFree = i + 1 < BlockSize ? &block[i + 1] : gPool->freeList;
  gPool->freeList = block;
  gPool->freeCount += BlockSize;
}
} // namespace

void init()
{
  if (!gPool)
    gPool = new Pool;
  random.setSeed(1);
}

void destroy()
{
  if (!gPool)
    return;
  for (Particle *block : gPool->blocks)
    delete[] block;
  delete gPool;
  gPool = nullptr;
  gGeneration++;
}

U32 generation()
{
  return gGeneration;
}

bool exists()
{
  return gPool != nullptr;
}

Particle *allocateParticle(ParticleEmitter *owner)
{
  if (!gPool)
    gPool = new Pool;
  if (!gPool->freeList)
    addBlock();
  // The head must be unlinked before the reset below, which clears nextFree.
  Particle *p = gPool->freeList;
  gPool->freeList = p->nextFree;
  gPool->freeCount--;
  *p = Particle();
  p->owner = owner;
  return p;
}

void releaseParticle(Particle *particle)
{
  // Once the pool is gone so is the particle's memory, so nothing may be written to it.
  if (!gPool)
    return;
  particle->next = nullptr;
  particle->owner = nullptr;
  particle->nextFree = gPool->freeList;
  gPool->freeList = particle;
  gPool->freeCount++;
}

U32 getBlockCount()
{
  return gPool ? U32(gPool->blocks.size()) : 0;
}

U32 getFreeCount()
{
  return gPool ? gPool->freeCount : 0;
}

void updateParticle(Particle *p, ParticleEmitter *owner, U32 ms, F32 fade)
{
  const ParticleData *kind = p->dataBlock;
  const F32 t = F32(ms) * 0.001f;
  const Point3F a = p->acc - p->vel * kind->dragCoefficient - windVelocity * kind->windCoefficient +
                    Point3F(0.0f, 0.0f, -9.81f) * kind->gravityCoefficient;
  // Velocity comes first, so this step's acceleration already counts in the position.
  p->vel += a * t;
  p->integratedPos += p->vel * t;
  p->pos = p->integratedPos;
  if (kind->constrainPos)
    p->pos += owner->getConstraintPoint();

  const ParticleEmitterData *data = owner->getEmitterData();
  const bool emitterColors = data && data->useEmitterColors;
  const bool emitterSizes = data && data->useEmitterSizes;
  const ColorF *colors = emitterColors ? owner->getColors() : kind->colors;
  const F32 *sizes = emitterSizes ? owner->getSizes() : kind->sizes;
  const F32 f = F32(p->currentAge) / F32(p->totalLifetime);
  bool keyed = false;
  // Finds the first segment that ends at or after f. With key times 0.2 and 0.6, f = 0.3 gives w =
  // 0.25: three quarters of the earlier key and one quarter of the later.
  for (U32 i = 1; i < ParticleData::PDC_NUM_KEYS; i++) {
    const F32 span = kind->times[i] - kind->times[i - 1];
    // A segment of no length has no inside to blend across.
    if (span <= 0.0f || f > kind->times[i])
      continue;
    const F32 w = (f - kind->times[i - 1]) / span;
    p->color.interpolate(colors[i - 1], colors[i], w);
    p->size = sizes[i - 1] * (1.0f - w) + sizes[i] * w;
    keyed = true;
    break;
  }
  if (!keyed) {
    p->color = kind->colors[ParticleData::PDC_NUM_KEYS - 1];
    p->size = kind->sizes[ParticleData::PDC_NUM_KEYS - 1];
  }
  if (data && data->fadeColor) {
    p->color.red *= fade;
    p->color.green *= fade;
    p->color.blue *= fade;
    p->color.alpha *= fade;
  }
  if (data && data->fadeSize)
    p->size *= fade;
}

void updateParticles(Particle *list, ParticleEmitter *owner, U32 ms, F32 fade)
{
  for (Particle *p = list; p; p = p->next)
    updateParticle(p, owner, ms, fade);
}

} // namespace ParticleEngine
