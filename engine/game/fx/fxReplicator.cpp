/*
 * Turns a seeded random sequence into accepted surface hits: findPlace draws points on the ring
 * and hands each to tryPoint, which casts a vertical ray and checks surface type and slope. The
 * write and read helpers come in pairs that must keep the same order and widths, or everything
 * later in the stream is misread. The field helpers register the area's members on the class that
 * embeds it.
 */
#include "game/fx/fxReplicator.h"

#include <cmath>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "math/mMathFn.h"
#include "sim/objectTypes.h"
#include "sim/sceneObject.h"

namespace {
constexpr U32 kPlaceMask = 0xE1;   // static, terrain, water, interior
constexpr U32 kBedMask = 0xA1;     // the same without water
constexpr U32 kWaterType = 0x40;
constexpr U32 kInteriorType = 0x80;
} // namespace

bool fxReplicaArea::tryPoint(const Point3F &point, Container &container, RayHit &hit) const
{
  const Point3F top(point.x, point.y, 2000.0f), bottom(point.x, point.y, -2000.0f);
  if (!container.castRay(top, bottom, kPlaceMask, &hit) || !hit.object)
    return false;
  // An object is what its most specific bit says: terrain and the game's
  // shapes carry the static bit too.
  const U32 type = hit.object->getTypeMask();
  // The order of the tests matters: an interior with type 0x81 is judged by allowOnInteriors and
  // does not reach allowOnStatics, which covers what is left.
  const bool allowed = (type & TerrainObjectType)    ? allowOnTerrain
                       : (type & kInteriorType) ? allowOnInteriors
                       : (type & kWaterType)    ? allowOnWater
                                                : allowOnStatics;
  if (!allowed)
    return false;
  if ((type & kWaterType) && !allowWaterSurface) {
    // Water is allowed but not its surface, so a second ray that leaves water out looks for the
    // bed. The bed replaces the hit and the slope test uses its normal; no bed means no place.
    RayHit bed;
    if (!container.castRay(top, bottom, kBedMask, &bed))
      return false;
    hit = bed;
  }
  // sin(90 - slope) is the cosine of the slope, the least z a unit normal may have: 30 degrees
  // needs 0.866, and 0 needs level ground.
  return hit.normal.z >= std::sin(mDegToRad(90.0f - F32(allowedTerrainSlope)));
}

bool fxReplicaArea::findPlace(MRandomLCG &random, const MatrixF &transform, Container &container, S32 retries,
                              RayHit &hit) const
{
  // A rejected attempt has used up its three draws, so later results depend on how many failed.
  // The hit means something only when this returns true.
  for (S32 left = retries; left > 0; left--) {
    // The draw order is part of what a seed means. With radii from 0 to 128, draws of 0.5, 0.5 and
    // 0.25 give 64, 64 and 90 degrees, the local point (0, 64).
    const F32 rx = F32(innerRadiusX) + random.randF() * F32(outerRadiusX - innerRadiusX);
    const F32 ry = F32(innerRadiusY) + random.randF() * F32(outerRadiusY - innerRadiusY);
    const F32 angle = random.randF() * 6.2831855f;
    Point3F point(std::cos(angle) * rx, std::sin(angle) * ry, 0.0f);
    transform.mulP(point);
    if (tryPoint(point, container, hit))
      return true;
  }
  return false;
}

void fxReplicaArea::writeRadii(BitStream *stream) const
{
  for (S32 v : {innerRadiusX, innerRadiusY, outerRadiusX, outerRadiusY})
    stream->write(v);
}

void fxReplicaArea::readRadii(BitStream *stream)
{
  for (S32 *v : {&innerRadiusX, &innerRadiusY, &outerRadiusX, &outerRadiusY})
    stream->read(v);
}

