/*
 * Builds a tree out of the shadow volumes of polygons, records which surfaces each volume darkens,
 * and measures how much of a polygon stays lit. buildPolyVolume has to run on an occluder before
 * insertPoly, because insertion copies the plane chain made there into the empty slot the polygon
 * reaches. Insertion and clipping both classify with whichSide and cut with splitPoly, so one
 * tolerance governs them. Polygons change owner on the way: insertPoly, clipPoly and getLitArea
 * pass theirs to the free list or a result list, and the caller must not use it afterwards.
 */
#include "sceneGraph/shadowVolumeBSP.h"

#include "lightingSystem/lightInfo.h"

#include <cmath>

namespace {

const F32 SideTolerance = 0.005f;

} // namespace

ShadowVolumeTree::ShadowVolumeTree() : mNodeChunker(DataChunker::ChunkSize), mPolyChunker(DataChunker::ChunkSize) {}

ShadowVolumeTree::~ShadowVolumeTree()
{
  for (SurfaceInfo *surface : mSurfaces)
    delete surface;
  // Nodes and polygons go with their chunkers.
}

ShadowVolumeTree::Node *ShadowVolumeTree::createNode()
{
  Node *node;
  if (mNodeStore) {
    node = mNodeStore;
    // The free list is linked through mFront, so the link is read before the placement new below
    // clears it.
    mNodeStore = node->mFront;
  } else {
    node = static_cast<Node *>(mNodeChunker.alloc(sizeof(Node)));
  }
  return new (node) Node;
}

ShadowVolumeTree::Poly *ShadowVolumeTree::createPoly()
{
  Poly *poly;
  if (mPolyStore) {
    poly = mPolyStore;
    mPolyStore = poly->mNext;
  } else {
    poly = static_cast<Poly *>(mPolyChunker.alloc(sizeof(Poly)));
    new (poly) Poly;
  }
  // A recycled polygon still holds its old winding, count and plane; whoever asked for it must set
  // them, as splitPoly does.
  poly->mTarget = nullptr;
  poly->mShadowVolume = 0;
  poly->mNext = nullptr;
  poly->mSurfaceInfo = nullptr;
  return poly;
}

ShadowVolumeTree::Poly *ShadowVolumeTree::copyPoly(Poly *src)
{
  Poly *poly = createPoly();
  *poly = *src;
  poly->mTarget = nullptr;
  poly->mNext = nullptr;
  return poly;
}

// Takes the whole list behind the polygon, so a caller giving up just one clears its mNext first.
void ShadowVolumeTree::recyclePoly(Poly *poly)
{
  while (poly) {
    Poly *next = poly->mNext;
    poly->mNext = mPolyStore;
    mPolyStore = poly;
    poly = next;
  }
}

U32 ShadowVolumeTree::addPlane(const PlaneF &plane)
{
  mPlanes.push_back(plane);
  return U32(mPlanes.size() - 1);
}

const PlaneF &ShadowVolumeTree::getPlane(U32 index) const { return mPlanes[index]; }

ShadowVolumeTree::Node *ShadowVolumeTree::getShadowVolume(U32 index) const { return mShadowVolumes[index]; }

// A square yields five nodes, four edge planes and its own plane, chained through mFront. The
// chain is a template that hangVolume copies; it is not itself part of the tree.
void ShadowVolumeTree::buildPolyVolume(Poly *poly, LightInfo *light)
{
  if (!light || light->mType != LightInfo::Vector)
    return;
  const U32 volume = U32(mShadowVolumes.size());
  mShadowVolumes.push_back(nullptr);
  Node *last = nullptr;
  auto append = [&](const PlaneF &plane) {
    Node *node = createNode();
    node->mPlaneIndex = addPlane(plane);
    node->mShadowVolume = volume;
    if (last)
      last->mFront = node;
    else
      mShadowVolumes[volume] = node;
    last = node;
  };
  const U32 count = poly->mWindingCount < MaxPolyPoints ? poly->mWindingCount : MaxPolyPoints;
  for (U32 i = 0; i < count; i++) {
    const Point3F &a = poly->mWinding[i];
    const Point3F &b = poly->mWinding[(i + 1) % count];
    // A repeated corner would put all three points on one line, which defines no plane.
    if (a == b)
      continue;
    // The factor 10 sets no reach: the third point just makes the plane contain the light
    // direction, and the plane is unbounded.
    append(PlaneF(a, b, b + light->mDirection * 10.0f));
  }
  // The polygon's own plane must come last, since insertPolyBack takes a node without a front to
  // be this one.
  append(poly->mPlane);
  poly->mShadowVolume = volume;
}

