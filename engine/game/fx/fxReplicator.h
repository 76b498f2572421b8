// What the foliage and shape replicators share: the elliptic ring they
// scatter over, the surfaces an item may stand on, the seeded ray-cast
// placement and the placement rings the editor shows.
#pragma once

#include "console/core/consoleObject.h"
#include "collision/collision.h"
#include "math/mColor.h"
#include "math/mMatrix.h"
#include "math/mRandom.h"

class Container;
class BitStream;

struct fxReplicaArea {
  S32 innerRadiusX = 0, innerRadiusY = 0, outerRadiusX = 128, outerRadiusY = 128;
  bool allowOnTerrain = true, allowOnInteriors = true, allowOnStatics = true;
  bool allowOnWater = false, allowWaterSurface = false;
  S32 allowedTerrainSlope = 90;

  bool anyAllowed() const { return allowOnTerrain || allowOnInteriors || allowOnStatics || allowOnWater; }
  // The larger outer radius, read as unsigned.
  U32 outerRadius() const { return getMax(U32(outerRadiusX), U32(outerRadiusY)); }
  // Up to retries attempts (none for 0 or less), each three draws, a ray
  // from 2000 down to -2000 and the surface and slope tests; the accepted
  // hit, or false.
  bool findPlace(MRandomLCG &random, const MatrixF &transform, Container &container, S32 retries, RayHit &hit) const;
  // One attempt at the ring point.
  bool tryPoint(const Point3F &point, Container &container, RayHit &hit) const;

  void writeRadii(BitStream *stream) const;
  void readRadii(BitStream *stream);
  void writeRestrictions(BitStream *stream) const;
  void readRestrictions(BitStream *stream);
};

// A colour as four bytes (each channel x 255).
void writeReplicaColour(BitStream *stream, const ColorF &colour);
void readReplicaColour(BitStream *stream, ColorF &colour);

// The fields of the ring and the surfaces, in the replicators' order, for a
// class whose area member is at offset base.
void addReplicaRadiusFields(S32 base);
void addReplicaRestrictionFields(S32 base, bool withTail);

// The inner and outer rings, each a strip of 360 one-degree steps from the
// start angle with the alpha rising along it, between -height/2 and height/2
// in the current model-view.
void drawPlacementRings(const fxReplicaArea &area, const ColorF &colour, S32 height, S32 startAngle);
