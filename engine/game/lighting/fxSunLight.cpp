/*
 * Draws a sun flare as two camera-facing squares: a remote one that the scene's depth can hide,
 * and a lens one drawn over everything that fades in and out. The server's copy holds the fields
 * and sends them all in one update; unpacking it on a client reloads the textures and restarts the
 * animations. Each frame prepRenderImage queues a Begin and an End image for renderObject. The
 * Begin image advances the clock, the animated values and the flare position, and the End image
 * draws with what that left behind, so Begin has to be rendered first.
 */
#include "game/lighting/fxSunLight.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mMathFn.h"
#include "math/mathUtils.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_CO_NETOBJECT_V1(fxSunLight);

namespace {
// The order is that of mUse, mLerp, mTime and mChannels: initPersistFields turns a name's index
// into an array offset, and the script setters use the same numbers.
const char *const c_channelNames[6] = {"Colour", "Brightness", "Rotation", "Size", "Azimuth", "Elevation"};
const char *const c_keyNames[8] = {"RedKeys",      "GreenKeys", "BlueKeys",    "BrightnessKeys",
                                   "RotationKeys", "SizeKeys",  "AzimuthKeys", "ElevationKeys"};
// Colour is absent because its limits are the separate MinColour and MaxColour, so an index into
// mMin and mMax is one less than the channel's: Size is channel 3 but extent 2.
const char *const c_extentNames[5] = {"Brightness", "Rotation", "Size", "Azimuth", "Elevation"};
// Indexes mKeys and mKeyCount, in the order of c_keyNames. Colour has three key strings on one
// channel, so these numbers differ from the channel numbers.
enum { Red, Green, Blue, BrightnessKeys, RotationKeys, SizeKeys, AzimuthKeys, ElevationKeys };
} // namespace

fxSunLight::fxSunLight()
{
  mTypeMask |= StaticObjectType;
  // ScopeAlways ghosts the object to clients wherever they are; the flare hangs in the sky and has
  // no useful distance from a player.
  mNetFlags |= ScopeAlways | Ghostable;
  mLocalFlareBitmap = mRemoteFlareBitmap = StringTable->insert("common/lighting/corona");
  // "AZA" starts and ends at the minimum with the maximum between, so its two ends meet when the
  // cycle wraps; "AZ" goes from the minimum to the maximum only.
  for (U32 i = 0; i < 8; ++i)
    mKeys[i] = StringTable->insert(i >= AzimuthKeys ? "AZ" : "AZA");
}