S32 ShadowVolumeTree::whichSide(const Poly *poly, const PlaneF &plane) const
{
  bool front = false, back = false;
  for (U32 i = 0; i < poly->mWindingCount; i++) {
    const F32 d = plane.distToPlane(poly->mWinding[i]);
    if (d >= SideTolerance)
      front = true;
    else if (d <= -SideTolerance)
      back = true;
  }
  if (front && back)
    return Split;
  if (front)
    return Front;
  if (back)
    return Back;
  return On;
}

// Each cut adds at most one point per piece beyond the input's; a piece that
// would pass the limit drops the extra points instead of writing past it.
void ShadowVolumeTree::addPoint(Poly *poly, const Point3F &point)
{
  if (poly->mWindingCount < MaxPolyPoints)
    poly->mWinding[poly->mWindingCount++] = point;
}

// Leaves the input untouched for the caller to recycle. Points within the tolerance go to both
// pieces, so the pieces share the cut edge; crossings are added between their neighbours, which
// keeps the winding order.
void ShadowVolumeTree::splitPoly(Poly *poly, const PlaneF &plane, Poly **front, Poly **back)
{
  Poly *f = createPoly();
  Poly *b = createPoly();
  f->mPlane = b->mPlane = poly->mPlane;
  f->mTarget = b->mTarget = poly->mTarget;
  f->mShadowVolume = b->mShadowVolume = poly->mShadowVolume;
  f->mSurfaceInfo = b->mSurfaceInfo = poly->mSurfaceInfo;
  f->mWindingCount = b->mWindingCount = 0;

  const U32 count = poly->mWindingCount;
  for (U32 i = 0; i < count; i++) {
    const Point3F &p = poly->mWinding[i];
    const Point3F &next = poly->mWinding[(i + 1) % count];
    const F32 d = plane.distToPlane(p), dn = plane.distToPlane(next);
    const S32 side = d >= SideTolerance ? 1 : (d <= -SideTolerance ? -1 : 0);
    const S32 nextSide = dn >= SideTolerance ? 1 : (dn <= -SideTolerance ? -1 : 0);
    if (side == 0) {
      addPoint(f, p);
      addPoint(b, p);
      continue;
    }
    addPoint(side > 0 ? f : b, p);
    if (nextSide == -side) {
      // With distances 1 and -3 the divisor is -4 and t is 0.25, a quarter of the way to the next
      // point. Both ends lie beyond the tolerance on opposite sides, so the divisor cannot be near
      // zero.
      const F32 t = -d / mDot(plane, next - p);
      const Point3F crossing = p + (next - p) * t;
      addPoint(f, crossing);
      addPoint(b, crossing);
    }
  }
  *front = f;
  *back = b;
}

// Fresh nodes are needed for each place, because pieces of a split polygon can end in different
// branches and each copy grows its own back subtree.
void ShadowVolumeTree::hangVolume(Node **slot, Poly *poly)
{
  for (Node *src = mShadowVolumes[poly->mShadowVolume]; src; src = src->mFront) {
    Node *node = createNode();
    node->mPlaneIndex = src->mPlaneIndex;
    node->mShadowVolume = src->mShadowVolume;
    node->mSurfaceInfo = poly->mSurfaceInfo;
    *slot = node;
    slot = &node->mFront;
  }
}

void ShadowVolumeTree::addUniqueVolume(SurfaceInfo *surface, U32 volume)
{
  // Several pieces of one occluder can reach the same surface, so the volume may already be
  // listed.
  if (!surface || surface->mShadowed.contains(volume))
    return;
  surface->mShadowed.push_back(volume);
}

