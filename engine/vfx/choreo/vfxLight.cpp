/*
 * Describes a light in a data block and feeds a per-frame copy of it to the light manager. The
 * server's preload adjusts the record, packData and unpackData carry it to the client, and
 * onNewDataBlock ties a vfxLight to it. In a frame, registerLights calls buildLight, which starts
 * again from the block's record and applies position, fade and direction. The block's own record
 * is left untouched, so many lights can share it.
 */
#include "vfx/choreo/vfxLight.h"

#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/dataBlockPtrType.h"
#include "game/gameConnection.h"
#include "vfx/choreo/vfxEffectData.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxLightData);
IMPLEMENT_CO_NETOBJECT_V1(vfxLight);

S32 TypevfxLightDataPtr = -1;
static DataBlockPtrType<vfxLightData> gLightDataPtr(&TypevfxLightDataPtr, "TypevfxLightDataPtr", "vfxLightData");

namespace {
const EnumTable::Enums gTypeEnums[] = {
  {LightInfo::Point, "Point"},       {LightInfo::Spot, "Spot"},
  {LightInfo::Vector, "Vector"},     {LightInfo::Ambient, "Ambient"},
  {LightInfo::LKStaticPoint, "LKStaticPoint"}, {LightInfo::LKStaticSpot, "LKStaticSpot"},
};
// The count must match the rows of gTypeEnums.
const EnumTable gTypeTable(6, gTypeEnums);

// Column 0 is the full name the light record holds in the end; column 1 is the short name a script
// may give instead, which preload swaps for the full one.
const char *const gModelNames[6][2] = {
  {"LK - Original Advanced (Vovedero Doro)", "Original Advanced"},
  {"LK - Original Stock (Vovedero Doro)", "Original Stock"},
  {"LK - Inverse Square (Vovedero Doro)", "Inverse Square"},
  {"LK - Inverse Square Fast Falloff (Vovedero Doro)", "Inverse Square Fast Falloff"},
  {"LK - Near Linear (Vovedero Doro)", "Near Linear"},
  {"LK - Near Linear Fast Falloff (Vovedero Doro)", "Near Linear Fast Falloff"},
};
} // namespace

vfxLightData::vfxLightData()
{
  light.mType = LightInfo::Point;
  light.mDirection.set(0, 0, -1);
  light.mColor.set(0, 0, 0, 1);
  light.mAmbient.set(0, 0, 0, 1);
  light.mRadius = 0;
  light.mSpotAngle = 90;
  light.mCastsShadows = false;
  light.mLocalAmbientAmount = 0;
  light.mSmoothSpotLight = false;
  light.mDoubleSidedAmbient = false;
  light.mUseNormals = true;
  light.mDiffuseRestrictZone = false;
  light.mAmbientRestrictZone = false;
  // Row 4 is the "Near Linear" model, so reordering the table changes the default.
  light.mLightingModelName = StringTable->insert(gModelNames[4][0]);
}

void vfxLightData::initPersistFields()
{
  Parent::initPersistFields();
  // Keeps the names from being inserted again if the fields are set up more than once.
  static bool interned = false;
  if (!interned) {
    for (const auto &names : gModelNames) {
      StringTable->insert(names[0]);
      StringTable->insert(names[1]);
    }
    interned = true;
  }
  addField("type", TypeEnum, Offset(light.mType, vfxLightData), 1, &gTypeTable);
  addField("direction", TypePoint3F, Offset(light.mDirection, vfxLightData));
  addField("color", TypeColorF, Offset(light.mColor, vfxLightData));
  addField("ambientColor", TypeColorF, Offset(light.mAmbient, vfxLightData));
  addField("radius", TypeF32, Offset(light.mRadius, vfxLightData));
  addField("madeForLegacyLighting", TypeBool, Offset(madeForLegacyLighting, vfxLightData));
  addField("lkSpotAngle", TypeF32, Offset(light.mSpotAngle, vfxLightData));
  addField("lkCastsShadows", TypeBool, Offset(light.mCastsShadows, vfxLightData));
  addField("lkLocalAmbientAmount", TypeF32, Offset(light.mLocalAmbientAmount, vfxLightData));
  addField("lkSmoothSpotLight", TypeBool, Offset(light.mSmoothSpotLight, vfxLightData));
  addField("lkDoubleSidedAmbient", TypeBool, Offset(light.mDoubleSidedAmbient, vfxLightData));
  addField("lkUseNormals", TypeBool, Offset(light.mUseNormals, vfxLightData));
  addField("lkDiffuseRestrictZone", TypeBool, Offset(light.mDiffuseRestrictZone, vfxLightData));
  addField("lkAmbientRestrictZone", TypeBool, Offset(light.mAmbientRestrictZone, vfxLightData));
  addField("lkLightingModelName", TypeString, Offset(light.mLightingModelName, vfxLightData));
}

bool vfxLightData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // The client receives the adjusted record over the wire. Halving there as well would take a red
  // of 0.8 to 0.2 instead of 0.4.
  if (!server)
    return true;
  if (madeForLegacyLighting) {
    light.mColor.red *= 0.5f;
    light.mColor.green *= 0.5f;
    light.mColor.blue *= 0.5f;
  }
  // Whole names are compared, so "Inverse Square" doesn't match "Inverse Square Fast Falloff". A
  // full or unknown name matches no short one and stays as it is.
  if (light.mLightingModelName)
    for (const auto &names : gModelNames)
      if (!dStrcmp(light.mLightingModelName, names[1]))
        light.mLightingModelName = StringTable->insert(names[0]);
  return true;
}

