// Container ray casts: the bins along the segment plus the overflow bin; each
// candidate casts the segment in its own object space and the nearest hit
// wins. Also the object-box cast and "containerRayCast".
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "math/mMatrix.h"
#include "sim/sceneObject.h"

#include <algorithm>
#include <cmath>

namespace {


bool isFinite(const Point3F &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Rows and columns may run past the grid edge; the modulo folds each of them back into it.
U32 binIndex(U32 column, U32 row) { return (row % Container::BinCount) * Container::BinCount + column % Container::BinCount; }

} // namespace

// Object test steps: key, mask, collision; the world-box test is the
// caller's. True when the object improved the best hit.
bool Container::castCandidate(SceneObject *object, const Point3F &start, const Point3F &end, RayHit *info,
                              F32 &bestT)
{
  // Moves the segment into object space by undoing the placement first and the scale second. Both
  // steps are affine, so hit.t stays the same fraction of the segment and can be compared between
  // objects of different scale.
  Point3F xStart, xEnd;
  object->mWorldToObj.mulP(start, xStart);
  object->mWorldToObj.mulP(end, xEnd);
  xStart.convolveInverse(object->mObjScale);
  xEnd.convolveInverse(object->mObjScale);

  RayHit hit;
  // Preset for shapes whose castRay does not write a material.
  hit.material = 0;
  // Written as a negated less-than so that a tie keeps the earlier hit and a NaN t is refused.
  if (!object->castRay(xStart, xEnd, &hit) || !(hit.t < bestT))
    return false;
  *info = hit;
  // The point is rebuilt from the world-space ends, while the normal stays in object space until
  // castRay converts the winner's.
  info->point.interpolate(start, end, hit.t);
  bestT = hit.t;
  return true;
}

bool Container::castInBin(U32 bin, const Point3F &start, const Point3F &end, U32 mask, RayHit *info, F32 &bestT,
                          bool globalBoundsPass)
{
  bool improved = false;
  // The bin's type bits rule out the whole list without walking it.
  if (!(mBinTypes[bin] & mask))
    return false;
  for (BinRef *ref = mBins[bin].nextInBin; ref; ref = ref->nextInBin) {
    // The mask kept in the ref saves a visit to the object itself.
    if (!(ref->typeMask & mask))
      continue;
    SceneObject *object = ref->object;
    // Neither the mask nor the collision count changes during a cast: an
    // object they rule out is not marked (no write to each one in a crowd).
    if (!(object->getTypeMask() & mask) || object->mCollisionCount != 0)
      continue;
    // An object can be linked into several bins; a key equal to the current one means this cast
    // has already dealt with it.
    if (object->mContainerSeqKey == smCurrSeqKey)
      continue;
    // Marked before the box test, so a miss is not tested again in the next bin. With
    // globalBoundsPass set, an object with global bounds is cast even if the segment misses its
    // world box.
    object->mContainerSeqKey = smCurrSeqKey;
    if (!object->mWorldBox.collideLineSimple(start, end) && !(globalBoundsPass && object->mGlobalBounds))
      continue;
    improved |= castCandidate(object, start, end, info, bestT);
  }
  return improved;
}

bool Container::castRay(const Point3F &start, const Point3F &end, U32 mask, RayHit *info)
{
  ++mSearchCount;
  // Nothing to hit along a degenerate or non-finite segment.
  if (!isFinite(start) || !isFinite(end) || start == end)
    return false;

  // A new key makes the marks of earlier casts stale at once, with no need to clear them on the
  // objects.
  smCurrSeqKey++;
  // Hits are fractions of the segment, from 0 to 1, so 2 means no hit so far and still lets a hit
  // at exactly 1 win.
  F32 bestT = 2.0f;
  RayHit best;

  // The overflow bin's type bits sit one past those of the grid. Its objects skip the world-box
  // test and go straight to castCandidate.
  for (BinRef *ref = mBinTypes[BinCount * BinCount] & mask ? mOverflowBin.nextInBin : nullptr; ref;
       ref = ref->nextInBin) {
    if (!(ref->typeMask & mask))
      continue;
    SceneObject *object = ref->object;
    if (!(object->getTypeMask() & mask) || object->mCollisionCount != 0)
      continue;
    if (object->mContainerSeqKey == smCurrSeqKey)
      continue;
    object->mContainerSeqKey = smCurrSeqKey;
    castCandidate(object, start, end, &best, bestT);
  }

  // Sorted by x so that the walk below runs left to right. The casts still get the original start
  // and end, because t has to count from start.
  const Point3F &p0 = start.x <= end.x ? start : end;
  const Point3F &p1 = start.x <= end.x ? end : start;
  U32 minX, maxX, minY, maxY;
  getBinRange(p0.x, p1.x, minX, maxX);
  getBinRange(std::min(p0.y, p1.y), std::max(p0.y, p1.y), minY, maxY);

  // Equal bin numbers count as a single column or row only for spans shorter than WorldSize, since
  // bins repeat at that distance.
  if (std::fabs(p1.x - p0.x) < F32(WorldSize) && minX == maxX) {
    for (U32 row = minY; row <= maxY; row++)
      castInBin(binIndex(minX, row), start, end, mask, &best, bestT, true);
  } else if (std::fabs(p1.y - p0.y) < F32(WorldSize) && minY == maxY) {
    for (U32 column = minX; column <= maxX; column++)
      castInBin(binIndex(column, minY), start, end, mask, &best, bestT, true);
  } else {
    // In pieces of at most 1024 along x, so a piece's bin range never wraps
    // onto itself; each column visits the rows the piece crosses above it.
    F32 x = p0.x;
    while (x < p1.x) {
      const F32 next = std::min(x + F32(WorldSize), p1.x);
      // Far from the origin a float step can vanish: near 2^35 neighbouring floats lie 4096 apart,
      // so adding 1024 gives x again and the loop would not end.
      if (!(next > x))
        break;
      // Both heights are worked out from p0, so rounding does not build up from piece to piece.
      // The divisor is above zero because the loop needs x < p1.x.
      const F32 yA = p0.y + (x - p0.x) / (p1.x - p0.x) * (p1.y - p0.y);
      const F32 yB = p0.y + (next - p0.x) / (p1.x - p0.x) * (p1.y - p0.y);
      U32 cs, ce;
      getBinRange(x, next, cs, ce);
      F32 left = x;
      // The first column ends at the next bin border, or at the piece's end if that comes first.
      // With bins of 64 units, x = 100 would give 128 and x = -10 would give 0.
      F32 right = std::min((std::floor(x / F32(BinSize)) + 1.0f) * F32(BinSize), next);
      for (U32 column = cs; column <= ce; column++) {
        // Capped at 1 so that rounding cannot push the height past the end of the piece.
        const F32 fRight = std::min((right - x) / (next - x), 1.0f);
        const F32 fLeft = (left - x) / (next - x);
        const F32 yRight = yA + (yB - yA) * fRight;
        const F32 yLeft = yA + (yB - yA) * fLeft;
        U32 rs, re;
        getBinRange(std::min(yLeft, yRight), std::max(yLeft, yRight), rs, re);
        for (U32 row = rs; row <= re; row++)
          castInBin(binIndex(column, row), start, end, mask, &best, bestT, false);
        left = right;
        right = std::min(right + F32(BinSize), next);
      }
      x = next;
    }
  }

  if (bestT == 2.0f)
    return false;
  SceneObject *object = best.object;
  if (object) {
    // Converted once, for the winner. The normal goes through as a plane so that uneven scale is
    // handled; its distance plays no part and is left at 0.
    PlaneF plane(best.normal.x, best.normal.y, best.normal.z, 0.0f), world;
    mTransformPlane(object->getTransform(), object->getScale(), plane, world);
    best.normal.set(world.x, world.y, world.z);
  }
  *info = best;
  return true;
}

bool Container::castRayOnObjectBoxes(const Point3F &start, const Point3F &end, U32 mask, RayHit *info)
{
  ++mSearchCount;
  if (!isFinite(start) || !isFinite(end) || start == end)
    return false;
  F32 bestT = 2.0f;
  // Walks the container's whole object list instead of the bins, so no sequence key is needed.
  // info is written at each nearer box and stays untouched when nothing is hit.
  for (Link *link = mStart.next; link != &mEnd; link = link->next) {
    SceneObject *object = static_cast<SceneObject *>(link);
    if (!(object->getTypeMask() & mask) || object->mCollisionCount != 0)
      continue;
    Point3F xStart, xEnd;
    object->mWorldToObj.mulP(start, xStart);
    object->mWorldToObj.mulP(end, xEnd);
    xStart.convolveInverse(object->mObjScale);
    xEnd.convolveInverse(object->mObjScale);
    RayHit hit;
    if (object->castRayOnBox(xStart, xEnd, &hit) && hit.t < bestT) {
      *info = hit;
      info->point.interpolate(start, end, hit.t);
      bestT = hit.t;
    }
  }
  return bestT != 2.0f;
}

ConsoleFunction(containerRayCast, const char *, 4, 5, "")
{
  // Numbers missing from the argument text leave their coordinate at 0.
  Point3F start(0.0f, 0.0f, 0.0f), end(0.0f, 0.0f, 0.0f);
  dSscanf(argv[1], "%g %g %g", &start.x, &start.y, &start.z);
  dSscanf(argv[2], "%g %g %g", &end.x, &end.y, &end.z);
  const U32 mask = U32(dAtoi(argv[3]));

  SceneObject *excluded = nullptr;
  // An id that names nothing, or something other than a scene object, gives null and excludes
  // nothing.
  if (argc > 4)
    excluded = dynamic_cast<SceneObject *>(Sim::findObjectById(SimObjectId(dAtoi(argv[4]))));
  // A raised collision count makes castRay skip the object. The matching enableCollision has to
  // run before any return below.
  if (excluded)
    excluded->disableCollision();
  RayHit hit;
  const bool found = gServerContainer.castRay(start, end, mask, &hit);
  if (excluded)
    excluded->enableCollision();

  if (!found || !hit.object || hit.object->getId() == 0)
    return "0";
  // The result is the id, the hit point and the world-space normal, separated by spaces.
  char *buffer = Con::getReturnBuffer(256);
  dSprintf(buffer, 256, "%d %g %g %g %g %g %g", hit.object->getId(), hit.point.x, hit.point.y, hit.point.z,
           hit.normal.x, hit.normal.y, hit.normal.z);
  return buffer;
}
