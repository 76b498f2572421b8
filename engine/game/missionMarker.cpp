/*
 * Implements mission markers and spawn spheres, which are networked objects that enter the scene
 * only for editing. A marker joins the scene in onAdd when gEditingMission is set, or later
 * through onEditorEnable, and mAddedToScene records which state it is in. Changes set dirty bits,
 * and packUpdate turns each into a flagged block that unpackUpdate reads back in the same order.
 */
#include "game/missionMarker.h"

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"

bool gEditingMission = false;

IMPLEMENT_CO_DATABLOCK_V1(MissionMarkerData);
IMPLEMENT_CO_NETOBJECT_V1(MissionMarker);
IMPLEMENT_CO_NETOBJECT_V1(SpawnSphere);

MissionMarker::MissionMarker()
{
  mTypeMask |= StaticObjectType;
  mNetFlags |= Ghostable | ScopeAlways;
}

bool MissionMarker::onAdd()
{
  if (!Parent::onAdd() || !mDataBlock)
    return false;
  if (gEditingMission) {
    addToScene();
    mAddedToScene = true;
  }
  return true;
}

void MissionMarker::onRemove()
{
  // A marker that was never shown in an editor is not in the scene, so the removal depends on the
  // flag.
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
  Parent::onRemove();
}

void MissionMarker::inspectPostApply()
{
  Parent::inspectPostApply();
  setDirtyBits(PositionMask);
}

void MissionMarker::onEditorEnable()
{
  // The marker may already have been added by onAdd; the test keeps it from being added twice.
  if (!mAddedToScene) {
    addToScene();
    mAddedToScene = true;
  }
}

void MissionMarker::onEditorDisable()
{
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
}

bool MissionMarker::onNewDataBlock(GameBaseData *dataBlock)
{
  // Stored before the check, so a data block of another type leaves mMarkerData null as well as
  // failing the call.
  mMarkerData = dynamic_cast<MissionMarkerData *>(dataBlock);
  if (!mMarkerData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

void MissionMarker::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  setDirtyBits(PositionMask);
}

U32 MissionMarker::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // The parent's data comes first in the stream, and the bits it returns are handed on so that its
  // unsent state is not lost.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & PositionMask))
    writeTransformAndScale(stream, mObjToWorld, mObjScale);
  return retMask;
}

void MissionMarker::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    Point3F scale;
    readTransformAndScale(stream, mat, scale);
    // Called on SceneObject directly to bypass the override above, which would set PositionMask
    // again for a transform that has just been received.
    SceneObject::setTransform(mat);
    setScale(scale);
  }
}

void SpawnSphere::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Dimensions");
  addField("radius", TypeF32, Offset(mRadius, SpawnSphere));
  endGroup("Dimensions");
  addGroup("Weight");
  addField("sphereWeight", TypeF32, Offset(mSphereWeight, SpawnSphere));
  addField("indoorWeight", TypeF32, Offset(mIndoorWeight, SpawnSphere));
  addField("outdoorWeight", TypeF32, Offset(mOutdoorWeight, SpawnSphere));
  endGroup("Weight");
}

bool SpawnSphere::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isServerObject())
    setDirtyBits(UpdateSphereMask);
  return true;
}

void SpawnSphere::inspectPostApply()
{
  Parent::inspectPostApply();
  setDirtyBits(UpdateSphereMask);
}

U32 SpawnSphere::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The flag is written even when the bit is clear, because the reader always takes one. When set,
  // radius and the three weights follow in exactly the order unpackUpdate reads them.
  if (stream->writeFlag(mask & UpdateSphereMask)) {
    stream->write(mRadius);
    stream->write(mSphereWeight);
    stream->write(mIndoorWeight);
    stream->write(mOutdoorWeight);
  }
  return retMask;
}

void SpawnSphere::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mRadius);
    stream->read(&mSphereWeight);
    stream->read(&mIndoorWeight);
    stream->read(&mOutdoorWeight);
  }
}
