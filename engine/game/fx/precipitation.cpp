/*
 * Simulates rain or similar drops in a box that travels with the camera, so a limited number of
 * drops seems to fill the whole scene. The server holds the settings and sends changes; the drops
 * exist on clients alone. Each client tick advances a running storm, which resizes the drop list,
 * then moves the drops, wraps them into the box and starts splashes where they land. Between ticks
 * interpolateTick derives the drawn positions, which renderDrops uses, while renderSplashes draws
 * at the landing points. mDrops owns the drops and mSplashes only points at some of them, so a
 * drop must leave the splash list before it is deleted.
 */
#include "game/fx/precipitation.h"

#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/fxCommon.h"
#include "game/gameConnection.h"
#include "game/gameManagers.h"
#include "game/shapeBase.h"
#include "math/mMath.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"
#include "terrain/sky.h"

IMPLEMENT_CO_DATABLOCK_V1(PrecipitationData);
IMPLEMENT_CO_NETOBJECT_V1(Precipitation);

S32 TypePrecipitationDataPtr = -1;
static DataBlockPtrType<PrecipitationData> gPrecipitationDataPtrType(&TypePrecipitationDataPtr,
                                                                     "TypePrecipitationDataPtr", "PrecipitationData");

namespace {
// Static, terrain, water and interior objects stop drops.
constexpr U32 kDropStopMask = 0xE1;
// Ids are sent less the first block id, so 12 bits cover 3 to 4098. packData and unpackData must
// use the same two constants.
constexpr U32 kDataBlockIdBits = 12;
constexpr S32 kFirstDataBlockId = 3;
constexpr U32 kStaticObjectType = 0x1;

S32 clampInt(S32 v, S32 lo, S32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A percentage in [0, 1]; not a number is 0.
F32 clampPercentage(F32 v) { return v == v ? mClampF(v, 0.0f, 1.0f) : 0.0f; }
} // namespace

// ---- PrecipitationData ----------------------------------------------------------

void PrecipitationData::initPersistFields()
{
  Parent::initPersistFields();
  addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, PrecipitationData));
  addField("dropTexture", TypeFilename, Offset(dropTexture, PrecipitationData));
  addField("splashTexture", TypeFilename, Offset(splashTexture, PrecipitationData));
  addField("dropSize", TypeF32, Offset(dropSize, PrecipitationData));
  addField("splashSize", TypeF32, Offset(splashSize, PrecipitationData));
  addField("splashMS", TypeS32, Offset(splashMS, PrecipitationData));
  addField("useTrueBillboards", TypeBool, Offset(useTrueBillboards, PrecipitationData));
}

bool PrecipitationData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // After unpackData there is only an id, which is turned into the pointer here. A failed lookup
  // is logged and the block is still added, without sound.
  if (!soundProfile && soundProfileId != 0 &&
      !Sim::findObject(SimObjectId(soundProfileId), soundProfile))
    Con::errorf("Error, unable to load sound profile for precipitation datablock");
  // simulate divides a splash's age by this, so zero must not get through.
  if (splashMS < 1) {
    Con::warnf("PrecipitationData(%s)::onAdd: splashMS must be at least 1", getName());
    splashMS = 1;
  }
  return true;
}

void PrecipitationData::packData(BitStream *stream)
{
  Parent::packData(stream);
  if (stream->writeFlag(soundProfile != nullptr))
    stream->writeInt(S32(soundProfile->getId()) - kFirstDataBlockId, kDataBlockIdBits);
  // A missing name travels as an empty string; onAdd of the precipitation treats both as no
  // texture.
  stream->writeString(dropTexture ? dropTexture : "");
  stream->writeString(splashTexture ? splashTexture : "");
  stream->write(dropSize);
  stream->write(splashSize);
  stream->write(splashMS);
  stream->writeFlag(useTrueBillboards);
}

