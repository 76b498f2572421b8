/*
 * Holds a map's fog, wind, cloud and storm settings, sends them from server to clients, and paints
 * the fog colour behind the scene. Setters store values and mark mask bits; packUpdate turns the
 * bits into flagged blocks, and unpackUpdate reads them in the same order, so the two must change
 * together. The client then passes fog and distances to the scene graph through applyToSceneGraph
 * and works out per-tick rates for storms. Fog loops run over the first mNumFogVolumes volumes, so
 * that count must be right before they start. The last wind set is also kept in a static shared by
 * all skies.
 */
#include "terrain/sky.h"

#include <cmath>
#include <type_traits>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "console/core/mathTypes.h"
#include "platform/platform.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/materialList.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

// The scene graph draws with the environment map of the sky it remembers.
static const bool gSkyEnvironmentMap =
    (SceneGraph::hooks().skyEnvironmentMap = [](Sky *sky) { return sky->getEnvironmentMap(); }, true);

IMPLEMENT_CO_NETOBJECT_V1(Sky);

Point3F Sky::smGlobalWind(0.0f, 0.0f, 0.0f);

Sky::Sky()
{
  mTypeMask = 0x10; // EnvironmentObjectType
  // ScopeAlways sends the sky to each client wherever its camera is.
  mNetFlags |= Ghostable | ScopeAlways;
}

void Sky::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Media");
  addField("materialList", TypeFilename, Offset(mMaterialListName, Sky));
  endGroup("Media");
  addGroup("Clouds");
  // cloudText and cloudHeightPer are script arrays with one element per cloud layer, whereas the
  // speeds below are separate names for elements of one array.
  addField("cloudText", TypeString, Offset(mCloudText, Sky), CloudLayers);
  addField("cloudHeightPer", TypeF32, Offset(mCloudHeightPer, Sky), CloudLayers);
  addField("cloudSpeed1", TypeF32, Offset(mCloudSpeed[0], Sky));
  addField("cloudSpeed2", TypeF32, Offset(mCloudSpeed[1], Sky));
  addField("cloudSpeed3", TypeF32, Offset(mCloudSpeed[2], Sky));
  endGroup("Clouds");
  addGroup("Visibility");
  addField("visibleDistance", TypeF32, Offset(mVisibleDistance, Sky));
  endGroup("Visibility");
  addGroup("Fog");
  addField("fogDistance", TypeF32, Offset(mFogDistance, Sky));
  addField("fogColor", TypeColorF, Offset(mFogColor, Sky));
  addField("fogStorm1", TypeBool, Offset(mStormVolumes[0].storm, Sky));
  addField("fogStorm2", TypeBool, Offset(mStormVolumes[1].storm, Sky));
  addField("fogStorm3", TypeBool, Offset(mStormVolumes[2].storm, Sky));
  // Each volume field covers visible distance, minimum and maximum height.
  addField("fogVolume1", TypePoint3F, Offset(mFogVolumes[0].visibleDistance, Sky));
  // The Point3F type writes three floats in a row from this address, so visibleDistance, minHeight
  // and maxHeight have to stay adjacent and in this order in the volume struct.
  addField("fogVolume2", TypePoint3F, Offset(mFogVolumes[1].visibleDistance, Sky));
  addField("fogVolume3", TypePoint3F, Offset(mFogVolumes[2].visibleDistance, Sky));
  addField("fogVolumeColor1", TypeColorF, Offset(mFogVolumes[0].color, Sky));
  addField("fogVolumeColor2", TypeColorF, Offset(mFogVolumes[1].color, Sky));
  addField("fogVolumeColor3", TypeColorF, Offset(mFogVolumes[2].color, Sky));
  endGroup("Fog");
  addGroup("Wind");
  addField("windVelocity", TypePoint3F, Offset(mWindVelocity, Sky));
  addField("windEffectPrecipitation", TypeBool, Offset(mWindEffectPrecipitation, Sky));
  endGroup("Wind");
  addGroup("Misc");
  addField("SkySolidColor", TypeColorF, Offset(mSkySolidColor, Sky));
  addField("useSkyTextures", TypeBool, Offset(mUseSkyTextures, Sky));
  addField("renderBottomTexture", TypeBool, Offset(mRenderBottomTexture, Sky));
  addField("noRenderBans", TypeBool, Offset(mNoRenderBans, Sky));
  endGroup("Misc");
}

