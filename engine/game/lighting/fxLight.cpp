/*
 * Implements a point light with an optional flare, whose colour, brightness, radius, rotation and
 * offset can follow strings of key letters. The data block carries the settings to clients, and
 * resetAnimation turns them into a rate for each channel, which animate needs. On the client,
 * registerLights calls animate and hands the result to the light manager; prepRenderImage queues
 * an image, and renderFlare later draws from the values animate left. Server changes travel under
 * UpdateMask, and unpackUpdate restarts the ghost's animation.
 */
#include "game/lighting/fxLight.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/gameConnection.h"
#include "game/missionMarker.h"
#include "game/shapeBase.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_CO_DATABLOCK_V1(fxLightData);
IMPLEMENT_CO_NETOBJECT_V1(fxLight);

namespace {
// The lights' icons and guides show while the world editor is awake.
const bool gEditorHookFilled = [] {
  // Runs during static initialisation and leaves a slot that is already filled alone.
  if (!lightingHooks().editorActive)
    lightingHooks().editorActive = [] { return gEditingMission; };
  return true;
}();
} // namespace

// ---- keys ---------------------------------------------------------------------

U32 LightKeys::countKeys(const char *keys) { return keys ? U32(std::strlen(keys)) : 0; }

// Turns a letter into its place in the alphabet, in either case: A is 0 and Z is 25. The count
// must be at least 1, since count - 1 would wrap round for an empty string.
static F32 keyOf(const char *keys, U32 index, U32 count)
{
  // An index past the end takes the last key.
  char c = keys[std::min(index, count - 1)];
  if (c >= 'a' && c <= 'z')
    c = char(c - 'a' + 'A');
  return F32(c - 65);
}

// Blends key i towards key j by f and maps the result onto min to max. The factor 0.04 is 1/25, so
// A gives min and Z gives max. For "AZA" with i 0, j 1, f 0.5, min 2 and max 10, the blend is
// 12.5, scaled to 0.5, and the result is 6. Characters other than letters are not limited and can
// land outside the range.
F32 LightKeys::keyValue(const char *keys, U32 i, U32 j, F32 f, F32 min, F32 max)
{
  const U32 count = countKeys(keys);
  if (!count)
    return min;
  const F32 ki = keyOf(keys, i, count), kj = keyOf(keys, j, count);
  return min + (max - min) * 0.04f * (f * (kj - ki) + ki);
}

// Zero, negative and NaN times all fail the comparison and become 0.1; a small one such as 0.05 is
// raised to 0.1.
F32 LightKeys::saneTime(F32 time) { return time > 0.0f ? std::max(time, 0.1f) : 0.1f; }

// Rewinds the channel and sets its speed in keys per second. The keys span one step fewer than
// their count, so 3 keys over 4 seconds give (3 - 1) / 4 = 0.5. A time of zero keeps the former
// rate.
void LightKeys::Channel::reset(U32 count, F32 time)
{
  elapsed = 0.0f;
  if (time != 0.0f)
    rate = (F32(count) - 1.0f) / time;
}

// Moves the channel on and returns the two keys around the new position and the blend between
// them. With rate 0.5 and time 4, an elapsed 3 gives position 1.5: i 1, j 2, f 0.5 when blending,
// or i and j both 1 and f 0 when stepping.
void LightKeys::Channel::advance(F32 dt, F32 time, bool lerp, U32 &i, U32 &j, F32 &f)
{
  time = saneTime(time);
  elapsed += dt;
  // Only a time beyond the end wraps, so the last key itself is reached; with time 4, 4.5 becomes
  // 0.5.
  if (elapsed > time)
    elapsed = std::fmod(elapsed, time); // the same as taking time away until it fits
  // An empty key string gives a negative rate, and converting a negative float to unsigned is
  // undefined, so the position stops at 0.
  const F32 position = std::max(0.0f, elapsed * rate);
  i = U32(std::floor(position));
  if (lerp) {
    // On a whole position j equals i and f is 0, so the key's exact value comes out.
    j = U32(std::ceil(position));
    f = position - F32(i);
  } else {
    j = i;
    f = 0.0f;
  }
}

// ---- the data block ---------------------------------------------------------------

