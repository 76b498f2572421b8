// What the effect objects share: the type-mask bits they test and the wire
// form of a data block reference (a flag and, when set, the id - 3 in 12
// bits).
#pragma once

#include "console/sim/simBase.h"
#include <cmath>

#include "core/bitStream.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "sim/objectTypes.h"

class ParticleEmitter;
class ParticleEmitterData;
class SceneObject;
class SceneState;
class TSShapeInstance;

namespace FxTypes {
enum : U32 {
  EnvironmentObjectType = 0x10,
  WaterObjectType = 0x40,
  InteriorObjectType = 0x80,
};
using ::TerrainObjectType;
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

// Queues the object's one translucent image, sorted by its position and
// then by the key (its data block, or none).
void insertFxRenderImage(SceneState *state, SceneObject *obj, const void *sortKey = nullptr);

// Starts one emitter for every block in the list (a slot without a block
// stays empty); one that does not register is warned about with the owner
// block's name and left out.
void startFxEmitters(SimObjectPtr<ParticleEmitter> *emitters, ParticleEmitterData *const *blocks, U32 count,
                     const char *owner);

// Lets every emitter of the list play out its particles, and empties it.
void releaseFxEmitters(SimObjectPtr<ParticleEmitter> *emitters, U32 count);

// Draws the shape in the render begun with the viewport, fogged when whole,
// faded by fog and fade otherwise, and ends the render.
void renderFxShape(TSShapeInstance *shape, SceneState *state, const RectI &viewport, F32 fog, F32 fade);