void PrecipitationData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  // 0 stands for no profile, and onAdd then skips the lookup.
  soundProfileId = stream->readFlag() ? stream->readInt(kDataBlockIdBits) + kFirstDataBlockId : 0;
  dropTexture = stream->readSTString();
  splashTexture = stream->readSTString();
  stream->read(&dropSize);
  stream->read(&splashSize);
  stream->read(&splashMS);
  useTrueBillboards = stream->readFlag();
}

// ---- Precipitation --------------------------------------------------------------

Precipitation::Precipitation()
{
  // The drop box follows each client's camera, so the object has to be ghosted wherever that
  // camera is.
  addNetFlags(Ghostable | ScopeAlways);
  mTypeMask |= kStaticObjectType;
  allowBlocklessGhost();
  // Drop cells: a 4 x 4 grid; splash frames: a 2 x 2 grid.
  for (S32 k = 0; k < 20; k++) {
    const bool splash = k >= 16;
    const S32 cells = splash ? 2 : 4;
    const S32 index = splash ? k - 16 : k;
    // Cell column, row and side length. k = 6 is column 2, row 1 of the drop sheet, so u runs 0.5
    // to 0.75 and v 0.25 to 0.5; k = 17 is column 1, row 0 of the splash sheet, u 0.5 to 1 and v 0
    // to 0.5.
    const F32 c = F32(index % cells), r = F32(index / cells), s = 1.0f / F32(cells);
    const F32 uv[8] = {c * s, r * s, (c + 1) * s, r * s, (c + 1) * s, (r + 1) * s, c * s, (r + 1) * s};
    for (S32 i = 0; i < 8; i++)
      mTexCoords[k][i] = uv[i];
  }
}

Precipitation::~Precipitation() { freeDrops(); }

void Precipitation::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Movement");
  addField("minSpeed", TypeF32, Offset(minSpeed, Precipitation));
  addField("maxSpeed", TypeF32, Offset(maxSpeed, Precipitation));
  addField("minMass", TypeF32, Offset(minMass, Precipitation));
  addField("maxMass", TypeF32, Offset(maxMass, Precipitation));
  endGroup("Movement");
  addGroup("Turbulence");
  addField("maxTurbulence", TypeF32, Offset(maxTurbulence, Precipitation));
  addField("turbulenceSpeed", TypeF32, Offset(turbulenceSpeed, Precipitation));
  addField("rotateWithCamVel", TypeBool, Offset(rotateWithCamVel, Precipitation));
  addField("useTurbulence", TypeBool, Offset(useTurbulence, Precipitation));
  endGroup("Turbulence");
  addField("numDrops", TypeS32, Offset(numDrops, Precipitation));
  addField("boxWidth", TypeF32, Offset(boxWidth, Precipitation));
  addField("boxHeight", TypeF32, Offset(boxHeight, Precipitation));
  addField("doCollision", TypeBool, Offset(doCollision, Precipitation));
}

// Brings the settings into ranges the simulation can work with; run when the object is added,
// after edits and after each network update. The negated comparisons also catch values that are
// not a number, since any comparison with those is false.
void Precipitation::checkFields()
{
  if (numDrops < 0 || numDrops > MaxDrops) {
    Con::warnf("Precipitation(%s): numDrops must lie in 0..%d", getName() ? getName() : "", MaxDrops);
    numDrops = clampInt(numDrops, 0, MaxDrops);
  }
  // The wrap loops need boxes of a positive size.
  if (!(boxWidth > 0.0f)) {
    Con::warnf("Precipitation(%s): boxWidth must be positive", getName() ? getName() : "");
    boxWidth = 200.0f;
  }
  if (!(boxHeight > 0.0f)) {
    Con::warnf("Precipitation(%s): boxHeight must be positive", getName() ? getName() : "");
    boxHeight = 100.0f;
  }
  // Wind is divided by a drop's mass, so the mass must stay above zero.
  if (!(minMass > 0.0f))
    minMass = 0.75f;
  if (!(maxMass >= minMass))
    maxMass = minMass;
  mPercentage = clampPercentage(mPercentage);
}

