// The interior body of the ".dif" form, read and written field by field.
#include <cmath>

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/difStream.h"
#include "interior/interior.h"
#include "interior/interiorSubObject.h"

namespace {

constexpr U32 BodyVersion = 0;

// Rebuilds full planes from the stored normals and (normal index, d) pairs. The normals have to
// come first, since each index is checked against them: with 4 normals, index 3 passes and 4 fails
// the read.
bool readPlaneTable(DifReader &in, std::vector<PlaneF> &planes)
{
  std::vector<Point3F> normals;
  if (!in.list(normals, 12, [&](Point3F &p) { return in.point(p); }))
    return false;
  return in.list(planes, 6, [&](PlaneF &p) {
    U16 n;
    if (!in.u16(n) || !in.f32(p.d))
      return false;
    if (n >= normals.size())
      return in.fail("a plane names a missing normal");
    p.x = normals[n].x, p.y = normals[n].y, p.z = normals[n].z;
    return true;
  });
}

// Planes as a table of distinct normals and (normal index, d) pairs.
void writePlaneTable(DifWriter &out, const std::vector<PlaneF> &planes)
{
  std::vector<Point3F> normals;
  std::vector<U16> index;
  for (const PlaneF &p : planes) {
    size_t i = 0;
    // Only exactly equal normals are shared, so near values are not merged. Planes with normals A,
    // B, A give the table A, B and the indices 0, 1, 0.
    while (i < normals.size() && !(normals[i].x == p.x && normals[i].y == p.y && normals[i].z == p.z))
      i++;
    if (i == normals.size())
      normals.push_back(Point3F(p.x, p.y, p.z));
    // The index is stored in 16 bits, so at most 65536 distinct normals fit; one more marks the
    // output as failed.
    if (i > 0xFFFF)
      out.failed();
    index.push_back(U16(i));
  }
  out.list(normals, [&](const Point3F &n) { out.point(n); });
  out.count(planes.size());
  for (size_t i = 0; i < planes.size(); i++)
    out.u16(index[i]), out.f32(planes[i].d);
}

// The file holds 32-bit words whatever T is; the cast turns each into the list's element type, and
// writeU32List casts back.
template <class T> bool readU32List(DifReader &in, std::vector<T> &v)
{
  return in.list(v, 4, [&](T &x) {
    U32 u;
    if (!in.u32(u))
      return false;
    x = T(u);
    return true;
  });
}

bool readU16List(DifReader &in, std::vector<U16> &v)
{
  return in.list(v, 2, [&](U16 &x) { return in.u16(x); });
}

// The && chain fixes the file order and stops at the first field that fails. writeHull has to name
// the same fields in the same order and widths; a change to one alone shifts all that follows.
bool readHull(DifReader &in, Interior::ConvexHull &h)
{
  return in.u32(h.hullStart) && in.u16(h.hullCount) && in.f32(h.minX) && in.f32(h.maxX) && in.f32(h.minY) &&
         in.f32(h.maxY) && in.f32(h.minZ) && in.f32(h.maxZ) && in.u32(h.surfaceStart) && in.u16(h.surfaceCount) &&
         in.u32(h.planeStart) && in.u32(h.polyListPlaneStart) && in.u32(h.polyListPointStart) &&
         in.u32(h.polyListStringStart);
}

void writeHull(DifWriter &out, const Interior::ConvexHull &h)
{
  out.u32(h.hullStart), out.u16(h.hullCount);
  out.f32(h.minX), out.f32(h.maxX), out.f32(h.minY), out.f32(h.maxY), out.f32(h.minZ), out.f32(h.maxZ);
  out.u32(h.surfaceStart), out.u16(h.surfaceCount), out.u32(h.planeStart);
  out.u32(h.polyListPlaneStart), out.u32(h.polyListPointStart), out.u32(h.polyListStringStart);
}

bool readNullSurface(DifReader &in, Interior::NullSurface &s)
{
  return in.u32(s.windingStart) && in.u16(s.planeIndex) && in.u8(s.surfaceFlags) && in.u8(s.windingCount);
}

void writeNullSurface(DifWriter &out, const Interior::NullSurface &s)
{
  out.u32(s.windingStart), out.u16(s.planeIndex), out.u8(s.surfaceFlags), out.u8(s.windingCount);
}

bool readRange(DifReader &in, Interior::WindingRange &r) { return in.u32(r.windingStart) && in.u32(r.windingCount); }

// One surface's light-map coordinate generator: axis code, shifts, offsets.
bool readLMapTG(DifReader &in, Interior::TexCoordPlanes &tg, U16 &enc)
{
  F32 offS, offT;
  if (!in.u16(enc) || !in.f32(offS) || !in.f32(offT))
    return false;
  // Row by code: the axis that s follows, then the one for t; 0, 1 and 2 stand for x, y and z.
  static const U8 axes[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
  // The code is in bits 13 to 15, the s shift in bits 6 to 11 and the t shift in bits 0 to 5. For
  // 0x2103 they are 1, 4 and 3: s follows x with slope 1/16 and t follows z with slope 1/8.
  U32 code = enc >> 13, sShift = (enc >> 6) & 0x3F, tShift = enc & 0x3F;
  // Three bits can also hold 6 and 7, which have no row in the table.
  if (code > 5)
    return in.fail("Invalid st coord encoding in Interior::readLMapTG");
  // Six bits reach 63, but shifting a 32-bit one by 32 or more is undefined.
  if (sShift > 31 || tShift > 31)
    return in.fail("a light-map shift is above 31");
  tg.sPlane = PlaneF(0, 0, 0, offS);
  tg.tPlane = PlaneF(0, 0, 0, offT);
  tg.sPlane[axes[code][0]] = 1.0f / F32(1u << sShift);
  tg.tPlane[axes[code][1]] = 1.0f / F32(1u << tShift);
  return true;
}

} // namespace

// Fills the body in file order, then checks it and derives the rest. It appends to
// lightMapTexGens, lightMaps, lightMapKeep and subObjects and counts numTriggerableLights up, so
// it expects a freshly made Interior. A false return can leave the members partly filled.
bool Interior::read(Stream &stream)
{
  DifReader in(stream, "Interior::read");
  U32 version;
  if (!in.u32(version))
    return false;
  if (version != BodyVersion) {
    Con::errorf("Interior::read: incompatible file version found.");
    return false;
  }
  // The result of the chain is dropped; a failed step ends it, and the test of in.ok() below turns
  // that into the return value.
  in.u32(detailLevel) && in.u32(minPixels) && in.point(boundingBox.min) && in.point(boundingBox.max) &&
      in.point(boundingSphereCenter) && in.f32(boundingSphereRadius) && in.boolean(hasAlarmState) &&
      in.u32(numLightStateEntries) && readPlaneTable(in, planes) &&
      in.list(points, 12, [&](InteriorPoint &p) { return in.point(p.point); }) && in.bytes(pointBytes) &&
      in.list(texGens, 32, [&](TexCoordPlanes &t) { return in.plane(t.sPlane) && in.plane(t.tPlane); }) &&
      in.list(bspNodes, 6,
              [&](BSPNode &n) { return in.u16(n.planeIndex) && in.u16(n.frontIndex) && in.u16(n.backIndex); }) &&
      in.list(bspSolidLeaves, 6, [&](BSPSolidLeaf &l) { return in.u32(l.surfaceIndex) && in.u16(l.surfaceCount); });
  if (!in.ok())
    return false;
  materialList = std::make_unique<MaterialList>();
  // The material list takes its bytes from the stream itself, so the reader's state is tested
  // first. Its place in the file is exactly here, between the solid leaves and the windings.
  if (!materialList->read(stream))
    return in.fail("the material list cannot be read");
  readU32List(in, windings) && in.list(windingRanges, 8, [&](WindingRange &r) { return readRange(in, r); }) &&
      in.list(zones, 12,
              [&](Zone &z) {
                return in.u16(z.portalStart) && in.u16(z.portalCount) && in.u32(z.surfaceStart) &&
                       in.u16(z.surfaceCount) && in.u16(z.zoneFlags);
              }) &&
      readU16List(in, zoneSurfaces) && readU16List(in, zonePortalList) &&
      in.list(portals, 12,
              [&](Portal &p) {
                return in.u16(p.planeIndex) && in.u16(p.triFanCount) && in.u32(p.triFanStart) &&
                       in.u16(p.zoneFront) && in.u16(p.zoneBack);
              }) &&
      in.list(surfaces, 40, [&](Surface &s) {
        // readLMapTG adds one generator per surface, in step with surfaces; write pairs the two by
        // index. The encoding is kept whole beside the decoded planes, because write puts it back
        // unchanged.
        return in.u32(s.windingStart) && in.u8(s.windingCount) && in.u16(s.planeIndex) && in.u16(s.textureIndex) &&
               in.u32(s.texGenIndex) && in.u8(s.surfaceFlags) && in.u32(s.cornerMask) &&
               readLMapTG(in, lightMapTexGens.emplace_back(), s.lightMapEncoding) && in.u16(s.lightSlotCount) &&
               in.u32(s.lightSlotStart) && in.u8(s.lightMapOffsetX) && in.u8(s.lightMapOffsetY) &&
               in.u8(s.lightMapSizeX) && in.u8(s.lightMapSizeY);
      });
  if (!in.ok())
    return false;
  in.bytes(normalLightMapIndices) && in.bytes(alarmLightMapIndices) &&
      in.list(nullSurfaces, 8, [&](NullSurface &s) { return readNullSurface(in, s); });
  U32 mapCount;
  if (!in.count(mapCount, 9))
    return false;
  for (U32 i = 0; i < mapCount; i++) {
    auto bitmap = std::make_unique<GBitmap>();
    if (!bitmap->readPNG(stream))
      return in.fail("a light map is not a readable PNG image");
    bool keep;
    if (!in.boolean(keep))
      return false;
    lightMaps.push_back(std::move(bitmap));
    lightMapKeep.push_back(keep);
  }
  readU32List(in, solidLeafSurfaces) &&
      in.list(animatedLights, 16,
              [&](AnimatedLight &l) {
                if (!(in.u32(l.nameIndex) && in.u32(l.stateIndex) && in.u16(l.stateCount) && in.u16(l.flags) &&
                      in.u32(l.duration)))
                  return false;
                // Lights with bit 0 of flags clear are the ones counted as triggerable.
                if (!(l.flags & 1))
                  numTriggerableLights++;
                return true;
              }) &&
      in.list(lightStates, 13,
              [&](LightState &s) {
                return in.u8(s.red) && in.u8(s.green) && in.u8(s.blue) && in.u32(s.activeTime) &&
                       in.u32(s.dataIndex) && in.u16(s.dataCount);
              }) &&
      in.list(stateData, 10,
              [&](LightStateData &d) { return in.u32(d.surfaceIndex) && in.u32(d.mapIndex) && in.u16(d.lightStateIndex); });
  if (!in.ok())
    return false;
  U32 n;
  // The ignored word lies between the count and the bytes, so the count is measured against what
  // remains after it, before the buffer is sized: with 100 bytes left, 101 is refused and nothing
  // is allocated.
  if (!in.count(n, 1) || !in.u32(stateDataIgnored) || n > in.remaining())
    return in.fail("the light-state data buffer runs past the end");
  stateDataBuffer.resize(n);
  if (n && !stream.read(n, stateDataBuffer.data()))
    return in.fail("the file ends early");
  std::vector<U8> names;
  if (!in.bytes(names))
    return false;
  nameBuffer.assign(names.begin(), names.end());
  U32 subCount;
  if (!in.count(subCount, 4))
    return false;
  for (U32 i = 0; i < subCount; i++) {
    auto so = InteriorSubObject::readSubObject(stream);
    if (!so)
      return in.fail("a sub-object cannot be read");
    subObjects.push_back(std::move(so));
  }
  in.list(convexHulls, 50, [&](ConvexHull &h) { return readHull(in, h); }) && in.bytes(hullEmitStrings) &&
      readU32List(in, hullIndices) && readU16List(in, hullPlaneIndices) && readU32List(in, hullEmitStringIndices) &&
      readU32List(in, hullSurfaceIndices) && readU16List(in, polyListPlanes) && readU32List(in, polyListPoints) &&
      in.bytes(polyListStrings);
  // The bins have no count in the file: their number is fixed by the array. Outcomes are not
  // looked at here; in.ok() after the loop covers them.
  for (HullBin &b : hullBins)
    in.u32(b.binStart) && in.u32(b.binCount);
  readU16List(in, hullBinIndices) && in.u32(hullBinTrailer) && in.color(baseAmbient) && in.color(alarmAmbient);
  if (!in.ok())
    return false;
  // write puts three zeros here, so a body with other values is refused instead of losing them on
  // the way out.
  for (int i = 0; i < 3; i++) {
    U32 reserved;
    if (!in.u32(reserved))
      return false;
    if (reserved != 0)
      return in.fail("a reserved field is not 0");
  }
  U32 extension;
  if (!in.u32(extension))
    return false;
  if (extension == 1) {
    U32 zero;
    if (!in.u32(extensionValue) || !in.u32(zero))
      return false;
    if (zero != 0)
      return in.fail("the extension's closing field is not 0");
  }
  // validate comes before the derived data, so the builders below work only on a body that passed
  // it.
  if (!validate())
    return false;
  buildZonePlanes();
  // Every node starts from 0 before the marking from node 0; a body with no nodes has nothing to
  // start at, hence the test below.
  for (BSPNode &node : bspNodes)
    node.subtreeZone = 0;
  if (!bspNodes.empty())
    markSubtreeZones(0);
  buildSurfaceZones();
  // EOS counts as success, since the body may end exactly where the stream does.
  return stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS;
}

// The second collision set brings its own points, planes and windings, so its indices are checked
// against those and not the body's lists. Planes are stored whole here, four floats each, without
// a shared normal table.
bool Interior::readSecondaryCollision(Stream &stream)
{
  DifReader in(stream, "Interior::readSecondaryCollision");
  U32 version;
  if (!in.u32(version))
    return false;
  if (version != BodyVersion) {
    Con::errorf("Interior::read: incompatible file version found.");
    return false;
  }
  CollisionSet &c = secondaryCollision;
  in.list(c.convexHulls, 50, [&](ConvexHull &h) { return readHull(in, h); }) && in.bytes(c.hullEmitStrings) &&
      readU32List(in, c.hullIndices) && readU16List(in, c.hullPlaneIndices) &&
      readU32List(in, c.hullEmitStringIndices) && readU32List(in, c.hullSurfaceIndices) &&
      readU16List(in, c.polyListPlanes) && readU32List(in, c.polyListPoints) && in.bytes(c.polyListStrings) &&
      in.list(c.nullSurfaces, 8, [&](NullSurface &s) { return readNullSurface(in, s); }) &&
      in.list(c.points, 12, [&](Point3F &p) { return in.point(p); }) &&
      in.list(c.planes, 16, [&](PlaneF &p) { return in.plane(p); }) && readU32List(in, c.windings) &&
      in.list(c.windingRanges, 8, [&](WindingRange &r) { return readRange(in, r); });
  if (!in.ok())
    return false;
  // The checks wait until the whole set is read, because hulls and null surfaces come in the file
  // before the points and planes they name.
  auto bad = [&](const char *why) { return in.fail(why); };
  // The sums are made in 64 bits: in 32 bits a start of 0xFFFFFFFF with a count of 2 would wrap to
  // 1 and pass.
  for (const ConvexHull &h : c.convexHulls)
    if (U64(h.hullStart) + h.hullCount > c.hullIndices.size() ||
        U64(h.surfaceStart) + h.surfaceCount > c.hullSurfaceIndices.size())
      return bad("a second-set hull refers past its lists");
  for (U32 i : c.hullIndices)
    if (i >= c.points.size())
      return bad("a second-set hull names a missing point");
  for (U32 i : c.hullEmitStringIndices)
    if (i >= c.hullEmitStrings.size())
      return bad("a second-set emit string lies past its list");
  for (U32 w : c.windings)
    if (w >= c.points.size())
      return bad("a second-set winding names a missing point");
  for (const WindingRange &r : c.windingRanges)
    if (U64(r.windingStart) + r.windingCount > c.windings.size())
      return bad("a second-set winding range runs past the windings");
  // The top bit of planeIndex is not part of the index: 0x8003 names plane 3.
  for (const NullSurface &s : c.nullSurfaces)
    if ((s.planeIndex & 0x7FFF) >= c.planes.size() || U64(s.windingStart) + s.windingCount > c.windings.size())
      return bad("a second-set null surface refers past its lists");
  // Set last, so this call does not mark a set as present when it failed a check.
  hasSecondaryCollision = true;
  return true;
}

namespace {

template <class T> void writeU32List(DifWriter &out, const std::vector<T> &v)
{
  out.list(v, [&](const T &x) { out.u32(U32(x)); });
}

void writeU16List(DifWriter &out, const std::vector<U16> &v)
{
  out.list(v, [&](U16 x) { out.u16(x); });
}

} // namespace

// Mirrors read step by step. A problem marks the writer through out.failed() and writing goes on,
// so the stream may already hold a faulty body when false comes back.
bool Interior::write(Stream &stream) const
{
  DifWriter out(stream);
  out.u32(BodyVersion), out.u32(detailLevel), out.u32(minPixels);
  out.point(boundingBox.min), out.point(boundingBox.max), out.point(boundingSphereCenter);
  out.f32(boundingSphereRadius), out.boolean(hasAlarmState), out.u32(numLightStateEntries);
  writePlaneTable(out, planes);
  out.list(points, [&](const InteriorPoint &p) { out.point(p.point); });
  out.bytes(pointBytes);
  out.list(texGens, [&](const TexCoordPlanes &t) { out.plane(t.sPlane), out.plane(t.tPlane); });
  out.list(bspNodes, [&](const BSPNode &n) { out.u16(n.planeIndex), out.u16(n.frontIndex), out.u16(n.backIndex); });
  out.list(bspSolidLeaves, [&](const BSPSolidLeaf &l) { out.u32(l.surfaceIndex), out.u16(l.surfaceCount); });
  // read expects a material list at this place, so a body without one writes an empty list.
  MaterialList empty;
  if (!(materialList ? materialList->write(stream) : empty.write(stream)))
    out.failed();
  writeU32List(out, windings);
  out.list(windingRanges, [&](const WindingRange &r) { out.u32(r.windingStart), out.u32(r.windingCount); });
  out.list(zones, [&](const Zone &z) {
    out.u16(z.portalStart), out.u16(z.portalCount), out.u32(z.surfaceStart), out.u16(z.surfaceCount);
    out.u16(z.zoneFlags);
  });
  writeU16List(out, zoneSurfaces);
  writeU16List(out, zonePortalList);
  out.list(portals, [&](const Portal &p) {
    out.u16(p.planeIndex), out.u16(p.triFanCount), out.u32(p.triFanStart), out.u16(p.zoneFront), out.u16(p.zoneBack);
  });
  // With unequal sizes there is no true pairing; the output is marked failed, and the loop's
  // double bound keeps the index inside both arrays.
  if (lightMapTexGens.size() != surfaces.size())
    out.failed();
  out.count(surfaces.size());
  for (size_t i = 0; i < surfaces.size() && i < lightMapTexGens.size(); i++) {
    const Surface &s = surfaces[i];
    out.u32(s.windingStart), out.u8(s.windingCount), out.u16(s.planeIndex), out.u16(s.textureIndex);
    out.u32(s.texGenIndex), out.u8(s.surfaceFlags), out.u32(s.cornerMask);
    // Only the encoding and the two offsets are stored. The slopes come back from the shifts, so
    // changing a slope in lightMapTexGens without changing lightMapEncoding has no effect on the
    // file.
    out.u16(s.lightMapEncoding), out.f32(lightMapTexGens[i].sPlane.d), out.f32(lightMapTexGens[i].tPlane.d);
    out.u16(s.lightSlotCount), out.u32(s.lightSlotStart);
    out.u8(s.lightMapOffsetX), out.u8(s.lightMapOffsetY), out.u8(s.lightMapSizeX), out.u8(s.lightMapSizeY);
  }
  out.bytes(normalLightMapIndices);
  out.bytes(alarmLightMapIndices);
  out.list(nullSurfaces, [&](const NullSurface &s) { writeNullSurface(out, s); });
  out.count(lightMaps.size());
  for (size_t i = 0; i < lightMaps.size(); i++) {
    if (!lightMaps[i]->writePNG(stream))
      out.failed();
    out.boolean(i < lightMapKeep.size() && lightMapKeep[i]);
  }
  writeU32List(out, solidLeafSurfaces);
  out.list(animatedLights, [&](const AnimatedLight &l) {
    out.u32(l.nameIndex), out.u32(l.stateIndex), out.u16(l.stateCount), out.u16(l.flags), out.u32(l.duration);
  });
  out.list(lightStates, [&](const LightState &s) {
    out.u8(s.red), out.u8(s.green), out.u8(s.blue), out.u32(s.activeTime), out.u32(s.dataIndex), out.u16(s.dataCount);
  });
  out.list(stateData, [&](const LightStateData &d) {
    out.u32(d.surfaceIndex), out.u32(d.mapIndex), out.u16(d.lightStateIndex);
  });
  // The ignored word stands between count and bytes, which is why the buffer is written by hand
  // and not through out.bytes.
  out.count(stateDataBuffer.size()), out.u32(stateDataIgnored);
  if (!stateDataBuffer.empty() && !stream.write(U32(stateDataBuffer.size()), stateDataBuffer.data()))
    out.failed();
  out.bytes(std::vector<U8>(nameBuffer.begin(), nameBuffer.end()));
  out.count(subObjects.size());
  // A null sub-object fails the output, since the count above already includes it.
  for (const auto &so : subObjects)
    if (!so || !so->writeSubObject(stream))
      out.failed();
  out.list(convexHulls, [&](const ConvexHull &h) { writeHull(out, h); });
  out.bytes(hullEmitStrings);
  writeU32List(out, hullIndices);
  writeU16List(out, hullPlaneIndices);
  writeU32List(out, hullEmitStringIndices);
  writeU32List(out, hullSurfaceIndices);
  writeU16List(out, polyListPlanes);
  writeU32List(out, polyListPoints);
  out.bytes(polyListStrings);
  for (const HullBin &b : hullBins)
    out.u32(b.binStart), out.u32(b.binCount);
  writeU16List(out, hullBinIndices);
  out.u32(hullBinTrailer), out.color(baseAmbient), out.color(alarmAmbient);
  out.u32(0), out.u32(0), out.u32(0);
  // A non-zero extensionValue is what tells that there is an extension; its form is 1, the value,
  // then the closing 0 that read checks.
  if (extensionValue)
    out.u32(1), out.u32(extensionValue), out.u32(0);
  else
    out.u32(0);
  return out.ok();
}

// Writes the set whether or not hasSecondaryCollision is set, so that decision is the caller's; an
// empty set gives the version and empty lists.
bool Interior::writeSecondaryCollision(Stream &stream) const
{
  DifWriter out(stream);
  const CollisionSet &c = secondaryCollision;
  out.u32(BodyVersion);
  out.list(c.convexHulls, [&](const ConvexHull &h) { writeHull(out, h); });
  out.bytes(c.hullEmitStrings);
  writeU32List(out, c.hullIndices);
  writeU16List(out, c.hullPlaneIndices);
  writeU32List(out, c.hullEmitStringIndices);
  writeU32List(out, c.hullSurfaceIndices);
  writeU16List(out, c.polyListPlanes);
  writeU32List(out, c.polyListPoints);
  out.bytes(c.polyListStrings);
  out.list(c.nullSurfaces, [&](const NullSurface &s) { writeNullSurface(out, s); });
  out.list(c.points, [&](const Point3F &p) { out.point(p); });
  out.list(c.planes, [&](const PlaneF &p) { out.plane(p); });
  writeU32List(out, c.windings);
  out.list(c.windingRanges, [&](const WindingRange &r) { out.u32(r.windingStart), out.u32(r.windingCount); });
  return out.ok();
}