void fxSunLight::initPersistFields()
{
  Parent::initPersistFields();
  // Static, so that the names built below outlive this call. The rows hold the Anim, Lerp and Time
  // names.
  static char names[3][6][32];
  addGroup("Debugging");
  addField("Enable", TypeBool, Offset(mEnable, fxSunLight));
  endGroup("Debugging");
  addGroup("Media");
  addField("LocalFlareBitmap", TypeFilename, Offset(mLocalFlareBitmap, fxSunLight));
  addField("RemoteFlareBitmap", TypeFilename, Offset(mRemoteFlareBitmap, fxSunLight));
  endGroup("Media");
  addGroup("Sun Orbit");
  addField("SunAzimuth", TypeF32, Offset(mSunAzimuth, fxSunLight));
  addField("SunElevation", TypeF32, Offset(mSunElevation, fxSunLight));
  addField("LockToRealSun", TypeBool, Offset(mLockToRealSun, fxSunLight));
  endGroup("Sun Orbit");
  addGroup("Lens Flare");
  addField("FlareTP", TypeBool, Offset(mFlareTP, fxSunLight));
  addField("Colour", TypeColorF, Offset(mColour, fxSunLight));
  addField("Brightness", TypeF32, Offset(mBrightness, fxSunLight));
  addField("FlareSize", TypeF32, Offset(mFlareSize, fxSunLight));
  addField("FadeTime", TypeF32, Offset(mFadeTime, fxSunLight));
  addField("BlendMode", TypeS32, Offset(mBlendMode, fxSunLight));
  endGroup("Lens Flare");
  addGroup("Animation Options");
  for (U32 i = 0; i < 6; ++i) {
    std::snprintf(names[0][i], sizeof(names[0][i]), "Anim%s", c_channelNames[i]);
    // Exposes one array element as a field of its own: i = 4 gives "AnimAzimuth" at mUse[4].
    addField(names[0][i], TypeBool, Offset(mUse, fxSunLight) + i * sizeof(bool));
  }
  for (U32 i = 0; i < 6; ++i) {
    std::snprintf(names[1][i], sizeof(names[1][i]), "Lerp%s", c_channelNames[i]);
    addField(names[1][i], TypeBool, Offset(mLerp, fxSunLight) + i * sizeof(bool));
  }
  addField("LinkFlareSize", TypeBool, Offset(mLinkFlareSize, fxSunLight));
  addField("SingleColourKeys", TypeBool, Offset(mSingleColourKeys, fxSunLight));
  endGroup("Animation Options");
  addGroup("Animation Extents");
  addField("MinColour", TypeColorF, Offset(mMinColour, fxSunLight));
  addField("MaxColour", TypeColorF, Offset(mMaxColour, fxSunLight));
  static char extents[10][32];
  for (U32 i = 0; i < 5; ++i) {
    // Names go in pairs: i = 2 puts "MinSize" in extents[4] and "MaxSize" in extents[5], bound to
    // mMin[2] and mMax[2].
    std::snprintf(extents[2 * i], sizeof(extents[0]), "Min%s", c_extentNames[i]);
    std::snprintf(extents[2 * i + 1], sizeof(extents[0]), "Max%s", c_extentNames[i]);
    addField(extents[2 * i], TypeF32, Offset(mMin, fxSunLight) + i * sizeof(F32));
    addField(extents[2 * i + 1], TypeF32, Offset(mMax, fxSunLight) + i * sizeof(F32));
  }
  endGroup("Animation Extents");
  addGroup("Animation Keys");
  for (U32 i = 0; i < 8; ++i)
    addField(c_keyNames[i], TypeString, Offset(mKeys, fxSunLight) + i * sizeof(StringTableEntry));
  endGroup("Animation Keys");
  addGroup("Animation Times");
  for (U32 i = 0; i < 6; ++i) {
    std::snprintf(names[2][i], sizeof(names[2][i]), "%sTime", c_channelNames[i]);
    addField(names[2][i], TypeF32, Offset(mTime, fxSunLight) + i * sizeof(F32));
  }
  endGroup("Animation Times");
}

// A null or empty name leaves an empty handle, which drawFlare takes as "draw nothing" for that
// flare.
void fxSunLight::loadTextures()
{
  mLocalTexture = mLocalFlareBitmap && mLocalFlareBitmap[0] ? TextureHandle(mLocalFlareBitmap, TexPlain) : TextureHandle();
  mRemoteTexture =
      mRemoteFlareBitmap && mRemoteFlareBitmap[0] ? TextureHandle(mRemoteFlareBitmap, TexPlain) : TextureHandle();
}

// A null name is stored as an empty string. On a server object only the names change; the caller
// has to call markUpdate to send them.
void fxSunLight::setFlareBitmaps(const char *local, const char *remote)
{
  mLocalFlareBitmap = StringTable->insert(local ? local : "");
  mRemoteFlareBitmap = StringTable->insert(remote ? remote : "");
  if (isClientObject())
    loadTextures();
}

bool fxSunLight::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The flare is placed relative to the camera, not to this object, so the box is made huge to
  // keep the object in view from practically anywhere. It must be set before resetWorldBox and
  // addToScene, which work from it.
  mObjBox.min.set(-100000, -100000, -100000);
  mObjBox.max.set(100000, 100000, 100000);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  if (isClientObject())
    loadTextures();
  resetAnimation();
  return true;
}

