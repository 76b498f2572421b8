#include "game/fx/debris.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "game/dataBlockPtrType.h"
#include "game/gameConnection.h"
#include "game/gameManagers.h"

IMPLEMENT_CO_DATABLOCK_V1(DebrisData);
IMPLEMENT_CONOBJECT(Debris);

S32 TypeDebrisDataPtr = -1;
static DataBlockPtrType<DebrisData> gDebrisDataPtrType(&TypeDebrisDataPtr, "TypeDebrisDataPtr", "DebrisData");

void DebrisData::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Physical Properties");
  addField("lifetime", TypeF32, Offset(lifetime, DebrisData));
  endGroup("Physical Properties");
}

bool DebrisData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (lifetime < 0.0f || lifetime > 1000.0f) {
    Con::warnf("DebrisData(%s)::onAdd: lifetime invalid", getName());
    lifetime = 3.0f;
  }
  return true;
}

Debris::Debris()
{
  // A client-side object of its own: never ghosted.
  setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost);
}

void Debris::initPersistFields()
{
  // Only its own field: the lifetime left.
  addGroup("Misc");
  addField("lifetime", TypeF32, Offset(mLifetime, Debris));
  endGroup("Misc");
}

bool Debris::onNewDataBlock(GameBaseData *dataBlock)
{
  mDebrisData = dynamic_cast<DebrisData *>(dataBlock);
  if (!mDebrisData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

bool Debris::onAdd()
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection)
    return false;
  if (!mDebrisData && !onNewDataBlock(mDataBlock))
    return false;
  if (!Parent::onAdd())
    return false;
  mLifetime = mDebrisData->lifetime;
  connection->addObject(this);
  return true;
}

void Debris::advanceTime(F32 dt)
{
  if (EngineMain::isGamePaused())
    return;
  Parent::advanceTime(dt);
  mLifetime -= dt;
  if (mLifetime <= 0.0f) {
    mLifetime = 0.0f;
    return;
  }
  mVelocity.z -= 9.81f * dt;
  MatrixF render = getRenderTransform();
  render.setPosition(render.getPosition() + mVelocity * dt);
  setRenderTransform(render);
}

void Debris::processTick(const Move *move)
{
  Parent::processTick(move);
  setTransform(getRenderTransform());
  if (mLifetime <= 0.0f)
    deleteObject();
}
