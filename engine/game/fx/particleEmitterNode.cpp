/*
 * Places a particle source in the world that can be ghosted to clients. The server side holds the
 * emitter block, the transform and an optional attachment, and sends them in full with each
 * update; the client side makes a ParticleEmitter from the block and feeds it from advanceTime.
 * The block is held as a raw pointer, which the script field writes, with a guard beside it that
 * tells whether it may still be used, so reads go through emitterBlock. An emitter that is
 * replaced or whose node is removed lives on until its particles are gone.
 */
#include "game/fx/particleEmitterNode.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "game/fx/fxCommon.h"
#include "game/gameManagers.h"

IMPLEMENT_CO_DATABLOCK_V1(ParticleEmitterNodeData);
IMPLEMENT_CO_NETOBJECT_V1(ParticleEmitterNode);

// ---- ParticleEmitterNodeData --------------------------------------------------------------

void ParticleEmitterNodeData::initPersistFields()
{
  Parent::initPersistFields();
  addField("timeMultiple", TypeF32, Offset(timeMultiple, ParticleEmitterNodeData));
}

bool ParticleEmitterNodeData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (timeMultiple < 0.01f || timeMultiple > 100.0f) {
    Con::warnf("ParticleEmitterNodeData::onAdd(%s): timeMultiple must be between 0.01 and 100", getName());
    // A value out of range does not fail the block; it is moved to the nearer bound, so 0 becomes
    // 0.01.
    timeMultiple = timeMultiple < 0.01f ? 0.01f : 100.0f;
  }
  return true;
}

void ParticleEmitterNodeData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(timeMultiple);
}

void ParticleEmitterNodeData::unpackData(BitStream *stream)
{
  // Reads must follow the order of packData, Parent's part first.
  Parent::unpackData(stream);
  stream->read(&timeMultiple);
}

// ---- ParticleEmitterNode ------------------------------------------------------------------

ParticleEmitterNode::ParticleEmitterNode()
{
  mNetFlags |= Ghostable;
  mTypeMask |= FxTypes::EnvironmentObjectType;
  allowBlocklessGhost();
}

ParticleEmitterNode::~ParticleEmitterNode() = default;

void ParticleEmitterNode::initPersistFields()
{
  Parent::initPersistFields();
  addField("emitter", TypeParticleEmitterDataPtr, Offset(mEmitterDatablock, ParticleEmitterNode));
  addField("velocity", TypeF32, Offset(mVelocity, ParticleEmitterNode));
}

bool ParticleEmitterNode::onNewDataBlock(GameBaseData *dataBlock)
{
  mNodeData = dynamic_cast<ParticleEmitterNodeData *>(dataBlock);
  if (!mNodeData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

ParticleEmitterData *ParticleEmitterNode::emitterBlock()
{
  // An empty guard means the raw pointer is no longer good, so it is cleared before it can be
  // returned or compared.
  if (!mEmitterGuard)
    mEmitterDatablock = nullptr;
  return mEmitterDatablock;
}

void ParticleEmitterNode::setEmitterBlock(ParticleEmitterData *data)
{
  mEmitterDatablock = data;
  mEmitterGuard = data;
}

void ParticleEmitterNode::onStaticModified(const char *slotName)
{
  Parent::onStaticModified(slotName);
  if (slotName && dStricmp(slotName, "emitter") == 0) {
    // The field writes the raw pointer directly, so the guard has to be brought into line here.
    // The flag tells onAdd that the guard is the one to go by.
    mEmitterGuard = mEmitterDatablock;
    mEmitterFieldSet = true;
  }
}

ParticleEmitter *ParticleEmitterNode::makeEmitter(ParticleEmitterData *data)
{
  ParticleEmitter *emitter = new ParticleEmitter;
  // Comes before registering, because ParticleEmitter::onAdd reads its lifetime and paths from the
  // block.
  emitter->onNewDataBlock(data);
  if (!emitter->registerObject()) {
    Con::warnf("Could not register base emitter for particle of class: %s", mDataBlock ? mDataBlock->getName() : "");
    delete emitter;
    return nullptr;
  }
  return emitter;
}

bool ParticleEmitterNode::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isBlocklessGhost())
    return true;
  // With the field set, the guard decides: a block deleted between then and now comes out as null
  // and not as a stale pointer. Otherwise the raw pointer is the source and the guard is set from
  // it.
  if (mEmitterFieldSet)
    mEmitterDatablock = mEmitterGuard;
  else
    mEmitterGuard = mEmitterDatablock;
  // On a ghost the first unpackUpdate comes before this and leaves just the id, which is turned
  // into a block here.
  if (!mEmitterDatablock && mEmitterDatablockId != 0) {
    setEmitterBlock(dynamic_cast<ParticleEmitterData *>(Sim::findObjectById(SimObjectId(mEmitterDatablockId))));
    if (!mEmitterDatablock)
      Con::errorf("ParticleEmitterNode::onAdd: Invalid packet, bad datablockId(mEmitterDatablock): %d",
                  mEmitterDatablockId);
  }
  // A ghost without a block still joins (a failed ghost would end the
  // connection); it throws nothing until an update names one.
  if (!mEmitterDatablock && !isClientObject())
    return false;
  if (!mEmitterDatablock) {
    Con::errorf("ParticleEmitterNode::onAdd: ghost without an emitter data block; it throws nothing");
  } else if (isClientObject()) {
    mEmitter = makeEmitter(mEmitterDatablock);
    if (!mEmitter)
      return false;
  }
  mObjBox.min.set(-0.5f, -0.5f, -0.5f);
  mObjBox.max.set(0.5f, 0.5f, 0.5f);
  resetWorldBox();
  addToScene();
  return true;
}