bool Precipitation::onNewDataBlock(GameBaseData *dataBlock)
{
  // The old block's notification goes first, so that deleting it later does not concern this
  // object.
  if (mPrecipData)
    clearNotify(mPrecipData);
  // A block of another type leaves a null pointer here and is refused.
  mPrecipData = dynamic_cast<PrecipitationData *>(dataBlock);
  if (!mPrecipData || !Parent::onNewDataBlock(dataBlock))
    return false;
  // The block may be deleted while it rains; it then rains with defaults.
  deleteNotify(mPrecipData);
  scriptOnNewDataBlock();
  return true;
}

void Precipitation::onDeleteNotify(SimObject *object)
{
  if (object == mPrecipData) {
    // Both pointers name the same block and must go together. Sizes and splash time then fall back
    // to the defaults in simulate and the render methods.
    mPrecipData = nullptr;
    mDataBlock = nullptr;
    if (mSoundHandle) {
      alxStopSource(mSoundHandle);
      mSoundHandle = 0;
    }
  }
  Parent::onDeleteNotify(object);
}

bool Precipitation::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // A ghost without its block gets no textures, drops or place in the scene.
  if (isBlocklessGhost())
    return true;
  // Must precede fillDropList, which places drops by the box size.
  checkFields();
  if (isClientObject()) {
    if (mPrecipData && mPrecipData->soundProfile && !mSoundHandle)
      mSoundHandle = alxPlayProfile(mPrecipData->soundProfile, &getTransform());
    // The name came with the block over the network, so it is loaded only if isConfinedFileName
    // accepts it.
    if (mPrecipData && mPrecipData->dropTexture && mPrecipData->dropTexture[0] &&
        ResManager::isConfinedFileName(mPrecipData->dropTexture, "Precipitation"))
      mDropTexture = TextureHandle(mPrecipData->dropTexture, TexModel);
    if (mPrecipData && mPrecipData->splashTexture && mPrecipData->splashTexture[0] &&
        ResManager::isConfinedFileName(mPrecipData->splashTexture, "Precipitation"))
      mSplashTexture = TextureHandle(mPrecipData->splashTexture, TexModel);
    mSplashLoaded = mPrecipData && mPrecipData->splashTexture && mPrecipData->splashTexture[0];
    fillDropList();
  }
  // The box is made huge because the drops go wherever the camera goes; a small one could be
  // culled while the camera stands in the rain. The world box is then rebuilt from it, before the
  // object enters the scene.
  mObjBox.min.set(-1e6f, -1e6f, -1e6f);
  mObjBox.max.set(1e6f, 1e6f, 1e6f);
  resetWorldBox();
  addToScene();
  return true;
}

void Precipitation::onRemove()
{
  removeFromScene();
  Parent::onRemove();
  if (mSoundHandle) {
    alxStopSource(mSoundHandle);
    mSoundHandle = 0;
  }
  // The destructor calls this again and then finds both lists empty.
  freeDrops();
}

void Precipitation::inspectPostApply()
{
  // Checked before the dirty bit is set, so that clients are sent corrected values.
  checkFields();
  if (isClientObject())
    fillDropList();
  setDirtyBits(DataMask);
  Parent::inspectPostApply();
}

// The splash list holds the same pointers as the drop list, so it is cleared without deleting
// anything.
void Precipitation::freeDrops()
{
  for (Drop *drop : mDrops)
    delete drop;
  mDrops.clear();
  mSplashes.clear();
}

// A drop is in mSplashes exactly while its splashing flag is set, and at most once. Call this
// before deleting a drop, or the list keeps a dangling pointer.
void Precipitation::removeSplash(Drop *drop)
{
  if (!drop->splashing)
    return;
  drop->splashing = false;
  for (S32 i = 0; i < S32(mSplashes.size()); i++)
    if (mSplashes[i] == drop) {
      mSplashes.erase(U32(i));
      break;
    }
}

