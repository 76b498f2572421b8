/*
 * Feeds a configurable light to the light manager and keeps its attachment and emitter links in
 * step between server and client. The server turns the linked objects into ghost indices just
 * before packing, and ticks mark the object dirty again while an index is missing. The client
 * turns the indices back into objects when it needs them. registerLights() is the centre: it
 * animates the light, decides whether the current pass wants it, and fills mObjectLight, the one
 * record given both to the manager and, through a hook, to the object the light rides on. The data
 * block is shared by the lights that use it, so temporary changes to it must be undone.
 */
#include "game/lighting/lkLightObject.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "lightingSystem/lightingModels.h"
#include "lightingSystem/missionLightingFilter.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"

#include <cmath>
#include "platform/hookList.h"

IMPLEMENT_CO_DATABLOCK_V1(lkLightObjectData);
IMPLEMENT_CO_NETOBJECT_V1(lkLightObject);
IMPLEMENT_CO_DATABLOCK_V1(lkUniversalStaticLightData);
IMPLEMENT_CO_NETOBJECT_V1(lkUniversalStaticLight);

// The table is a function-local static, built on first call, so initialisers in other source files
// can fill its slots whatever order they run in.
lkLightObject::Hooks &lkLightObject::hooks()
{
  static Hooks hooks;
  return hooks;
}

namespace {
// An attached light object lights the object it rides on through this.
const bool gAttachedLightHookFilled = [] {
  lightingHooks().attachedLight = [](SimObject *object) -> LightInfo * {
    lkLightObject *light = dynamic_cast<lkLightObject *>(object);
    return light ? light->attachedLightRecord() : nullptr;
  };
  return true;
}();
} // namespace

// ---- the data block ---------------------------------------------------------------

lkLightObjectData::lkLightObjectData()
{
  mLightingModelName = StringTable->insert("");
  mEmitterEffectName = StringTable->insert("");
}

void lkLightObjectData::initPersistFields()
{
  Parent::initPersistFields();
  addField("StaticLight", TypeBool, Offset(mStaticLight, lkLightObjectData));
  addField("SpotLight", TypeBool, Offset(mSpotLight, lkLightObjectData));
  addField("SpotAngle", TypeF32, Offset(mSpotAngle, lkLightObjectData));
  addField("AdvancedLightingModel", TypeBool, Offset(mAdvancedLightingModel, lkLightObjectData));
  addField("EffectsDTSObjects", TypeBool, Offset(mEffectsDTSObjects, lkLightObjectData));
  addField("CastsShadows", TypeBool, Offset(mCastsShadows, lkLightObjectData));
  addField("DiffuseRestrictZone", TypeBool, Offset(mDiffuseRestrictZone, lkLightObjectData));
  addField("AmbientRestrictZone", TypeBool, Offset(mAmbientRestrictZone, lkLightObjectData));
  addField("LocalAmbientAmount", TypeF32, Offset(mLocalAmbientAmount, lkLightObjectData));
  addField("SmoothSpotLight", TypeBool, Offset(mSmoothSpotLight, lkLightObjectData));
  addField("DoubleSidedAmbient", TypeBool, Offset(mDoubleSidedAmbient, lkLightObjectData));
  addField("LightingModelName", TypeString, Offset(mLightingModelName, lkLightObjectData));
  addField("UseNormals", TypeBool, Offset(mUseNormals, lkLightObjectData));
  addField("MountPoint", TypeS32, Offset(mMountPoint, lkLightObjectData));
  // Position and rotation are two views of the same matrix, so setting one field leaves the
  // other's part of mMountTransform in place.
  addField("MountPosition", TypeMatrixPosition, Offset(mMountTransform, lkLightObjectData));
  addField("MountRotation", TypeMatrixRotation, Offset(mMountTransform, lkLightObjectData));
  addField("emitterEffectName", TypeString, Offset(mEmitterEffectName, lkLightObjectData));
}

