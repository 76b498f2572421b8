/*
 * Turns a force field into its file form and back. read fills the lists in file order and then has
 * validate check the indices between them, since a list can refer to one that comes later. write
 * puts out the same fields in the same order, so a change to one needs the matching change in the
 * other. The file keeps plane normals in a list of their own, while in memory each plane holds its
 * normal.
 */
#include "interior/forceField.h"

#include "console/core/console.h"
#include "interior/difStream.h"

namespace {
constexpr U32 FieldVersion = 0;
}

// On failure the fields read so far keep their new values, so a false result means the object must
// not be used.
bool ForceField::read(Stream &stream)
{
  DifReader in(stream, "ForceField::read");
  U32 version;
  if (!in.u32(version))
    return false;
  if (version != FieldVersion) {
    Con::errorf("ForceField::read: incompatible file version found.");
    return false;
  }
  name = in.stString();
  std::vector<Point3F> normals;
  // The chain stops at the first failure, and in.ok() below gives its result. The number passed to
  // each list is the least size of an item in bytes: 1 for the length byte of a name, 6 for a
  // plane (u16 and f32), 12 for a surface (4 + 1 + 2 + 1 + 4).
  in.list(triggerNames, 1, [&](StringTableEntry &t) { return (t = in.stString()), in.ok(); }) &&
      in.point(boundingBox.min) && in.point(boundingBox.max) && in.point(boundingSphereCenter) &&
      in.f32(boundingSphereRadius) && in.list(normals, 12, [&](Point3F &p) { return in.point(p); }) &&
      in.list(planes, 6,
              [&](PlaneF &p) {
                U16 n;
                if (!in.u16(n) || !in.f32(p.d))
                  return false;
                // Checked here and not in validate, because the normals are gone once read
                // returns.
                if (n >= normals.size())
                  return in.fail("a plane names a missing normal");
                p.x = normals[n].x, p.y = normals[n].y, p.z = normals[n].z;
                return true;
              }) &&
      in.list(points, 12, [&](Point3F &p) { return in.point(p); }) &&
      in.list(bspNodes, 6,
              [&](Interior::BSPNode &n) {
                return in.u16(n.planeIndex) && in.u16(n.frontIndex) && in.u16(n.backIndex);
              }) &&
      in.list(bspSolidLeaves, 6,
              [&](Interior::BSPSolidLeaf &l) { return in.u32(l.surfaceIndex) && in.u16(l.surfaceCount); }) &&
      in.list(windings, 4, [&](U32 &w) { return in.u32(w); }) &&
      in.list(surfaces, 12,
              [&](Surface &s) {
                return in.u32(s.windingStart) && in.u8(s.windingCount) && in.u16(s.planeIndex) &&
                       in.u8(s.surfaceFlags) && in.u32(s.cornerMask);
              }) &&
      in.list(solidLeafSurfaces, 4, [&](U32 &s) { return in.u32(s); }) && in.color(color);
  if (!in.ok())
    return false;
  if (!validate())
    return in.fail("an index lies outside its list");
  return true;
}

bool ForceField::validate() const
{
  // The top bit is not part of the index: 0x8003 names plane 3.
  auto planeOk = [&](U16 i) { return (i & 0x7FFF) < planes.size(); };
  auto childOk = [&](U16 c) {
    if (!Interior::isLeaf(c))
      return c < bspNodes.size();
    // A leaf that is not solid refers to no list and passes. A solid one keeps its index in the
    // low 14 bits.
    return !Interior::isSolidLeaf(c) || (c & 0x3FFF) < bspSolidLeaves.size();
  };
  for (const auto &n : bspNodes)
    if (!planeOk(n.planeIndex) || !childOk(n.frontIndex) || !childOk(n.backIndex))
      return false;
  for (const auto &l : bspSolidLeaves)
    if (U64(l.surfaceIndex) + l.surfaceCount > solidLeafSurfaces.size())
      return false;
  for (U32 s : solidLeafSurfaces)
    if (s >= surfaces.size())
      return false;
  for (U32 w : windings)
    if (w >= points.size())
      return false;
  for (const Surface &s : surfaces)
    if (!planeOk(s.planeIndex) || U64(s.windingStart) + s.windingCount > windings.size())
      return false;
  return true;
}

bool ForceField::write(Stream &stream) const
{
  DifWriter out(stream);
  out.u32(FieldVersion);
  out.string(name);
  out.list(triggerNames, [&](StringTableEntry t) { out.string(t); });
  out.point(boundingBox.min), out.point(boundingBox.max), out.point(boundingSphereCenter);
  out.f32(boundingSphereRadius);
  // One normal per plane.
  out.list(planes, [&](const PlaneF &p) { out.point(Point3F(p.x, p.y, p.z)); });
  // Plane i names normal i in 16 bits, so 65536 planes, numbered 0 to 65535, are the most that
  // fit. Above that the output is still written, but the result is false.
  if (planes.size() > 0x10000)
    out.failed();
  out.count(planes.size());
  for (size_t i = 0; i < planes.size(); i++)
    out.u16(U16(i)), out.f32(planes[i].d);
  out.list(points, [&](const Point3F &p) { out.point(p); });
  out.list(bspNodes, [&](const Interior::BSPNode &n) {
    out.u16(n.planeIndex), out.u16(n.frontIndex), out.u16(n.backIndex);
  });
  out.list(bspSolidLeaves, [&](const Interior::BSPSolidLeaf &l) { out.u32(l.surfaceIndex), out.u16(l.surfaceCount); });
  out.list(windings, [&](U32 w) { out.u32(w); });
  out.list(surfaces, [&](const Surface &s) {
    out.u32(s.windingStart), out.u8(s.windingCount), out.u16(s.planeIndex), out.u8(s.surfaceFlags);
    out.u32(s.cornerMask);
  });
  out.list(solidLeafSurfaces, [&](U32 s) { out.u32(s); });
  out.color(color);
  // False also when a name was longer than 255 characters or any single write failed.
  return out.ok();
}