void fxSunLight::onRemove()
{
  removeFromScene();
  if (isClientObject()) {
    // Drops this object's hold on the textures, which loadTextures took only on the client.
    mLocalTexture = TextureHandle();
    mRemoteTexture = TextureHandle();
  }
  Parent::onRemove();
}

void fxSunLight::inspectPostApply()
{
  // Runs before the update is marked, so that the repaired times and blend mode are what gets
  // sent.
  resetAnimation();
  Parent::inspectPostApply();
  setDirtyBits(UpdateMask);
}

// On a client object this does nothing: a setter called there changes only the local copy, until
// the next update from the server overwrites it.
void fxSunLight::markUpdate()
{
  if (isServerObject())
    setDirtyBits(UpdateMask);
}

// Has to run after the keys or times change as a set, because the key counts and channel rates are
// derived here. The times are repaired before the channels are reset with them.
void fxSunLight::resetAnimation()
{
  for (U32 i = 0; i < 8; ++i)
    mKeyCount[i] = LightKeys::countKeys(mKeys[i]);
  // A time of 0 or below from a field or the network would never let the
  // wrap end.
  for (F32 &t : mTime)
    t = LightKeys::saneTime(t);
  // The colour channel is paced by the red keys alone; green and blue are read at the positions
  // this count gives.
  const U32 counts[6] = {mKeyCount[Red],      mKeyCount[BrightnessKeys], mKeyCount[RotationKeys],
                         mKeyCount[SizeKeys], mKeyCount[AzimuthKeys],    mKeyCount[ElevationKeys]};
  for (U32 i = 0; i < 6; ++i)
    mChannels[i].reset(counts[i], mTime[i]);
  // The next frame's step is measured from here, so time spent before the reset doesn't move the
  // animation.
  mLastTime = Sim::getCurrentTime();
  // The field, the script setter and the network can all deliver a mode outside 0 to 2; a client
  // puts it right here after unpacking.
  if (mBlendMode < 0 || mBlendMode > 2)
    mBlendMode = 0;
}

