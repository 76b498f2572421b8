/*
 * Links collision hulls to the objects that own them and to the hulls that query them, and
 * supplies the box hull's geometry. An owner strings its hulls on a ring with linkConvex, while
 * addToWorkingList ties querier and hull together through a pooled record that sits in a ring of
 * each. collectGarbage reads the reference ring to find hulls no querier holds, and the destructor
 * returns the records of both rings to the pool. For the box, corner numbers with one bit per axis
 * drive the tables behind its features and polygons.
 */
#include "collision/convex.h"

#include "collision/abstractPolyList.h"
#include "core/dataChunker.h"
#include "sim/sceneObject.h"

namespace {

// Process-wide pool of link records: a free list, then a chunker.
struct WorkingListPool {
  CollisionWorkingList freeList;
  DataChunker chunker{DataChunker::ChunkSize};
};

WorkingListPool &pool()
{
  static WorkingListPool *instance = new WorkingListPool; // outlives every convex
  return *instance;
}

// ORDER: corners bit 0 = +x, bit 1 = +y, bit 2 = +z.
const S32 BoxFaces[6][4] = {{0, 4, 5, 1}, {0, 2, 6, 4}, {3, 7, 6, 2}, {3, 1, 5, 7}, {0, 1, 3, 2}, {4, 6, 7, 5}};
// Matrix column that holds the face normal, negated where BoxFaceNegative is set. Face 0 uses
// column 1 negated: it is the -y side, and its corners 0, 4, 5, 1 have bit 1 clear.
const S32 BoxFaceAxis[6] = {1, 0, 1, 0, 2, 2};
const bool BoxFaceNegative[6] = {true, true, false, false, true, false};
// Per corner: neighbours a, b, c, then the faces of (a, b), (a, c), (b, c).
const S32 BoxCorners[8][6] = {
  {1, 2, 4, 4, 0, 1}, {0, 3, 5, 4, 0, 3}, {0, 3, 6, 4, 1, 2}, {1, 2, 7, 4, 3, 2},
  {0, 5, 6, 0, 1, 5}, {1, 4, 7, 0, 3, 5}, {2, 4, 7, 1, 2, 5}, {3, 5, 6, 3, 2, 5},
};

} // namespace

CollisionWorkingList::CollisionWorkingList()
{
  // A ring of one: an empty head and an unattached record look the same, so unlink works on either
  // without null tests.
  wLink[0] = wLink[1] = this;
  rLink[0] = rLink[1] = this;
}

void CollisionWorkingList::wLinkAfter(CollisionWorkingList *head)
{
  wLink[1] = head;
  wLink[0] = head->wLink[0];
  head->wLink[0]->wLink[1] = this;
  head->wLink[0] = this;
}

void CollisionWorkingList::rLinkAfter(CollisionWorkingList *head)
{
  rLink[1] = head;
  rLink[0] = head->rLink[0];
  head->rLink[0]->rLink[1] = this;
  head->rLink[0] = this;
}

void CollisionWorkingList::unlink()
{
  wLink[1]->wLink[0] = wLink[0];
  wLink[0]->wLink[1] = wLink[1];
  wLink[0] = wLink[1] = this;
  rLink[1]->rLink[0] = rLink[0];
  rLink[0]->rLink[1] = rLink[1];
  rLink[0] = rLink[1] = this;
}

CollisionWorkingList *CollisionWorkingList::alloc()
{
  WorkingListPool &p = pool();
  CollisionWorkingList *record;
  // Spare records hang on the free list by their working links alone; a new one comes from the
  // chunker when that list is empty.
  if (p.freeList.wLink[0] != &p.freeList) {
    record = p.freeList.wLink[0];
    record->unlink();
  } else {
    record = new (p.chunker.alloc(sizeof(CollisionWorkingList))) CollisionWorkingList;
  }
  record->mConvex = nullptr;
  return record;
}

