/*
 * Turns emission calls into a linked list of live particles, newest at the head, taken from the
 * shared ParticleEngine pool. An emission call first sets up geometry from a transform, then
 * emitAlongSegment spaces births over the elapsed time, picks an add method by emitter type and
 * brings newborns up to date. advanceTime ages, frees and moves particles per frame, while
 * processTick applies box changes and carries out deletion that advanceTime has marked. The list
 * is valid just while the pool generation matches the one noted at allocation. Emission needs a
 * data block, which must be in place before registration.
 */
#include "game/fx/particleEmitter.h"

#include <cmath>

#include "console/core/consoleRegistration.h"
#include "game/gameConnection.h"
#include "game/gameManagers.h"
#include "game/fx/fxCommon.h"
#include "math/mRandom.h"
#include "platform/hookList.h"

IMPLEMENT_CONOBJECT(ParticleEmitter);

namespace {
Point3F rotated(const Point3F &v, const Point3F &axis, F32 angle)
{
  return fxRotate(v, axis, angle);
}

// A side axis square to the axis.
Point3F sideAxis(const Point3F &axis)
{
  // An axis close to z would give a cross product near zero with z, so y stands in for it;
  // normalizing would otherwise work on a vanishing vector.
  Point3F side = std::fabs(axis.z) < 0.9f ? mCross(axis, Point3F(0.0f, 0.0f, 1.0f))
                                          : mCross(axis, Point3F(0.0f, 1.0f, 0.0f));
  side.normalize();
  return side;
}
} // namespace

ParticleEmitter::ParticleEmitter()
{
  // A client-side object of its own: never ghosted.
  setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost);
  for (ColorF &c : mColors)
    c.set(0.0f, 0.0f, 0.0f, 0.0f);
}

ParticleEmitter::~ParticleEmitter()
{
  // Particles belong to the pool, not to this object, so they must be handed back. After onRemove
  // has run the list is already empty and this does nothing.
  freeAllParticles();
}

bool ParticleEmitter::onNewDataBlock(GameBaseData *dataBlock)
{
  // This typed pointer is separate from the one Parent holds; a block of another class casts to
  // null and is refused.
  mDataBlock = dynamic_cast<ParticleEmitterData *>(dataBlock);
  if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
    return false;
  watch(mDataBlock);
  scriptOnNewDataBlock();
  return true;
}

void ParticleEmitter::watch(SimObject *block)
{
  // One entry per block keeps a kind that is thrown again and again from being registered for
  // notification each time.
  for (SimObject *watched : mWatched)
    if (watched == block)
      return;
  mWatched.push_back(block);
  deleteNotify(block);
}

void ParticleEmitter::onDeleteNotify(SimObject *object)
{
  for (S32 i = 0; i < mWatched.size(); i++)
    if (mWatched[i] == object) {
      // The address is forgotten so that a later block allocated at the same place is watched
      // afresh.
      mWatched.erase(U32(i));
      break;
    }
  if (object == mDataBlock) {
    freeAllParticles();
    mDataBlock = nullptr;
    // Both pointers to the block have to go, or code in Parent would still reach the deleted one.
    Parent::mDataBlock = nullptr;
    deleteWhenEmpty();
  } else if (mParticleListHead && mPoolGeneration == ParticleEngine::generation()) {
    // Just the particles of the deleted kind are unlinked. Survivors become previous, so the link
    // is right when several in a row are dropped.
    Particle *previous = nullptr;
    for (Particle *p = mParticleListHead; p;) {
      // Read before the particle may be freed, because freeParticle clears its next.
      Particle *next = p->next;
      if (p->dataBlock == object)
        freeParticle(p, previous);
      else
        previous = p;
      p = next;
    }
  }
  Parent::onDeleteNotify(object);
}