// Advances the channels in use by dt seconds and fills the mCurrent values that sunDirection and
// drawFlare read. Colour and brightness without keys fall back to their fixed fields, whereas the
// other channels without keys take their minimum.
void fxSunLight::animate(F32 dt)
{
  U32 i = 0, j = 0;
  F32 f = 0.0f;
  // The steps share i, j and f, so a channel's values must be read before the next channel is
  // stepped.
  auto step = [&](Channel c) { mChannels[c].advance(dt, mTime[c], mLerp[c], i, j, f); };
  // Green and blue keys shorter than the red ones are read within their own
  // strings (keyValue holds the last key).
  bool all = false;
  // The colour is all or nothing: with separate keys, an empty green or blue string leaves "all"
  // false, and the red value worked out here is replaced by mColour below.
  if (mUse[ColourChannel] && mKeyCount[Red]) {
    step(ColourChannel);
    mCurrentColour.red = LightKeys::keyValue(mKeys[Red], i, j, f, mMinColour.red, mMaxColour.red);
    if (mSingleColourKeys) {
      mCurrentColour.green = LightKeys::keyValue(mKeys[Red], i, j, f, mMinColour.green, mMaxColour.green);
      mCurrentColour.blue = LightKeys::keyValue(mKeys[Red], i, j, f, mMinColour.blue, mMaxColour.blue);
      all = true;
    } else if (mKeyCount[Green] && mKeyCount[Blue]) {
      mCurrentColour.green = LightKeys::keyValue(mKeys[Green], i, j, f, mMinColour.green, mMaxColour.green);
      mCurrentColour.blue = LightKeys::keyValue(mKeys[Blue], i, j, f, mMinColour.blue, mMaxColour.blue);
      all = true;
    }
    mCurrentColour.alpha = mColour.alpha;
  }
  if (!all)
    mCurrentColour = mColour;

  mCurrentBrightness = mBrightness;
  if (mUse[BrightnessChannel] && mKeyCount[BrightnessKeys]) {
    step(BrightnessChannel);
    mCurrentBrightness = LightKeys::keyValue(mKeys[BrightnessKeys], i, j, f, mMin[0], mMax[0]);
  }
  // The colour was set afresh above, so the brightness doesn't build up from frame to frame. The
  // product isn't clamped here, and LinkFlareSize uses it too.
  mCurrentColour.red *= mCurrentBrightness;
  mCurrentColour.green *= mCurrentBrightness;
  mCurrentColour.blue *= mCurrentBrightness;

  // Gives "off" for an unused channel and the minimum for one without keys. With size limits 1 and
  // 3 and keys "AZA", halfway from the first key to the second (f = 0.5) gives 1 + 2 * 0.04 * 12.5
  // = 2.
  auto channel = [&](Channel c, U32 keys, U32 extent, F32 off) {
    if (!mUse[c])
      return off;
    if (!mKeyCount[keys])
      return mMin[extent];
    step(c);
    return LightKeys::keyValue(mKeys[keys], i, j, f, mMin[extent], mMax[extent]);
  };
  mCurrentRotation = channel(RotationChannel, RotationKeys, 1, 0.0f);
  mCurrentSize = channel(SizeChannel, SizeKeys, 2, mFlareSize);
  // The 0 for an unused azimuth or elevation never reaches the screen: sunDirection then takes
  // mSunAzimuth or mSunElevation instead.
  mCurrentAzimuth = channel(AzimuthChannel, AzimuthKeys, 3, 0.0f);
  mCurrentElevation = channel(ElevationChannel, ElevationKeys, 4, 0.0f);
}

// Gives the direction from the camera towards the sun, choosing animated or fixed angles
// separately for azimuth and elevation, in degrees.
Point3F fxSunLight::sunDirection() const
{
  F32 a = mUse[AzimuthChannel] ? mCurrentAzimuth : mSunAzimuth;
  F32 e = mUse[ElevationChannel] ? mCurrentElevation : mSunElevation;
  auto turn = [](F32 azimuth) { return azimuth >= 180.0f ? azimuth - 180.0f : azimuth + 180.0f; };
  // An elevation past the zenith is the same direction seen from the opposite side: azimuth 30
  // with elevation 120 becomes azimuth 210 with elevation 60. The branch below does the same past
  // straight down.
  if (e > 90.0f) {
    e = 180.0f - e;
    a = turn(a);
  } else if (e < -90.0f) {
    e = -180.0f - e;
    a = turn(a);
  }
  // Held at the ends, not wrapped: an azimuth of 370 becomes 359.
  a = mClampF(a, 0.0f, 359.0f);
  e = mClampF(e, -360.0f, 360.0f);
  Point3F direction;
  mVectorFromAngles(direction, mDegToRad(a), mDegToRad(e));
  return direction;
}

// Queues its images itself and returns false on every path. The angles are refreshed even when the
// object isn't rendered in this state.
bool fxSunLight::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!mEnable || !takeRenderPass(state, stateKey))
    return false;
  if (state->isObjectRendered(this)) {
    // Two images for one object; renderObject tells them apart by sortType, End being the lens
    // flare.
    for (S32 sort : {S32(SceneRenderImage::Begin), S32(SceneRenderImage::End)}) {
      SceneRenderImage *image = SceneState::allocRenderImage();
      image->obj = this;
      image->isTranslucent = true;
      image->sortType = sort;
      state->insertRenderImage(image);
    }
  }
  // Overwrites this copy's fixed angles, so SunAzimuth and SunElevation have no lasting effect
  // while locked. Animated azimuth or elevation still takes precedence in sunDirection.
  if (mLockToRealSun && gClientSceneGraph) {
    const LightInfo *sun = gClientSceneGraph->getLightManager().getSpecialLight(0);
    F32 yaw = 0.0f, pitch = 0.0f;
    // The light's direction points away from the sun, while sunDirection must point to it, hence
    // the minus. The angles come back in radians.
    mGetAnglesFromVector(-sun->mDirection, yaw, pitch);
    mSunElevation = mRadToDeg(pitch);
    mSunAzimuth = mRadToDeg(yaw);
  }
  return false;
}

