/*
 * Finds the earliest contacts between a swept polyhedron and the polygons fed to it. extrude turns
 * each face moving forwards into a volume bounded by clip planes, and addPoint classifies every
 * point against those planes, so extrude has to come first. For each polygon, end picks the best
 * face that testFace accepts and merges the contact into the collision list, which holds only
 * contacts of about the same time. mFaceShift collects the pull-back that adjustCollisionTime
 * finally applies.
 */
#include "collision/extrudedPolyList.h"

#include "collision/polyClip.h"
#include "collision/polyhedron.h"
#include "platform/platformGL.h"
#include "platform/glCalls.h"

namespace {

const F32 FaceEpsilon = 0.0001f;
const F32 TimeEpsilon = 0.0001f;
// Serves as the side tolerance in addPoint, the extra reach in testFace and the gap left before a
// contact, so changing it affects all three.
const F32 ShiftDistance = 0.01f;

} // namespace

ExtrudedPolyList::ExtrudedPolyList()
{
  mVertexList.reserve(64);
  mIndexList.reserve(128);
  mPlaneList.reserve(64);
  mPolyPlaneList.reserve(64);
}

ExtrudedPolyList::~ExtrudedPolyList() = default;

void ExtrudedPolyList::extrude(const Polyhedron &polyhedron, const Point3F &vector)
{
  mFaceShift = 0.0f;
  mVertexList.clear();
  mIndexList.clear();
  mPlaneList.clear();
  mPolyPlaneList.clear();
  mExtrudedList.setSize(polyhedron.planeList.size());

  for (S32 i = 0; i < polyhedron.planeList.size(); i++) {
    ExtrudedFace &face = mExtrudedList[i];
    const PlaneF &plane = polyhedron.planeList[i];
    const F32 dot = mDot(plane, vector);
    // Only faces moving outwards can hit something. Each takes two of the 32 mask bits, as does
    // each edge beside one: a cube moving diagonally has 3 such faces and 9 such edges, making 24
    // planes.
    face.active = dot > FaceEpsilon && U32(mPlaneList.size()) + 2 <= MaxClipPlanes;
    if (!face.active)
      continue;
    face.maxDistance = dot;
    // Turns the gap into a fraction of the step: a face advancing 2 units gets 0.01 / 2 = 0.005.
    face.faceShift = ShiftDistance / dot;
    face.plane = plane;
    // Selects the reversed face plane, which cuts away what lies behind the face. The volume has
    // no far plane; testFace limits the distance instead.
    face.planeMask = 1u << mPlaneList.size();
    mPlaneList.push_back(PlaneF(-plane.x, -plane.y, -plane.z, -plane.d));
    mPlaneList.push_back(plane);
  }

  for (const Polyhedron::Edge &edge : polyhedron.edgeList) {
    ExtrudedFace &a = mExtrudedList[edge.face[0]];
    ExtrudedFace &b = mExtrudedList[edge.face[1]];
    if (!a.active && !b.active)
      continue;
    // More planes than the side masks hold would be outside the data model.
    if (U32(mPlaneList.size()) + 2 > MaxClipPlanes)
      break;
    const Point3F &p = polyhedron.pointList[edge.vertex[0]];
    const Point3F &q = polyhedron.pointList[edge.vertex[1]];
    // This side plane contains the edge and the direction of motion. The faces sharing the edge
    // lie on opposite sides of it, so one gets the plane and the other its reverse.
    const PlaneF plane(p + vector, p, q);
    a.planeMask |= 1u << mPlaneList.size();
    mPlaneList.push_back(plane);
    b.planeMask |= 1u << mPlaneList.size();
    mPlaneList.push_back(PlaneF(-plane.x, -plane.y, -plane.z, -plane.d));
  }
}

void ExtrudedPolyList::setVelocity(const Point3F &velocity)
{
  mVelocity = velocity;
  // A velocity with no component above 0.01 in size counts as rest. The zero normal then makes the
  // facing test in end reject nothing.
  if (velocity.x * velocity.x <= 0.0001f && velocity.y * velocity.y <= 0.0001f && velocity.z * velocity.z <= 0.0001f) {
    mNormal.set(0.0f, 0.0f, 0.0f);
    clearInterestNormal();
  } else {
    mNormal = velocity;
    mNormal.normalize();
    setInterestNormal(mNormal);
  }
}

void ExtrudedPolyList::setCollisionList(CollisionList *list)
{
  mCollisionList = list;
  list->count = 0;
  // The step ends at time 1, so the first contact within it always replaces this start value. The
  // list must not be null.
  list->t = 2.0f;
}

void ExtrudedPolyList::adjustCollisionTime()
{
  if (!mCollisionList || mCollisionList->count == 0)
    return;
  // With t = 0.5 and a shift of 0.005 the result is 0.495. Every call subtracts again, so it
  // belongs once at the end of a sweep.
  F32 t = mCollisionList->t - mFaceShift;
  if (t > 1.0f)
    t = 1.0f;
  if (t < 0.0f)
    t = 0.0f;
  mCollisionList->t = t;
}

void ExtrudedPolyList::render()
{
  if (!mCollisionList)
    return;
  glColor3f(1.0f, 1.0f, 0.0f);
  for (S32 i = 0; i < mCollisionList->count; i++) {
    const Collision &c = mCollisionList->collision[i];
    const Point3F tip = c.point + c.normal;
    glBegin(GL_LINES);
    glVertex3fv(&c.point.x);
    glVertex3fv(&tip.x);
    glEnd();
  }
}

bool ExtrudedPolyList::isEmpty() const { return !mCollisionList || mCollisionList->count == 0; }