fxLightData::fxLightData()
{
  mFlareBitmap = StringTable->insert("");
  // Rises from the minimum to the maximum and back, so the loop closes without a jump.
  mRedKeys = mGreenKeys = mBlueKeys = mBrightnessKeys = mRadiusKeys = mOffsetKeys = mRotationKeys =
      StringTable->insert("AZA");
}

void fxLightData::initPersistFields()
{
  Parent::initPersistFields();
  addField("LightOn", TypeBool, Offset(mLightOn, fxLightData));
  addField("Radius", TypeF32, Offset(mRadius, fxLightData));
  addField("Brightness", TypeF32, Offset(mBrightness, fxLightData));
  addField("Colour", TypeColorF, Offset(mColour, fxLightData));
  addField("FlareOn", TypeBool, Offset(mFlareOn, fxLightData));
  addField("FlareTP", TypeBool, Offset(mFlareTP, fxLightData));
  addField("FlareBitmap", TypeFilename, Offset(mFlareBitmap, fxLightData));
  addField("FlareColour", TypeColorF, Offset(mFlareColour, fxLightData));
  addField("ConstantSizeOn", TypeBool, Offset(mConstantSizeOn, fxLightData));
  addField("ConstantSize", TypeF32, Offset(mConstantSize, fxLightData));
  addField("NearSize", TypeF32, Offset(mNearSize, fxLightData));
  addField("FarSize", TypeF32, Offset(mFarSize, fxLightData));
  addField("NearDistance", TypeF32, Offset(mNearDistance, fxLightData));
  addField("FarDistance", TypeF32, Offset(mFarDistance, fxLightData));
  addField("FadeTime", TypeF32, Offset(mFadeTime, fxLightData));
  // setBlend gives the meaning of 0, 1 and 2; resetAnimation turns any other number into 0.
  addField("BlendMode", TypeS32, Offset(mBlendMode, fxLightData));
  // The script names of the five switches begin with Anim, while the members begin with mUse.
  addField("AnimColour", TypeBool, Offset(mUseColour, fxLightData));
  addField("AnimBrightness", TypeBool, Offset(mUseBrightness, fxLightData));
  addField("AnimRadius", TypeBool, Offset(mUseRadius, fxLightData));
  addField("AnimOffsets", TypeBool, Offset(mUseOffsets, fxLightData));
  addField("AnimRotation", TypeBool, Offset(mUseRotation, fxLightData));
  addField("LinkFlare", TypeBool, Offset(mLinkFlare, fxLightData));
  addField("LinkFlareSize", TypeBool, Offset(mLinkFlareSize, fxLightData));
  addField("MinColour", TypeColorF, Offset(mMinColour, fxLightData));
  addField("MaxColour", TypeColorF, Offset(mMaxColour, fxLightData));
  addField("MinBrightness", TypeF32, Offset(mMinBrightness, fxLightData));
  addField("MaxBrightness", TypeF32, Offset(mMaxBrightness, fxLightData));
  addField("MinRadius", TypeF32, Offset(mMinRadius, fxLightData));
  addField("MaxRadius", TypeF32, Offset(mMaxRadius, fxLightData));
  addField("StartOffset", TypePoint3F, Offset(mStartOffset, fxLightData));
  addField("EndOffset", TypePoint3F, Offset(mEndOffset, fxLightData));
  addField("MinRotation", TypeF32, Offset(mMinRotation, fxLightData));
  addField("MaxRotation", TypeF32, Offset(mMaxRotation, fxLightData));
  addField("SingleColourKeys", TypeBool, Offset(mSingleColourKeys, fxLightData));
  addField("RedKeys", TypeString, Offset(mRedKeys, fxLightData));
  addField("GreenKeys", TypeString, Offset(mGreenKeys, fxLightData));
  addField("BlueKeys", TypeString, Offset(mBlueKeys, fxLightData));
  addField("BrightnessKeys", TypeString, Offset(mBrightnessKeys, fxLightData));
  addField("RadiusKeys", TypeString, Offset(mRadiusKeys, fxLightData));
  addField("OffsetKeys", TypeString, Offset(mOffsetKeys, fxLightData));
  addField("RotationKeys", TypeString, Offset(mRotationKeys, fxLightData));
  addField("ColourTime", TypeF32, Offset(mColourTime, fxLightData));
  addField("BrightnessTime", TypeF32, Offset(mBrightnessTime, fxLightData));
  addField("RadiusTime", TypeF32, Offset(mRadiusTime, fxLightData));
  addField("OffsetTime", TypeF32, Offset(mOffsetTime, fxLightData));
  addField("RotationTime", TypeF32, Offset(mRotationTime, fxLightData));
  addField("LerpColour", TypeBool, Offset(mLerpColour, fxLightData));
  addField("LerpBrightness", TypeBool, Offset(mLerpBrightness, fxLightData));
  addField("LerpRadius", TypeBool, Offset(mLerpRadius, fxLightData));
  addField("LerpOffset", TypeBool, Offset(mLerpOffset, fxLightData));
  addField("LerpRotation", TypeBool, Offset(mLerpRotation, fxLightData));
}