void vfxLightData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Three bits carry 0 to 7, so a new light type must stay within that range.
  stream->writeInt(S32(light.mType), 3);
  // The order here must be the same as in unpackData. The alphas of both colours are not sent, so
  // the client keeps the 1 set by the constructor.
  for (const F32 v : {light.mDirection.x, light.mDirection.y, light.mDirection.z, light.mColor.red, light.mColor.green,
                      light.mColor.blue, light.mAmbient.red, light.mAmbient.green, light.mAmbient.blue, light.mRadius,
                      light.mSpotAngle})
    stream->write(v);
  vfxWire::writeBool(stream, light.mCastsShadows);
  stream->write(light.mLocalAmbientAmount);
  vfxWire::writeBool(stream, light.mSmoothSpotLight);
  vfxWire::writeBool(stream, light.mDoubleSidedAmbient);
  stream->writeString(light.mLightingModelName ? light.mLightingModelName : "");
  vfxWire::writeBool(stream, light.mUseNormals);
  vfxWire::writeBool(stream, light.mDiffuseRestrictZone);
  vfxWire::writeBool(stream, light.mAmbientRestrictZone);
}

void vfxLightData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  const S32 type = stream->readInt(3);
  // A value past the last known type falls back to a point light, so the cast never makes an
  // unlisted type from a larger number.
  light.mType = type <= LightInfo::LKStaticSpot ? LightInfo::Type(type) : LightInfo::Point;
  for (F32 *v : {&light.mDirection.x, &light.mDirection.y, &light.mDirection.z, &light.mColor.red,
                 &light.mColor.green, &light.mColor.blue, &light.mAmbient.red, &light.mAmbient.green,
                 &light.mAmbient.blue, &light.mRadius, &light.mSpotAngle})
    stream->read(v);
  light.mCastsShadows = vfxWire::readBool(stream);
  stream->read(&light.mLocalAmbientAmount);
  light.mSmoothSpotLight = vfxWire::readBool(stream);
  light.mDoubleSidedAmbient = vfxWire::readBool(stream);
  vfxWire::readString(stream, light.mLightingModelName);
  light.mUseNormals = vfxWire::readBool(stream);
  light.mDiffuseRestrictZone = vfxWire::readBool(stream);
  light.mAmbientRestrictZone = vfxWire::readBool(stream);
}

// ---- the light object -------------------------------------------------------------------------

vfxLight::vfxLight() { setNetFlags((getNetFlags() & ~U32(Ghostable)) | IsGhost); }

bool vfxLight::onAdd()
{
  // Without a connection to a server the light refuses to be added, before the parent's set-up has
  // run.
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection || !Parent::onAdd())
    return false;
  addToScene();
  connection->addObject(this);
  gClientLightManager().addToLightSet(this);
  mInLightSet = true;
  return true;
}

void vfxLight::onRemove()
{
  // The flag is set only at the end of a successful onAdd, so a light that never joined the set is
  // not taken out of it.
  if (mInLightSet)
    gClientLightManager().removeFromLightSet(this);
  mInLightSet = false;
  removeFromScene();
  Parent::onRemove();
}

bool vfxLight::onNewDataBlock(GameBaseData *dataBlock)
{
  // A block of another type is refused before the parent sees it, and the light keeps the block it
  // had.
  auto *data = dynamic_cast<vfxLightData *>(dataBlock);
  if (!data || !Parent::onNewDataBlock(dataBlock))
    return false;
  mLightData = data;
  // Kept in the light's own space; buildLight turns it into world space each time.
  mDirection = data->light.mDirection;
  return true;
}

bool vfxLight::buildLight()
{
  if (!mEnabled || !mLightData)
    return false;
  // Copying the whole record first keeps the fade from building up: with a fade of 0.5, a red of
  // 0.8 gives 0.4 in every frame, not 0.4 and then 0.2.
  mLight = mLightData->light;
  mLight.mPos = getTransform().getPosition();
  // A fade of 0 still yields a light, only a black one; to leave it out altogether, clear
  // mEnabled.
  if (mFade < 1.0f) {
    for (ColorF *c : {&mLight.mColor, &mLight.mAmbient})
      c->set(c->red * mFade, c->green * mFade, c->blue * mFade, c->alpha * mFade);
  }
  // Only these types get a turned direction. mulV rotates without moving, as a direction needs,
  // and reads mDirection rather than its last result, so turns don't add up.
  if (mLight.mType == LightInfo::Spot || mLight.mType == LightInfo::Vector || mLight.mType == LightInfo::LKStaticSpot)
    getTransform().mulV(mDirection, mLight.mDirection);
  return true;
}

void vfxLight::registerLights(LightManager *manager, bool lightingPass)
{
  if (lightingPass || !buildLight())
    return;
  // The address passed is that of a member, which outlives this call as a local record would not.
  manager->addLight(&mLight);
}