bool ParticleEmitter::onAdd()
{
  if (!mDataBlock && !onNewDataBlock(Parent::getDataBlock()))
    return false;
  if (!Parent::onAdd())
    return false;
  // The first emission that leaves particles links it again.
  plUnlink();
  // A result below 1 means no limit, as lifetimeOver tests for at least 1. The variance is even on
  // both sides: 1000 with a variance of 50 takes a remainder from 0 to 100, less 50, and so ends
  // between 950 and 1050.
  mLifetimeMS = mDataBlock->lifetimeMS;
  if (const S32 v = mDataBlock->lifetimeVarianceMS; v != 0)
    mLifetimeMS += S32(U32(ParticleEngine::random.randI()) % U32(2 * v + 1)) - v;
  mObjBox.min.set(-0.5f, -0.5f, -0.5f);
  mObjBox.max.set(0.5f, 0.5f, 0.5f);
  resetWorldBox();
  mGroundLightStale = true;
  // Needs the data block, and has to come before the first emission, since a path emitter without
  // paths throws nothing.
  initPaths();
  // Deleted with the connection it belongs to.
  if (GameConnection *connection = GameConnection::getConnectionToServer())
    connection->addObject(this);
  return true;
}

void ParticleEmitter::onRemove()
{
  mPaths.clear();
  mWhiteTexture = TextureHandle();
  freeAllParticles();
  // An emitter that has thrown nothing was not put in the scene, so there may be nothing to leave.
  if (getContainer())
    removeFromScene();
  Parent::onRemove();
}

void ParticleEmitter::setTransform(const MatrixF &mat)
{
  // Setting a transform settles a pending box change; processTick relies on this by setting the
  // same transform again.
  mBoxChanged = false;
  Parent::setTransform(mat);
}

void ParticleEmitter::deleteWhenEmpty()
{
  mDeleteWhenEmpty = true;
  // One that never emitted is in no list that would tick it.
  if (!mParticleListHead && isProperlyAdded() && !plIsLinked())
    gClientProcessList.addObject(this);
}

void ParticleEmitter::setSizes(const F32 sizes[4])
{
  for (U32 i = 0; i < 4; i++)
    mSizes[i] = sizes[i];
}

void ParticleEmitter::setColors(const ColorF colors[4])
{
  for (U32 i = 0; i < 4; i++)
    mColors[i] = colors[i];
}

void ParticleEmitter::setForcedObjBox(const Box3F &box)
{
  mObjBox = box;
  // From here on updateBBox and emitParticleBurst leave the box as it is.
  mForcedObjBox = true;
  resetWorldBox();
}

// ---- the pool -------------------------------------------------------------------------

void ParticleEmitter::freeParticle(Particle *particle, Particle *previous)
{
  // previous must be the particle directly before this one, or null when this one is the head.
  // Null for a particle further down would move the head past all those in front of it and lose
  // them.
  if (previous)
    previous->next = particle->next;
  else
    mParticleListHead = particle->next;
  particle->next = nullptr;
  ParticleEngine::releaseParticle(particle);
}

void ParticleEmitter::freeAllParticles()
{
  // The engine shut down first: its blocks, and so this list, are gone.
  if (mParticleListHead && (!ParticleEngine::exists() || mPoolGeneration != ParticleEngine::generation())) {
    mParticleListHead = nullptr;
    return;
  }
  while (mParticleListHead) {
    Particle *p = mParticleListHead;
    mParticleListHead = p->next;
    p->next = nullptr;
    if (ParticleEngine::exists())
      ParticleEngine::releaseParticle(p);
  }
}

// ---- geometry -------------------------------------------------------------------------