bool fxSunLight::isLensFlareVisible(const Point3F &camera) const
{
  // The cast is needed only because isFlareVisible takes a non-const object. mFlarePosition is the
  // one set by this frame's Begin image.
  return fxLight::isFlareVisible(camera, mFlarePosition, const_cast<fxSunLight *>(this), mFlareTP);
}

void fxSunLight::renderObject(SceneState *state, SceneRenderImage *image)
{
  // A null image counts as the first pass, so it advances the animation as well.
  const bool lens = image && image->sortType == SceneRenderImage::End;
  if (!lens) {
    const U32 now = Sim::getCurrentTime();
    // Milliseconds to seconds: 16 ms gives 0.016. It is kept in a member because the lens pass
    // needs the same step for its fade, and measuring again there would give about 0.
    mElapsed = F32(now - mLastTime) * 0.001f;
    mLastTime = now;
    animate(mElapsed);
    // Around the camera the scene is drawn from (the control object's
    // camera, or the view's own where the play view places it).
    const F32 distance = gClientSceneGraph ? gClientSceneGraph->getVisibleDistance() : state->getVisibleDistance();
    // Slightly inside the visible distance, so that the far plane doesn't cut the flare off: at
    // 1000 units it sits 999 away.
    mFlarePosition = state->getCameraPosition() + sunDirection() * (0.999f * distance);
  }
  drawFlare(state, lens);
}

