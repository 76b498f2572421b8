/*
 * Gives world objects their data block, their place in the tick order and the ghost update that
 * brings their state to clients. A block links its script namespaces as it registers. An object
 * then takes its block through setDataBlock, on a client with the id read by unpackUpdate, and
 * onAdd puts it on the server or client process list. On the server the rate and block setters
 * raise mask bits, which packUpdate turns into flagged fields; unpackUpdate must read these in
 * exactly the order they were written. Between updates advanceTime applies the scale and height
 * rates locally.
 */
#include "game/gameBase.h"

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "game/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameManagers.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_DATABLOCK_V1(GameBaseData);
IMPLEMENT_CO_NETOBJECT_V1(GameBase);

// ---- GameBaseData -----------------------------------------------------------------------

GameBaseData::GameBaseData() : category(emptyStringEntry()), className(emptyStringEntry()) {}

void GameBaseData::initPersistFields()
{
  Parent::initPersistFields();
  addField("category", TypeCaseString, Offset(category, GameBaseData));
  addField("className", TypeString, Offset(className, GameBaseData));
  addField("receiveLMLighting", TypeBool, Offset(receiveLMLighting, GameBaseData));
}

// Builds the chain through which script methods of a named block are found. A block "Light" with
// className "Armor" gives class, then Armor, then Light, so a method missing in Light is looked
// for in Armor and then in the class. Unnamed blocks skip the linking and keep the namespace they
// have.
bool GameBaseData::onAdd()
{
  if (!Parent::onAdd())
    return false;

  AbstractClassRep *rep = getClassRep();
  const char *name = getName();
  if (name && name[0] && rep && rep->getNameSpace()) {
    const char *parent = rep->getNameSpace()->mName;
    // A className equal to the class's own namespace, in any letter case, takes the direct branch,
    // so a namespace is not linked under itself.
    if (className[0] && dStricmp(className, parent) != 0) {
      if (Con::linkNamespaces(parent, className) && Con::linkNamespaces(className, name))
        mNameSpace = Con::lookupNamespace(name);
    } else if (Con::linkNamespaces(parent, name)) {
      mNameSpace = Con::lookupNamespace(name);
    }
  }
  // Filled in after the linking, so an empty className has already taken the direct branch above.
  if (!className[0])
    className = StringTable->insert(getClassName());
  return true;
}

void GameBaseData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  mUnpacked = true;
}

// The unpacked mark goes only once the parent's preload succeeds. After a failure it stays set,
// and the same block can be preloaded again, as the connection does after a file download.
bool GameBaseData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  mUnpacked = false;
  return true;
}

// ---- TypeGameBaseDataPtr ----------------------------------------------------------------

S32 TypeGameBaseDataPtr = -1;
static DataBlockPtrType<GameBaseData> gGameBaseDataPtrType(&TypeGameBaseDataPtr, "TypeGameBaseDataPtr", "GameBaseData");

// ---- GameBase ---------------------------------------------------------------------------

GameBase::GameBase() : mNameTag(emptyStringEntry())
{
  mNetFlags |= Ghostable;
  mTypeMask |= GameBaseObjectType;
}

GameBase::~GameBase() { plUnlink(); }

void GameBase::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("nameTag", TypeCaseString, Offset(mNameTag, GameBase));
  addField("dataBlock", TypeGameBaseDataPtr, Offset(mDataBlock, GameBase));
  endGroup("Misc");
}

// Only server objects run onNewDataBlock here: before registration setDataBlock merely stores
// their pointer. On a client setDataBlock has already run it while the update was read. Without a
// block the add fails, except for a ghost allowed to lack one.
bool GameBase::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Returning true keeps the ghost registered, so later updates still find an object, but it joins
  // no process list and gets no ticks.
  if (isBlocklessGhost()) {
    Con::errorf("%s::onAdd: ghost without a data block; it stays out of the world", getClassName());
    return true;
  }
  if (!mDataBlock)
    return false;
  if (isClientObject()) {
    gClientProcessList.addObject(this);
    return true;
  }
  if (!onNewDataBlock(mDataBlock))
    return false;
  gServerProcessList.addObject(this);
  return true;
}

void GameBase::onRemove()
{
  plUnlink();
  Parent::onRemove();
}

void GameBase::inspectPostApply()
{
  Parent::inspectPostApply();
  setDirtyBits(ExtendedInfoMask);
}