static void writeColour(BitStream *stream, const ColorF &c) { stream->writeColorFloats(&c.red); }
static void readColour(BitStream *stream, ColorF &c) { stream->readColorFloats(&c.red); }
static void writePoint(BitStream *stream, const Point3F &p)
{
  stream->write(p.x);
  stream->write(p.y);
  stream->write(p.z);
}
static void readPoint(BitStream *stream, Point3F &p)
{
  stream->read(&p.x);
  stream->read(&p.y);
  stream->read(&p.z);
}

// The stream carries no field names, so unpackData must read the same fields in the same order.
// Some booleans go through write and others through writeFlag, and the reader has to use the
// matching call for each; a field added here needs its read at the same place there.
void fxLightData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(mLightOn);
  stream->write(mRadius);
  stream->write(mBrightness);
  writeColour(stream, mColour);
  stream->writeString(mFlareBitmap);
  writeColour(stream, mFlareColour);
  stream->write(mFlareOn);
  stream->write(mFlareTP);
  stream->write(mConstantSizeOn);
  for (F32 v : {mConstantSize, mNearSize, mFarSize, mNearDistance, mFarDistance, mFadeTime})
    stream->write(v);
  stream->write(mBlendMode);
  for (bool b : {mUseColour, mUseBrightness, mUseRadius, mUseOffsets, mUseRotation, mLinkFlare, mLinkFlareSize})
    stream->writeFlag(b);
  writeColour(stream, mMinColour);
  writeColour(stream, mMaxColour);
  for (F32 v : {mMinBrightness, mMaxBrightness, mMinRadius, mMaxRadius})
    stream->write(v);
  writePoint(stream, mStartOffset);
  writePoint(stream, mEndOffset);
  stream->write(mMinRotation);
  stream->write(mMaxRotation);
  stream->writeFlag(mSingleColourKeys);
  for (StringTableEntry keys : {mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRadiusKeys, mOffsetKeys, mRotationKeys})
    stream->writeString(keys);
  for (F32 v : {mColourTime, mBrightnessTime, mRadiusTime, mOffsetTime, mRotationTime})
    stream->write(v);
  for (bool b : {mLerpColour, mLerpBrightness, mLerpRadius, mLerpOffset, mLerpRotation})
    stream->writeFlag(b);
}

