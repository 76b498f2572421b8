/*
 * Carries the mission's directional lights from server to client. The server copies the setup that
 * fits its display device into the active fields and marks an update; packing turns the active
 * angles into a direction and sends it with the colours. The client stores what arrives, joins the
 * light set and refills one light record whenever registerLights runs. The light manager is handed
 * a pointer to that record, so onRemove must withdraw it before the object goes away.
 */
#include "terrain/sun.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "lightingSystem/missionLightingFilter.h"
#include "math/mMathFn.h"
#include "math/mathUtils.h"
#include "platform/displayDevice.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"

IMPLEMENT_CO_NETOBJECT_V1(Sun);
IMPLEMENT_CO_NETOBJECT_V1(ObjectSun);

namespace {

void clampColor(ColorF &c)
{
  auto clamp01 = [](F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  c.red = clamp01(c.red);
  c.green = clamp01(c.green);
  c.blue = clamp01(c.blue);
  c.alpha = clamp01(c.alpha);
}

// The channel order, red, green, blue, alpha, must stay the same as in readColor, since the stream
// carries no names.
void writeColor(BitStream *stream, const ColorF &c)
{
  stream->write(c.red);
  stream->write(c.green);
  stream->write(c.blue);
  stream->write(c.alpha);
}

void readColor(BitStream *stream, ColorF &c)
{
  stream->read(&c.red);
  stream->read(&c.green);
  stream->read(&c.blue);
  stream->read(&c.alpha);
}

} // namespace

Sun::Sun()
{
  mTypeMask = 0x10; // EnvironmentObjectType
  mNetFlags |= Ghostable | ScopeAlways;
  chooseSettings();
}

// The base constructor has already chosen from Sun's defaults, so the choice is repeated here once
// this class's own values are in place.
ObjectSun::ObjectSun()
{
  mAffectTerrain = false;
  mOpenGLAzimuth = mD3DAzimuth = -55.0f;
  mOpenGLElevation = mD3DElevation = 50.0f;
  mOpenGLColor = ColorF(0.65098f, 0.65098f, 0.65098f, 0.0f);
  mOpenGLAmbient = ColorF(0.3f, 0.301961f, 0.301961f, 0.0f);
  mD3DColor = ColorF(0.65098f, 0.65098f, 0.65098f, 0.0f);
  mD3DAmbient = ColorF(0.301961f, 0.301961f, 0.301961f, 0.0f);
  chooseSettings();
}

void Sun::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("affectTerrain", TypeBool, Offset(mAffectTerrain, Sun));
  addField("castsShadows", TypeBool, Offset(mCastsShadows, Sun));
  endGroup("Misc");
  addGroup("OpenGL Lighting");
  addField("openGLAzimuth", TypeF32, Offset(mOpenGLAzimuth, Sun));
  addField("openGLElevation", TypeF32, Offset(mOpenGLElevation, Sun));
  addField("openGLColor", TypeColorF, Offset(mOpenGLColor, Sun));
  addField("openGLAmbient", TypeColorF, Offset(mOpenGLAmbient, Sun));
  endGroup("OpenGL Lighting");
  addGroup("D3D Lighting");
  addField("D3DAzimuth", TypeF32, Offset(mD3DAzimuth, Sun));
  addField("D3DElevation", TypeF32, Offset(mD3DElevation, Sun));
  addField("D3DColor", TypeColorF, Offset(mD3DColor, Sun));
  addField("D3DAmbient", TypeColorF, Offset(mD3DAmbient, Sun));
  endGroup("D3D Lighting");
}

// Without a device, or with one that has no name, the answer is false and the OpenGL setup is
// used.
bool Sun::usesD3DSettings()
{
  DisplayDevice *device = Video::getCurrentDevice();
  return device && device->getName() && dStrcmp(device->getName(), "D3D") == 0;
}

// Clamping works on the active copies, so the setup fields keep the values that were entered: a
// red of 1.5 lights as 1 but stays 1.5 in its field. The angles are only copied here;
// directionFromAngles turns them into a vector.
void Sun::chooseSettings()
{
  const bool d3d = usesD3DSettings();
  mAzimuth = d3d ? mD3DAzimuth : mOpenGLAzimuth;
  mElevation = d3d ? mD3DElevation : mOpenGLElevation;
  mLightColor = d3d ? mD3DColor : mOpenGLColor;
  mLightAmbient = d3d ? mD3DAmbient : mOpenGLAmbient;
  mLightDirection.normalize();
  clampColor(mLightColor);
  clampColor(mLightAmbient);
}

void Sun::applyDeviceSettings()
{
  chooseSettings();
  setDirtyBits(UpdateMask);
}

bool Sun::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Only the server chooses a setup. A client object keeps the colours it was sent, whatever its
  // own display device is.
  if (isServerObject())
    applyDeviceSettings();
  else
    gClientLightManager().addToLightSet(this);
  return true;
}