// The stream holds no field names or tags: order and types here must match unpackData() exactly,
// or the values after the first difference are misread.
void lkLightObjectData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(mStaticLight);
  stream->write(mSpotLight);
  stream->write(mSpotAngle);
  for (bool b : {mAdvancedLightingModel, mEffectsDTSObjects, mCastsShadows, mDiffuseRestrictZone, mAmbientRestrictZone})
    stream->write(b);
  stream->write(mLocalAmbientAmount);
  stream->write(mSmoothSpotLight);
  stream->write(mDoubleSidedAmbient);
  stream->writeString(mLightingModelName);
  stream->write(mUseNormals);
  stream->write(mMountPoint);
  stream->writeAffineTransform(mMountTransform);
  stream->writeString(mEmitterEffectName);
}

void lkLightObjectData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&mStaticLight);
  stream->read(&mSpotLight);
  stream->read(&mSpotAngle);
  for (bool *b :
       {&mAdvancedLightingModel, &mEffectsDTSObjects, &mCastsShadows, &mDiffuseRestrictZone, &mAmbientRestrictZone})
    stream->read(b);
  stream->read(&mLocalAmbientAmount);
  stream->read(&mSmoothSpotLight);
  stream->read(&mDoubleSidedAmbient);
  mLightingModelName = stream->readSTString(true);
  stream->read(&mUseNormals);
  stream->read(&mMountPoint);
  stream->readAffineTransform(mMountTransform);
  mEmitterEffectName = stream->readSTString(true);
}

// ---- the light -----------------------------------------------------------------

lkLightObject::lkLightObject() { mParticleEmitterName = StringTable->insert(""); }

void lkLightObject::initPersistFields()
{
  Parent::initPersistFields();
  addField("ParticleColorAttenuation", TypeF32, Offset(mParticleColorAttenuation, lkLightObject));
  addField("ParticleEmitterName", TypeString, Offset(mParticleEmitterName, lkLightObject));
}

bool lkLightObject::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // All bits are set so that the emitter and attachment sections are considered too, not just the
  // base light's state.
  if (isServerObject())
    setDirtyBits(0xFFFFFFFF);
  return true;
}

void lkLightObject::inspectPostApply()
{
  Parent::inspectPostApply();
  if (isServerObject())
    setDirtyBits(0xFFFFFFFF);
}

bool lkLightObject::onNewDataBlock(GameBaseData *dataBlock)
{
  // The cast also accepts classes derived from lkLightObjectData. Any other block leaves
  // mObjectData null and is refused; the methods that use mObjectData test for that.
  mObjectData = dynamic_cast<lkLightObjectData *>(dataBlock);
  return mObjectData && Parent::onNewDataBlock(dataBlock);
}

void lkLightObject::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  // Minus one makes the next registerLights() on a client look the zone up again at the new
  // position.
  mCachedZone = -1;
}

void lkLightObject::attachToObject(GameBase *object)
{
  if (!object || !isServerObject())
    return;
  // Ticking after the carrier means the light sees where the carrier has moved in the same tick.
  processAfter(object);
  mAttachedObject = object;
  // Only the link is recorded here; the ghost index clients need is found by resolveGhosts() when
  // an update is packed.
  setDirtyBits(AttachMask);
}

void lkLightObject::detachFromObject()
{
  if (!isServerObject())
    return;
  clearProcessAfter();
  mAttachedObject = nullptr;
  setDirtyBits(AttachMask);
}

void lkLightObject::setParticleEmitter(SimObject *emitter)
{
  // Any index from 0 up passes the emitter test in registerLights(). With mEmitter set, the object
  // is used directly and the 0 is not looked up as a ghost.
  mEmitterIndex = 0;
  mEmitter = emitter;
}