void ParticleEmitter::setupEmitterGeometry(const MatrixF &transform)
{
  const ParticleEmitterData *data = mDataBlock;
  // mVector keeps its length because OriginPoint paths measure from its tip; mVectorNormal is the
  // unit direction, with straight up standing in for a zero vector.
  transform.mulV(data->vector, mVector);
  mVectorNormal = mVector;
  if (mVectorNormal.lenSquared() == 0.0f)
    mVectorNormal.set(0.0f, 0.0f, 1.0f);
  else
    mVectorNormal.normalize();
  // Rounding can push a unit vector's z just past 1, where acos would give NaN.
  const F32 z = mClampF(mVectorNormal.z, -1.0f, 1.0f);
  const F32 angle = std::acos(z);
  auto orient = [&](Point3F *vectors, U32 count) {
    // Shapes are built about z and then turned to the emission vector. When that points straight
    // down, the cross product below has no direction, so the vectors are negated instead; when it
    // points up there is nothing to turn.
    if (M_PI_F - angle < 0.0001f) {
      for (U32 i = 0; i < count; i++)
        vectors[i] = -vectors[i];
    } else if (angle > 0.0001f) {
      Point3F axis = mCross(mVectorNormal, Point3F(0.0f, 0.0f, 1.0f));
      axis.normalize();
      for (U32 i = 0; i < count; i++)
        vectors[i] = rotated(vectors[i], axis, angle);
    }
  };
  switch (data->emitterType) {
  case ParticleEmitterData::Sprinkler:
  case ParticleEmitterData::Cone: {
    // The spreads are full opening angles, hence the half. A spreadMax of 90 gives tan 45 = 1, so
    // the outer edge is (1, 0, 1), which lies 45 degrees off the axis.
    Point3F v[3] = {Point3F(0.0f, 0.0f, 1.0f), Point3F(std::tan(mDegToRad(data->spreadMin) * 0.5f), 0.0f, 1.0f),
                    Point3F(std::tan(mDegToRad(data->spreadMax) * 0.5f), 0.0f, 1.0f)};
    orient(v, 3);
    mConeAxis = v[0];
    mConeSpread1 = v[1];
    mConeSpread2 = v[2];
    break;
  }
  case ParticleEmitterData::Disc: {
    Point3F v[2] = {Point3F(0.0f, 0.0f, 1.0f), Point3F(1.0f, 0.0f, 0.0f)};
    orient(v, 2);
    mDiscAxis = v[0];
    mDiscRadius = v[1];
    break;
  }
  case ParticleEmitterData::PathType:
    for (EmitterPath &path : mPaths) {
      // The turned points are computed from the block's own points each time, so rotations do not
      // pile up from call to call.
      for (size_t i = 0; i < path.points.size(); i++) {
        Point3F turned;
        transform.mulV(path.points[i], turned);
        path.path.setPointPosition(S32(i), turned);
      }
      path.path.reSort();
    }
    break;
  default:
    break;
  }
}

// ---- emission -------------------------------------------------------------------------

void ParticleEmitter::emitParticlesBetween(const Point3F &start, const Point3F &end, const Point3F &,
                                           const Point3F &velocity, U32 ms)
{
  if (!mDataBlock)
    return;
  setupEmitterGeometry(getTransform());
  emitAlongSegment(start, end, velocity, ms);
}

void ParticleEmitter::emitParticles(const Point3F &point, bool useLastPosition, const Point3F &,
                                    const Point3F &velocity, U32 ms)
{
  if (!mDataBlock || lifetimeOver())
    return;
  // Starting where the last emission ended spreads the births over the distance moved, so a moving
  // emitter leaves a trail and not clumps.
  const Point3F start = useLastPosition && mHasLastPosition ? mLastPosition : point;
  setupEmitterGeometry(getTransform());
  emitAlongSegment(start, point, velocity, ms);
}

void ParticleEmitter::emitParticlesAt(const MatrixF &transform, const Point3F &point, const Point3F &velocity,
                                      U32 ms)
{
  if (!mDataBlock)
    return;
  // Set ahead of the lifetime check, so the point goes on moving for particles still alive after
  // emission has ended.
  mConstraintPos = point;
  // A sprinkler leaves the given transform aside: emitParticles takes the geometry from the
  // emitter's own.
  if (mDataBlock->emitterType == ParticleEmitterData::Sprinkler) {
    emitParticles(point, true, Point3F(0.0f, 0.0f, 0.0f), velocity, ms);
    return;
  }
  setupEmitterGeometry(transform);
  if (lifetimeOver())
    return;
  emitAlongSegment(mHasLastPosition ? mLastPosition : point, point, velocity, ms);
}