void fxReplicaArea::writeRestrictions(BitStream *stream) const
{
  for (bool v : {allowOnTerrain, allowOnInteriors, allowOnStatics, allowOnWater, allowWaterSurface})
    stream->writeFlag(v);
  stream->write(allowedTerrainSlope);
}

void fxReplicaArea::readRestrictions(BitStream *stream)
{
  for (bool *v : {&allowOnTerrain, &allowOnInteriors, &allowOnStatics, &allowOnWater, &allowWaterSurface})
    *v = stream->readFlag();
  stream->read(&allowedTerrainSlope);
}

void writeReplicaColour(BitStream *stream, const ColorF &colour)
{
  // Clamping keeps the value within a byte and the added 0.5 rounds it: a channel of 0.5 becomes
  // 128 and reads back as about 0.502.
  for (F32 c : {colour.red, colour.green, colour.blue, colour.alpha})
    stream->write(U8(mClampF(c, 0.0f, 1.0f) * 255.0f + 0.5f));
}

void readReplicaColour(BitStream *stream, ColorF &colour)
{
  for (F32 *c : {&colour.red, &colour.green, &colour.blue, &colour.alpha}) {
    U8 v = 0;
    stream->read(&v);
    *c = F32(v) / 255.0f;
  }
}

void addReplicaRadiusFields(S32 base)
{
  ConsoleObject::addField("InnerRadiusX", TypeS32, base + Offset(innerRadiusX, fxReplicaArea));
  ConsoleObject::addField("InnerRadiusY", TypeS32, base + Offset(innerRadiusY, fxReplicaArea));
  ConsoleObject::addField("OuterRadiusX", TypeS32, base + Offset(outerRadiusX, fxReplicaArea));
  ConsoleObject::addField("OuterRadiusY", TypeS32, base + Offset(outerRadiusY, fxReplicaArea));
}

void addReplicaRestrictionFields(S32 base, bool withTail)
{
  ConsoleObject::addField("AllowOnTerrain", TypeBool, base + Offset(allowOnTerrain, fxReplicaArea));
  ConsoleObject::addField("AllowOnInteriors", TypeBool, base + Offset(allowOnInteriors, fxReplicaArea));
  ConsoleObject::addField("AllowOnStatics", TypeBool, base + Offset(allowOnStatics, fxReplicaArea));
  ConsoleObject::addField("AllowOnWater", TypeBool, base + Offset(allowOnWater, fxReplicaArea));
  ConsoleObject::addField("AllowWaterSurface", TypeBool, base + Offset(allowWaterSurface, fxReplicaArea));
  if (withTail)
    ConsoleObject::addField("AllowedTerrainSlope", TypeS32, base + Offset(allowedTerrainSlope, fxReplicaArea));
}

void drawPlacementRings(const fxReplicaArea &area, const ColorF &colour, S32 height, S32 startAngle)
{
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  auto ring = [&](F32 radiusX, F32 radiusY) {
    glBegin(GL_TRIANGLE_STRIP);
    // Each step adds a lower and an upper vertex, so the strip forms a wall. Alpha counts from the
    // start angle, 0.5 after 180 steps, so a caller that moves startAngle makes the bright end
    // travel round.
    for (S32 i = startAngle; i < startAngle + 360; i++) {
      const F32 angle = mDegToRad(-F32(i));
      const F32 x = std::cos(angle) * radiusX, y = std::sin(angle) * radiusY;
      glColor4f(colour.red, colour.green, colour.blue, F32(i - startAngle) / 360.0f);
      glVertex3f(x, y, -F32(height) / 2.0f);
      glVertex3f(x, y, F32(height) / 2.0f);
    }
    glEnd();
  };
  if (area.innerRadiusX || area.innerRadiusY)
    ring(F32(area.innerRadiusX), F32(area.innerRadiusY));
  if (area.outerRadiusX || area.outerRadiusY)
    ring(F32(area.outerRadiusX), F32(area.outerRadiusY));
  glDisable(GL_BLEND);
}
