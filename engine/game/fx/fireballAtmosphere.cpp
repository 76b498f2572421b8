/*
 * Turns a per-minute rate into falling debris around the local camera. The server object packs its
 * settings into the initial update, and the ghost reads them back in the same order. On the
 * client, advanceTime gathers time and calls dropFireball, which finds the camera through the
 * server connection, has aimFireball choose a landing point and a flight, and registers one Debris
 * with them. The debris block travels as an id and becomes a pointer in the data block's onAdd.
 */
#include "game/fx/fireballAtmosphere.h"

#include <cmath>

#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/debris.h"
#include "game/fx/fxCommon.h"
#include "game/gameConnection.h"
#include "math/mRandom.h"
#include "math/mathUtils.h"

IMPLEMENT_CO_DATABLOCK_V1(FireballAtmosphereData);
IMPLEMENT_CO_NETOBJECT_V1(FireballAtmosphere);

S32 TypeFireballAtmosphereDataPtr = -1;
static DataBlockPtrType<FireballAtmosphereData> gFireballAtmosphereDataPtrType(
    &TypeFireballAtmosphereDataPtr, "TypeFireballAtmosphereDataPtr", "FireballAtmosphereData");

void FireballAtmosphereData::initPersistFields()
{
  Parent::initPersistFields();
  addField("fireball", TypeDebrisDataPtr, Offset(fireball, FireballAtmosphereData));
}

bool FireballAtmosphereData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A block unpacked from the wire has the id but no pointer, so the lookup happens here. An id
  // that finds nothing is logged, yet the add still succeeds and fireball stays null.
  if (!fireball && fireballId != 0 && !(fireball = findFxDataBlock<DebrisData>(fireballId)))
    Con::errorf("FireballAtmosphereData::preload: Invalid packet, bad datablockId(fireball): 0x%x", fireballId);
  return true;
}

void FireballAtmosphereData::packData(BitStream *stream)
{
  Parent::packData(stream);
  writeFxDataBlockRef(stream, fireball, fireballId);
}

void FireballAtmosphereData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  fireballId = readFxDataBlockRef(stream);
}

FireballAtmosphere::FireballAtmosphere()
{
  addNetFlags(Ghostable | ScopeAlways);
  allowBlocklessGhost();
}

void FireballAtmosphere::initPersistFields()
{
  Parent::initPersistFields();
  addField("dropRadius", TypeF32, Offset(dropRadius, FireballAtmosphere));
  addField("dropsPerMinute", TypeF32, Offset(dropsPerMinute, FireballAtmosphere));
  addField("minDropAngle", TypeF32, Offset(minDropAngle, FireballAtmosphere));
  addField("maxDropAngle", TypeF32, Offset(maxDropAngle, FireballAtmosphere));
  addField("startVelocity", TypeF32, Offset(startVelocity, FireballAtmosphere));
  addField("dropHeight", TypeF32, Offset(dropHeight, FireballAtmosphere));
  addField("dropDir", TypePoint3F, Offset(dropDir, FireballAtmosphere));
}

bool FireballAtmosphere::onNewDataBlock(GameBaseData *dataBlock)
{
  mAtmosphereData = dynamic_cast<FireballAtmosphereData *>(dataBlock);
  if (!mAtmosphereData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

bool FireballAtmosphere::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isBlocklessGhost())
    return true;
  // The speed goes into the data block itself, not a copy, so it holds for other debris made from
  // that block too.
  if (mAtmosphereData && mAtmosphereData->fireball)
    mAtmosphereData->fireball->terminalVelocity = startVelocity;
  dropDir.normalize();
  mObjBox = Box3F(Point3F(-1e6f, -1e6f, -1e6f), Point3F(1e6f, 1e6f, 1e6f));
  resetWorldBox();
  addToScene();
  return true;
}

void FireballAtmosphere::onRemove()
{
  removeFromScene();
  Parent::onRemove();
}

U32 FireballAtmosphere::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // unpackUpdate reads these nine floats by position, with maxDropAngle ahead of minDropAngle, so
  // a change of order has to be made in both lists.
  if (stream->writeFlag(mask & InitialUpdateMask))
    for (F32 v : {dropRadius, dropsPerMinute, maxDropAngle, minDropAngle, startVelocity, dropHeight, dropDir.x,
                  dropDir.y, dropDir.z})
      stream->write(v);
  return retMask;
}

void FireballAtmosphere::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    for (F32 *v : {&dropRadius, &dropsPerMinute, &maxDropAngle, &minDropAngle, &startVelocity, &dropHeight,
                   &dropDir.x, &dropDir.y, &dropDir.z})
      stream->read(v);
}

bool FireballAtmosphere::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // Never drawn: only the state is noted.
  takeRenderPass(state, stateKey);
  return false;
}

void FireballAtmosphere::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  // The negated test also turns away a NaN rate, and it keeps zero out of the division below.
  if (isServerObject() || !(dropsPerMinute > 0.0f))
    return;
  mElapsed += dt;
  const F32 period = 60.0f / dropsPerMinute;
  // One call drops at most one fireball and keeps the remainder: at 3 drops a minute the period is
  // 20 s, so 20.5 s gathered leaves 0.5 s towards the next.
  if (mElapsed > period) {
    mElapsed -= period;
    dropFireball();
  }
}

bool FireballAtmosphere::aimFireball(const Point3F &camera, Point3F &start, Point3F &velocity)
{
  Point3F dir;
  mRandomDirectionInCone(dir, dropDir, minDropAngle, maxDropAngle, 0.0f, 360.0f);
  velocity = dir * startVelocity;
  Point3F offset;
  // A cone of exactly 90 degrees about straight down leaves horizontal directions, so the offset
  // moves the landing point sideways and not in height.
  mRandomDirectionInCone(offset, Point3F(0, 0, -1), 90.0f, 90.0f, 0.0f, 360.0f);
  const F32 distance = (0.1f + 0.9f * gGlobalRandom.randF()) * dropRadius;
  // A flight with no vertical speed never reaches the ground.
  if (!(std::fabs(velocity.z) > 1e-6f))
    return false;
  // For a downward flight t is negative, which traces the path back from the landing point. With
  // velocity (10, 0, -20) and dropHeight 500, t is -25: the start lies 250 back in x and at z =
  // 500, measured from world zero and not from the camera.
  const F32 t = dropHeight / velocity.z;
  start.set(camera.x + offset.x * distance + t * velocity.x, camera.y + offset.y * distance + t * velocity.y,
            velocity.z * t);
  return true;
}

void FireballAtmosphere::dropFireball()
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  MatrixF eye;
  if (!connection || !connection->getControlCameraTransform(0.0f, &eye))
    return;
  Point3F camera, start, velocity;
  eye.getColumn(3, camera);
  if (!aimFireball(camera, start, velocity))
    return;
  Debris *debris = new Debris;
  if (mAtmosphereData && mAtmosphereData->fireball)
    debris->onNewDataBlock(mAtmosphereData->fireball);
  // A debris that did not register is still this method's to delete, and it is not counted in
  // mDrops.
  if (!debris->registerObject()) {
    delete debris;
    return;
  }
  debris->setPositionAndVelocity(start, velocity);
  mDrops++;
}
