/*
 * Passes geometry on to ClippedPolyList until the first hit and ignores the rest. The flag stays
 * set until clear, which therefore has to come before each new query.
 */
#include "collision/earlyOutPolyList.h"

void EarlyOutPolyList::clear()
{
  Parent::clear();
  mEarlyOut = false;
}

bool EarlyOutPolyList::isEmpty() const { return !mEarlyOut; }

U32 EarlyOutPolyList::addPoint(const Point3F &p)
{
  if (mEarlyOut)
    return 0;
  const U32 index = Parent::addPoint(p);
  // An empty mask means outside none of the clip planes, so this point settles the answer.
  // Polygons that cross the volume without a corner inside are found in end.
  if (mVertexList[index].mask == 0)
    mEarlyOut = true;
  return index;
}

void EarlyOutPolyList::begin(U32 material, U32 surfaceKey)
{
  if (!mEarlyOut)
    Parent::begin(material, surfaceKey);
}

void EarlyOutPolyList::setPlane(U32 planeIndex)
{
  if (!mEarlyOut)
    Parent::setPlane(planeIndex);
}

void EarlyOutPolyList::setPlane(const PlaneF &plane)
{
  if (!mEarlyOut)
    Parent::setPlane(plane);
}

void EarlyOutPolyList::setPlaneFromVertices(U32 v1, U32 v2, U32 v3)
{
  if (!mEarlyOut)
    Parent::setPlaneFromVertices(v1, v2, v3);
}

void EarlyOutPolyList::vertex(U32 index)
{
  if (!mEarlyOut)
    Parent::vertex(index);
}

void EarlyOutPolyList::end()
{
  if (mEarlyOut || mPolyList.empty())
    return;
  const U32 polys = U32(mPolyList.size());
  Parent::end();
  // A polygon the clip kept (even an empty one) is a hit.
  if (U32(mPolyList.size()) == polys)
    mEarlyOut = true;
}