// The server stores the share and sends it; a client resizes its drop list at once.
void Precipitation::setPercentage(F32 percentage)
{
  mPercentage = clampPercentage(percentage);
  if (isServerObject())
    setDirtyBits(PercentageMask);
  else
    fillDropList();
}

// Fades the share of drops to a new value over ms. Only clients run the fade, in advanceStorm.
void Precipitation::modifyStorm(F32 percentage, U32 ms)
{
  mStormEndPct = clampPercentage(percentage);
  mStormTotal = ms;
  if (isServerObject()) {
    // The server keeps the end share, so that clients that join later get it.
    mPercentage = mStormEndPct;
    setDirtyBits(StormMask);
    return;
  }
  mStormStart = Platform::getVirtualMilliseconds();
  mStormLast = mStormStart;
  // Starts from the share reached so far, so a storm that interrupts another continues without a
  // jump.
  mStormStartPct = mPercentage;
  mStormActive = true;
}

// Moves the start along with the clock while the game is paused, so the fade's elapsed time stands
// still. With start 1000 and last 3000, a call at 3500 moves the start to 1500, and 2000 ms have
// still passed.
void Precipitation::holdStorm(U32 now)
{
  if (mStormActive)
    mStormStart += now - mStormLast;
  mStormLast = now;
}

void Precipitation::advanceStorm(U32 now)
{
  if (!mStormActive)
    return;
  mStormLast = now;
  // A storm of no length counts as finished at once, which also avoids dividing by zero. Halfway
  // from 0.2 to 1.0 the share below is 0.6.
  const F32 f = mStormTotal ? F32(now - mStormStart) / F32(mStormTotal) : 1.0f;
  if (f >= 1.0f) {
    mStormActive = false;
    mPercentage = mStormEndPct;
  } else {
    mPercentage = (1.0f - f) * mStormStartPct + f * mStormEndPct;
  }
  fillDropList();
}

// Makes the number of drops match the settings, keeping those that can stay. A density of 0.5 with
// 1000 drops and a share of 0.6 gives 300.
void Precipitation::fillDropList()
{
  const F32 density = getMax(Con::getFloatVariable("$pref::precipitationDensity", 1.0f), 0.0f);
  // Clamped while still a float, so a huge density cannot overflow the integer.
  const S32 n = S32(mClampF(density * F32(numDrops) * mPercentage, 0.0f, F32(MaxDrops)));
  while (S32(mDrops.size()) > n) {
    Drop *drop = mDrops.last();
    // Unlinked from the splashes before the delete below.
    removeSplash(drop);
    mDrops.pop_back();
    delete drop;
  }
  while (S32(mDrops.size()) < n) {
    Drop *drop = new Drop;
    spawnNewDrop(*drop);
    // spawnNewDrop leaves the height alone, so a new drop gets a random one here; otherwise all
    // would start in one layer. The position is around the origin, and the next simulate wraps it
    // into the camera's box.
    drop->position.z = Platform::getRandom() * boxHeight - boxHeight / 2.0f;
    findDropCutoff(*drop, getWindVelocity());
    mDrops.push_back(drop);
  }
}

// Draws everything about a drop anew except its height, which the callers set: fillDropList at
// random, wrapDrop by lifting it.
void Precipitation::spawnNewDrop(Drop &drop)
{
  drop.velocity = minSpeed + Platform::getRandom() * (maxSpeed - minSpeed);
  drop.position.x = Platform::getRandom() * boxWidth - boxWidth / 2.0f;
  drop.position.y = Platform::getRandom() * boxWidth - boxWidth / 2.0f;
  drop.falling = true;
  // A draw of at most 1 gives at most 15, the last of the 16 drop cells.
  drop.textureIndex = U32(S32(Platform::getRandom() * 15.5f));
  drop.turbulenceAngle = Platform::getRandom() * M_2PI_F;
  drop.mass = minMass + Platform::getRandom() * (maxMass - minMass);
}