U32 ExtrudedPolyList::addPoint(const Point3F &p)
{
  Vertex &v = mVertexList.push_back(Vertex());
  v.point = p;
  v.point.convolve(mScale);
  mMatrix.mulP(v.point);
  v.mask = 0;
  // Planes come in opposite pairs, so one distance decides both and exactly one bit of each pair
  // is set.
  for (S32 m = 0; m + 1 < mPlaneList.size(); m += 2)
    v.mask |= mPlaneList[m].distToPlane(v.point) >= ShiftDistance ? (1u << m) : (1u << (m + 1));
  return U32(mVertexList.size() - 1);
}

U32 ExtrudedPolyList::addPlane(const PlaneF &plane)
{
  PlaneF transformed;
  mPlaneTransformer.transform(plane, transformed);
  mPolyPlaneList.push_back(transformed);
  return U32(mPolyPlaneList.size() - 1);
}

void ExtrudedPolyList::begin(U32 material, U32)
{
  mPoly.object = mCurrObject;
  mPoly.material = material;
  // Only one polygon is held at a time, while the vertices stay for later polygons to share.
  mIndexList.clear();
}

void ExtrudedPolyList::setPlane(U32 planeIndex) { mPoly.plane = mPolyPlaneList[planeIndex]; }

void ExtrudedPolyList::setPlane(const PlaneF &plane) { mPlaneTransformer.transform(plane, mPoly.plane); }

void ExtrudedPolyList::setPlaneFromVertices(U32 v1, U32 v2, U32 v3)
{
  mPoly.plane.set(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point);
}

void ExtrudedPolyList::vertex(U32 index) { mIndexList.push_back(index); }

void ExtrudedPolyList::end()
{
  if (!mCollisionList || mCollisionList->count >= CollisionList::MaxCollisions)
    return;
  if (mDot(mPoly.plane, mNormal) > 0.0f)
    return;

  S32 chosen = -1;
  // The first pass tries faces turned against the polygon, the second the others, and only if the
  // first found none. Within a pass the most directly opposed face that passes testFace wins.
  for (S32 pass = 0; pass < 2 && chosen < 0; pass++) {
    for (S32 i = 0; i < mExtrudedList.size(); i++) {
      ExtrudedFace &face = mExtrudedList[i];
      if (!face.active)
        continue;
      face.faceDot = -mDot(face.plane, mPoly.plane);
      const bool facing = face.faceDot > 0.0f;
      if (facing != (pass == 0))
        continue;
      if (testFace(face) && (chosen < 0 || face.faceDot > mExtrudedList[chosen].faceDot))
        chosen = i;
    }
  }
  if (chosen < 0)
    return;

  const ExtrudedFace &face = mExtrudedList[chosen];
  CollisionList &list = *mCollisionList;
  if (face.time > list.t + TimeEpsilon)
    return;
  // An earlier contact empties the list and starts it anew; one within 0.0001 joins it. With
  // list.t at 0.4, a time of 0.3 restarts the list, 0.40005 is added and 0.41 was already rejected
  // above.
  if (face.time < list.t - TimeEpsilon) {
    list.count = 0;
    list.t = face.time;
    list.maxHeight = face.height;
    mFaceShift = face.faceShift;
  } else {
    if (face.height > list.maxHeight)
      list.maxHeight = face.height;
    if (face.faceShift > mFaceShift)
      mFaceShift = face.faceShift;
  }
  Collision &c = list.collision[list.count++];
  c.object = mPoly.object;
  c.material = mPoly.material;
  c.point = face.point;
  c.normal = mPoly.plane;
  c.face = chosen;
  c.faceDot = face.faceDot;
}

bool ExtrudedPolyList::testFace(ExtrudedFace &face)
{
  const U32 vertexCount = U32(mVertexList.size());
  const U32 indexCount = U32(mIndexList.size());
  // Clipping appends points and indices. Removing them keeps the polygon unchanged for the next
  // face and the vertex list from growing.
  auto restore = [&]() {
    mVertexList.setSize(vertexCount);
    mIndexList.setSize(indexCount);
  };

  U32 start = 0, end = indexCount;
  U32 orMask, andMask;
  PolyClip::outsideMasks(mVertexList, mIndexList, start, end, face.planeMask, orMask, andMask);
  if (end == 0)
    andMask = 0;
  if (orMask != 0) {
    if (andMask != 0)
      return false;
    if (!PolyClip::clip(mVertexList, mIndexList, mPlaneList, U32(mPlaneList.size()), orMask & ~andMask,
                        face.planeMask, start, end)) {
      restore();
      return false;
    }
  }

  F32 least = 1e30f;
  Point3F nearest(0.0f, 0.0f, 0.0f);
  F32 height = -1e30f;
  for (U32 i = start; i < end; i++) {
    const Point3F &p = mVertexList[mIndexList[i]].point;
    F32 dist = face.plane.distToPlane(p);
    if (dist <= least) {
      // A point slightly behind the face counts as distance 0, so the time cannot become negative.
      least = dist < 0.0f ? 0.0f : dist;
      nearest = p;
    }
    if (dist < face.maxDistance && p.z > height)
      height = p.z;
  }
  restore();

  // Contacts up to 0.01 beyond the sweep are accepted, so time can slightly exceed 1: for
  // maxDistance 2, a distance of 2.005 gives 1.0025. An empty polygon leaves least at 1e30 and
  // fails here.
  if (least >= face.maxDistance + ShiftDistance)
    return false;
  face.point = nearest;
  face.time = least / face.maxDistance;
  face.height = height;
  return true;
}

const PlaneF &ExtrudedPolyList::getIndexedPlane(U32 index) { return mPolyPlaneList[index]; }