void Sun::onRemove()
{
  if (isClientObject()) {
    LightManager &manager = gClientLightManager();
    manager.removeFromLightSet(this);
    // mRegistered is a member and dies with this object, so a slot still pointing at it would
    // dangle. Comparing pointers leaves a slot held by another sun alone.
    for (U32 i = 0; i < LightManager::SpecialLightCount; ++i)
      if (manager.getSpecialLight(i) == &mRegistered)
        manager.setSpecialLight(i, nullptr);
    manager.clearFrameLights();
  }
  Parent::onRemove();
}

void Sun::registerLights(LightManager *manager, bool lightingPass)
{
  mRegistered.mType = LightInfo::Vector;
  mRegistered.mDirection = mLightDirection;
  mRegistered.mColor = mLightColor;
  mRegistered.mAmbient = mLightAmbient;
  // The filter is given the record's colours, which were just copied afresh, so its changes do not
  // build up from call to call.
  MissionLightingFilter::apply(mRegistered.mColor, mRegistered.mAmbient, 0);
  mRegistered.mCastsShadows = mCastsShadows;
  mRegistered.mAffectTerrain = mAffectTerrain;
  if (lightingPass) {
    // Overrides the copy only; the next call sets it from mCastsShadows again.
    mRegistered.mCastsShadows = true;
    manager->addLight(&mRegistered);
  } else {
    installSpecialLight(manager);
  }
}

void Sun::installSpecialLight(LightManager *manager) { manager->setSpecialLight(0, &mRegistered); }

// A slot of its own lets this light stand beside Sun's instead of replacing it.
void ObjectSun::installSpecialLight(LightManager *manager) { manager->setSpecialLight(1, &mRegistered); }

void Sun::inspectPostApply() { applyDeviceSettings(); }

// Angles outside the range are clamped, not wrapped: an azimuth of 370 counts as 359, not 10. The
// vector is negated because the light travels the opposite way to where the angles point.
Point3F Sun::directionFromAngles() const
{
  const F32 azimuth = mAzimuth < 0.0f ? 0.0f : (mAzimuth > 359.0f ? 359.0f : mAzimuth);
  const F32 elevation = mElevation < -360.0f ? -360.0f : (mElevation > 360.0f ? 360.0f : mElevation);
  Point3F direction;
  mVectorFromAngles(direction, mDegToRad(azimuth), mDegToRad(elevation));
  return -direction;
}

U32 Sun::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 rest = Parent::packUpdate(connection, mask, stream);
  // The flag is written even when nothing changed, because unpackUpdate reads it every time.
  if (stream->writeFlag(mask & UpdateMask)) {
    const Point3F direction = directionFromAngles();
    stream->write(direction.x);
    stream->write(direction.y);
    stream->write(direction.z);
    writeColor(stream, mLightColor);
    writeColor(stream, mLightAmbient);
    stream->writeFlag(mCastsShadows);
    stream->write(mOpenGLAzimuth);
    stream->write(mOpenGLElevation);
    writeColor(stream, mOpenGLColor);
    writeColor(stream, mOpenGLAmbient);
    stream->write(mD3DAzimuth);
    stream->write(mD3DElevation);
    writeColor(stream, mD3DColor);
    writeColor(stream, mD3DAmbient);
    stream->writeFlag(mAffectTerrain);
  }
  return rest;
}

// Reads must follow packUpdate's order exactly. The active angles are not in the stream; their
// result arrives as the direction.
void Sun::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  stream->read(&mLightDirection.x);
  stream->read(&mLightDirection.y);
  stream->read(&mLightDirection.z);
  readColor(stream, mLightColor);
  readColor(stream, mLightAmbient);
  mCastsShadows = stream->readFlag();
  stream->read(&mOpenGLAzimuth);
  stream->read(&mOpenGLElevation);
  readColor(stream, mOpenGLColor);
  readColor(stream, mOpenGLAmbient);
  stream->read(&mD3DAzimuth);
  stream->read(&mD3DElevation);
  readColor(stream, mD3DColor);
  readColor(stream, mD3DAmbient);
  mAffectTerrain = stream->readFlag();
}

ConsoleMethod(Sun, applySunChanges, void, 2, 2, "") { object->inspectPostApply(); }

// The direction its light travels (unit), as the scene is lit with it.
ConsoleMethod(Sun, getLightDirection, const char *, 2, 2, "()")
{
  const Point3F &d = object->getDirection();
  // A float printed with %g takes at most 12 characters, as in -1.23457e-05, so three of them with
  // two spaces and the terminator need 39 bytes.
  char *out = Con::getReturnBuffer(64);
  dSprintf(out, 64, "%g %g %g", d.x, d.y, d.z);
  return out;
}