void Sky::markDirty(U32 bits)
{
  // Only the server's object sends updates, so a setter called on a client's copy changes that
  // copy alone.
  if (isServerObject())
    setDirtyBits(bits);
}

bool Sky::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A box this large keeps the sky from being culled by position.
  mObjBox = Box3F(-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f);
  resetWorldBox();
  countFogVolumes();
  // Storm volumes start invisible and wait for a storm to raise them; the others start at full
  // strength.
  for (S32 i = 0; i < mNumFogVolumes; ++i)
    mFogVolumes[i].percentage = mStormVolumes[i].storm ? 0.0f : 1.0f;
  if (isClientObject()) {
    // A named material list that fails to load makes onAdd fail on the client. The server never
    // opens the list.
    if (!loadMaterialList())
      return false;
  } else {
    smGlobalWind = mWindVelocity;
    markDirty(WindMask);
    if (!getName())
      assignName("Sky");
  }
  addToScene();
  applyToSceneGraph();
  return true;
}

void Sky::onRemove()
{
  removeFromScene();
  // The sky owns the list that loadMaterialList allocated. The pointer may still be null here,
  // which delete accepts.
  delete mMaterialList;
  mMaterialList = nullptr;
  Parent::onRemove();
}

// Counts the leading volumes in use and stops at the first whose visible distance is 0 or -1.
// Distances of 100, 0 and 50 give 1, so the third volume is ignored although it is set.
void Sky::countFogVolumes()
{
  mNumFogVolumes = 0;
  while (mNumFogVolumes < MaxFogVolumes && mFogVolumes[mNumFogVolumes].visibleDistance != -1.0f &&
         mFogVolumes[mNumFogVolumes].visibleDistance != 0.0f)
    ++mNumFogVolumes;
}

void Sky::inspectPostApply()
{
  countFogVolumes();
  // Both bits are needed because the initial block leaves out the visible distance and the fog
  // distance, which travel in the visibility block.
  markDirty(InitMask | VisibilityMask);
}

void Sky::setWindVelocity(const Point3F &wind)
{
  mWindVelocity = wind;
  smGlobalWind = wind;
  markDirty(WindMask);
}