bool ParticleEmitter::settleNewest(U32 age)
{
  // Must be called right after an add, since it takes the head for the newborn; that is also why
  // it can be freed with no previous.
  Particle *newest = mParticleListHead;
  if (!newest)
    return false;
  if (age > newest->totalLifetime) {
    freeParticle(newest, nullptr);
    return false;
  }
  if (age != 0)
    ParticleEngine::updateParticle(newest, this, age, mFade);
  return true;
}

// t is the time within this call at which a particle is born, and ms - t the age it has by the
// end. With ms 32, 10 left to wait and a fixed period of 15, births fall at 10 and 25 with ages 22
// and 7; the next is due at 40, so 8 is carried over in mNextParticleTime.
void ParticleEmitter::emitAlongSegment(const Point3F &start, const Point3F &end, const Point3F &velocity, U32 ms)
{
  if (lifetimeOver())
    return;
  U32 t = 0;
  bool boxChanged = false;
  auto at = [&](U32 when) {
    Point3F p;
    // A zero span is placed at start, which avoids dividing by zero.
    p.interpolate(start, end, ms == 0 ? 0.0f : F32(when) / F32(ms));
    return p;
  };
  if (mNextParticleTime != 0) {
    // The next birth lies beyond this span: the wait shrinks, 20 less 16 leaving 4, and the end is
    // still noted so the following call joins on to it.
    if (mNextParticleTime > ms) {
      mInternalClock += ms;
      mNextParticleTime -= ms;
      mLastPosition = end;
      mHasLastPosition = true;
      return;
    }
    mInternalClock += mNextParticleTime;
    t = mNextParticleTime;
    // An add can yield nothing, for example without kinds. Comparing heads shows whether there is
    // a newborn, so an older particle is not aged by mistake.
    const Particle *head = mParticleListHead;
    addTypedParticle(at(t), velocity, ms - t);
    if (mParticleListHead != head) {
      boxChanged = updateBBox();
      settleNewest(ms - t);
    }
    mNextParticleTime = 0;
  }
  while (t < ms) {
    U32 period = U32(mDataBlock->ejectionPeriodMS);
    // A negative offset wraps as U32 and the sum wraps back: period 100 with variance 20 runs from
    // 80 to 120.
    if (const S32 v = mDataBlock->periodVarianceMS; v != 0)
      period += U32(S32(U32(ParticleEngine::random.randI()) % U32(2 * v + 1)) - v);
    if (t + period > ms) {
      mNextParticleTime = t + period - ms;
      mInternalClock += ms - t;
      break;
    }
    mInternalClock += period;
    t += period;
    const Particle *head = mParticleListHead;
    addTypedParticle(at(t), velocity, ms - t);
    if (mParticleListHead != head) {
      boxChanged |= updateBBox();
      if (!mDataBlock->overrideAdvance && ms - t != 0)
        settleNewest(ms - t);
    }
  }
  // Set but not cleared here, so a change from an earlier call in the same tick is kept for
  // processTick.
  if (boxChanged)
    mBoxChanged = true;
  joinScene();
  mLastPosition = end;
  mHasLastPosition = true;
}

void ParticleEmitter::joinScene()
{
  if (!mParticleListHead || getContainer())
    return;
  addToScene();
  // onAdd took the emitter out of the process list; without this link it would get no ticks, and
  // so neither box updates nor deletion.
  if (!plIsLinked())
    gClientProcessList.addObject(this);
}

// Sprinkler and cone share one shape. An unknown type adds nothing, which emitAlongSegment notices
// by the unchanged head.
void ParticleEmitter::addTypedParticle(const Point3F &position, const Point3F &velocity, U32 age)
{
  switch (mDataBlock->emitterType) {
  case ParticleEmitterData::Sprinkler:
  case ParticleEmitterData::Cone:
    addConeParticle(position, velocity, age);
    break;
  case ParticleEmitterData::VectorType:
    addVectorParticle(position, mVectorNormal, velocity, age);
    break;
  case ParticleEmitterData::Disc:
    addDiscParticle(position, velocity, age);
    break;
  case ParticleEmitterData::PathType:
    addPathParticle(position, velocity, age);
    break;
  default:
    break;
  }
}