// Without a scene, a sky or the sky's consent the air is still. The sky's vector is negated,
// matching the sign with which the particle engine applies its wind.
Point3F Precipitation::getWindVelocity() const
{
  Sky *sky = gClientSceneGraph ? gClientSceneGraph->getCurrentSky() : nullptr;
  if (sky && sky->windEffectsPrecipitation())
    return -sky->getWindVelocity();
  return Point3F(0, 0, 0);
}

void Precipitation::findDropCutoff(Drop &drop, const Point3F &wind)
{
  // Stands for no obstacle: a stop far below, which applies when collision is off or the ray hits
  // nothing.
  drop.hitPosition.set(0, 0, -1000);
  if (doCollision) {
    // The drop's motion in one tick, as simulate applies it, so the ray lies along the path it
    // will take.
    Point3F dir = wind / drop.mass - Point3F(0, 0, drop.velocity);
    dir.normalize();
    RayHit hit;
    if (gClientContainer.castRay(drop.position + dir * 100.0f, drop.position - dir * 500.0f, kDropStopMask, &hit))
      drop.hitPosition = hit.point;
  }
  // A stop at or above the drop means it is under cover: with a roof at 20 and the drop at 12 it
  // does not count as falling and is not drawn.
  drop.falling = drop.hitPosition.z < drop.position.z;
}

// The box is pushed a quarter of its size along the view, so more drops lie ahead than behind.
// With a width of 200, the camera at x = 0 and forward.x = 1, it spans -50 to 150.
void Precipitation::cameraBox(const Point3F &camPos, const Point3F &forward, Point3F &min, Point3F &max) const
{
  min.set(camPos.x - boxWidth / 2.0f + forward.x * boxWidth * 0.25f,
          camPos.y - boxWidth / 2.0f + forward.y * boxWidth * 0.25f,
          camPos.z - boxHeight / 2.0f + forward.z * boxHeight * 0.25f);
  max = min + Point3F(boxWidth, boxWidth, boxHeight);
}

// Puts a drop that has left the box back on the opposite side. The box follows the camera, so this
// also carries drops along when the camera moves or jumps.
void Precipitation::wrapDrop(Drop &drop, const Point3F &min, const Point3F &max, const Point3F &wind)
{
  bool changed = false;
  Point3F &p = drop.position;
  for (S32 axis = 0; axis < 2; axis++) {
    F32 &v = axis ? p.y : p.x;
    const F32 lo = axis ? min.y : min.x, hi = axis ? max.y : max.x;
    // With a box from -50 to 150, a drop at -60 is floor(-10 / 200) = -1 widths off and goes to
    // 140; one at 160 goes to -40.
    if (v < lo || v > hi) {
      // Whole box widths at once: the same result as stepping, in one go.
      v -= std::floor((v - lo) / boxWidth) * boxWidth;
      changed = true;
    }
  }
  if (p.z < min.z) {
    // A drop that fell through the floor comes back with new speed, mass and texture, so the
    // pattern does not repeat. Its height rises by whole boxes: from -53 with a floor of -50 and a
    // height of 100, to 47.
    spawnNewDrop(drop);
    p.x += min.x;
    p.y += min.y;
    p.z += std::ceil((min.z - p.z) / boxHeight) * boxHeight;
    changed = true;
  } else if (p.z > max.z) {
    p.z -= std::ceil((p.z - max.z) / boxHeight) * boxHeight;
    changed = true;
  }
  // The old landing point belongs to the old position. Casting a ray only after a wrap spares one
  // for each drop in each tick.
  if (changed)
    findDropCutoff(drop, wind);
}

