// ForceField: a named piece of BSP geometry of an interior resource with the
// names of the triggers that switch it and its colour. Read and freed with
// its resource; nothing draws or collides with it.
#pragma once

#include <vector>

#include "interior/interior.h"

class DifReader;
class DifWriter;

class ForceField {
public:
  struct Surface {
    U32 windingStart = 0;
    U32 cornerMask = 0;
    U16 planeIndex = 0;
    U8 windingCount = 0;
    U8 surfaceFlags = 0;
  };

  bool read(Stream &stream);
  bool write(Stream &stream) const;

  StringTableEntry name = nullptr;
  ColorF color;
  std::vector<StringTableEntry> triggerNames;
  Box3F boundingBox{0, 0, 0, 0, 0, 0};
  Point3F boundingSphereCenter{0, 0, 0};
  F32 boundingSphereRadius = 0.0f;
  std::vector<PlaneF> planes;
  std::vector<Point3F> points;
  std::vector<Interior::BSPNode> bspNodes;
  std::vector<Interior::BSPSolidLeaf> bspSolidLeaves;
  std::vector<U32> solidLeafSurfaces;
  bool preparedForRender = false;
  std::vector<U32> windings;
  std::vector<Surface> surfaces;

private:
  bool validate() const;
};