// Turns the colours into bytes and hands the fog settings to the scene graph. It has to run again
// after a change to the fog, the distances or the texture preferences, because the graph is given
// copies of the values.
void Sky::applyToSceneGraph()
{
  // The low byte of the whole number; a value no S32 holds (a damaged
  // packet's) gives 0, as the processor's conversion does.
  auto lowByte = [](F32 b) { return b > -2147483648.0f && b < 2147483648.0f ? U8(S32(b) & 0xff) : U8(0); };
  // Fog colours round up and the solid colour below rounds down: 0.5 * 255 = 127.5 gives 128 here
  // and 127 there. Values above 1 wrap in the low byte, so 1.5 gives 383 & 255 = 127.
  auto byteUp = [&](F32 v) { return lowByte(std::ceil(v * 255.0f)); };
  mFogColorBytes.set(byteUp(mFogColor.red), byteUp(mFogColor.green), byteUp(mFogColor.blue), 255);
  if (Con::getBoolVariable("$pref::OpenGL::force16BitTexture")) {
    // Keeps the high four bits and repeats them in the low four, which leaves 16 levels from 0 to
    // 255. 128 becomes 8 * 17 = 136.
    mFogColorBytes.red = U8((mFogColorBytes.red >> 4) * 17);
    mFogColorBytes.green = U8((mFogColorBytes.green >> 4) * 17);
    mFogColorBytes.blue = U8((mFogColorBytes.blue >> 4) * 17);
  }
  auto byteDown = [&](F32 v) { return lowByte(v * 255.0f); };
  mSolidColorBytes.set(byteDown(mSkySolidColor.red), byteDown(mSkySolidColor.green), byteDown(mSkySolidColor.blue),
                       byteDown(mSkySolidColor.alpha));
  // Remembered so that renderObject can tell when a preference has changed and apply the settings
  // again.
  mApplied16Bit = Con::getBoolVariable("$pref::OpenGL::force16BitTexture");
  mAppliedPaletted = Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture");
  SceneGraph *graph = getSceneManager();
  if (!graph)
    return;
  // In 16-bit mode the graph gets the reduced colour, so fogged geometry matches the background
  // that renderObject paints from the same bytes.
  graph->setFogColor(mApplied16Bit ? ColorF(mFogColorBytes.red / 255.0f, mFogColorBytes.green / 255.0f,
                                            mFogColorBytes.blue / 255.0f, 1.0f)
                                   : mFogColor);
  graph->setFogDistance(mFogDistance);
  graph->setVisibleDistance(mVisibleDistance);
  ::FogVolume volumes[MaxFogVolumes];
  for (S32 i = 0; i < MaxFogVolumes; ++i) {
    volumes[i].visibleDistance = mFogVolumes[i].visibleDistance;
    volumes[i].minHeight = mFogVolumes[i].minHeight;
    volumes[i].maxHeight = mFogVolumes[i].maxHeight;
    volumes[i].percentage = mFogVolumes[i].percentage;
    volumes[i].color = mFogVolumes[i].color;
  }
  // All the volumes are copied, but the count tells the graph how many are in use.
  graph->setFogVolumes(U32(mNumFogVolumes), volumes);
}

// Returns true with no list when no name is set. On failure the new list is deleted and
// mMaterialList stays as it was, so the member never points to a half-loaded list.
bool Sky::loadMaterialList()
{
  if (!mMaterialListName || !mMaterialListName[0])
    return true; // nothing named: the backdrop alone
  if (!ResManager::isConfinedFileName(mMaterialListName, "Sky"))
    return false;
  Stream *stream = ResourceManager->openStream(mMaterialListName);
  if (!stream) {
    Con::errorf("Sky::onAdd: cannot open the material list '%s'.", mMaterialListName);
    return false;
  }
  MaterialList *list = new MaterialList;
  const bool read = list->read(*stream);
  ResourceManager->closeStream(stream);
  char folder[1024];
  // Copies one byte less than the buffer and ends it by hand, since a strncpy-style copy leaves a
  // long name unterminated.
  dStrncpy(folder, mMaterialListName, sizeof(folder) - 1);
  folder[sizeof(folder) - 1] = 0;
  // Cuts the file name off to leave the folder of the textures: "a/b/sky.dml" gives "a/b". A name
  // without a slash gives an empty folder, passed to load as null.
  if (char *slash = dStrrchr(folder, '/'))
    *slash = 0;
  else
    folder[0] = 0;
  list->setTextureKind(TexSky);
  list->setClamp(true);
  if (!read || !list->load(folder[0] ? folder : nullptr)) {
    Con::errorf("Sky::onAdd: the textures of the material list '%s' do not all load.", mMaterialListName);
    delete list;
    return false;
  }
  mMaterialList = list;
  mCloudLayerCount = 0;
  // The first six materials are clamped so that their edges do not blend with the opposite side.
  for (U32 i = 0; i < list->size() && i < 6; ++i)
    if (list->getMaterial(i))
      list->getMaterial(i).setClamp(true);
  // Cloud layers begin at entry 7 and use repeating textures. A list of nine entries gives two
  // layers, and a missing material still counts as one, so layer numbers keep matching list
  // entries.
  for (U32 i = 7; i < list->size() && mCloudLayerCount < CloudLayers; ++i) {
    if (list->getMaterial(i))
      list->getMaterial(i).setClamp(false);
    ++mCloudLayerCount;
  }
  return true;
}

