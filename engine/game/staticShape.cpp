/*
 * Implements a shape that does not interpolate between ticks, with its data block, network form,
 * shadow and script methods. The data block is settled first: onNewDataBlock stores the typed
 * pointer, and onAdd then takes extra type bits from it before the object enters the scene. On the
 * server, moves normally mark PositionMask, which packUpdate turns into bits that unpackUpdate
 * applies on the client; a second path writes the pose straight into the local client's copy. Both
 * ends must read and write the same fields in the same order.
 */
#include "console/core/consoleRegistration.h"
#include "game/staticShape.h"

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/objectLighting.h"
#include "game/shadow.h"
#include "sceneGraph/sceneState.h"
#include "terrain/terrData.h"
#include "terrain/terrLightingProxy.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(StaticShapeData);
IMPLEMENT_CO_NETOBJECT_V1(StaticShape);
IMPLEMENT_CO_DATABLOCK_V1(ScopeAlwaysShapeData);
IMPLEMENT_CO_NETOBJECT_V1(ScopeAlwaysShape);

StaticShapeData::StaticShapeData()
{
  // The shadow may animate but does not follow movement unless a data block turns shadowCanMove
  // on; renderShadow reads all five values.
  shadowEnable = true;
  shadowCanMove = false;
  shadowCanAnimate = true;
  shadowSimpleLevel = 0.7f;
  shadowCutoffLevel = 0.2f;
}

void StaticShapeData::initPersistFields()
{
  Parent::initPersistFields();
  addField("noIndividualDamage", TypeBool, Offset(noIndividualDamage, StaticShapeData));
  addField("dynamicType", TypeS32, Offset(dynamicTypeField, StaticShapeData));
  addGroup("Prop");
  addField("reloadProduce", TypeBool, Offset(reloadProduce, StaticShapeData));
  addField("animationOffset", TypeF32, Offset(animationOffset, StaticShapeData));
  addField("animationLowTime", TypeF32, Offset(animationLowTime, StaticShapeData));
  addField("animationHighTime", TypeF32, Offset(animationHighTime, StaticShapeData));
  addField("idleTime", TypeF32, Offset(idleTime, StaticShapeData));
  endGroup("Prop");
}

void StaticShapeData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Only these two fields follow the parent's data to clients; the prop fields are not written
  // here. unpackData must read them in this order.
  stream->writeFlag(noIndividualDamage);
  stream->write(dynamicTypeField);
}

void StaticShapeData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  noIndividualDamage = stream->readFlag();
  stream->read(&dynamicTypeField);
}

StaticShape::StaticShape()
{
  mTypeMask |= StaticObjectType;
  mDirectionalGroundLight = false;
}

StaticShape::~StaticShape()
{
  // The timer is held by id rather than pointer, so one that is already gone is simply not found.
  // The class name check keeps an unrelated object with that id from being deleted.
  if (mPropTimerId) {
    SimObject *timer = Sim::findObjectById(SimObjectId(mPropTimerId));
    if (timer && !dStrcmp(timer->getClassName(), "KVPropTimer"))
      timer->deleteObject();
  }
}

void StaticShape::initPersistFields()
{
  Parent::initPersistFields();
  ObjectLighting::addFields<StaticShape>();
  addGroup("Prop");
  addField("startTime", TypeF32, Offset(mStartTime, StaticShape));
  addField("endTime", TypeF32, Offset(mEndTime, StaticShape));
  addField("fadeTime", TypeF32, Offset(mFadeTimeField, StaticShape));
  addField("fading", TypeBool, Offset(mPropFading, StaticShape));
  addField("animationOffset", TypeF32, Offset(mAnimationOffset, StaticShape));
  endGroup("Prop");
}

bool StaticShape::onAdd()
{
  if (!Parent::onAdd() || !mDataBlock)
    return false;
  // Only the low 24 bits of the data block's value can be added: 0x1000400 contributes 0x400. They
  // are merged before addToScene, so the object enters the scene with its full mask.
  if (mStaticData)
    mTypeMask |= U32(mStaticData->dynamicTypeField) & 0xFFFFFFu;
  addToScene();
  TerrainLightingProxy::noteCasterUpdate(this, {});
  scriptOnAdd();
  return true;
}