void fxLightData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&mLightOn);
  stream->read(&mRadius);
  stream->read(&mBrightness);
  readColour(stream, mColour);
  mFlareBitmap = stream->readSTString();
  readColour(stream, mFlareColour);
  stream->read(&mFlareOn);
  stream->read(&mFlareTP);
  stream->read(&mConstantSizeOn);
  // The list holds addresses so that the reads land in the members; a list of values would fill
  // copies.
  for (F32 *v : {&mConstantSize, &mNearSize, &mFarSize, &mNearDistance, &mFarDistance, &mFadeTime})
    stream->read(v);
  stream->read(&mBlendMode);
  for (bool *b : {&mUseColour, &mUseBrightness, &mUseRadius, &mUseOffsets, &mUseRotation, &mLinkFlare, &mLinkFlareSize})
    *b = stream->readFlag();
  readColour(stream, mMinColour);
  readColour(stream, mMaxColour);
  for (F32 *v : {&mMinBrightness, &mMaxBrightness, &mMinRadius, &mMaxRadius})
    stream->read(v);
  readPoint(stream, mStartOffset);
  readPoint(stream, mEndOffset);
  stream->read(&mMinRotation);
  stream->read(&mMaxRotation);
  mSingleColourKeys = stream->readFlag();
  for (StringTableEntry *keys :
       {&mRedKeys, &mGreenKeys, &mBlueKeys, &mBrightnessKeys, &mRadiusKeys, &mOffsetKeys, &mRotationKeys})
    *keys = stream->readSTString(true);
  for (F32 *v : {&mColourTime, &mBrightnessTime, &mRadiusTime, &mOffsetTime, &mRotationTime})
    stream->read(v);
  for (bool *b : {&mLerpColour, &mLerpBrightness, &mLerpRadius, &mLerpOffset, &mLerpRotation})
    *b = stream->readFlag();
}

// ---- the light -----------------------------------------------------------------

fxLight::fxLight()
{
  mTypeMask |= StaticObjectType;
  // ScopeAlways keeps the light ghosted to clients however far away they are.
  mNetFlags |= ScopeAlways | Ghostable;
  mLight.mType = LightInfo::Point;
}

void fxLight::initPersistFields()
{
  Parent::initPersistFields();
  addField("Enable", TypeBool, Offset(mEnable, fxLight));
  addField("IconSize", TypeF32, Offset(mIconSize, fxLight));
}

void fxLight::loadTextures()
{
  mIconTexture = TextureHandle("common/lighting/fxlighticon.png", TexPlain);
  // Emptied first, so a data block without a bitmap does not keep the previous block's flare.
  mFlareTexture = TextureHandle();
  if (mLightData && mLightData->mFlareBitmap && mLightData->mFlareBitmap[0])
    mFlareTexture = TextureHandle(mLightData->mFlareBitmap, TexPlain);
}

bool fxLight::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The box has to be set before addToScene, which places the object by its world box.
  updateLightBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  // Only the client's object holds textures and joins the light set; onRemove undoes both under
  // the same test.
  if (isClientObject()) {
    loadTextures();
    gClientLightManager().addToLightSet(this);
  }
  return true;
}

void fxLight::onRemove()
{
  removeFromScene();
  if (isClientObject()) {
    mFlareTexture = TextureHandle();
    mIconTexture = TextureHandle();
    gClientLightManager().removeFromLightSet(this);
  }
  Parent::onRemove();
}

void fxLight::inspectPostApply()
{
  // Restarts this object at once; the mask below then sends the update that makes the ghosts
  // restart as well.
  resetAnimation();
  Parent::inspectPostApply();
  if (isServerObject())
    setDirtyBits(UpdateMask);
}

bool fxLight::onNewDataBlock(GameBaseData *dataBlock)
{
  // A block of another type gives null here and is refused. The member is overwritten even then,
  // which is why the methods that use mLightData test it first.
  mLightData = dynamic_cast<fxLightData *>(dataBlock);
  if (!mLightData || !Parent::onNewDataBlock(dataBlock))
    return false;
  resetAnimation();
  // Before the object is added, loading is left to onAdd.
  if (isClientObject() && isProperlyAdded())
    loadTextures();
  return true;
}

void fxLight::setEnable(bool on)
{
  mEnable = on;
  // On the server the change goes out to the ghosts; on a ghost it stays local.
  if (isServerObject())
    setDirtyBits(UpdateMask);
}