ParticlePathHooks &particlePathHooks()
{
  // Built on first call, so whoever fills the hook during start-up does not depend on the order of
  // static initialization.
  static ParticlePathHooks hooks;
  return hooks;
}

void ParticleEmitter::initPaths()
{
  mPaths.clear();
  if (!mDataBlock || !particlePathHooks().readPath)
    return;
  for (SimDataBlock *block : mDataBlock->pathDataBlocks) {
    // Blocks that cannot be read or have no points are skipped, so there may be fewer paths than
    // blocks in the data.
    EmitterPath path;
    if (!block || !particlePathHooks().readPath(block, path.points, path.mult) || path.points.empty())
      continue;
    path.path.init(U32(path.points.size()), path.points.data(), 0.0f, 1.0f);
    mPaths.push_back(std::move(path));
  }
}

ParticleEmitter::Particle *ParticleEmitter::newParticle()
{
  const Vector<ParticleData *> &kinds = mDataBlock->dataBlocks;
  if (kinds.empty())
    return nullptr;
  // Particles of an older pool generation went with their blocks; the list is dropped unread, as
  // following or freeing it would touch dead memory.
  if (mParticleListHead && mPoolGeneration != ParticleEngine::generation())
    mParticleListHead = nullptr;
  mPoolGeneration = ParticleEngine::generation();
  Particle *p = ParticleEngine::allocateParticle(this);
  p->next = mParticleListHead;
  mParticleListHead = p;
  // Maps the fraction to an index: with 3 kinds, 0.5 gives ceil(1.5) - 1 = 1. A fraction of 0
  // gives -1, which the clamp below lifts to 0.
  S32 index = S32(std::ceil(ParticleEngine::randomFraction() * F32(kinds.size()))) - 1;
  if (index < 0)
    index = 0;
  if (index >= S32(kinds.size()))
    index = S32(kinds.size()) - 1;
  ParticleData *kind = kinds[U32(index)];
  // The particle keeps a bare pointer to its kind, so the emitter must hear of the kind's deletion
  // to free it in time.
  watch(kind);
  p->dataBlock = kind;
  return p;
}

void ParticleEmitter::addPathParticle(const Point3F &position, const Point3F &velocity, U32 age)
{
  const ParticleEmitterData *data = mDataBlock;
  // Each path gets a particle of its own per birth, with kind, speed and place drawn separately.
  for (const EmitterPath &path : mPaths) {
    Particle *p = newParticle();
    if (!p)
      return;
    // A constrainPos kind starts from the origin and not from the emission point, since its place
    // is tied to mConstraintPos.
    const Point3F base = p->dataBlock->constrainPos ? Point3F(0.0f, 0.0f, 0.0f) : position;
    // Spreads the speed to both sides: velocity 5 with variance 1 gives 4 at fraction 0 and 6 at
    // fraction 1.
    F32 speed = data->ejectionVelocity +
                (ParticleEngine::randomFraction() * data->velocityVariance * 2.0f - data->velocityVariance);
    if (data->fadeVelocity)
      speed *= mFade;
    const F32 s = ParticleEngine::randomFraction();
    const Point3F point = path.path.evaluate(s) * path.mult;
    Point3F direction;
    // Chooses which way is outward: away from the tip of mVector, along the emission vector, along
    // the path, or by default away from the path's own origin.
    switch (data->pathOrigin) {
    case ParticleEmitterData::OriginPoint:
      direction = point - mVector;
      break;
    case ParticleEmitterData::OriginVector:
      direction = mVectorNormal;
      break;
    case ParticleEmitterData::OriginTangent:
      direction = path.path.velocity(s);
      break;
    default:
      direction = point;
      break;
    }
    // A zero direction stays zero, so that particle gets neither offset nor ejection speed.
    if (direction.lenSquared() > 0.0f)
      direction.normalize();
    F32 offset = data->ejectionOffset;
    if (data->fadeOffset)
      offset *= mFade;
    p->pos = base + point + direction * offset;
    p->integratedPos = p->pos;
    p->vel = direction * speed;
    if (data->ejectionInvert)
      p->vel = -p->vel;
    p->orientDir = direction;
    p->acc.set(0.0f, 0.0f, 0.0f);
    p->currentAge = age;
    p->dataBlock->initializeParticle(p, velocity);
  }
}