// The pointer is stored before the test, so a null block clears the old one and reports failure.
// Success marks the block for sending.
bool GameBase::onNewDataBlock(GameBaseData *dataBlock)
{
  mDataBlock = dataBlock;
  if (!mDataBlock)
    return false;
  if (isServerObject())
    mReceiveLMLighting = mDataBlock->receiveLMLighting;
  setDirtyBits(DataBlockMask);
  return true;
}

bool GameBase::setDataBlock(GameBaseData *dataBlock)
{
  // An unregistered server object only remembers the block; onAdd does the real hand-over later.
  // Setting the block already in use succeeds without marking anything for sending.
  if (isServerObject() && !isProperlyAdded()) {
    mDataBlock = dataBlock;
    return true;
  }
  if (mDataBlock == dataBlock)
    return true;
  return onNewDataBlock(dataBlock);
}

bool GameBase::setDataBlockByName(const char *name)
{
  // An object of that name that is not a GameBaseData fails the cast and is reported like a
  // missing one.
  GameBaseData *block = dynamic_cast<GameBaseData *>(Sim::findObject(name));
  if (!block) {
    Con::errorf("Could not find data block \"%s\"", name);
    return false;
  }
  return setDataBlock(block);
}

void GameBase::processTick(const Move *) { mLastDelta = 0.0f; }

void GameBase::prefetchTick() const
{
  __builtin_prefetch(&mControllingClient);
  __builtin_prefetch(&mProcessTick);
  __builtin_prefetch(&mTypeMask);
}

void GameBase::interpolateTick(F32 delta) { mLastDelta = delta; }

// The rate is added to each axis, not multiplied: at rate 0.5 and dt 0.1 a scale of (1, 2, 1)
// becomes (1.05, 2.05, 1.05).
void GameBase::advanceTime(F32 dt)
{
  if (EngineMain::isGamePaused())
    return;
  if (mScaleRate != 0.0f) {
    Point3F scale = getScale();
    scale += Point3F(mScaleRate * dt, mScaleRate * dt, mScaleRate * dt);
    applyScale(scale);
  }
  if (mVerticalRate != 0.0f) {
    Point3F position = getPosition();
    position.z += mVerticalRate * dt;
    applyPosition(position);
  }
}

void GameBase::applyScale(const Point3F &scale)
{
  mObjScale = scale;
  // The transform is unchanged; setting it again makes setTransform run with the new scale.
  setTransform(getTransform());
}

void GameBase::applyPosition(const Point3F &position)
{
  MatrixF transform = getTransform();
  // Column 3 holds the translation, so the rotation is kept.
  transform.setColumn(3, position);
  setTransform(transform);
}

// On a client the script hears of the loss before the gain, and a change between two connections
// gives both calls. The callbacks run before the pointer changes, so getControllingClient still
// returns the previous connection inside them.
void GameBase::setControllingClient(GameConnection *connection)
{
  if (isClientObject()) {
    if (mControllingClient)
      Con::executeMethodV(this, 2, "setControl", "0");
    if (connection)
      Con::executeMethodV(this, 2, "setControl", "1");
  }
  mControllingClient = connection;
}

void GameBase::setScaleRate(F32 rate)
{
  mScaleRate = rate;
  if (isServerObject())
    setDirtyBits(ScaleMask);
}

void GameBase::setVerticalRate(F32 rate)
{
  mVerticalRate = rate;
  if (isServerObject()) {
    setDirtyBits(ExtendedInfoMask);
    // The mask bit alone does not send the rate: inspectPostApply raises the same bit, and
    // packUpdate writes the value only when this flag is set too.
    mVerticalRateChanged = true;
  }
}

// Sums weighted parts into a ghosting priority. An object in view (1.0) at a quarter of the
// visible distance (0.75 * 0.4 = 0.3), standing still, skipped three times (0.3) and a player
// (0.15) scores 1.75. Each skip adds 0.1, so ten skips weigh as much as being in view.
F32 GameBase::getUpdatePriority(ScopeQuery *camInfo, U32, S32 updateSkips)
{
  Point3F offset = getWorldBox().getCenter() - camInfo->pos;
  F32 dist = offset.len();
  // Avoids dividing by zero when the object's centre is at the camera; its direction then stays
  // the zero vector.
  if (dist == 0.0f)
    dist = 0.001f;
  offset *= 1.0f / dist;

  const F32 wDistance = dist < camInfo->visibleDistance ? 1.0f - dist / camInfo->visibleDistance : 0.0f;
  const bool inView = mDot(offset, camInfo->orientation) > camInfo->cosFov;
  F32 wVelocity = 0.0f;
  if (inView) {
    const Point3F velocity = getVelocity();
    const Point3F cross = mCross(camInfo->orientation, velocity);
    const F32 denominator = camInfo->fov * camInfo->visibleDistance;
    wVelocity = denominator != 0.0f ? cross.len() * camInfo->fov / denominator : 0.0f;
    if (wVelocity > 1.0f)
      wVelocity = 1.0f;
  }
  const F32 wInterest = (mTypeMask & PlayerObjectType) ? 0.75f : 0.0f;
  return (inView ? 1.0f : 0.0f) * 1.0f + wDistance * 0.4f + wVelocity * 0.4f + F32(updateSkips) * 0.5f * 0.2f +
         wInterest * 0.2f;
}