// Prepares the channels for animate and must run again when keys or times change, because the
// rates are worked out only here. It corrects bad values in the data block itself, so other lights
// sharing that block see the corrected values too.
void fxLight::resetAnimation(U32 nowMs)
{
  mAnimOffset.set(0, 0, 0);
  // Both clocks start from now, so the next step does not cover the time before the reset.
  mLastAnimateTime = mLastRenderTime = nowMs;
  if (!mLightData)
    return;
  fxLightData &d = *mLightData;
  mRedKeys = LightKeys::countKeys(d.mRedKeys);
  mGreenKeys = LightKeys::countKeys(d.mGreenKeys);
  mBlueKeys = LightKeys::countKeys(d.mBlueKeys);
  mBrightnessKeys = LightKeys::countKeys(d.mBrightnessKeys);
  mRadiusKeys = LightKeys::countKeys(d.mRadiusKeys);
  mOffsetKeys = LightKeys::countKeys(d.mOffsetKeys);
  mRotationKeys = LightKeys::countKeys(d.mRotationKeys);
  // A time of 0 or below would never let the wrap end.
  for (F32 *t : {&d.mColourTime, &d.mBrightnessTime, &d.mRadiusTime, &d.mOffsetTime, &d.mRotationTime})
    *t = LightKeys::saneTime(*t);
  // Red's key count sets the pace for all three colours, so green and blue are read at red's
  // positions. With red "AZA" and green "AZ", green holds Z through the second half.
  mColourChannel.reset(mRedKeys, d.mColourTime);
  mBrightnessChannel.reset(mBrightnessKeys, d.mBrightnessTime);
  mRadiusChannel.reset(mRadiusKeys, d.mRadiusTime);
  mOffsetChannel.reset(mOffsetKeys, d.mOffsetTime);
  mRotationChannel.reset(mRotationKeys, d.mRotationTime);
  if (d.mFarDistance < 0.0f)
    d.mFarDistance = 0.001f;
  // Keeps near below far, since renderFlare divides by their difference: 10 and 10 become 9.999
  // and 10.
  if (d.mFarDistance <= d.mNearDistance)
    d.mNearDistance = d.mFarDistance - 0.001f;
  if (d.mBlendMode < 0 || d.mBlendMode > 2)
    d.mBlendMode = 0;
}