bool Sky::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->sortType = SceneRenderImage::Sky;
  state->insertRenderImage(image);
  // The image has been handed to the scene state, which calls renderObject later; false is
  // returned on every path.
  return false;
}

void Sky::renderObject(SceneState *state, SceneRenderImage *)
{
  // Either preference can change while the game runs, and the bytes painted below depend on the
  // 16-bit one.
  if (mApplied16Bit != Con::getBoolVariable("$pref::OpenGL::force16BitTexture") ||
      mAppliedPaletted != Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture"))
    applyToSceneGraph();
  const RectI viewport = state->beginObjectProjection(this);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // With both matrices set to identity, the corners at -1 and 1 cover the whole viewport and z = 1
  // lies on the far plane, whatever the camera does.
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  // One and zero replace what is in the frame buffer, so the quad is opaque although blending is
  // on.
  glBlendFunc(GL_ONE, GL_ZERO);
  glColor4ub(GLubyte(mFogColorBytes.red), GLubyte(mFogColorBytes.green), GLubyte(mFogColorBytes.blue), 255);
  // The whole screen at the far plane, under everything drawn after it.
  const bool depthTest = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  // Without depth writes, the background cannot hide anything drawn later.
  glDepthMask(GL_FALSE);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, 1);
  glVertex3f(-1, 1, 1);
  glVertex3f(1, 1, 1);
  glVertex3f(1, -1, 1);
  glEnd();
  glDepthMask(GL_TRUE);
  // The depth test is switched back on only if it was on before, while depth writes are always
  // enabled again.
  if (depthTest)
    glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  state->endObjectProjection(viewport);
}

// ---- storms ----

void Sky::stormClouds(bool show, F32 duration)
{
  // 1 brings the clouds in and 2 takes them away.
  mStormCloudState = show ? 1 : 2;
  mStormCloudDuration = duration;
  markDirty(StormCloudMask);
}

void Sky::stormFog(F32 percentage, F32 duration)
{
  mStormFogDuration = duration;
  // A target of 0 or more means an earlier storm set one, and the new storm starts from there.
  // After a target of 0.8, stormFog(0.3, 10) stores start 0.8 and direction 2, falling; an equal
  // or higher target gives 1, rising.
  if (mStormFogTarget >= 0.0f) {
    mStormFogStart = mStormFogTarget;
    mStormFogDirection = percentage < mStormFogTarget ? 2 : 1;
  } else {
    mStormFogDirection = percentage < mStormFogStart ? 2 : 1;
  }
  mStormFogTarget = percentage;
  markDirty(StormFogMask);
}

void Sky::realFog(S32 on, F32 valueA, F32 valueB, F32 speed)
{
  mRealFogOn = on;
  mRealFogA = valueA;
  mRealFogB = valueB;
  mRealFogSpeed = speed;
  markDirty(RealFogMask);
}

void Sky::setStormCloudsShown(bool shown)
{
  mStormCloudsShown = shown;
  markDirty(StormCloudsShowMask);
}

void Sky::setStormFogShown(bool shown)
{
  mStormFogShown = shown;
  markDirty(StormFogShowMask);
}