void ParticleEmitterNode::onGroupAdd()
{
  // Keeps the emitter in the node's own group; a server node has no emitter and skips this.
  if (getGroup() && mEmitter)
    getGroup()->addObject(mEmitter);
}

void ParticleEmitterNode::onRemove()
{
  removeFromScene();
  if (isClientObject() && mEmitter) {
    // The emitter is handed over to itself: it deletes itself later, so the node must drop its
    // pointer and not delete it.
    mEmitter->deleteWhenEmpty();
    mEmitter = nullptr;
  }
  Parent::onRemove();
}

// Only a node with an emitter (a client's) switches; the old emitter's
// particles live out while the new one throws.
void ParticleEmitterNode::setEmitterDataBlock(ParticleEmitterData *data)
{
  if (!data || data == emitterBlock() || !mEmitter)
    return;
  setEmitterBlock(data);
  ParticleEmitter *emitter = makeEmitter(data);
  if (!emitter)
    return;
  // The old emitter is let go once the new one is registered; if that failed, it keeps throwing.
  mEmitter->deleteWhenEmpty();
  mEmitter = emitter;
}

void ParticleEmitterNode::attachToObject(GameBase *object, const Point3F &offset)
{
  if (!object || isClientObject())
    return;
  // Ticking after the object lets processTick read the place it reached in this same tick.
  processAfter(object);
  mAttachedObject = object;
  mAttachOffset = offset;
  mAttached = true;
  disableCollision();
  setDirtyBits(0xFFFFFFFF);
}

void ParticleEmitterNode::detachFromObject()
{
  if (isClientObject() || !mAttached)
    return;
  clearProcessAfter();
  mAttachedObject = nullptr;
  mAttached = false;
  enableCollision();
}

void ParticleEmitterNode::processTick(const Move *move)
{
  Parent::processTick(move);
  if (isClientObject() || !mAttached)
    return;
  // Attached but without an object means the object has been deleted, so the node goes too, and
  // must not be used after that.
  if (!mAttachedObject) {
    deleteObject();
    return;
  }
  // The offset is along world axes and does not turn with the object: at (10, 0, 5) with offset
  // (0, 0, 2) the node sits at (10, 0, 7) whichever way the object faces.
  const Point3F target = mAttachedObject->getPosition() + mAttachOffset;
  const Point3F here = getPosition();
  // Without this test a resting object would cause an update to be sent each tick.
  if (target.x != here.x || target.y != here.y || target.z != here.z) {
    setPosition(target);
    setDirtyBits(0xFFFFFFFF);
  }
}