// Draws one of the two squares. The remote one is left to the depth test; the lens one ignores
// depth and relies on isLensFlareVisible and mFade instead.
void fxSunLight::drawFlare(SceneState *state, bool lens)
{
  const TextureHandle &texture = lens ? mLocalTexture : mRemoteTexture;
  // Must stay ahead of the matrix pushes, since this return skips the pops.
  if (!texture)
    return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const RectI viewport = state->beginObjectProjection(this);
  Point3F screen;
  // Tested before faceCamera moves the model-view to the flare, because mFlarePosition is a world
  // position.
  const bool onScreen = dglPointToScreen(mFlarePosition, screen);
  fxLight::faceCamera(mFlarePosition);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE); // the square winds clockwise as the camera sees it
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  // The square is translucent, so it must not write depth that would hide things drawn after it.
  glDepthMask(GL_FALSE);
  if (lens)
    glDisable(GL_DEPTH_TEST);
  else
    glEnable(GL_DEPTH_TEST);
  fxLight::setBlend(mBlendMode, "fxSunLight");
  // Multiplies the texture by the glColor3f colour below, which is how the animated colour and
  // brightness show.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  F32 size = 0.0f;
  GameConnection *connection = GameConnection::getConnectionToServer();
  // Half the square's edge in world units. It grows with the distance, which cancels perspective
  // and keeps the size on screen steady: distance 999, pixel scale 500 and size 100 give 999 / 500
  // * 0.5 * 100 = 99.9. If a condition fails the size stays 0, but the fade below still advances.
  if (connection && connection->getControlObject() && onScreen && dglGetPixelScale() > 0.0f)
    size = (state->getCameraPosition() - mFlarePosition).len() / dglGetPixelScale() * 0.5f * mCurrentSize;
  if (lens) {
    // The share of a full fade that this frame covers: 0.016 s of a 0.1 s fade is 0.16, so about
    // seven frames complete it. The lower bound prevents a division by a FadeTime of 0.
    const F32 step = mElapsed / std::max(mFadeTime, 0.001f);
    mFade = isLensFlareVisible(state->getCameraPosition()) ? std::min(1.0f, mFade + step) : std::max(0.0f, mFade - step);
    size *= mFade;
  }
  // Scales by the colour's luminance. The weights add up to 1, so white at brightness 1 keeps its
  // size and pure green shrinks to about 0.72 of it.
  if (mLinkFlareSize)
    size *= 0.212671f * mCurrentColour.red + 0.71516f * mCurrentColour.green + 0.072169f * mCurrentColour.blue;
  // A fully faded, off-screen or, when linked, black flare skips only the drawing; the state below
  // is still put back.
  if (size > 0.0f) {
    glBindTexture(GL_TEXTURE_2D, texture.getGLTexture());
    glColor3f(mCurrentColour.red, mCurrentColour.green, mCurrentColour.blue);
    // The square lies in the x-z plane, so turning about y spins it in place, still facing the
    // camera.
    if (mCurrentRotation != 0.0f)
      glRotatef(mCurrentRotation, 0, 1, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex3f(-size, 0, size);
    glTexCoord2f(1, 0), glVertex3f(size, 0, size);
    glTexCoord2f(1, 1), glVertex3f(size, 0, -size);
    glTexCoord2f(0, 1), glVertex3f(-size, 0, -size);
    glEnd();
  }
  // These are fixed values, not the ones found on entry. The model-view is popped last, which
  // leaves it as the current matrix mode.
  glDepthMask(GL_TRUE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  SceneState::endObjectProjection(viewport);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// One mask bit covers all the fields, so a change to any of them resends the lot. The order and
// types must match unpackUpdate exactly, as the stream carries no field names.
U32 fxSunLight::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (!stream->writeFlag(mask & UpdateMask))
    return retMask;
  stream->writeAffineTransform(mObjToWorld);
  stream->write(mEnable);
  stream->writeString(mLocalFlareBitmap);
  stream->writeString(mRemoteFlareBitmap);
  stream->write(mSunAzimuth);
  stream->write(mSunElevation);
  stream->write(mFlareTP);
  stream->writeColorFloats(&mColour.red);
  stream->write(mBrightness);
  stream->write(mFlareSize);
  stream->write(mFadeTime);
  stream->write(mBlendMode);
  // Written as single bits, unlike mEnable and mFlareTP, which go through write; the reader must
  // use the matching call for each.
  for (bool b : mUse)
    stream->writeFlag(b);
  for (bool b : mLerp)
    stream->writeFlag(b);
  stream->writeFlag(mLinkFlareSize);
  stream->writeFlag(mSingleColourKeys);
  stream->writeColorFloats(&mMinColour.red);
  stream->writeColorFloats(&mMaxColour.red);
  for (U32 i = 0; i < 5; ++i) {
    stream->write(mMin[i]);
    stream->write(mMax[i]);
  }
  for (StringTableEntry keys : mKeys)
    stream->writeString(keys);
  for (F32 t : mTime)
    stream->write(t);
  stream->write(mLockToRealSun);
  return retMask;
}

void fxSunLight::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // Without the flag nothing else follows, and the running animation is left undisturbed.
  if (!stream->readFlag())
    return;
  MatrixF transform;
  stream->readAffineTransform(transform);
  stream->read(&mEnable);
  // The initialisers run left to right, so the local name is read first, as it was written.
  StringTableEntry local = stream->readSTString(), remote = stream->readSTString();
  stream->read(&mSunAzimuth);
  stream->read(&mSunElevation);
  stream->read(&mFlareTP);
  stream->readColorFloats(&mColour.red);
  stream->read(&mBrightness);
  stream->read(&mFlareSize);
  stream->read(&mFadeTime);
  stream->read(&mBlendMode);
  for (bool &b : mUse)
    b = stream->readFlag();
  for (bool &b : mLerp)
    b = stream->readFlag();
  mLinkFlareSize = stream->readFlag();
  mSingleColourKeys = stream->readFlag();
  stream->readColorFloats(&mMinColour.red);
  stream->readColorFloats(&mMaxColour.red);
  for (U32 i = 0; i < 5; ++i) {
    stream->read(&mMin[i]);
    stream->read(&mMax[i]);
  }
  // Read with the same flag that the script key setters pass to StringTable->insert.
  for (StringTableEntry &keys : mKeys)
    keys = stream->readSTString(true);
  for (F32 &t : mTime)
    stream->read(&t);
  stream->read(&mLockToRealSun);
  // Called once the stream has been read; on a client object it also loads the textures, so each
  // full update does that again.
  setFlareBitmaps(local, remote);
  setTransform(transform);
  setRenderTransform(transform);
  // Must come last: it counts the keys and repairs the times and blend mode just received. It also
  // means that changing any one field on the server restarts all the animations on the clients.
  resetAnimation();
}