// Begins a storm on the client from the target, duration and volume just read. The caller has
// ruled out a duration of 0, which would make the tick count 0 and the rates infinite.
void Sky::startClientStormFog()
{
  mStormFogStartTime = Sim::getCurrentTime();
  // A storm already showing is first moved to its end values, so that the new rates start from
  // settled percentages.
  if (mStormFogShown)
    for (S32 i = 0; i < mNumFogVolumes; ++i)
      mFogVolumes[i].percentage = mStormVolumes[i].stormValue;
  mStormFogShown = true;
  if (mNumFogVolumes == 0)
    return;
  // The duration in seconds becomes ticks at 32 a second, shared among the volumes because they
  // change one after another. Eight seconds over two volumes give 128 ticks each, and a rise from
  // 0 to 1 then has a rate of 1/128.
  const F32 ticks = mStormFogDuration * 32.0f / F32(mNumFogVolumes);
  if (mStormFogVolume >= 0 && mStormFogVolume < mNumFogVolumes) {
    FogVolume &v = mFogVolumes[mStormFogVolume];
    StormVolume &s = mStormVolumes[mStormFogVolume];
    s.rate = (mStormFogTarget - v.percentage) / ticks;
    s.state = mStormFogTarget < v.percentage ? 2 : 1;
    s.stormValue = mStormFogTarget;
    mStormFogCurrentVolume = U32(mStormFogVolume);
  } else if (mStormFogVolume == -1) {
    for (S32 i = 0; i < mNumFogVolumes; ++i) {
      StormVolume &s = mStormVolumes[i];
      s.rate = (mStormFogTarget - mFogVolumes[i].percentage) / ticks;
      // Compared with the value the volume was heading for before, so this has to come before
      // stormValue is replaced on the next line.
      s.state = mStormFogTarget < s.stormValue ? 2 : 1;
      s.stormValue = s.storm ? mStormFogTarget : mFogVolumes[i].percentage;
    }
    // A rising storm works from the first volume up, a falling one from the last volume down.
    mStormFogCurrentVolume = mStormVolumes[mNumFogVolumes - 1].state == 1 ? 0 : U32(mNumFogVolumes - 1);
  }
}

// Sets up a storm that was already running when this client received the initial block, using the
// time elapsed on the server.
void Sky::joinStormFog(F32 start, F32 duration, U32 direction, U32 elapsed, F32 target)
{
  const U32 now = Sim::getCurrentTime();
  Con::printf("Server Storm Time: %u", elapsed);
  Con::printf("Get Current Time: %u", now);
  mStormFogShown = true;
  mStormFogStart = start;
  mStormFogDuration = duration;
  mStormFogDirection = direction;
  mStormFogTarget = target;
  // The server's clock is not the client's, so only the elapsed time is sent and the start is
  // placed on the local clock. With now at 50000 and 3000 elapsed, the storm began at 47000.
  mStormFogStartTime = now - elapsed;
  Con::printf("READ OFFSET: %g", F32(now - mStormFogStartTime) / 32.0f);
  if (mNumFogVolumes == 0)
    return;
  const F32 ticks = duration * 32.0f / F32(mNumFogVolumes);
  for (S32 i = 0; i < mNumFogVolumes; ++i) {
    FogVolume &v = mFogVolumes[i];
    StormVolume &s = mStormVolumes[i];
    if (s.storm) {
      v.percentage = start;
      s.stormValue = target;
    } else {
      // A volume that takes no part in storms has its present percentage as its goal.
      s.stormValue = v.percentage;
    }
    s.rate = (target - v.percentage) / ticks;
    s.state = direction;
  }
  mStormFogCurrentVolume = direction == 1 ? 0 : U32(mNumFogVolumes - 1);
}

// ---- network ----