// Ghost indices belong to a connection, so packUpdate() calls this before it writes any of them.
void lkLightObject::resolveGhosts(NetConnection *connection)
{
  mEmitterFound = false;
  if (!mParticleEmitterName || !mParticleEmitterName[0]) {
    mEmitterIndex = -1;
  } else if (NetObject *node = hooks().emitterNodeNamed ? hooks().emitterNodeNamed(mParticleEmitterName) : nullptr) {
    // Tells processTick() that the name leads to a real node, so that a missing index is worth
    // another try.
    mEmitterFound = true;
    const S32 index = connection ? connection->getGhostIndex(node) : -1;
    if (index >= 0)
      mEmitterIndex = index;
    else
      node->setScopeAlways();
  }
  if (GameBase *attached = mAttachedObject) {
    const S32 index = connection ? connection->getGhostIndex(attached) : -1;
    if (index >= 0)
      mAttachedIndex = index;
  }
}

void lkLightObject::processTick(const Move *move)
{
  Parent::processTick(move);
  if (!isServerObject())
    return;
  // Both repeat until packing has found an index.
  if (mEmitterFound && mEmitterIndex == -1 && hooks().emitterNodeNamed &&
      hooks().emitterNodeNamed(mParticleEmitterName))
    setDirtyBits(EmitterMask);
  if (mAttachedObject && mAttachedIndex == -1)
    setDirtyBits(AttachMask);
}

U32 lkLightObject::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // Must precede the emitter and attachment sections below, which write the indices found here.
  resolveGhosts(connection);
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & UpdateMask))
    stream->write(mParticleColorAttenuation);
  if (stream->writeFlag(mask & EmitterMask)) {
    // Twelve bits hold 0 to 4095 and cannot express -1, so a flag says first whether an index
    // follows.
    if (stream->writeFlag(mEmitterIndex >= 0))
      stream->writeInt(mEmitterIndex, 12);
  }
  if (stream->writeFlag(mask & AttachMask)) {
    if (stream->writeFlag(mAttachedObject && mAttachedIndex >= 0))
      stream->writeInt(mAttachedIndex, 12);
  }
  return retMask;
}

void lkLightObject::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    stream->read(&mParticleColorAttenuation);
  if (stream->readFlag()) {
    mEmitterIndex = stream->readFlag() ? S32(stream->readInt(12)) : -1;
    // Drops the emitter held so far, so that registerLights() resolves the index just received.
    mEmitter = nullptr;
  }
  if (stream->readFlag()) {
    if (stream->readFlag()) {
      mAttachedIndex = S32(stream->readInt(12));
      mAttached = true;
    } else {
      mAttachedIndex = -1;
      mAttachedObject = nullptr;
      mAttached = false;
    }
  }
}

void lkLightObject::updateAttachment()
{
  if (mAttachedIndex == -1)
    return;
  // The carrier's ghost may arrive after the light's own update, so an unresolved index is tried
  // again on each call until it yields an object.
  if (isClientObject() && !mAttachedObject)
    if (NetConnection *server = NetConnection::getConnectionToServer())
      mAttachedObject = dynamic_cast<GameBase *>(server->resolveGhost(mAttachedIndex));
  GameBase *attached = mAttachedObject;
  if (!attached)
    return;
  if (ShapeBase *shape = dynamic_cast<ShapeBase *>(attached)) {
    MatrixF mount;
    shape->getRenderMountTransform(U32(mMountPoint), &mount);
    MatrixF at;
    // The mount offset applies in the mount point's space: with an unrotated mount at (10, 0, 0)
    // and an offset of (0, 0, 2), the light sits at (10, 0, 2), and it turns with the mount.
    at.mul(mount, mMountTransform);
    mAnimPosition = at.getPosition();
    Parent::setTransform(at);
  } else {
    // An object that is not a ShapeBase gives only its position; the light keeps its own rotation
    // and the mount offset is not used.
    mAnimPosition = attached->getPosition();
    MatrixF at = getTransform();
    at.setPosition(mAnimPosition);
    Parent::setTransform(at);
  }
}

LightInfo *lkLightObject::attachedLightRecord()
{
  if (!mObjectData || !mObjectData->mStaticLight || !mObjectData->mLightOn || !mEnable)
    return nullptr;
  // This is the record last filled by registerLights(), returned by address, so it must not be
  // used after the light is deleted.
  return &mObjectLight;
}