void ShadowVolumeTree::insertPoly(Node **slot, Poly *poly)
{
  if (!*slot) {
    if (poly->mShadowVolume < U32(mShadowVolumes.size()) && mShadowVolumes[poly->mShadowVolume])
      hangVolume(slot, poly);
    if (poly->mSurfaceInfo && !mFirstInteriorNode && poly->mShadowVolume < U32(mShadowVolumes.size()))
      mFirstInteriorNode = mShadowVolumes[poly->mShadowVolume];
    // The target lies behind this polygon as seen from the light, so the target's surface receives
    // this polygon's volume.
    if (poly->mTarget)
      addUniqueVolume(poly->mTarget->mSurfaceInfo, poly->mShadowVolume);
    recyclePoly(poly);
    return;
  }
  Node *node = *slot;
  switch (whichSide(poly, mPlanes[node->mPlaneIndex])) {
  case Front:
  // Coplanar polygons go to the front here, whereas clipPoly sends them to the back.
  case On:
    insertPolyFront(node, poly);
    break;
  case Back:
    insertPolyBack(node, poly);
    break;
  default: {
    Poly *front, *back;
    splitPoly(poly, mPlanes[node->mPlaneIndex], &front, &back);
    poly->mNext = nullptr;
    recyclePoly(poly);
    insertPolyFront(node, front);
    insertPolyBack(node, back);
    break;
  }
  }
}

void ShadowVolumeTree::insertPolyFront(Node *node, Poly *poly)
{
  if (node->mFront) {
    insertPoly(&node->mFront, poly);
    return;
  }
  // Inside the node's whole volume: the surface is shadowed by it.
  if (poly->mSurfaceInfo && !mFirstInteriorNode && poly->mShadowVolume < U32(mShadowVolumes.size()))
    mFirstInteriorNode = mShadowVolumes[poly->mShadowVolume];
  addUniqueVolume(poly->mSurfaceInfo, node->mShadowVolume);
  recyclePoly(poly);
}

void ShadowVolumeTree::insertPolyBack(Node *node, Poly *poly)
{
  if (poly->mSurfaceInfo && !node->mSurfaceInfo && !node->mBack) {
    if (!mFirstInteriorNode && poly->mShadowVolume < U32(mShadowVolumes.size()))
      mFirstInteriorNode = mShadowVolumes[poly->mShadowVolume];
    mParentNodes.push_back(node);
  }
  // No front means the end of a chain, the occluder's own plane. A polygon that got here passed
  // the edge planes and lies on the light's side, so it may shadow that occluder; insertPoly
  // records this once an empty slot is reached.
  if (!node->mFront)
    poly->mTarget = node;
  insertPoly(&node->mBack, poly);
}

// Needs a node that is not null. Follows one path in the loop and recurses just for the front half
// of a split; whatever leaves a chain through an empty back is lit and joins the store.
void ShadowVolumeTree::clipPoly(Node *node, Poly **store, Poly *poly)
{
  while (true) {
    switch (whichSide(poly, mPlanes[node->mPlaneIndex])) {
    case Front:
      if (!node->mFront) {
        recyclePoly(poly);
        return;
      }
      node = node->mFront;
      continue;
    case Back:
    // Lying in a volume's plane counts as outside, so an occluder's own face is not darkened by
    // its own plane.
    case On:
      if (!node->mBack) {
        poly->mNext = *store;
        *store = poly;
        return;
      }
      node = node->mBack;
      continue;
    default: {
      Poly *front, *back;
      splitPoly(poly, mPlanes[node->mPlaneIndex], &front, &back);
      poly->mNext = nullptr;
      recyclePoly(poly);
      if (node->mFront)
        clipPoly(node->mFront, store, front);
      else
        recyclePoly(front);
      if (!node->mBack) {
        back->mNext = *store;
        *store = back;
        return;
      }
      node = node->mBack;
      poly = back;
      continue;
    }
    }
  }
}

// Consumes the polygon, so pass a copyPoly if it is still needed. Without a tree nothing casts a
// shadow and the full area is returned.
F32 ShadowVolumeTree::getLitArea(Node *root, Poly *poly)
{
  if (!root) {
    Poly *single = poly;
    const F32 area = getPolyListArea(single);
    recyclePoly(single);
    return area;
  }
  Poly *list = nullptr;
  clipPoly(root, &list, poly);
  const F32 area = getPolyListArea(list);
  recyclePoly(list);
  return area;
}

// Half the summed cross products, measured along the plane normal, which must have unit length. A
// 2 by 2 square sums to 8 and gives 4; fabs makes the winding direction irrelevant.
F32 ShadowVolumeTree::getPolyListArea(Poly *list) const
{
  F32 total = 0.0f;
  for (Poly *poly = list; poly; poly = poly->mNext) {
    Point3F sum(0.0f, 0.0f, 0.0f);
    for (U32 i = 0; i < poly->mWindingCount; i++)
      sum += mCross(poly->mWinding[i], poly->mWinding[(i + 1) % poly->mWindingCount]);
    total += std::fabs(mDot(sum, poly->mPlane)) * 0.5f;
  }
  return total;
}
