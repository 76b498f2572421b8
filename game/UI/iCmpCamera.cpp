/*
 * Applies camera setting changes and carries them over the network: the setters store a value and
 * mark its dirty bit, packUpdate sends the field of view and speed under those bits, and
 * unpackUpdate reads them back in the same order.
 */
#include "game/UI/iCmpCamera.h"

#include "core/bitStream.h"

namespace KVG {

void writeFloatBits(BitStream *stream, F32 value)
{
  U32 bits;
  // Copying the bits sends the float exactly and breaks no aliasing rule.
  dMemcpy(&bits, &value, sizeof(bits));
  stream->write(bits);
}

F32 readFloatBits(BitStream *stream)
{
  U32 bits = 0;
  stream->read(&bits);
  F32 value;
  dMemcpy(&value, &bits, sizeof(value));
  return value;
}

void ICmpCamera::SetPosition(const Point3F &position)
{
  if (position == mPosition)
    return;
  mPosition = position;
  setDirtyBits(PositionMask);
}

void ICmpCamera::SetRotation(const Point3F &rotation)
{
  if (rotation == mRotation)
    return;
  mRotation = rotation;
  setDirtyBits(RotationMask);
}

// Marks only what changed: a new yaw at the same position goes through SetRotation and marks 4,
// while a change of both marks 2 | 4 = 6.
void ICmpCamera::SetTransform(const Point3F &position, const Point3F &rotation)
{
  if (position == mPosition) {
    SetRotation(rotation);
    return;
  }
  if (rotation == mRotation) {
    SetPosition(position);
    return;
  }
  mPosition = position;
  mRotation = rotation;
  setDirtyBits(PositionMask | RotationMask);
}

void ICmpCamera::SetFov(F32 fov)
{
  if (isGhost())
    return;
  mFov = fov;
  setDirtyBits(FovMask);
}

void ICmpCamera::SetSpeed(F32 speed)
{
  mSpeed = speed;
  setDirtyBits(SpeedMask);
}

U32 ICmpCamera::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retry = Parent::packUpdate(connection, mask, stream);
  stream->writeFlag(mask & PositionMask);
  stream->writeFlag(mask & RotationMask);
  if (stream->writeFlag(mask & FovMask))
    writeFloatBits(stream, mFov);
  if (stream->writeFlag(mask & SpeedMask))
    writeFloatBits(stream, mSpeed);
  return retry;
}

void ICmpCamera::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // These two flags carry no value, but they must be read to keep the next two in step.
  stream->readFlag();
  stream->readFlag();
  if (stream->readFlag())
    mFov = readFloatBits(stream);
  if (stream->readFlag())
    mSpeed = readFloatBits(stream);
}

} // namespace KVG