void ParticleEmitter::addParticle(const Point3F &position, const Point3F &axis, const Point3F &velocity,
                                  const Point3F &side, U32 age)
{
  Particle *p = newParticle();
  if (!p)
    return;
  ParticleData *kind = p->dataBlock;
  const Point3F base = kind->constrainPos ? Point3F(0.0f, 0.0f, 0.0f) : position;
  const ParticleEmitterData *data = mDataBlock;
  const F32 theta = data->thetaMin + ParticleEngine::randomFraction() * (data->thetaMax - data->thetaMin);
  // The clock turns the ejection steadily, phiReferenceVel being degrees per second: at 500 ms and
  // 360 it has reached 180 degrees, with the random part on top.
  const F32 phi = F32(mInternalClock) * 0.001f * data->phiReferenceVel +
                  ParticleEngine::randomFraction() * data->phiVariance;
  // Tilts away from the axis by theta, then swings round the axis by phi. With theta 0 the
  // ejection is the axis itself and phi has no effect.
  Point3F ejection = rotated(axis, side, mDegToRad(theta));
  ejection = rotated(ejection, axis, mDegToRad(phi));
  const F32 speed = data->ejectionVelocity +
                    (ParticleEngine::randomFraction() * data->velocityVariance * 2.0f - data->velocityVariance);
  p->pos = base + ejection * data->ejectionDistance;
  p->integratedPos = p->pos;
  p->vel = ejection * speed;
  // Flips just the velocity: the particle still starts on the outer side and keeps its outward
  // orientDir, but flies back in.
  if (data->ejectionInvert)
    p->vel = -p->vel;
  p->orientDir = ejection;
  p->acc.set(0.0f, 0.0f, 0.0f);
  p->currentAge = age;
  // Comes last, when position, velocity and age are already filled in for the kind to work on.
  kind->initializeParticle(p, velocity);
}

void ParticleEmitter::addVectorParticle(const Point3F &position, const Point3F &axis, const Point3F &velocity,
                                        U32 age)
{
  F32 offset = mDataBlock->ejectionOffset;
  if (mDataBlock->fadeOffset)
    offset *= mFade;
  addParticle(position + axis * offset, axis, velocity, sideAxis(axis), age);
}

void ParticleEmitter::addConeParticle(const Point3F &position, const Point3F &velocity, U32 age)
{
  Point3F d;
  // Picks a slant between the inner and outer edge, then spins it round the cone axis. The result
  // serves as the axis for addParticle, so theta and phi deviate from it.
  d.interpolate(mConeSpread1, mConeSpread2, ParticleEngine::randomFraction());
  d.normalize();
  d = rotated(d, mConeAxis, ParticleEngine::randomFraction() * M_2PI_F);
  F32 offset = mDataBlock->ejectionOffset;
  if (mDataBlock->fadeOffset)
    offset *= mFade;
  addParticle(position + d * offset, d, velocity, sideAxis(d), age);
}

void ParticleEmitter::addDiscParticle(const Point3F &position, const Point3F &velocity, U32 age)
{
  // mDiscRadius is a unit vector, so the factor is the distance from the centre: radii 1 and 3
  // with fraction 0.5 give 2.
  Point3F r = mDiscRadius * (mDataBlock->radiusMin + ParticleEngine::randomFraction() * (mDataBlock->radiusMax - mDataBlock->radiusMin));
  r = rotated(r, mDiscAxis, ParticleEngine::randomFraction() * M_2PI_F);
  F32 offset = mDataBlock->ejectionOffset;
  if (mDataBlock->fadeOffset)
    offset *= mFade;
  addParticle(position + r + mDiscAxis * offset, mDiscAxis, velocity, sideAxis(mDiscAxis), age);
}