// One tick for all drops, then for all splashes. Speeds and wind are distances per tick, not per
// second.
void Precipitation::simulate(const Point3F &camPos, const Point3F &forward, F32 fovDegrees, const Point3F &wind,
                             U32 now)
{
  // Compared below with an offset that is not normalised, so it acts as a depth along the view: at
  // 90 degrees a drop must be more than 0.5 units ahead.
  const F32 fovDot = fovDegrees / 180.0f;
  Point3F min, max;
  cameraBox(camPos, forward, min, max);
  for (Drop *drop : mDrops) {
    if (useTurbulence)
      drop->turbulenceAngle += turbulenceSpeed;
    drop->position += wind / drop->mass;
    drop->position.z -= drop->velocity;
    // Wrapping comes before the landing test because it may set a new landing point and falling
    // flag.
    wrapDrop(*drop, min, max, wind);
    if (drop->falling && drop->position.z < drop->hitPosition.z) {
      drop->falling = false;
      // The step that passed the landing point is taken back. On later ticks the drop moves on
      // unseen until it wraps and gets a new landing point.
      drop->position -= wind / drop->mass;
      drop->position.z += drop->velocity;
      if (mSplashLoaded) {
        // A drop whose last splash still runs only restarts it; a second entry would break the
        // rule removeSplash relies on.
        if (!drop->splashing) {
          drop->splashing = true;
          mSplashes.push_front(drop);
        }
        drop->splashStart = now;
        drop->splashFrame = 0;
      }
    }
    // Decides for both interpolateTick and renderDrops whether the drop is dealt with at all.
    drop->valid = drop->falling && mDot(drop->position - camPos, forward) > fovDot;
  }
  const S32 splashMS = mPrecipData ? mPrecipData->splashMS : 250;
  // The index advances only when nothing was erased, as erasing moves the next entry into its
  // place.
  for (S32 i = 0; i < S32(mSplashes.size());) {
    Drop *drop = mSplashes[i];
    const F32 f = F32(now - drop->splashStart) / F32(splashMS);
    if (f >= 1.0f) {
      drop->splashing = false;
      mSplashes.erase(U32(i));
      continue;
    }
    // f is below 1 here, so the frame is 0 to 3. With 250 ms, a splash 130 ms old has f = 0.52 and
    // shows frame 2.
    drop->splashFrame = S32(f * 4.0f);
    i++;
  }
}

void Precipitation::processTick(const Move *move)
{
  Parent::processTick(move);
  if (isServerObject())
    return;
  GameConnection *connection = GameConnection::getConnectionToServer();
  ShapeBase *camera = connection ? connection->getCameraObject() : nullptr;
  if (!camera)
    return;
  // The paused game's rain stands, its storm's fade with it.
  if (EngineMain::isGamePaused()) {
    holdStorm(Platform::getVirtualMilliseconds());
    return;
  }
  // The storm goes first, so this tick already moves the drops it adds.
  advanceStorm(Platform::getVirtualMilliseconds());
  MatrixF eye;
  camera->getEyeTransform(&eye);
  Point3F camPos, forward;
  eye.getColumn(3, camPos);
  eye.getColumn(1, forward);
  forward.normalize();
  simulate(camPos, forward, camera->getCameraFov(), getWindVelocity(), Platform::getVirtualMilliseconds());
}

// Draws a drop ahead of its tick position by the part 1 - delta of one tick's motion: at delta
// 0.25, by three quarters of a step. Turbulence is added to the drawn position alone, so it
// affects neither wrapping nor landing.
void Precipitation::interpolateTick(F32 delta)
{
  const F32 c = 1.0f - delta;
  const Point3F wind = getWindVelocity();
  for (Drop *drop : mDrops) {
    if (!drop->valid)
      continue;
    Point3F offset = wind * c;
    if (useTurbulence) {
      const F32 a = drop->turbulenceAngle + c * turbulenceSpeed;
      offset += Point3F(std::sin(a), std::cos(a), 0.0f) * maxTurbulence;
    }
    drop->renderPosition = drop->position + offset / drop->mass - Point3F(0, 0, c * drop->velocity);
  }
}