U32 Sky::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  Parent::packUpdate(connection, mask, stream);
  const U32 now = Sim::getCurrentTime();
  if (stream->writeFlag(mask & InitMask)) {
    stream->writeString(mMaterialListName ? mMaterialListName : "");
    stream->write(mFogColor.red);
    stream->write(mFogColor.green);
    stream->write(mFogColor.blue);
    stream->write(U32(mNumFogVolumes));
    stream->write(U8(mUseSkyTextures));
    stream->write(U8(mRenderBottomTexture));
    stream->write(mSkySolidColor.red);
    stream->write(mSkySolidColor.green);
    stream->write(mSkySolidColor.blue);
    stream->write(U8(mWindEffectPrecipitation));
    stream->writeFlag(mNoRenderBans);
    for (S32 i = 0; i < mNumFogVolumes; ++i) {
      const FogVolume &v = mFogVolumes[i];
      stream->write(v.visibleDistance);
      stream->write(v.minHeight);
      stream->write(v.maxHeight);
      stream->write(v.color.red);
      stream->write(v.color.green);
      stream->write(v.color.blue);
      stream->write(U8(mStormVolumes[i].storm));
    }
    for (S32 i = 0; i < CloudLayers; ++i) {
      stream->writeString(mCloudText[i] ? mCloudText[i] : "");
      stream->write(mCloudHeightPer[i]);
      stream->write(mCloudSpeed[i]);
    }
    stream->write(mWindVelocity.x);
    stream->write(mWindVelocity.y);
    stream->write(mWindVelocity.z);
    // A value of -1 goes out as the largest U32 and becomes -1 again when the reader converts it
    // back.
    stream->write(U32(mStormFogVolume));
    const U32 elapsed = now - mStormFogStartTime;
    // The clock counts milliseconds and the duration seconds. A storm of 10 seconds is still sent
    // at 9000 elapsed and no longer at 10000.
    if (stream->writeFlag(mStormFogDuration > F32(elapsed) * 0.001f)) {
      stream->write(mStormFogStart);
      stream->write(mStormFogDuration);
      stream->write(mStormFogDirection);
      stream->write(elapsed);
      stream->write(mStormFogTarget);
      Con::printf("WRITE OFFSET: %g", F32(elapsed) / 32.0f);
    }
  }
  if (stream->writeFlag(mask & StormCloudsShowMask))
    stream->write(U8(mStormCloudsShown));
  // Left out beside the initial block, which carries a running storm itself; joinStormFog then
  // turns the fog on.
  if (stream->writeFlag((mask & StormFogShowMask) && !(mask & InitMask)))
    stream->write(U8(mStormFogShown));
  if (stream->writeFlag(mask & VisibilityMask)) {
    if (mVisibleDistance > MaxVisibleDistance) {
      Con::errorf("Error: visibleDistance is capped at %g.", MaxVisibleDistance);
      Con::errorf("A higher limit needs a change of the program's code.");
      Con::errorf("Please see comment at the top of sky");
      // The cap is stored as well as sent, so server and clients keep the same distance and the
      // message is not repeated for the same value.
      mVisibleDistance = MaxVisibleDistance;
    }
    stream->write(mVisibleDistance);
    stream->write(mFogDistance);
  }
  if (stream->writeFlag(mask & StormCloudMask)) {
    stream->write(mStormCloudState);
    stream->write(mStormCloudDuration);
  }
  // Also left out beside the initial block, because a client that has just joined a running storm
  // would otherwise start it again.
  if (stream->writeFlag((mask & StormFogMask) && !(mask & InitMask))) {
    // The server counts a storm from the moment its update is written; the elapsed time in the
    // initial block is measured from here.
    mStormFogStartTime = now;
    stream->write(mStormFogTarget);
    stream->write(mStormFogDuration);
    stream->write(U32(mStormFogVolume));
  }
  if (stream->writeFlag(mask & RealFogMask)) {
    stream->write(U32(mRealFogOn));
    stream->write(mRealFogA);
    stream->write(mRealFogB);
    stream->write(mRealFogSpeed);
  }
  if (stream->writeFlag(mask & WindMask)) {
    stream->write(mWindVelocity.x);
    stream->write(mWindVelocity.y);
    stream->write(mWindVelocity.z);
  }
  // No bits are handed back, so nothing from this mask is held over for a later packet.
  return 0;
}

void Sky::startRealFog()
{
  for (S32 i = 0; i < mNumFogVolumes; ++i) {
    StormVolume &s = mStormVolumes[i];
    s.stormValue = mRealFogB;
    s.secondValue = mRealFogA;
    // The rate grows with the square of the number of volumes left. With three volumes and a speed
    // of 0.1 the rates are -0.9, -0.4 and -0.1, and the swap below turns them into -0.4, -0.9 and
    // -0.1.
    const F32 n = F32(mNumFogVolumes - i);
    s.rate = -mRealFogSpeed * n * n;
  }
  const F32 rate0 = mStormVolumes[0].rate;
  mStormVolumes[0].rate = mStormVolumes[1].rate;
  mStormVolumes[1].rate = rate0;
}