// Advances the channels in use by the time since the last call and leaves the current colour,
// radius, rotation and position for registerLights and renderFlare. A channel that is off or has
// no keys falls back to a fixed value.
void fxLight::animate(U32 nowMs)
{
  // Unsigned subtraction gives the right step even when the millisecond counter wraps; the factor
  // turns it into seconds.
  const F32 dt = F32(nowMs - mLastAnimateTime) * 0.001f;
  mLastAnimateTime = nowMs;
  if (!mLightData)
    return;
  fxLightData &d = *mLightData;
  // Repeated here because the fields are open to change between resets.
  for (F32 *t : {&d.mColourTime, &d.mBrightnessTime, &d.mRadiusTime, &d.mOffsetTime, &d.mRotationTime})
    *t = std::max(*t, 0.1f);
  U32 i = 0, j = 0;
  F32 f = 0.0f;

  bool red = false, green = false, blue = false;
  if (d.mUseColour) {
    mColourChannel.advance(dt, d.mColourTime, d.mLerpColour, i, j, f);
    if (mRedKeys) {
      mAnimColour.red = LightKeys::keyValue(d.mRedKeys, i, j, f, d.mMinColour.red, d.mMaxColour.red);
      red = true;
    }
    // Red's keys then drive all three components, each between its own minimum and maximum.
    if (d.mSingleColourKeys) {
      if (mRedKeys) {
        mAnimColour.green = LightKeys::keyValue(d.mRedKeys, i, j, f, d.mMinColour.green, d.mMaxColour.green);
        mAnimColour.blue = LightKeys::keyValue(d.mRedKeys, i, j, f, d.mMinColour.blue, d.mMaxColour.blue);
        green = blue = true;
      }
    } else {
      if (mGreenKeys) {
        mAnimColour.green = LightKeys::keyValue(d.mGreenKeys, i, j, f, d.mMinColour.green, d.mMaxColour.green);
        green = true;
      }
      if (mBlueKeys) {
        mAnimColour.blue = LightKeys::keyValue(d.mBlueKeys, i, j, f, d.mMinColour.blue, d.mMaxColour.blue);
        blue = true;
      }
    }
  }
  // The animated colour counts only when all three components had keys. With red and green keys
  // but no blue ones, the whole base colour is used, so a half-animated mix never shows.
  if (!(red && green && blue))
    mAnimColour = d.mColour;
  else
    mAnimColour.alpha = d.mColour.alpha;

  mAnimBrightness = d.mBrightness;
  if (d.mUseBrightness) {
    mBrightnessChannel.advance(dt, d.mBrightnessTime, d.mLerpBrightness, i, j, f);
    if (mBrightnessKeys)
      mAnimBrightness = LightKeys::keyValue(d.mBrightnessKeys, i, j, f, d.mMinBrightness, d.mMaxBrightness);
  }
  mAnimBrightness *= mBrightnessMultiplier;
  // The colour was set afresh above, so the scaling does not build up from call to call.
  // Brightness 2 turns a component of 0.5 into 1.0; alpha is left alone.
  mAnimColour.red *= mAnimBrightness, mAnimColour.green *= mAnimBrightness, mAnimColour.blue *= mAnimBrightness;

  mAnimRadius = d.mRadius;
  if (d.mUseRadius) {
    mRadiusChannel.advance(dt, d.mRadiusTime, d.mLerpRadius, i, j, f);
    if (mRadiusKeys)
      mAnimRadius = LightKeys::keyValue(d.mRadiusKeys, i, j, f, d.mMinRadius, d.mMaxRadius);
  }

  mAnimRotation = 0.0f;
  if (d.mUseRotation) {
    mRotationChannel.advance(dt, d.mRotationTime, d.mLerpRotation, i, j, f);
    // There is no base rotation to fall back on, so without keys the minimum is used.
    mAnimRotation = mRotationKeys ? LightKeys::keyValue(d.mRotationKeys, i, j, f, d.mMinRotation, d.mMaxRotation)
                                  : d.mMinRotation;
  }

  if (mAttached)
    updateAttachment();

  mAnimOffset.set(0, 0, 0);
  // An unattached light starts from its own position on each call, so the offset added below does
  // not accumulate.
  if (!mAttached)
    mAnimPosition = getPosition();
  if (d.mUseOffsets) {
    mOffsetChannel.advance(dt, d.mOffsetTime, d.mLerpOffset, i, j, f);
    if (mOffsetKeys) {
      // One pair of keys drives all three axes, so the light moves on the straight line between
      // start and end offset.
      mAnimOffset.x = LightKeys::keyValue(d.mOffsetKeys, i, j, f, d.mStartOffset.x, d.mEndOffset.x);
      mAnimOffset.y = LightKeys::keyValue(d.mOffsetKeys, i, j, f, d.mStartOffset.y, d.mEndOffset.y);
      mAnimOffset.z = LightKeys::keyValue(d.mOffsetKeys, i, j, f, d.mStartOffset.z, d.mEndOffset.z);
      mAnimPosition += mAnimOffset;
    }
  }
  updateLightBox();
}

// The box spans both the object's origin and the moved light, with half a unit to spare on each
// side. An offset of (2, 0, -1) gives (-0.5, -0.5, -1.5) to (2.5, 0.5, 0.5).
void fxLight::updateLightBox()
{
  const Point3F &o = mAnimOffset;
  mObjBox.min.set(std::min(o.x, 0.0f) - 0.5f, std::min(o.y, 0.0f) - 0.5f, std::min(o.z, 0.0f) - 0.5f);
  mObjBox.max.set(std::max(o.x, 0.0f) + 0.5f, std::max(o.y, 0.0f) + 0.5f, std::max(o.z, 0.0f) + 0.5f);
  resetWorldBox();
}

void fxLight::registerLights(LightManager *manager, bool lightingScene)
{
  if (!mEnable)
    return;
  // Comes before the next test, so the animation keeps time during scene lighting and while
  // LightOn is false.
  animate(Platform::getRealMilliseconds());
  if (lightingScene || !mLightData || !mLightData->mLightOn)
    return;
  mLight.mType = LightInfo::Point;
  mLight.mRadius = mAnimRadius;
  mLight.mPos = mAnimPosition;
  mLight.mColor = mAnimColour;
  manager->addLight(&mLight);
}

U32 fxLight::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The flag tells unpackUpdate whether the block follows; transform, enable and icon size must be
  // read in this order.
  if (stream->writeFlag(mask & UpdateMask)) {
    stream->writeAffineTransform(mObjToWorld);
    stream->write(mEnable);
    stream->write(mIconSize);
  }
  return retMask;
}