bool Precipitation::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  if (!takeRenderPass(state, stateKey))
    return false;
  // Tries again for the sound if onAdd got no handle.
  if (isClientObject() && !mSoundHandle && mPrecipData && mPrecipData->soundProfile)
    mSoundHandle = alxPlayProfile(mPrecipData->soundProfile, &getTransform());
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::End;
  state->insertRenderImage(image);
  return false;
}

void Precipitation::renderObject(SceneState *state, SceneRenderImage *)
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  ShapeBase *camera = connection ? connection->getCameraObject() : nullptr;
  if (!camera)
    return;
  const RectI viewport = state->beginObjectProjection(this);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Drops go first: renderDrops sets the blend function and turns depth writes off, and
  // renderSplashes uses that blending and then restores both states.
  renderDrops(camera);
  MatrixF eye;
  camera->getEyeTransform(&eye);
  renderSplashes(eye);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  state->endObjectProjection(viewport);
}

namespace {

// A quad as the triangles a fan of its corners makes (0 1 2, 0 2 3), inside
// the caller's GL_TRIANGLES: the frame's quads are one draw.
void fanTriangles(const Point3F (&corners)[4], const F32 *uv)
{
  for (S32 k : {0, 1, 2, 0, 2, 3}) {
    glTexCoord2f(uv[2 * k], uv[2 * k + 1]);
    glVertex3f(corners[k].x, corners[k].y, corners[k].z);
  }
}

} // namespace

void Precipitation::renderDrops(ShapeBase *camera)
{
  MatrixF eye;
  camera->getEyeTransform(&eye);
  Point3F camPos, camRight, camUp;
  eye.getColumn(3, camPos);
  eye.getColumn(0, camRight);
  eye.getColumn(2, camUp);
  camRight.normalize();
  camUp.normalize();
  const Point3F camVel = camera->getVelocity();
  const Point3F wind = getWindVelocity();
  const F32 size = mPrecipData ? mPrecipData->dropSize : 0.5f;
  const bool billboards = !mPrecipData || mPrecipData->useTrueBillboards;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, mDropTexture.getGLTexture());
  glColor4f(1, 1, 1, 1);
  // All drops share one texture sheet and pick their cell by coordinates, so no state changes
  // between them.
  glBegin(GL_TRIANGLES);
  for (const Drop *drop : mDrops) {
    if (!drop->valid)
      continue;
    const Point3F &p = drop->renderPosition;
    Point3F toCamera = camPos - p;
    Point3F dir = wind / drop->mass;
    // Leans a streak against the camera's motion, more so when near. At 10 units it takes 0.03 of
    // the camera's velocity; within 2 units the factor stops at 0.15.
    if (rotateWithCamVel && !camVel.isZero())
      dir -= camVel * (0.3f / getMax(toCamera.len(), 2.0f));
    dir.z -= drop->velocity;
    dir.normalize();
    toCamera.normalize();
    Point3F right = camRight, up = camUp;
    if (!billboards) {
      // right is perpendicular to both the fall and the line of sight. up is the mean of the
      // reversed fall and the part of it that lies across the view, so the streak follows its path
      // yet still faces the viewer.
      right = mCross(-dir, toCamera);
      right.normalize();
      up = (mCross(toCamera, right) - dir) / 2.0f;
      up.normalize();
    }
    // The size reaches from the centre to each edge, so a quad is twice as wide and high as the
    // field says.
    right *= size;
    up *= size;
    const F32 *uv = mTexCoords[drop->textureIndex < 16 ? drop->textureIndex : 0];
    const Point3F corners[4] = {p + right + up, p - right + up, p - right - up, p + right - up};
    fanTriangles(corners, uv);
  }
  glEnd();
}