void Sky::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // A value that is not finite refuses the packet before anything uses it.
  bool finite = true;
  auto get = [&](auto *value) {
    const bool read = stream->read(value);
    // Only floating-point values are tested. One bad value keeps finite false for the rest of the
    // packet, so a single call to refused covers all the reads before it.
    if constexpr (std::is_floating_point_v<std::remove_pointer_t<decltype(value)>>)
      finite = finite && std::isfinite(*value);
    return read;
  };
  auto refused = [&] {
    if (finite)
      return false;
    NetConnection::setLastError("Invalid packet.");
    return true;
  };
  if (stream->readFlag()) {
    char name[256];
    stream->readString(name);
    mMaterialListName = StringTable->insert(name);
    get(&mFogColor.red);
    get(&mFogColor.green);
    get(&mFogColor.blue);
    U32 count = 0;
    get(&count);
    // Checked before the count is stored, because it bounds the loops over the fixed volume arrays
    // here and in later calls.
    if (count > U32(MaxFogVolumes)) {
      NetConnection::setLastError("Invalid packet.");
      return;
    }
    mNumFogVolumes = S32(count);
    U8 byte = 0;
    get(&byte), mUseSkyTextures = byte != 0;
    get(&byte), mRenderBottomTexture = byte != 0;
    get(&mSkySolidColor.red);
    get(&mSkySolidColor.green);
    get(&mSkySolidColor.blue);
    get(&byte), mWindEffectPrecipitation = byte != 0;
    mNoRenderBans = stream->readFlag();
    for (S32 i = 0; i < mNumFogVolumes; ++i) {
      FogVolume &v = mFogVolumes[i];
      get(&v.visibleDistance);
      get(&v.minHeight);
      get(&v.maxHeight);
      get(&v.color.red);
      get(&v.color.green);
      get(&v.color.blue);
      get(&byte), mStormVolumes[i].storm = byte != 0;
    }
    for (S32 i = 0; i < CloudLayers; ++i) {
      stream->readString(name);
      mCloudText[i] = StringTable->insert(name);
      get(&mCloudHeightPer[i]);
      get(&mCloudSpeed[i]);
    }
    if (refused())
      return;
    applyToSceneGraph();
    // Read into a local first, so the stored wind changes only when all three parts have arrived
    // and are finite.
    Point3F wind;
    if (get(&wind.x) && get(&wind.y) && get(&wind.z) && !refused()) {
      mWindVelocity = wind;
      smGlobalWind = wind;
    }
    U32 volume = 0;
    get(&volume);
    mStormFogVolume = S32(volume);
    if (stream->readFlag()) {
      F32 start = 0, duration = 0, target = 0;
      U32 direction = 1, elapsed = 0;
      get(&start);
      get(&duration);
      get(&direction);
      get(&elapsed);
      get(&target);
      if (refused())
        return;
      joinStormFog(start, duration, direction, elapsed, target);
    }
  }
  if (stream->readFlag()) {
    U8 byte = 0;
    get(&byte);
    mStormCloudsShown = byte != 0;
  }
  if (stream->readFlag()) {
    U8 byte = 0;
    get(&byte);
    mStormFogShown = byte != 0;
    // Hiding the fog clears the storm volumes only; the permanent ones keep their percentage.
    if (!mStormFogShown)
      for (S32 i = 0; i < mNumFogVolumes; ++i)
        if (mStormVolumes[i].storm)
          mFogVolumes[i].percentage = 0.0f;
  }
  if (stream->readFlag()) {
    get(&mVisibleDistance);
    get(&mFogDistance);
    if (refused())
      return;
    applyToSceneGraph();
  }
  if (stream->readFlag()) {
    get(&mStormCloudState);
    get(&mStormCloudDuration);
    if (refused())
      return;
    // A duration of 0 would divide by zero below. With three layers, a visible distance of 1000
    // and 10 seconds, there are 320 ticks, and the rates are 4 * 2000 / 320 = 25 and 4 * 3 / 320 =
    // 0.0375.
    if (mStormCloudDuration > 0.0f) {
      mStormCloudsShown = true;
      const F32 ticks = mStormCloudDuration * 32.0f;
      const F32 layers = F32(CloudLayers);
      mCloudFadeRate1 = (layers + 1.0f) * (2.0f * mVisibleDistance) / ticks;
      mCloudFadeRate2 = (layers + 1.0f) * layers / ticks;
    }
  }
  if (stream->readFlag()) {
    U32 volume = 0;
    get(&mStormFogTarget);
    get(&mStormFogDuration);
    get(&volume);
    mStormFogVolume = S32(volume);
    if (refused())
      return;
    if (mStormFogDuration != 0.0f)
      startClientStormFog();
  }
  if (stream->readFlag()) {
    U32 on = 0;
    get(&on);
    mRealFogOn = S32(on);
    get(&mRealFogA);
    get(&mRealFogB);
    get(&mRealFogSpeed);
    if (refused())
      return;
    // Switching real fog off only stores the values; the volume rates stay as they are.
    if (mRealFogOn)
      startRealFog();
  }
  if (stream->readFlag()) {
    Point3F wind;
    get(&wind.x);
    get(&wind.y);
    get(&wind.z);
    if (refused())
      return;
    mWindVelocity = wind;
    // Kept equal to the member, as setWindVelocity does on the server, for code that reads the
    // wind without a sky at hand.
    smGlobalWind = wind;
  }
}