void lkLightObject::registerLights(LightManager *manager, bool lightingScene)
{
  if (!mEnable || !mObjectData)
    return;
  lkLightObjectData &d = *mObjectData;
  bool *switches[] = {&d.mUseColour, &d.mUseBrightness, &d.mUseRadius, &d.mUseOffsets, &d.mUseRotation};
  bool saved[5];
  for (U32 i = 0; i < 5; ++i) {
    // The switches live in the shared data block. They are saved here and restored right after
    // animate(), before any return, so other lights never see them turned off.
    saved[i] = *switches[i];
    if (lightingScene)
      *switches[i] = false; // the light-map pass bakes the unanimated light
  }
  // updateAttachment() reads these copies rather than the data block, so edits to the block reach
  // the mount here.
  mMountPoint = d.mMountPoint;
  mMountTransform = d.mMountTransform;
  animate(Platform::getRealMilliseconds());
  for (U32 i = 0; i < 5; ++i)
    *switches[i] = saved[i];

  // Tested after animate(), so the animation is advanced even for a light that is switched off.
  if (!d.mLightOn)
    return;
  // A dynamic light is skipped in the light-map pass. A static one always takes part in that pass,
  // but outside it only with EffectsDTSObjects set.
  if (d.mStaticLight ? !(d.mEffectsDTSObjects || lightingScene) : lightingScene)
    return;
  LightInfo &light = mObjectLight;
  light.mPos = mAnimPosition;
  light.mRadius = mAnimRadius;
  light.mColor = mAnimColour;
  light.mAmbient.set(0, 0, 0, 1);
  light.mCastsShadows = d.mCastsShadows;
  light.mDiffuseRestrictZone = d.mDiffuseRestrictZone;
  light.mAmbientRestrictZone = d.mAmbientRestrictZone;
  light.mLocalAmbientAmount = d.mLocalAmbientAmount;
  light.mSmoothSpotLight = d.mSmoothSpotLight;
  light.mDoubleSidedAmbient = d.mDoubleSidedAmbient;
  light.mUseNormals = d.mUseNormals;
  light.mFromParticleSystem = false;
  light.mRegisteredByLightObject = true;
  light.mLightingTransform = getTransform();
  // Leaves only the rotation in the lighting transform; the position travels separately in mPos.
  light.mLightingTransform.setPosition(Point3F(0, 0, 0));
  // A model named in the data block wins; the AdvancedLightingModel switch matters only when the
  // name is empty.
  if (d.mLightingModelName && d.mLightingModelName[0])
    light.mLightingModelName = d.mLightingModelName;
  else
    light.mLightingModelName = StringTable->insert(
        (d.mAdvancedLightingModel ? lkLightingModels::advanced() : lkLightingModels::stock())->getName(), true);

  // The zone search runs only while no zone is cached, which setTransform() brings about;
  // otherwise the earlier answer is reused.
  if (mCachedZone == -1 && isClientObject() && gClientSceneGraph) {
    SceneObject *zoneManager = nullptr;
    U32 zone = 0;
    gClientSceneGraph->findZone(light.mPos, zoneManager, zone);
    mCachedZone = S32(zone);
    light.mZoneLookups++;
  }
  light.mZones[0] = mCachedZone;
  light.mZones[1] = -1;
  // The second slot takes the first of the object's zones that differs from the cached one: with 3
  // cached and zones 3, 7, 9 the slots become 3 and 7. It stays -1 if there is none.
  if (S32 (*zoneOf)(SceneObject *, U32) = lightingHooks().objectZone)
    for (U32 i = 0; i < getNumCurrZones(); ++i) {
      const S32 zone = zoneOf(this, i);
      if (zone != mCachedZone) {
        light.mZones[1] = zone;
        break;
      }
    }

  if (mEmitterIndex >= 0 && hooks().averageColour) {
    SimObject *emitter = mEmitter;
    // The resolved ghost is not stored in mEmitter, so it is looked up on each call; a ghost that
    // has not arrived just leaves the animated colour in place.
    if (!emitter)
      if (NetConnection *server = NetConnection::getConnectionToServer())
        emitter = server->resolveGhost(mEmitterIndex);
    ColorF average;
    if (emitter && hooks().averageColour(emitter, average)) {
      const F32 k = mParticleColorAttenuation;
      // The particle colour replaces the animated one, scaled and then clamped: an attenuation of
      // 2 turns (0.3, 0.6, 0) into (0.6, 1, 0).
      light.mColor.set(mClampF(average.red * k, 0, 1), mClampF(average.green * k, 0, 1),
                       mClampF(average.blue * k, 0, 1), mClampF(average.alpha * k, 0, 1));
      light.mFromParticleSystem = true;
    }
  }
  // Runs after the particle colour is in, so the filter works on the final colour, and the black
  // test below sees its result. An emitter without live particles reports black, so its light is
  // dropped unless the filter changes that.
  MissionLightingFilter::apply(light.mColor, light.mAmbient, light.mZones[0]);
  if (light.mColor.red == 0.0f && light.mColor.green == 0.0f && light.mColor.blue == 0.0f)
    return;
  if (d.mStaticLight)
    light.mType = d.mSpotLight ? LightInfo::LKStaticSpot : LightInfo::LKStaticPoint;
  else
    light.mType = d.mSpotLight ? LightInfo::Spot : LightInfo::Point;
  if (light.isSpot()) {
    const MatrixF &t = getTransform();
    Point3F origin(0, 0, 0), up(0, 0, 1);
    t.mulP(origin);
    t.mulP(up);
    // Both points carry the object's position, which cancels out. A light at (5, 0, 2) without
    // rotation has origin (5, 0, 2) and up (5, 0, 3), giving the direction (0, 0, -1); the plane
    // then passes through the light with normal (0, 0, 1).
    light.mDirection = origin - up; // minus the object's z axis
    light.mSpotAngle = d.mSpotAngle;
    light.mSpotPlane = PlaneF(light.mPos, -light.mDirection);
  }
  manager->addLight(&light);
}