U32 GameBase::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & ScaleMask)) {
    stream->write(mScaleRate);
    stream->write(mObjScale.x);
    stream->write(mObjScale.y);
    stream->write(mObjScale.z);
  }
  // Twelve bits hold offsets 0 to 4095 from the first data block id. An object without a block
  // writes a false flag, and no id follows.
  if (stream->writeFlag((mask & DataBlockMask) && mDataBlock))
    stream->writeInt(S32(mDataBlock->getId() - Sim::DataBlockObjectIdFirst), 12);
  if (stream->writeFlag(mask & ExtendedInfoMask)) {
    if (stream->writeFlag(mVerticalRateChanged)) {
      stream->write(mVerticalRate);
      mVerticalRateChanged = false;
    }
  }
  return retMask;
}

void GameBase::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    Point3F scale;
    stream->read(&mScaleRate);
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    applyScale(scale);
  }
  // Cleared on each update, so zero afterwards means that this update named no block.
  mBlockIdRead = 0;
  if (stream->readFlag()) {
    const SimObjectId id = SimObjectId(stream->readInt(12)) + Sim::DataBlockObjectIdFirst;
    mBlockIdRead = id;
    GameBaseData *block = dynamic_cast<GameBaseData *>(Sim::findObjectById(id));
    GameBaseData *previous = mDataBlock;
    // A ghost that stayed out of the world for want of a block stays out.
    const bool blockless = isProperlyAdded() && isBlocklessGhost();
    if (blockless || !block || !setDataBlock(block)) {
      // A class that needs its block stops reading here with an error set. For the others reading
      // goes on, so the vertical rate behind the block id is still taken from its proper place.
      if (!mBlocklessGhost) {
        NetConnection::setLastError("Invalid packet GameBase::unpackUpdate()");
        return;
      }
      if (!blockless)
        Con::errorf("%s::unpackUpdate: bad datablockId: %u", getClassName(), U32(id));
      // A class's own block pointer follows a refused block; it goes back.
      if (block && previous && mDataBlock == previous)
        onNewDataBlock(previous);
    }
  }
  // The second flag exists in the stream only when the first is true; the short-circuit && keeps
  // the reads in step with packUpdate.
  if (stream->readFlag() && stream->readFlag())
    stream->read(&mVerticalRate);
}

// If the other object was set to tick after this one, that link is cut, so the pair cannot wait on
// each other. The list is marked dirty because its order may no longer fit.
void GameBase::processAfter(GameBase *object)
{
  mAfterObject = object;
  if (object && object->mAfterObject == this)
    object->mAfterObject = nullptr;
  getProcessList().markDirty();
}

void GameBase::clearProcessAfter() { mAfterObject = nullptr; }

// The method is looked up on the data block, and the object goes along as an id string argument.
// The two hooks below work the same way.
void GameBase::scriptOnAdd()
{
  if (isServerObject() && mDataBlock)
    Con::executeMethodV(mDataBlock, 2, "onAdd", getIdString());
}

void GameBase::scriptOnNewDataBlock()
{
  if (isServerObject() && mDataBlock)
    Con::executeMethodV(mDataBlock, 2, "onNewDataBlock", getIdString());
}

void GameBase::scriptOnRemove()
{
  if (isServerObject() && mDataBlock)
    Con::executeMethodV(mDataBlock, 2, "onRemove", getIdString());
}

// ---- script methods ---------------------------------------------------------------------

ConsoleMethod(GameBase, getScaleRate, F32, 2, 2, "()") { return object->getScaleRate(); }

ConsoleMethod(GameBase, setScaleRate, void, 3, 3, "(rate)") { object->setScaleRate(dAtof(argv[2])); }

ConsoleMethod(GameBase, getDataBlock, S32, 2, 2, "()")
{
  return object->getDataBlock() ? S32(object->getDataBlock()->getId()) : 0;
}

ConsoleMethod(GameBase, setDataBlock, bool, 3, 3, "(data block)") { return object->setDataBlockByName(argv[2]); }