// ---- script methods ----

ConsoleMethod(Sky, stormClouds, void, 4, 4, "") { object->stormClouds(dAtoi(argv[2]) != 0, dAtof(argv[3])); }

// The first two arguments are the method name and the object, so the script's own values start at
// argv[2] and the required count of 4 means two of them.
ConsoleMethod(Sky, stormFog, void, 4, 4, "") { object->stormFog(dAtof(argv[2]), dAtof(argv[3])); }

ConsoleMethod(Sky, realFog, void, 6, 6, "")
{
  object->realFog(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
}

ConsoleMethod(Sky, getWindVelocity, const char *, 2, 2, "")
{
  // Three numbers in %g form take at most about 12 characters each, so 64 bytes hold them with the
  // spaces and the final zero.
  char *buffer = Con::getReturnBuffer(64);
  const Point3F &wind = object->getWindVelocity();
  dSprintf(buffer, 64, "%g %g %g", wind.x, wind.y, wind.z);
  return buffer;
}

// Script can set fields without marking anything dirty; this call counts the volumes again and
// sends the changed values.
ConsoleMethod(Sky, applySkyChanges, void, 2, 2, "") { object->inspectPostApply(); }

ConsoleMethod(Sky, setWindVelocity, void, 5, 5, "")
{
  object->setWindVelocity(Point3F(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4])));
}

ConsoleMethod(Sky, stormCloudsShow, void, 3, 3, "") { object->setStormCloudsShown(dAtob(argv[2])); }

ConsoleMethod(Sky, stormFogShow, void, 3, 3, "") { object->setStormFogShown(dAtob(argv[2])); }

namespace {
// The console is given the addresses of these variables, so they have to live as long as the
// program.
bool gCloudsOn = true, gSkyOn = true;
S32 gNumCloudLayers = 3;
} // namespace

void Sky::consoleInit()
{
  Con::addVariable("pref::CloudsOn", TypeBool, &gCloudsOn);
  Con::addVariable("pref::NumCloudLayers", TypeS32, &gNumCloudLayers);
  Con::addVariable("pref::SkyOn", TypeBool, &gSkyOn);
}