void fxLight::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF transform;
    stream->readAffineTransform(transform);
    stream->read(&mEnable);
    stream->read(&mIconSize);
    setTransform(transform);
    // The render transform is set as well, so the light is drawn at the new place at once.
    setRenderTransform(transform);
    // Any such block restarts the animation, even if only the icon size changed.
    resetAnimation();
  }
}

// ---- drawing --------------------------------------------------------------------

static bool editorOpen() { return lightingHooks().editorActive && lightingHooks().editorActive(); }

bool fxLight::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // With the flare off, the light is queued only while the editor is open, to show its icon.
  if (!mLightData || (!mLightData->mFlareOn && !editorOpen()))
    return false;
  if (!takeRenderPass(state, stateKey) || !state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  // The flare is drawn without a depth test, so anything drawn after it would cover it; End puts
  // it behind the other images in the queue.
  image->sortType = SceneRenderImage::End;
  state->insertRenderImage(image);
  // False is returned even when an image was queued; the drawing itself comes later through
  // renderObject.
  return false;
}

// Casts a ray from the viewer to the light and reports whether it arrives. Without a control
// object, or with one that is neither camera nor player, the answer is false; outside first person
// it is false unless flareTP is set.
bool fxLight::isFlareVisible(const Point3F &from, const Point3F &position, SceneObject *self, bool flareTP)
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  ShapeBase *control = connection ? connection->getControlObject() : nullptr;
  if (!control)
    return false;
  // The mask includes the player bit 0x100, so players block the ray; the viewer's own body would
  // too if its collision stayed on.
  enum { CameraObjectType = 0x4000, PlayerObjectType = 0x100, Mask = 0x1A5 };
  if (!(control->getTypeMask() & (CameraObjectType | PlayerObjectType)))
    return false;
  if (!control->isFirstPerson() && !flareTP)
    return false;
  // Neither the viewer nor the light itself hides the light.
  control->disableCollision();
  if (self)
    self->disableCollision();
  RayHit hit;
  const bool blocked = gClientContainer.castRay(from, position, Mask, &hit);
  // Each disable above needs its enable here, so no return may be placed between them.
  if (self)
    self->enableCollision();
  control->enableCollision();
  return !blocked;
}

void fxLight::faceCamera(const Point3F &position)
{
  // The move must go through the camera's rotation, so it comes before that rotation is cleared;
  // afterwards it would run along the screen's axes.
  glTranslatef(position.x, position.y, position.z);
  // No rotation left: the quad in the x-z plane faces the camera.
  F32 modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // Resets only the 3 by 3 part of the column-major matrix; elements 12 to 14 keep the light's
  // position relative to the camera.
  for (U32 column = 0; column < 3; ++column)
    for (U32 row = 0; row < 3; ++row)
      modelview[column * 4 + row] = column == row ? 1.0f : 0.0f;
  glLoadMatrixf(modelview);
}

// Mode 0 adds the texture weighted by its alpha, 1 mixes it with what lies behind, and 2 adds it
// at full strength. Other values are reported under the caller's name and treated as 0.
void fxLight::setBlend(S32 mode, const char *who)
{
  switch (mode) {
  case 0:
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    break;
  case 1:
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    break;
  case 2:
    glBlendFunc(GL_ONE, GL_ONE);
    break;
  default:
    Con::printf("%s: Invalid Blend Mode Selected!", who);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    break;
  }
}

void fxLight::renderObject(SceneState *state, SceneRenderImage *) { renderFlare(state); }