void ParticleEmitter::emitParticleBurst(const Point3F &point, const Point3F &normal, F32 radius,
                                        const Point3F &velocity, U32 count)
{
  if (!mDataBlock || lifetimeOver())
    return;
  Point3F z = normal;
  // A normal with no component above 0.01 in size counts as none, and up is used.
  if (z.x * z.x <= 0.0001f && z.y * z.y <= 0.0001f && z.z * z.z <= 0.0001f)
    z.set(0.0f, 0.0f, 1.0f);
  Point3F y = std::fabs(z.z) < 0.98f ? mCross(z, Point3F(0.0f, 0.0f, 1.0f)) : mCross(z, Point3F(0.0f, 1.0f, 0.0f));
  y.normalize();
  Point3F w = mCross(z, y);
  w.normalize();
  for (U32 i = 0; i < count; i++) {
    // a and b run to both sides and c to one, so the burst fills the half on the normal's side. A
    // fraction of 0.25 gives a = 0.5, or 1 unit at radius 2.
    const F32 a = 1.0f - 2.0f * ParticleEngine::randomFraction();
    const F32 b = 1.0f - 2.0f * ParticleEngine::randomFraction();
    const F32 c = ParticleEngine::randomFraction();
    const Point3F offset = w * (radius * a) + y * (radius * b) + z * (radius * c);
    Point3F axis = offset;
    axis.normalize();
    addParticle(point + offset, axis, velocity, z, 0);
  }
  if (!mForcedObjBox) {
    mObjBox.min = point - Point3F(radius, radius, radius);
    mObjBox.max = point + Point3F(radius, radius, radius);
    resetWorldBox();
  }
  joinScene();
  // The next emission then starts at its own point and draws no trail from a place used before the
  // burst.
  mHasLastPosition = false;
}

// Returns whether the world box has to be renewed; a forced box says no. The half-unit margin
// surrounds just the head, and other particles widen the box by their bare positions.
bool ParticleEmitter::updateBBox()
{
  if (mForcedObjBox)
    return false;
  if (!mParticleListHead)
    return true;
  const Point3F &head = mParticleListHead->pos;
  Box3F box(head - Point3F(0.5f, 0.5f, 0.5f), head + Point3F(0.5f, 0.5f, 0.5f));
  for (const Particle *p = mParticleListHead->next; p; p = p->next) {
    box.min.setMin(p->pos);
    box.max.setMax(p->pos);
  }
  mObjBox = box;
  return true;
}

// ---- time -----------------------------------------------------------------------------

void ParticleEmitter::advanceTime(F32 dt)
{
  if (EngineMain::isGamePaused())
    return;
  Parent::advanceTime(dt);
  // Fractions of a millisecond are dropped: 0.0165 s counts as 16, and a frame under 1 ms ages
  // nothing.
  const U32 ms = U32(dt * 1000.0f);
  // Counts on without particles too, as lifetimeOver compares it; once over, emission stops while
  // live particles finish.
  mElapsedMS += S32(ms);
  if (ms == 0)
    return;
  // The dead are removed before the update below, so no work goes into moving them.
  Particle *previous = nullptr;
  for (Particle *p = mParticleListHead; p;) {
    Particle *next = p->next;
    p->currentAge += ms;
    if (p->currentAge >= p->totalLifetime)
      freeParticle(p, previous);
    else
      previous = p;
    p = next;
  }
  if (!mParticleListHead) {
    if (mDeleteWhenEmpty)
      mDeleteOnTick = true;
    return;
  }
  ParticleEngine::updateParticles(mParticleListHead, this, ms, mFade);
}

void ParticleEmitter::processTick(const Move *move)
{
  Parent::processTick(move);
  if (mBoxChanged)
    setTransform(getTransform());
  // Has to stay last, since the object must not be touched afterwards.
  if (mDeleteOnTick)
    deleteObject();
}

KV_DECLARE_HOOK_TABLE(particlePathHooks(), readPath);