void lkLightObject::renderObject(SceneState *state, SceneRenderImage *image)
{
  Parent::renderObject(state, image);
  if (!mObjectData || !mObjectData->mSpotLight || !lightingHooks().editorActive || !lightingHooks().editorActive())
    return;
  // The spot's guide: its axis in green, its cone's edges in yellow.
  const F32 r = mObjectData->mRadius;
  // SpotAngle is the full opening in degrees, so half of it, in radians, lies between the axis and
  // an edge.
  const F32 h = mObjectData->mSpotAngle * 0.5f * M_PI_F / 180.0f;
  const RectI viewport = state->beginObjectRender(this, getRenderTransform(), Point3F(1, 1, 1));
  glBlendFunc(GL_ONE, GL_ZERO);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_LINES);
  glColor3f(0, 1, 0);
  glVertex3f(0, 0, 0), glVertex3f(0, 0, r);
  glColor3f(1, 1, 0);
  // Each edge is as long as the radius: at 90 degrees and radius 10, s and c are both about 7.07.
  const F32 s = r * std::sin(h), c = r * std::cos(h);
  for (const Point3F &p : {Point3F(s, 0, c), Point3F(-s, 0, c), Point3F(0, s, c), Point3F(0, -s, c)})
    glVertex3f(0, 0, 0), glVertex3f(p.x, p.y, p.z);
  glEnd();
  state->endObjectRender(viewport);
}

ConsoleMethod(lkLightObject, attachToObject, void, 3, 3, "light.attachToObject(object)")
{
  (void)argc;
  // An unknown name or an object that is not a GameBase becomes null, which attachToObject()
  // ignores, leaving any present attachment as it was.
  object->attachToObject(dynamic_cast<GameBase *>(Sim::findObject(argv[2])));
}

ConsoleMethod(lkLightObject, detachFromObject, void, 2, 2, "light.detachFromObject()")
{
  (void)argc, (void)argv;
  object->detachFromObject();
}

KV_DECLARE_HOOK_TABLE(lkLightObject::hooks(), emitterNodeNamed, averageColour);