// Draws a square facing the camera: the flare when it is on, the editor icon otherwise. Position,
// colour and rotation come from the last animate call, while the fade is worked out here.
void fxLight::renderFlare(SceneState *state)
{
  if (!mEnable || !mLightData || !mLightData->mLightOn)
    return;
  const fxLightData &d = *mLightData;
  const TextureHandle &texture = d.mFlareOn ? mFlareTexture : mIconTexture;
  if (!texture)
    return;
  const U32 now = Platform::getRealMilliseconds();
  const F32 dt = F32(now - mLastRenderTime) * 0.001f;
  // The fade has its own clock, which moves only when the light is drawn. After 5 seconds out of
  // view, a fade time of 1 gives a step of 5, so the flare is fully there or gone at once.
  mLastRenderTime = now;

  // Both matrices are saved because the projection and the facing change them; from here on the
  // code must reach the pops at the end.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const RectI viewport = state->beginObjectProjection(this);
  Point3F screen;
  // Has to precede faceCamera, because the projection uses the current matrices and would
  // otherwise apply the light's position twice.
  const bool onScreen = dglPointToScreen(mAnimPosition, screen);
  faceCamera(mAnimPosition);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE); // the square winds clockwise as the camera sees it

  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  setBlend(d.mBlendMode, "fxLight");
  F32 size = 0.0f;
  if (d.mFlareOn) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Off screen the size stays 0, but the fade below still moves on.
    if (onScreen) {
      const F32 distance = (mAnimPosition - state->getCameraPosition()).len();
      // Between the two distances the size changes in a straight line: near 10 with size 2, far
      // 110 with size 0.5 and distance 60 give 2 - 1.5 * 50 / 100 = 1.25.
      if (d.mConstantSizeOn)
        size = d.mConstantSize;
      else if (distance <= d.mNearDistance)
        size = d.mNearSize;
      else if (distance >= d.mFarDistance)
        size = d.mFarSize;
      else
        size = d.mNearSize + (d.mFarSize - d.mNearSize) * (distance - d.mNearDistance) /
                                 (d.mFarDistance - d.mNearDistance);
    }
    // The share of a full fade for this frame: 0.05 seconds with a fade time of 0.5 is 0.1. The
    // lower limit avoids dividing by zero and makes a fade time of 0 practically instant.
    const F32 step = dt / std::max(d.mFadeTime, 0.001f);
    mFlareFade = isFlareVisible(state->getCameraPosition(), mAnimPosition, this, d.mFlareTP) ? std::min(1.0f, mFlareFade + step)
                                                                   : std::max(0.0f, mFlareFade - step);
    size *= mFlareFade;
    // Scales the flare by the light's perceived brightness. The weights add up to about 1, so
    // plain white keeps its size; mAnimColour already includes the brightness, so a brighter light
    // gets a larger flare.
    if (d.mLinkFlareSize)
      size *= 0.212671f * mAnimColour.red + 0.71516f * mAnimColour.green + 0.072169f * mAnimColour.blue;
    const ColorF &c = d.mLinkFlare ? mAnimColour : d.mFlareColour;
    glColor3f(c.red, c.green, c.blue);
  } else {
    // Overrides the data block's blend mode, so the icon looks the same for every light.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The square reaches this far to each side of the centre, so half the icon size gives the full
    // width.
    size = mIconSize * 0.5f;
    glColor3f(1, 1, 1);
  }
  // A size of 0 skips only the square; the state below must be restored regardless.
  if (size > 0.0f) {
    glBindTexture(GL_TEXTURE_2D, texture.getGLTexture());
    // The y axis runs through the square towards the viewer, so this spins it in the plane of the
    // screen.
    if (mAnimRotation != 0.0f)
      glRotatef(mAnimRotation, 0, 1, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex3f(-size, 0, size);
    glTexCoord2f(1, 0), glVertex3f(size, 0, size);
    glTexCoord2f(1, 1), glVertex3f(size, 0, -size);
    glTexCoord2f(0, 1), glVertex3f(-size, 0, -size);
    glEnd();
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  // Undone in reverse order: first the object projection with the viewport saved above, then the
  // two matrices.
  SceneState::endObjectProjection(viewport);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// ---- script methods ---------------------------------------------------------------

ConsoleMethod(fxLight, setEnable, void, 3, 3, "light.setEnable(flag)")
{
  (void)argc;
  object->setEnable(dAtob(argv[2]));
}

ConsoleMethod(fxLight, reset, void, 2, 2, "light.reset()")
{
  (void)argc, (void)argv;
  // On a ghost this restarts only that copy; on the server the update also makes the ghosts
  // restart.
  object->resetAnimation();
  if (object->isServerObject())
    object->setDirtyBits(fxLight::UpdateMask);
}
