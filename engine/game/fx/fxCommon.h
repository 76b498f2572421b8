// What the effect objects share: the type-mask bits they test and the wire
// form of a data block reference (a flag and, when set, the id - 3 in 12
// bits).
#pragma once

#include "console/sim/simBase.h"
#include <cmath>

#include "core/bitStream.h"
#include "math/mPoint.h"

namespace FxTypes {
enum : U32 {
  EnvironmentObjectType = 0x10,
  TerrainObjectType = 0x20,
  WaterObjectType = 0x40,
  InteriorObjectType = 0x80,
};
} // namespace FxTypes

// The block's id, or the id kept from the wire when the block is not there.
inline void writeFxDataBlockRef(BitStream *stream, const SimObject *block, S32 keptId = 0)
{
  const S32 id = block ? S32(block->getId()) : keptId;
  if (stream->writeFlag(id >= S32(Sim::DataBlockObjectIdFirst) && id <= S32(Sim::DataBlockObjectIdLast)))
    stream->writeInt(id - S32(Sim::DataBlockObjectIdFirst), 12);
}

// The id, or 0 without the flag.
inline S32 readFxDataBlockRef(BitStream *stream)
{
  return stream->readFlag() ? stream->readInt(12) + S32(Sim::DataBlockObjectIdFirst) : 0;
}

// A block of the class by its id; null when there is none of that class.
template <class T> T *findFxDataBlock(S32 id)
{
  return id != 0 ? dynamic_cast<T *>(Sim::findObjectById(SimObjectId(id))) : nullptr;
}

// v turned about the unit axis by -angle (radians) in the right-hand sense:
// the turn of the effects' rotations, whose axis-angle matrix is the
// transpose of the usual one.
inline Point3F fxRotate(const Point3F &v, const Point3F &axis, F32 angle)
{
  const F32 c = std::cos(-angle), s = std::sin(-angle);
  return v * c + mCross(axis, v) * s + axis * (mDot(axis, v) * (1.0f - c));
}
