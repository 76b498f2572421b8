// The scene container: the object list, the wrapping bin grid with its
// overflow bin, box searches, the selection volume, the radius search and
// their script functions.
#include "collision/abstractPolyList.h"
#include "collision/earlyOutPolyList.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "sim/sceneObject.h"

#include <algorithm>
#include <cmath>

// Server objects and ghosts are kept apart; SceneObject::addToScene picks the container by
// isGhost().
Container gServerContainer;
Container gClientContainer;

// One counter for all containers. Each box search takes a new value and stamps it on the objects
// it meets, so an object filed in several bins is handled once.
U32 Container::smCurrSeqKey = 1;
void (*Container::smAreaPickHook)(SimObjectId id) = nullptr;

namespace {

// World coordinate into [0, 1024); the remainder has the sign of v.
F32 wrapCoordinate(F32 v)
{
  // fmod of an infinity is NaN, and converting NaN to an unsigned column is undefined, so such
  // input is taken as 0.
  if (!std::isfinite(v))
    return 0.0f;
  F32 r = std::fmod(v, F32(Container::WorldSize));
  // fmod keeps the sign: -100 stays -100 and becomes 924 here.
  if (r < 0.0f)
    r += F32(Container::WorldSize);
  // A tiny negative remainder plus 1024 can round to exactly 1024 in a float, which would be one
  // column too far.
  if (r >= F32(Container::WorldSize))
    r = F32(Container::WorldSize) - 0.01f;
  return r;
}

U32 binColumn(F32 wrapped)
{
  // The clamp catches a product that rounds up to BinCount at the far edge.
  U32 c = U32(wrapped * (1.0f / F32(Container::BinSize)));
  return c < Container::BinCount ? c : Container::BinCount - 1;
}

bool isFinite(const Point3F &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A box with a NaN or infinite corner, or inverted on some axis, holds nothing.
bool isSearchable(const Box3F &box)
{
  return isFinite(box.min) && isFinite(box.max) && box.min.x <= box.max.x && box.min.y <= box.max.y &&
         box.min.z <= box.max.z;
}

// Used when findObjectsInBox gets no callback. The key must be the CallbackInfo made there.
void buildPolyListCallback(SceneObject *object, void *key)
{
  Container::CallbackInfo *info = static_cast<Container::CallbackInfo *>(key);
  object->buildPolyList(info->polyList, info->boundingBox, info->boundingSphere);
}

// Points at a local list of initRadiusSearch and is set just for the length of its findObjects
// call.
Vector<SceneObject *> *gRadiusFound = nullptr;
void collectRadiusCallback(SceneObject *object, void *) { gRadiusFound->push_back(object); }

} // namespace

void Container::Link::unlink()
{
  next->prev = prev;
  prev->next = next;
  // Pointing at itself makes a second unlink harmless, which matters because SceneObject's
  // destructor unlinks even an object that is in no container.
  next = prev = this;
}

void Container::Link::linkAfter(Link *head)
{
  // head->next has to be read here, before the last line overwrites it.
  next = head->next;
  prev = head;
  head->next->prev = this;
  head->next = this;
}

Container::Container()
{
  // The two ends are fixed links that hold no object, so linking and unlinking need no null
  // checks. The list is empty when mStart.next is &mEnd.
  mStart.next = mStart.prev = &mEnd;
  mEnd.next = mEnd.prev = &mStart;
  allocRefChunk();
}

Container::~Container()
{
  for (BinRef *chunk : mRefChunks) {
    for (U32 i = 0; i < RefChunkSize; i++) {
      // freeBinRef clears the object pointer, so a pointer still set here belongs to an object
      // that was not taken out.
      if (chunk[i].object)
        Con::warnf("Error, a %s (%x) isn't properly out of the bins!", chunk[i].object->getClassName(),
                   U32(reinterpret_cast<uintptr_t>(chunk[i].object)));
    }
  }
  // Objects that outlive the container must not reach back into it.
  while (mStart.next != &mEnd) {
    SceneObject *object = static_cast<SceneObject *>(mStart.next);
    object->mContainer = nullptr;
    object->mBinRefHead = nullptr;
    object->Link::unlink();
  }
  for (BinRef *chunk : mRefChunks)
    delete[] chunk;
  clearRadiusSearch();
}

SceneObject *Container::getFirstObject() const
{
  return mStart.next == &mEnd ? nullptr : static_cast<SceneObject *>(mStart.next);
}

SceneObject *Container::getNextObject(const SceneObject *object) const
{
  const Link *next = static_cast<const Link *>(object)->next;
  return next == &mEnd ? nullptr : static_cast<SceneObject *>(const_cast<Link *>(next));
}

// An object is in one container at a time, so it leaves its old one first. New objects go to the
// front of the list, which means list walks meet the newest first.
bool Container::addObject(SceneObject *object)
{
  if (object->mContainer)
    object->mContainer->removeObject(object);
  object->mContainer = this;
  object->Link::linkAfter(&mStart);
  insertIntoBins(object);
  return true;
}

// The object must be in this container, as its references are returned to this container's free
// list.
bool Container::removeObject(SceneObject *object)
{
  removeFromBins(object);
  object->mContainer = nullptr;
  object->Link::unlink();
  return true;
}

// Gives an inclusive column range whose end may lie past BinCount; users take each column modulo
// BinCount. For 1000 to 1040 the wrapped ends are 1000 and 16, so end is raised by BinCount and
// the range runs on across the edge.
void Container::getBinRange(F32 min, F32 max, U32 &start, U32 &end)
{
  // A range as wide as the world needs every column once. Wrapping alone would shrink it: 0 to
  // 1030 would come out as 0 to 6.
  if (max - min >= F32(WorldSize)) {
    start = binColumn(wrapCoordinate(min));
    end = start + BinCount - 1;
    return;
  }
  const F32 wmin = wrapCoordinate(min), wmax = wrapCoordinate(max);
  start = binColumn(wmin);
  end = binColumn(wmax);
  // A range of no width has equal ends too, but stays in its single column.
  if (min != max && wmax <= wmin)
    end += BinCount;
}

void Container::allocRefChunk()
{
  // References are made in blocks and threaded into the free list through nextInObj, the field
  // that otherwise chains one object's references. The last one leads on to whatever was free
  // before.
  BinRef *chunk = new BinRef[RefChunkSize];
  mRefChunks.push_back(chunk);
  for (U32 i = 0; i + 1 < RefChunkSize; i++)
    chunk[i].nextInObj = &chunk[i + 1];
  chunk[RefChunkSize - 1].nextInObj = mFreeRefs;
  mFreeRefs = chunk;
}

// Clears just the chain pointer; the caller sets the object and the bin links, and countRef the
// bin and type mask.
BinRef *Container::allocBinRef()
{
  if (!mFreeRefs)
    allocRefChunk();
  BinRef *ref = mFreeRefs;
  mFreeRefs = ref->nextInObj;
  ref->nextInObj = nullptr;
  return ref;
}

// Keeps a count per bin and type bit, and sets the bit in mBinTypes when its count leaves 0. The
// loop drops the lowest set bit each time, so a mask of binary 1010 visits bits 1 and 3.
void Container::countRef(BinRef *ref, U32 bin, U32 typeMask)
{
  ref->bin = bin;
  ref->typeMask = typeMask;
  for (U32 bits = typeMask; bits; bits &= bits - 1) {
    const U32 bit = U32(__builtin_ctz(bits));
    if (mBinTypeCounts[bin][bit]++ == 0)
      mBinTypes[bin] |= 1u << bit;
  }
}

void Container::uncountRef(BinRef *ref)
{
  // Works from the mask saved in the reference, not the object's present one, so it takes off
  // exactly what countRef added even after the object's type has changed.
  for (U32 bits = ref->typeMask; bits; bits &= bits - 1) {
    const U32 bit = U32(__builtin_ctz(bits));
    if (--mBinTypeCounts[ref->bin][bit] == 0)
      mBinTypes[ref->bin] &= ~(1u << bit);
  }
  ref->typeMask = 0;
}

void Container::recountRefs(SceneObject *object)
{
  for (BinRef *ref = object->mBinRefHead; ref; ref = ref->nextInObj) {
    const U32 bin = ref->bin;
    uncountRef(ref);
    countRef(ref, bin, object->getTypeMask());
  }
}

// The reference must already be unlinked from its bin, because its bin links are cleared here
// without mending the neighbours.
void Container::freeBinRef(BinRef *ref)
{
  uncountRef(ref);
  ref->object = nullptr;
  ref->nextInBin = ref->prevInBin = nullptr;
  ref->nextInObj = mFreeRefs;
  mFreeRefs = ref;
}

void Container::insertIntoBins(SceneObject *object)
{
  if (object->getTypeMask() & NoBinObjectType)
    return;
  U32 minX, maxX, minY, maxY;
  getBinRange(object->mWorldBox.min.x, object->mWorldBox.max.x, minX, maxX);
  getBinRange(object->mWorldBox.min.y, object->mWorldBox.max.y, minY, maxY);
  insertIntoBinRange(object, minX, maxX, minY, maxY);
}

void Container::insertIntoBinRange(SceneObject *object, U32 minX, U32 maxX, U32 minY, U32 maxY)
{
  if (object->getTypeMask() & NoBinObjectType)
    return;
  // Stored for the overflow case as well, since updateBins compares against these to see whether
  // the object has to be filed again.
  object->mBinMinX = minX, object->mBinMaxX = maxX;
  object->mBinMinY = minY, object->mBinMaxY = maxY;

  // An object that spans the grid on both axes would need a reference in every bin, so it takes a
  // single one in the overflow bin. One that spans just one axis stays in the grid, except that a
  // global-bounds object spanning all of x goes to overflow.
  const bool inGrid = (maxX - minX + 1) < BinCount || ((maxY - minY + 1) < BinCount && !object->mGlobalBounds);
  if (!inGrid) {
    BinRef *ref = allocBinRef();
    ref->object = object;
    // The overflow bin's index is one past the last grid bin, so its type counts sit in the same
    // arrays.
    countRef(ref, BinCount * BinCount, object->getTypeMask());
    ref->prevInBin = &mOverflowBin;
    ref->nextInBin = mOverflowBin.nextInBin;
    if (mOverflowBin.nextInBin)
      mOverflowBin.nextInBin->prevInBin = ref;
    mOverflowBin.nextInBin = ref;
    object->mBinRefHead = ref;
    return;
  }

  // tail points at the pointer to fill next, so the chain is built in visiting order with no
  // special case for the first reference.
  BinRef **tail = &object->mBinRefHead;
  for (U32 y = minY; y <= maxY; y++) {
    for (U32 x = minX; x <= maxX; x++) {
      const U32 bin = (y % BinCount) * BinCount + (x % BinCount);
      BinRef &head = mBins[bin];
      BinRef *ref = allocBinRef();
      ref->object = object;
      countRef(ref, bin, object->getTypeMask());
      // The first reference points back at the bin's head rather than at null, so removeFromBins
      // can unlink it without knowing its bin.
      ref->prevInBin = &head;
      ref->nextInBin = head.nextInBin;
      if (head.nextInBin)
        head.nextInBin->prevInBin = ref;
      head.nextInBin = ref;
      *tail = ref;
      tail = &ref->nextInObj;
    }
  }
  *tail = nullptr;
}

void Container::removeFromBins(SceneObject *object)
{
  if (object->getTypeMask() & NoBinObjectType)
    return;
  BinRef *ref = object->mBinRefHead;
  object->mBinRefHead = nullptr;
  while (ref) {
    // Must be read before freeBinRef, which reuses nextInObj for the free list.
    BinRef *next = ref->nextInObj;
    ref->prevInBin->nextInBin = ref->nextInBin;
    if (ref->nextInBin)
      ref->nextInBin->prevInBin = ref->prevInBin;
    freeBinRef(ref);
    ref = next;
  }
}

// Call after the world box has changed. A move that stays within the same columns and rows costs
// just the comparison.
void Container::updateBins(SceneObject *object)
{
  if (object->getTypeMask() & NoBinObjectType)
    return;
  if (!object->mBinRefHead) {
    insertIntoBins(object);
    return;
  }
  U32 minX, maxX, minY, maxY;
  getBinRange(object->mWorldBox.min.x, object->mWorldBox.max.x, minX, maxX);
  getBinRange(object->mWorldBox.min.y, object->mWorldBox.max.y, minY, maxY);
  if (minX != object->mBinMinX || maxX != object->mBinMaxX || minY != object->mBinMinY ||
      maxY != object->mBinMaxY) {
    removeFromBins(object);
    insertIntoBinRange(object, minX, maxX, minY, maxY);
  }
}

// Calls back once for each shown object of the mask whose world box overlaps the box, plus
// global-bounds objects whose bins are visited. Collision disables are not looked at here.
void Container::findObjects(const Box3F &box, U32 mask, FindCallback callback, void *key)
{
  ++mSearchCount;
  if (!isSearchable(box))
    return;
  U32 minX, maxX, minY, maxY;
  getBinRange(box.min.x, box.max.x, minX, maxX);
  getBinRange(box.min.y, box.max.y, minY, maxY);
  const U32 seqKey = ++smCurrSeqKey;

  // A bin, or a reference, that counts none of the mask's bits holds no
  // object of them: passed over without reading its objects.
  auto visit = [&](U32 bin, BinRef *ref) {
    if (!(mBinTypes[bin] & mask))
      return;
    while (ref) {
      // The callback may refile the object; take the next reference first.
      BinRef *next = ref->nextInBin;
      SceneObject *object = ref->object;
      // The type first: most objects a search passes are of other types.
      if ((ref->typeMask & mask) && (object->getTypeMask() & mask) && object->isMeshShown() &&
          object->mContainerSeqKey != seqKey) {
        // Stamped before the box test, so an object that fails it is not tested again from another
        // bin.
        object->mContainerSeqKey = seqKey;
        // Bins wrap, so objects a whole world size apart share one; this test is what tells them
        // apart.
        if (object->mGlobalBounds || object->mWorldBox.isOverlapped(box))
          callback(object, key);
      }
      ref = next;
    }
  };
  for (U32 y = minY; y <= maxY; y++)
    for (U32 x = minX; x <= maxX; x++) {
      const U32 bin = (y % BinCount) * BinCount + (x % BinCount);
      visit(bin, mBins[bin].nextInBin);
    }
  // Objects in the overflow bin have no place in the grid and must be tried in every search.
  visit(BinCount * BinCount, mOverflowBin.nextInBin);
}

// Walks the object list instead of the bins, so it also reaches objects whose type keeps them out
// of the bins. Objects with collision disabled are skipped.
void Container::findAllObjects(U32 mask, FindCallback callback, void *key)
{
  ++mSearchCount;
  for (Link *link = mStart.next; link != &mEnd;) {
    // Read before the callback, which may take the object it is given out of the list but must
    // leave the next one in place.
    Link *next = link->next;
    SceneObject *object = static_cast<SceneObject *>(link);
    if ((object->getTypeMask() & mask) && object->mCollisionCount == 0)
      callback(object, key);
    link = next;
  }
}

// A given callback receives the CallbackInfo as its key and finds the caller's own key in
// info.key. The result tells whether polyList, which must not be null, holds anything afterwards,
// not whether an object was found.
bool Container::findObjectsInBox(const Box3F &box, U32 mask, AbstractPolyList *polyList, FindCallback callback,
                                 void *key)
{
  ++mSearchCount;
  CallbackInfo info;
  info.polyList = polyList;
  info.boundingBox = box;
  info.boundingSphere.center = box.getCenter();
  info.boundingSphere.radius = (box.max - info.boundingSphere.center).len();
  info.key = key;
  findObjects(box, mask, callback ? callback : buildPolyListCallback, &info);
  return !polyList->isEmpty();
}

bool Container::collectInSelectionVolume(const PlaneF planes[4], const Point3F corners[4], U32 mask, bool select)
{
  ++mSearchCount;
  bool result = false;
  for (Link *link = mStart.next; link != &mEnd; link = link->next) {
    SceneObject *object = static_cast<SceneObject *>(link);
    if (!(object->getTypeMask() & mask) || object->mCollisionCount != 0)
      continue;
    if (!object->testSelectionVolume(planes, corners))
      continue;
    result = true;
    // select decides just whether the hook hears of each hit; the return value is the same either
    // way.
    if (select && smAreaPickHook)
      smAreaPickHook(object->getId());
  }
  return result;
}

void Container::clearRadiusSearch()
{
  for (SimObjectPtr<SceneObject> *entry : mSearchList)
    delete entry;
  mSearchList.clear();
  // -1 stands before the first result, so the first radiusSearchNext lands on 0.
  mCurrSearchPos = -1;
}

void Container::initRadiusSearch(const Point3F &searchPoint, F32 searchRadius, U32 searchMask)
{
  ++mSearchCount;
  clearRadiusSearch();
  mSearchReferencePoint = searchPoint;
  // The old results are gone by now, so a refused search leaves an empty list and radiusSearchNext
  // returns 0.
  if (!isFinite(searchPoint) || !std::isfinite(searchRadius))
    return;

  const Point3F extent(searchRadius, searchRadius, searchRadius);
  Vector<SceneObject *> found;
  gRadiusFound = &found;
  // The bins are searched with the cube around the sphere and the sphere test follows below. A
  // negative radius makes an inverted box, which findObjects refuses.
  findObjects(Box3F(searchPoint - extent, searchPoint + extent), searchMask, collectRadiusCallback, nullptr);
  gRadiusFound = nullptr;

  const F32 radiusSquared = searchRadius * searchRadius;
  for (SceneObject *object : found) {
    const Box3F &box = object->getWorldBox();
    // Squared distance from the point to the nearest spot of the box; an axis on which the point
    // lies within the box adds nothing. For a box of 0 to 2 on each axis and the point (5, 1, 1)
    // it is 9, so radius 4 takes the object and radius 3 does not.
    F32 d2 = 0.0f;
    for (S32 a = 0; a < 3; a++) {
      if (searchPoint[a] < box.min[a])
        d2 += (box.min[a] - searchPoint[a]) * (box.min[a] - searchPoint[a]);
      else if (searchPoint[a] > box.max[a])
        d2 += (searchPoint[a] - box.max[a]) * (searchPoint[a] - box.max[a]);
    }
    if (d2 < radiusSquared || object->isGlobalBounds())
      mSearchList.push_back(new SimObjectPtr<SceneObject>(object));
  }
  // Results are ordered by the distance to the box centre, not by the nearest-spot distance that
  // selected them.
  auto distance = [&](const SimObjectPtr<SceneObject> *entry) {
    const SceneObject *object = *entry;
    return object ? (object->getWorldBox().getCenter() - searchPoint).len() : 0.0f;
  };
  std::sort(mSearchList.begin(), mSearchList.end(),
            [&](const SimObjectPtr<SceneObject> *a, const SimObjectPtr<SceneObject> *b) {
              return distance(a) < distance(b);
            });
}

U32 Container::radiusSearchNext()
{
  if (mCurrSearchPos >= mSearchList.size())
    return 0;
  do {
    // Objects may be deleted between calls; their entries then read as null and are passed over.
    // Past the last entry the position stays at the end, so later calls keep returning 0.
    mCurrSearchPos++;
  } while (mCurrSearchPos < mSearchList.size() && !static_cast<SceneObject *>(*mSearchList[mCurrSearchPos]));
  if (mCurrSearchPos >= mSearchList.size())
    return 0;
  return static_cast<SceneObject *>(*mSearchList[mCurrSearchPos])->getId();
}

F32 Container::radiusSearchCurrDist()
{
  if (mCurrSearchPos < 0 || mCurrSearchPos >= mSearchList.size())
    return 0.0f;
  SceneObject *object = *mSearchList[mCurrSearchPos];
  if (!object)
    return 0.0f;
  return (object->getWorldBox().getCenter() - mSearchReferencePoint).len();
}

F32 Container::radiusSearchCurrRadiusDist()
{
  if (mCurrSearchPos < 0 || mCurrSearchPos >= mSearchList.size())
    return 0.0f;
  SceneObject *object = *mSearchList[mCurrSearchPos];
  if (!object)
    return 0.0f;
  const Box3F &box = object->getWorldBox();
  const F32 dist = (box.getCenter() - mSearchReferencePoint).len();
  F32 smallest = box.max.x - box.min.x;
  smallest = std::min(smallest, box.max.y - box.min.y);
  smallest = std::min(smallest, box.max.z - box.min.z);
  // Takes the box's shortest full side off the centre distance: at distance 10 a box of 4 by 2 by
  // 6 gives 8. Close to the object the difference can fall below 0 and is returned as 0.
  const F32 result = dist - smallest;
  return result < 0.0f ? 0.0f : result;
}

ConsoleFunction(containerBoxEmpty, bool, 4, 6, "")
{
  const U32 mask = U32(dAtoi(argv[1]));
  Point3F centre(0.0f, 0.0f, 0.0f);
  dSscanf(argv[2], "%g %g %g", &centre.x, &centre.y, &centre.z);
  // Extents reach out to both sides of the centre, so 2 makes a box 4 wide. Missing y and z
  // extents take the x value.
  const F32 xExtent = dAtof(argv[3]);
  const F32 yExtent = argc > 4 ? dAtof(argv[4]) : xExtent;
  const F32 zExtent = argc > 5 ? dAtof(argv[5]) : xExtent;
  const Point3F extent(xExtent, yExtent, zExtent);
  const Box3F box(centre - extent, centre + extent);

  EarlyOutPolyList polyList;
  polyList.mPlaneList.setSize(6);
  // The six planes face outward, so a point inside gives a negative value on each: with box.min.x
  // 3, a point at x 5 gives -5 + 3 = -2.
  polyList.mPlaneList[0].set(-1.0f, 0.0f, 0.0f, box.min.x);
  polyList.mPlaneList[1].set(0.0f, 1.0f, 0.0f, -box.max.y);
  polyList.mPlaneList[2].set(1.0f, 0.0f, 0.0f, -box.max.x);
  polyList.mPlaneList[3].set(0.0f, -1.0f, 0.0f, box.min.y);
  polyList.mPlaneList[4].set(0.0f, 0.0f, -1.0f, box.min.z);
  polyList.mPlaneList[5].set(0.0f, 0.0f, 1.0f, -box.max.z);
  return !gServerContainer.findObjectsInBox(box, mask, &polyList);
}

ConsoleFunction(initContainerRadiusSearch, void, 4, 4, "")
{
  Point3F point(0.0f, 0.0f, 0.0f);
  dSscanf(argv[1], "%g %g %g", &point.x, &point.y, &point.z);
  // The results live in the server container, so a new search replaces the one a script may still
  // be stepping through.
  gServerContainer.initRadiusSearch(point, dAtof(argv[2]), U32(dAtoi(argv[3])));
}

ConsoleFunction(containerSearchNext, S32, 1, 1, "") { return S32(gServerContainer.radiusSearchNext()); }

ConsoleFunction(containerSearchCurrDist, F32, 1, 1, "") { return gServerContainer.radiusSearchCurrDist(); }

ConsoleFunction(containerSearchCurrRadiusDist, F32, 1, 1, "")
{
  return gServerContainer.radiusSearchCurrRadiusDist();
}
