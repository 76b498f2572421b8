#include "game/shapeBase.h"

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/crc.h"

IMPLEMENT_CO_DATABLOCK_V1(ShapeBaseData);
IMPLEMENT_CO_NETOBJECT_V1(ShapeBase);

U32 renderFrameNumber = 0;

void ShapeBaseData::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Camera");
  addField("cameraDefaultFov", TypeF32, Offset(cameraDefaultFov, ShapeBaseData));
  addField("cameraMinFov", TypeF32, Offset(cameraMinFov, ShapeBaseData));
  addField("cameraMaxFov", TypeF32, Offset(cameraMaxFov, ShapeBaseData));
  addField("firstPersonOnly", TypeBool, Offset(firstPersonOnly, ShapeBaseData));
  addField("useEyePoint", TypeBool, Offset(useEyePoint, ShapeBaseData));
  endGroup("Camera");
}

ShapeBase::ShapeBase() { mTypeMask |= 4; } // $TypeMasks::ShapeBaseObjectType

bool ShapeBase::onNewDataBlock(GameBaseData *dataBlock)
{
  if (!Parent::onNewDataBlock(dataBlock))
    return false;
  mShapeData = dynamic_cast<ShapeBaseData *>(dataBlock);
  return true;
}

void ShapeBase::getCameraTransform(F32 *, MatrixF *transform) { *transform = getTransform(); }

U32 ShapeBase::getPacketDataChecksum(GameConnection *connection)
{
  static U8 buffer[1500];
  BitStream stream(buffer, sizeof(buffer));
  writePacketData(connection, &stream);
  const U32 bytes = stream.getPosition();
  const U32 crc = calculateCrc(buffer, S32(bytes), 0xFFFFFFFFu);
  dMemset(buffer, 0, bytes);
  return crc;
}
