/*
 * Reads and writes an interior's sub-objects as a key followed by the fields of that kind, and
 * works out the reflection of a placed mirror. A template read from the stream has no instance;
 * clone gives a copy its owner, and onInstanceTransform then computes the copy's world plane and
 * reflection matrix. Fields are read in the order they are written, so the two lists must change
 * together.
 */
#include "interior/interiorSubObject.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stream.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"

IMPLEMENT_CONOBJECT(MirrorSubObject);

MirrorSubObject::MirrorSubObject() { mTypeMask = 1; } // StaticObjectType

bool InteriorSubObject::readFields(Stream &stream) { return stream.getStatus() == Stream::Ok; }
bool InteriorSubObject::writeFields(Stream &stream) const { return stream.getStatus() == Stream::Ok; }

std::unique_ptr<InteriorSubObject> InteriorSubObject::readSubObject(Stream &stream)
{
  U32 key = 0;
  if (!stream.read(&key))
    return nullptr;
  // An unknown key gives no length to skip, so reading cannot carry on past it.
  if (key != MirrorSubObject::StreamKey) {
    Con::errorf("Bad key in subObject stream!");
    return nullptr;
  }
  auto mirror = std::make_unique<MirrorSubObject>();
  if (!mirror->readFields(stream))
    return nullptr;
  return mirror;
}

bool InteriorSubObject::writeSubObject(Stream &stream) const
{
  return stream.write(getStreamKey()) && writeFields(stream);
}

bool MirrorSubObject::readFields(Stream &stream)
{
  return stream.read(&detailLevel) && stream.read(&zone) && stream.read(&opacity) && stream.read(&surfaceCount) &&
         stream.read(&surfaceStart) && stream.read(&centroid.x) && stream.read(&centroid.y) &&
         stream.read(&centroid.z);
}

bool MirrorSubObject::writeFields(Stream &stream) const
{
  return stream.write(detailLevel) && stream.write(zone) && stream.write(opacity) && stream.write(surfaceCount) &&
         stream.write(surfaceStart) && stream.write(centroid.x) && stream.write(centroid.y) && stream.write(centroid.z);
}

std::unique_ptr<InteriorSubObject> MirrorSubObject::clone(InteriorInstance *owner) const
{
  // transformsReady, worldPlane and reflectionMatrix keep their defaults until computeReflection
  // runs for the new owner.
  auto copy = std::make_unique<MirrorSubObject>();
  copy->detailLevel = detailLevel;
  copy->zone = zone;
  copy->opacity = opacity;
  copy->surfaceCount = surfaceCount;
  copy->surfaceStart = surfaceStart;
  copy->centroid = centroid;
  copy->instance = owner;
  return copy;
}

void MirrorSubObject::onInstanceTransform(InteriorInstance *) { computeReflection(); }

void MirrorSubObject::computeReflection()
{
  if (!instance || !instance->getResource() || detailLevel >= instance->getDetailCount())
    return;
  const Interior *interior = instance->getDetailInterior(detailLevel);
  if (surfaceStart >= interior->surfaces.size())
    return;
  // Reached only with the detail level and first surface in range; an early return leaves the
  // previous plane and matrix standing.
  transformsReady = true;
  const PlaneF plane = interior->getPlane(interior->surfaces[surfaceStart].planeIndex);
  const Point3F n(plane.x, plane.y, plane.z);
  // With a unit normal, n * -d lies on the plane: dot(n, p) + d = -d + d = 0.
  const Point3F p = n * -plane.d;

  MatrixF m = instance->getTransform();
  m.scale(instance->getScale());
  Point3F worldPoint;
  m.mulP(p, worldPoint);
  // Normals go through the inverse transpose, so that a scaled instance
  // reflects about the plane it shows.
  MatrixF normalMatrix = m;
  normalMatrix.inverse();
  normalMatrix.transpose();
  Point3F normal;
  normalMatrix.mulV(n, normal);
  normal.normalizeSafe();
  const F32 k = mDot(normal, worldPoint);
  worldPlane = PlaneF(normal.x, normal.y, normal.z, -k);

  // A point x goes to x - 2 * (dot(normal, x) - k) * normal. With normal (0, 0, 1) and k = 5, z =
  // 2 goes to -2 + 10 = 8.
  reflectionMatrix.identity();
  const F32 v[3] = {normal.x, normal.y, normal.z};
  for (U32 r = 0; r < 3; ++r) {
    for (U32 c = 0; c < 3; ++c)
      reflectionMatrix(r, c) = (r == c ? 1.0f : 0.0f) - 2.0f * v[r] * v[c];
    reflectionMatrix(r, 3) = 2.0f * k * v[r];
  }
}