void Precipitation::renderSplashes(const MatrixF &eye)
{
  Point3F right, up;
  eye.getColumn(0, right);
  eye.getColumn(2, up);
  right.normalize();
  up.normalize();
  const F32 size = mPrecipData ? mPrecipData->splashSize : 0.5f;
  right *= size;
  up *= size;
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, mSplashTexture.getGLTexture());
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glBegin(GL_TRIANGLES);
  for (const Drop *drop : mSplashes) {
    // Drawn at the landing point, since the drop itself has already moved on.
    const Point3F &p = drop->hitPosition;
    // Cells 16 to 19 of the table are the splash frames.
    const F32 *uv = mTexCoords[16 + (drop->splashFrame & 3)];
    const Point3F corners[4] = {p + right + up, p - right + up, p - right - up, p + right - up};
    fanTriangles(corners, uv);
  }
  glEnd();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
}

// Writes three flagged parts, settings, share and storm, in the order unpackUpdate reads them.
U32 Precipitation::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & DataMask)) {
    stream->write(U32(numDrops));
    for (F32 v : {minSpeed, maxSpeed, boxWidth, boxHeight, minMass, maxMass, maxTurbulence, turbulenceSpeed})
      stream->write(v);
    stream->writeFlag(useTurbulence);
    stream->writeFlag(rotateWithCamVel);
    stream->writeFlag(doCollision);
  }
  if (stream->writeFlag(mask & PercentageMask))
    stream->write(mPercentage);
  // An initial update carries every bit and never a storm.
  if (stream->writeFlag(!(mask & ~U32(DataMask | PercentageMask | StormMask)) && (mask & StormMask))) {
    // Taken only when no other bits than these three are set. A client that joins later gets the
    // end share from the part above, as modifyStorm has stored it on the server.
    stream->write(mStormEndPct);
    stream->write(S32(mStormTotal));
  }
  return retMask;
}

void Precipitation::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // Taken before anything is read, to tell at the end whether the number of drops has changed.
  const S32 oldCount = S32(F32(numDrops) * mPercentage);
  if (stream->readFlag()) {
    U32 drops = 0;
    stream->read(&drops);
    // A count too large for S32 turns negative here, and checkFields then makes it 0.
    numDrops = S32(drops);
    for (F32 *v : {&minSpeed, &maxSpeed, &boxWidth, &boxHeight, &minMass, &maxMass, &maxTurbulence, &turbulenceSpeed})
      stream->read(v);
    useTurbulence = stream->readFlag();
    rotateWithCamVel = stream->readFlag();
    doCollision = stream->readFlag();
  }
  if (stream->readFlag())
    stream->read(&mPercentage);
  // Whatever the peer sent, the simulation gets what it can use.
  checkFields();
  if (stream->readFlag()) {
    F32 endPct = 0.0f;
    S32 ms = 0;
    stream->read(&endPct);
    stream->read(&ms);
    // Read after the share, so the fade starts from the value just received. A negative time
    // becomes 0, and the storm then ends on the next advanceStorm.
    modifyStorm(clampPercentage(endPct), U32(ms < 0 ? 0 : ms));
  }
  if (isClientObject() && !isBlocklessGhost() && S32(F32(numDrops) * mPercentage) != oldCount)
    fillDropList();
}

ConsoleMethod(Precipitation, setPercentage, void, 3, 3, "")
{
  object->setPercentage(dAtof(argv[2]));
}

ConsoleMethod(Precipitation, modifyStorm, void, 4, 4, "")
{
  // Scripts give seconds. The limit of 2147483 keeps the milliseconds within the S32 that
  // packUpdate writes.
  object->modifyStorm(dAtof(argv[2]), U32(clampInt(dAtoi(argv[3]), 0, 0x7fffffff / 1000)) * 1000);
}