// ---- script methods ---------------------------------------------------------------

#define KV_SUN_SETTER(name, statement)                                                                                 \
  ConsoleMethod(fxSunLight, name, void, 3, 3, "sun." #name "(value)")                                                  \
  {                                                                                                                    \
    (void)argc;                                                                                                        \
    statement;                                                                                                         \
    object->markUpdate();                                                                                              \
  }
// The values start at argv[2], after the method name and the object. Alpha is set to 1, as the
// script gives only three channels.
#define KV_SUN_COLOUR_SETTER(name, field)                                                                              \
  ConsoleMethod(fxSunLight, name, void, 5, 5, "sun." #name "(r, g, b)")                                                \
  {                                                                                                                    \
    (void)argc;                                                                                                        \
    object->field.set(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), 1.0f);                                           \
    object->markUpdate();                                                                                              \
  }
// Times not above 0 are ignored.
#define KV_SUN_TIME_SETTER(name, index)                                                                                \
  KV_SUN_SETTER(name, if (dAtof(argv[2]) > 0.0f) object->mTime[index] = dAtof(argv[2]))

// The literal indices below follow the name tables at the top: mUse, mLerp and mTime count colour
// as 0, but mMin and mMax start at brightness. Size is therefore 3 in setUseSize and setSizeTime,
// and 2 in setMinSize.
KV_SUN_SETTER(setEnable, object->mEnable = dAtob(argv[2]))
KV_SUN_SETTER(setSunAzimuth, object->mSunAzimuth = dAtof(argv[2]))
KV_SUN_SETTER(setSunElevation, object->mSunElevation = dAtof(argv[2]))
KV_SUN_SETTER(setFlareTP, object->mFlareTP = dAtob(argv[2]))
KV_SUN_COLOUR_SETTER(setFlareColour, mColour)
KV_SUN_SETTER(setFlareBrightness, object->mBrightness = dAtof(argv[2]))
KV_SUN_SETTER(setFlareSize, object->mFlareSize = dAtof(argv[2]))
KV_SUN_SETTER(setFadeTime, object->mFadeTime = dAtof(argv[2]))
KV_SUN_SETTER(setBlendMode, object->mBlendMode = dAtoi(argv[2]))
KV_SUN_SETTER(setUseColour, object->mUse[0] = dAtob(argv[2]))
KV_SUN_SETTER(setUseBrightness, object->mUse[1] = dAtob(argv[2]))
KV_SUN_SETTER(setUseRotation, object->mUse[2] = dAtob(argv[2]))
KV_SUN_SETTER(setUseSize, object->mUse[3] = dAtob(argv[2]))
KV_SUN_SETTER(setUseAzimuth, object->mUse[4] = dAtob(argv[2]))
KV_SUN_SETTER(setUseElevation, object->mUse[5] = dAtob(argv[2]))
KV_SUN_SETTER(setLerpColour, object->mLerp[0] = dAtob(argv[2]))
KV_SUN_SETTER(setLerpBrightness, object->mLerp[1] = dAtob(argv[2]))
KV_SUN_SETTER(setLerpRotation, object->mLerp[2] = dAtob(argv[2]))
KV_SUN_SETTER(setLerpSize, object->mLerp[3] = dAtob(argv[2]))
KV_SUN_SETTER(setLerpAzimuth, object->mLerp[4] = dAtob(argv[2]))
KV_SUN_SETTER(setLerpElevation, object->mLerp[5] = dAtob(argv[2]))
KV_SUN_SETTER(setLinkFlareSize, object->mLinkFlareSize = dAtob(argv[2]))
KV_SUN_SETTER(setSingleColourKeys, object->mSingleColourKeys = dAtob(argv[2]))
KV_SUN_COLOUR_SETTER(setMinColour, mMinColour)
KV_SUN_COLOUR_SETTER(setMaxColour, mMaxColour)
KV_SUN_SETTER(setMinBrightness, object->mMin[0] = dAtof(argv[2]))
KV_SUN_SETTER(setMaxBrightness, object->mMax[0] = dAtof(argv[2]))
KV_SUN_SETTER(setMinRotation, object->mMin[1] = dAtof(argv[2]))
KV_SUN_SETTER(setMaxRotation, object->mMax[1] = dAtof(argv[2]))
KV_SUN_SETTER(setMinSize, object->mMin[2] = dAtof(argv[2]))
KV_SUN_SETTER(setMaxSize, object->mMax[2] = dAtof(argv[2]))
KV_SUN_SETTER(setMinAzimuth, object->mMin[3] = dAtof(argv[2]))
KV_SUN_SETTER(setMaxAzimuth, object->mMax[3] = dAtof(argv[2]))
KV_SUN_SETTER(setMinElevation, object->mMin[4] = dAtof(argv[2]))
KV_SUN_SETTER(setMaxElevation, object->mMax[4] = dAtof(argv[2]))
KV_SUN_SETTER(setRedKeys, object->mKeys[0] = StringTable->insert(argv[2], true))
KV_SUN_SETTER(setGreenKeys, object->mKeys[1] = StringTable->insert(argv[2], true))
KV_SUN_SETTER(setBlueKeys, object->mKeys[2] = StringTable->insert(argv[2], true))
KV_SUN_SETTER(setBrightnessKeys, object->mKeys[3] = StringTable->insert(argv[2], true))
KV_SUN_SETTER(setRotationKeys, object->mKeys[4] = StringTable->insert(argv[2], true))
KV_SUN_SETTER(setSizeKeys, object->mKeys[5] = StringTable->insert(argv[2], true))
KV_SUN_SETTER(setAzimuthKeys, object->mKeys[6] = StringTable->insert(argv[2], true))
KV_SUN_SETTER(setElevationKeys, object->mKeys[7] = StringTable->insert(argv[2], true))
KV_SUN_TIME_SETTER(setColourTime, 0)
KV_SUN_TIME_SETTER(setBrightnessTime, 1)
KV_SUN_TIME_SETTER(setRotationTime, 2)
KV_SUN_TIME_SETTER(setSizeTime, 3)
KV_SUN_TIME_SETTER(setAzimuthTime, 4)
KV_SUN_TIME_SETTER(setElevationTime, 5)

ConsoleMethod(fxSunLight, setFlareBitmaps, void, 4, 4, "sun.setFlareBitmaps(local, remote)")
{
  (void)argc;
  // On the server this only stores the names, so the update that follows is what makes clients
  // load the new textures.
  object->setFlareBitmaps(argv[2], argv[3]);
  object->markUpdate();
}

ConsoleMethod(fxSunLight, reset, void, 2, 2, "sun.reset()")
{
  (void)argc, (void)argv;
  // Restarts this copy. On the server the marked update then restarts the clients too, because
  // unpackUpdate ends with the same call.
  object->resetAnimation();
  object->markUpdate();
}