void CollisionWorkingList::free()
{
  unlink();
  mConvex = nullptr;
  wLinkAfter(&pool().freeList);
}

Convex::Convex() : mNext(this), mPrev(this) {}

Convex::~Convex()
{
  unlink();
  // Each free takes the record out of both its rings, so the head's first link moves on and the
  // hull at the other end loses its tie to this one.
  while (mWorking.wLink[0] != &mWorking)
    mWorking.wLink[0]->free();
  while (mReference.rLink[0] != &mReference)
    mReference.rLink[0]->free();
}

// mObject starts as null and is dereferenced here, so it has to be set before the hull is queried.
const MatrixF &Convex::getTransform() const { return mObject->getTransform(); }

const Point3F &Convex::getScale() const { return mObject->getScale(); }

Box3F Convex::getTransformedBox(const MatrixF &mat, const Point3F &scale) const
{
  Box3F box = mObject->getObjBox();
  box.min.convolve(scale);
  box.max.convolve(scale);
  mat.mul(box);
  return box;
}

Box3F Convex::getWorldBox() const { return mObject->getWorldBox(); }

Point3F Convex::support(const Point3F &) const { return Point3F(0.0f, 0.0f, 0.0f); }

void Convex::getFeatures(const MatrixF &, const Point3F &, ConvexFeature *feature) { feature->object = nullptr; }

void Convex::getPolyList(AbstractPolyList *) {}

void Convex::linkConvex(Convex *convex)
{
  // The convex's old links are overwritten without an unlink, so it must not be in another list at
  // this point.
  convex->mPrev = this;
  convex->mNext = mNext;
  mNext->mPrev = convex;
  mNext = convex;
}

void Convex::unlink()
{
  mNext->mPrev = mPrev;
  mPrev->mNext = mNext;
  mNext = mPrev = this;
}

void Convex::addToWorkingList(Convex *convex)
{
  CollisionWorkingList *record = CollisionWorkingList::alloc();
  record->wLinkAfter(&mWorking);
  record->rLinkAfter(&convex->mReference);
  record->mConvex = convex;
}

void Convex::collectGarbage()
{
  for (Convex *convex = mNext; convex != this;) {
    // Taken before the delete, after which convex->mNext can no longer be read.
    Convex *next = convex->mNext;
    if (convex->mReference.rLink[0] == &convex->mReference)
      delete convex;
    convex = next;
  }
}

void Convex::deleteList()
{
  // The destructor unlinks the hull, which is what advances mNext.
  while (mNext != this)
    delete mNext;
}

BoxConvex::BoxConvex() { mType = BoxConvexType; }

Point3F BoxConvex::getVertex(S32 corner) const
{
  return Point3F(mCenter.x + ((corner & 1) ? mSize.x : -mSize.x), mCenter.y + ((corner & 2) ? mSize.y : -mSize.y),
                 mCenter.z + ((corner & 4) ? mSize.z : -mSize.z));
}

Point3F BoxConvex::support(const Point3F &v) const
{
  return Point3F(v.x >= 0.0f ? mCenter.x + mSize.x : mCenter.x - mSize.x,
                 v.y >= 0.0f ? mCenter.y + mSize.y : mCenter.y - mSize.y,
                 v.z >= 0.0f ? mCenter.z + mSize.z : mCenter.z - mSize.z);
}

void BoxConvex::emitEdge(S32 v1, S32 v2, const MatrixF &mat, ConvexFeature *feature)
{
  const S32 base = feature->mVertexList.size();
  feature->mVertexList.setSize(base + 2);
  mat.mulP(getVertex(v1), feature->mVertexList[base]);
  mat.mulP(getVertex(v2), feature->mVertexList[base + 1]);
  ConvexFeature::Edge edge;
  edge.vertex[0] = base;
  edge.vertex[1] = base + 1;
  feature->mEdgeList.push_back(edge);
}