bool StaticShape::onNewDataBlock(GameBaseData *dataBlock)
{
  // A block of another type casts to null and is refused. The pointer is set before the parent
  // runs, so it is already in place for the script callback.
  mStaticData = dynamic_cast<StaticShapeData *>(dataBlock);
  if (!mStaticData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

void StaticShape::onRemove()
{
  scriptOnRemove();
  // The caster's box is read while the object is still in the scene, because the area it shaded
  // has to be reported before it leaves.
  if (const TerrainLightingProxy::CasterState state = TerrainLightingProxy::casterState(this); state.casts)
    TerrainLightingProxy::noteCasterChange(state.box);
  removeFromScene();
  Parent::onRemove();
}

void StaticShape::inspectPostApply()
{
  // An edit may have touched any field, so every mask bit is set and the next update carries all
  // parts.
  if (isServerObject())
    setDirtyBits(0xFFFFFFFFu);
}

void StaticShape::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  if (isClientObject())
    return;
  // With network transforms off and both ends of a local connection present, the server object's
  // ghost index is resolved on the client side to find its copy. That copy gets scale and pose at
  // once and PositionMask is not set here. If a connection or the ghost is missing, control falls
  // through to the normal update.
  if (!mTransformViaNetwork) {
    NetConnection *toClient = NetConnection::getLocalClientConnection();
    NetConnection *toServer = NetConnection::getConnectionToServer();
    if (toClient && toServer) {
      const S32 index = toClient->getGhostIndex(this);
      StaticShape *ghost = index >= 0 ? dynamic_cast<StaticShape *>(toServer->resolveGhost(index)) : nullptr;
      if (ghost) {
        ghost->setScale(getScale());
        ghost->SceneObject::setTransform(mat); // the render transform too
        return;
      }
    }
  }
  setDirtyBits(PositionMask);
}

U32 StaticShape::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & PositionMask))
    writeTransformAndScale(stream, mObjToWorld, mObjScale);
  // Written whatever the mask holds, so unpackUpdate reads it without a flag in front.
  stream->writeFlag(mPowered);
  if (stream->writeFlag(mask & LightingMask)) {
    ObjectLighting::pack(*this, mLightIds, connection, stream);
  }
  return retMask;
}

void StaticShape::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  // Built before anything is read and destroyed on return, so its lifetime spans every change this
  // update makes to the shape.
  const TerrainLightingProxy::CasterUpdate watch(this);
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    Point3F scale;
    readTransformAndScale(stream, mat, scale);
    // The base version is called directly, passing over this class's override. The render
    // transform is set as well because interpolateTick is empty here and would not bring the drawn
    // pose along.
    SceneObject::setTransform(mat);
    setRenderTransform(mat);
    setScale(scale);
  }
  mPowered = stream->readFlag();
  if (stream->readFlag()) {
    ObjectLighting::unpack(*this, mLightIds, stream);
  }
}

void StaticShape::renderShadow(F32 dist, F32 fogAmount)
{
  if (!mShapeData || !mShapeData->shadowEnable || !mShapeInstance)
    return;
  // A static local is initialised once, so the drawer is installed on the first shadow drawn and
  // not again.
  static const bool installed = (Shadow::installShadowDrawer(), true);
  (void)installed;
  // The shadow follows movement when the data says the shape moves (a
  // settler); it animates only when the shape has sequences.
  const TSShape *shape = mShapeInstance->getShape();
  // A missing shape counts as animated; a shape with zero sequences gives false even when
  // shadowCanAnimate is set.
  const bool animates = mShapeData->shadowCanAnimate && (!shape || shape->sequences.size() > 0);
  mShadowSet.render(this, mShapeInstance, dist, fogAmount, mShapeData->shadowSimpleLevel,
                    mShapeData->shadowCutoffLevel, mShapeData->shadowNodeIndex, mShapeData->shadowCanMove, animates,
                    SceneState::emptyPass());
}

ScopeAlwaysShape::ScopeAlwaysShape()
{
  mNetFlags |= ScopeAlways | Ghostable;
  mTypeMask |= ShadowCasterObjectType;
}

ConsoleMethod(StaticShape, setPoweredState, void, 3, 3, "(powered)")
{
  if (object->isServerObject())
    object->setPowered(dAtob(argv[2]));
}

ConsoleMethod(StaticShape, getPoweredState, bool, 2, 2, "()")
{
  return object->isServerObject() && object->getPowered();
}

ConsoleMethod(StaticShape, setPosition, void, 4, 5, "(x, y, [z])")
{
  // argv[2] is the first script argument, so argc is 5 when z is given. Otherwise z comes from the
  // terrain, sampled relative to its origin: with an origin x of -1024, a world x of 100 is looked
  // up at 1124. Without a terrain z stays 0.
  Point3F pos(F32(dAtof(argv[2])), F32(dAtof(argv[3])), 0.0f);
  if (argc == 5) {
    pos.z = F32(dAtof(argv[4]));
  } else {
    TerrainBlock *terrain = nullptr;
    if (Sim::findObject("Terrain", terrain) && terrain) {
      const Point3F origin = terrain->getPosition();
      pos.z = terrain->getHeight(pos.x - origin.x, pos.y - origin.y);
    }
  }
  object->setPosition(pos);
}