void ParticleEmitterNode::advanceTime(F32 dt)
{
  if (EngineMain::isGamePaused())
    return;
  Parent::advanceTime(dt);
  if (!mEmitter || !mNodeData)
    return;
  Point3F axis(0.0f, 0.0f, 1.0f);
  getTransform().mulVInPlace(axis);
  const Point3F point = getPosition();
  const Point3F velocity = axis * mVelocity;
  // timeMultiple stretches the time given to emission: 0.5 s at 2 emits for 1000 ms. The
  // particles' ageing is not affected, as the emitter's own advanceTime does that.
  const U32 ms = U32(dt * mNodeData->timeMultiple * 1000.0f);
  mEmitter->emitParticlesBetween(point, point, axis, velocity, ms);
}

U32 ParticleEmitterNode::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The mask is not consulted for this part: transform, scale and block go out each time, in the
  // order unpackUpdate reads them.
  const F32 *m = getTransform().m;
  for (U32 i = 0; i < 16; i++)
    stream->write(m[i]);
  stream->write(mObjScale.x);
  stream->write(mObjScale.y);
  stream->write(mObjScale.z);
  writeFxDataBlockRef(stream, emitterBlock());
  return retMask;
}

void ParticleEmitterNode::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  MatrixF transform;
  F32 *m = transform.m;
  for (U32 i = 0; i < 16; i++)
    stream->read(&m[i]);
  Point3F scale;
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  // Kept so that an id that cannot be resolved is reported when it changes and not with each
  // update.
  const S32 previousId = mEmitterDatablockId;
  mEmitterDatablockId = readFxDataBlockRef(stream);
  setScale(scale);
  setTransform(transform);
  // A later update may name another emitter block (the server switched it).
  if (isProperlyAdded() && !isBlocklessGhost() && mEmitterDatablockId != 0 &&
      (!emitterBlock() || S32(mEmitterDatablock->getId()) != mEmitterDatablockId)) {
    ParticleEmitterData *data =
        dynamic_cast<ParticleEmitterData *>(Sim::findObjectById(SimObjectId(mEmitterDatablockId)));
    if (!data) {
      if (mEmitterDatablockId != previousId)
        Con::errorf("ParticleEmitterNode::unpackUpdate: bad datablockId(mEmitterDatablock): %d",
                    mEmitterDatablockId);
    } else if (mEmitter) {
      setEmitterDataBlock(data);
    } else if ((mEmitter = makeEmitter(data))) {
      // A ghost that joined without a block gets its first emitter here. The group is joined by
      // hand, since onGroupAdd could not do it while there was no emitter.
      setEmitterBlock(data);
      if (getGroup())
        getGroup()->addObject(mEmitter);
    }
  }
}

// ---- script methods -------------------------------------------------------------------

ConsoleMethod(ParticleEmitterNode, setEmitterDataBlock, void, 3, 3, "")
{
  (void)argc;
  // The argument is tried as an id first and then as a name.
  SimObject *found = Sim::findObjectById(SimObjectId(dAtoi(argv[2])));
  ParticleEmitterData *data = dynamic_cast<ParticleEmitterData *>(found);
  if (!data)
    data = dynamic_cast<ParticleEmitterData *>(Sim::findObject(argv[2]));
  if (data)
    object->setEmitterDataBlock(data);
}

ConsoleMethod(ParticleEmitterNode, attachToObject, void, 3, 6, "")
{
  GameBase *target = dynamic_cast<GameBase *>(Sim::findObject(argv[2]));
  if (!target)
    return;
  // Offset parts left out of the call stay 0.
  Point3F offset(0.0f, 0.0f, 0.0f);
  if (argc > 3)
    offset.x = dAtof(argv[3]);
  if (argc > 4)
    offset.y = dAtof(argv[4]);
  if (argc > 5)
    offset.z = dAtof(argv[5]);
  object->attachToObject(target, offset);
}

ConsoleMethod(ParticleEmitterNode, detachFromObject, void, 2, 2, "")
{
  (void)argc;
  (void)argv;
  object->detachFromObject();
}