void BoxConvex::emitFace(S32 face, const MatrixF &mat, ConvexFeature *feature)
{
  const S32 v = feature->mVertexList.size();
  feature->mVertexList.setSize(v + 4);
  for (S32 i = 0; i < 4; i++)
    mat.mulP(getVertex(BoxFaces[face][i]), feature->mVertexList[v + i]);
  for (S32 i = 0; i < 4; i++) {
    ConvexFeature::Edge edge;
    edge.vertex[0] = v + i;
    edge.vertex[1] = v + (i + 1) % 4;
    feature->mEdgeList.push_back(edge);
  }
  Point3F normal;
  mat.getColumn(BoxFaceAxis[face], normal);
  if (BoxFaceNegative[face])
    normal.neg();
  ConvexFeature::Face f1, f2;
  f1.normal = f2.normal = normal;
  f1.vertex[0] = v, f1.vertex[1] = v + 1, f1.vertex[2] = v + 2;
  f2.vertex[0] = v, f2.vertex[1] = v + 2, f2.vertex[2] = v + 3;
  feature->mFaceList.push_back(f1);
  feature->mFaceList.push_back(f2);
}

// Takes the corner furthest along the direction and tests which of its three neighbours lie within
// 0.1 of the plane through it, square to the direction. None gives a point, one an edge, two a
// face. With half sizes of 1 and direction (0, 0, 1), the zeros count as positive, so the corner
// is 7; its neighbours 3, 5 and 6 are at -2, 0 and 0, flags is 6, and face 5 (+z) comes out.
void BoxConvex::getFeatures(const MatrixF &mat, const Point3F &direction, ConvexFeature *feature)
{
  feature->material = 0;
  feature->object = mObject;

  const S32 corner = (direction.x >= 0.0f ? 1 : 0) | (direction.y >= 0.0f ? 2 : 0) | (direction.z >= 0.0f ? 4 : 0);
  const Point3F p = getVertex(corner);
  Point3F n = direction;
  n.normalize();
  const F32 d = -mDot(n, p);

  bool flag[3];
  for (S32 i = 0; i < 3; i++) {
    const F32 dist = mDot(n, getVertex(BoxCorners[corner][i])) + d;
    flag[i] = dist > -0.1f && dist < 0.1f;
  }
  const S32 flags = (flag[0] ? 1 : 0) | (flag[1] ? 2 : 0) | (flag[2] ? 4 : 0);
  switch (flags) {
  case 0: {
    const S32 base = feature->mVertexList.size();
    feature->mVertexList.setSize(base + 1);
    mat.mulP(p, feature->mVertexList[base]);
    break;
  }
  case 1:
  case 2:
  case 4:
    emitEdge(corner, BoxCorners[corner][flags == 1 ? 0 : (flags == 2 ? 1 : 2)], mat, feature);
    break;
  case 3: // a and b
    emitFace(BoxCorners[corner][3], mat, feature);
    break;
  case 5: // a and c
    emitFace(BoxCorners[corner][4], mat, feature);
    break;
  case 6: // b and c
    emitFace(BoxCorners[corner][5], mat, feature);
    break;
  default: // all three: nothing
    break;
  }
}

void BoxConvex::getPolyList(AbstractPolyList *list)
{
  list->setTransform(&getTransform(), getScale());
  list->setObject(mObject);
  // Corner i is addressed as base + i, which needs a list that numbers points consecutively, as
  // ConcretePolyList does.
  const U32 base = list->addPoint(getVertex(0));
  for (S32 i = 1; i < 8; i++)
    list->addPoint(getVertex(i));
  for (S32 face = 0; face < 6; face++) {
    list->begin(0, U32(face));
    for (S32 i = 0; i < 4; i++)
      list->vertex(base + BoxFaces[face][i]);
    list->setPlaneFromVertices(base + BoxFaces[face][0], base + BoxFaces[face][1], base + BoxFaces[face][2]);
    list->end();
  }
}
