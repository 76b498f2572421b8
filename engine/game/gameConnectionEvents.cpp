#include "game/gameConnectionEvents.h"

#include "console/console.h"
#include "console/simDatablock.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"

IMPLEMENT_CO_SERVEREVENT_V1(SimDataBlockEvent);
IMPLEMENT_CO_SERVEREVENT_V1(SetMissionCRCEvent);

// ---- SimDataBlockEvent --------------------------------------------------------------------

SimDataBlockEvent::SimDataBlockEvent(SimDataBlock *block, U32 index, U32 total, U32 missionSequence)
    : id(block ? block->getId() : 0), mIndex(index), mTotal(total), mMissionSequence(missionSequence)
{
}

SimDataBlockEvent::~SimDataBlockEvent() { delete mObj; }

void SimDataBlockEvent::packBlock(NetConnection *connection, BitStream *stream, SimDataBlock *block)
{
  GameConnection *game = dynamic_cast<GameConnection *>(connection);
  const S32 key = S32(block->getModifiedKey());
  if (!stream->writeFlag(!game || game->getDataBlockModifiedKey() < key))
    return;
  if (game && key > game->getMaxDataBlockModifiedKey())
    game->setMaxDataBlockModifiedKey(key);
  const U32 group = connection->getNetClassGroup();
  stream->writeInt(S32(block->getId() - Sim::DataBlockObjectIdFirst), 12);
  stream->writeClassId(U32(block->getClassRep()->getClassId(group)), NetClassTypeDataBlock, group);
  stream->writeInt(S32(mIndex), 12);
  stream->writeInt(S32(mTotal), 13);
  block->packData(stream);
}

void SimDataBlockEvent::pack(NetConnection *connection, BitStream *stream)
{
  SimDataBlock *block = dynamic_cast<SimDataBlock *>(Sim::findObjectById(id));
  if (!block) {
    stream->writeFlag(false);
    return;
  }
  packBlock(connection, stream, block);
}

void SimDataBlockEvent::write(NetConnection *connection, BitStream *stream)
{
  if (stream->writeFlag(mProcess && mObj))
    packBlock(connection, stream, mObj);
}

void SimDataBlockEvent::unpack(NetConnection *connection, BitStream *stream)
{
  if (!stream->readFlag())
    return;
  mProcess = true;
  id = U32(stream->readInt(12)) + Sim::DataBlockObjectIdFirst;
  const U32 group = connection->getNetClassGroup();
  const S32 classId = stream->readClassId(NetClassTypeDataBlock, group);
  mIndex = U32(stream->readInt(12));
  mTotal = U32(stream->readInt(13));
  ConsoleObject *created =
      classId < 0 ? nullptr : AbstractClassRep::createByClassId(group, NetClassTypeDataBlock, U32(classId));
  mObj = dynamic_cast<SimDataBlock *>(created);
  if (!mObj) {
    delete created;
    mProcess = false;
    NetConnection::setLastError("Invalid packet in SimDataBlockEvent::unpack()");
    return;
  }
  mObj->unpackData(stream);
}

void SimDataBlockEvent::process(NetConnection *connection)
{
  if (!mProcess || !mObj)
    return;
  char index[16], total[16];
  dSprintf(index, sizeof(index), "%u", mIndex);
  dSprintf(total, sizeof(total), "%u", mTotal);
  Con::executeFunctionV(3, "onDataBlockObjectReceived", index, total);

  SimObject *existing = Sim::findObjectById(id);
  if (SimDataBlock *block = dynamic_cast<SimDataBlock *>(existing);
      block && dStrcmp(block->getClassName(), mObj->getClassName()) == 0) {
    // Refreshed in place: the block keeps its identity.
    InfiniteBitStream stream;
    mObj->packData(&stream);
    stream.setPosition(0);
    block->unpackData(&stream);
    char errorBuffer[256] = {};
    block->preload(false, errorBuffer);
    return;
  }
  if (existing) {
    Con::warnf("A '%s' datablock with id: %d already existed. Clobbering it with new '%s' datablock from server.",
               existing->getClassName(), id, mObj->getClassName());
    existing->deleteObject();
  }
  SimDataBlock *block = mObj;
  mObj = nullptr;
  if (!block->registerObjectWithId(id)) {
    delete block;
    NetConnection::setLastError("Invalid packet in SimDataBlockEvent::process()");
    return;
  }
  connection->addObject(block);
  if (GameConnection *game = dynamic_cast<GameConnection *>(connection))
    game->addDataBlockToLoad(block);
}

// ---- SetMissionCRCEvent -------------------------------------------------------------------

void SetMissionCRCEvent::pack(NetConnection *, BitStream *stream) { stream->write(mCrc); }

void SetMissionCRCEvent::unpack(NetConnection *, BitStream *stream) { stream->read(&mCrc); }

void SetMissionCRCEvent::process(NetConnection *connection)
{
  if (GameConnection *game = dynamic_cast<GameConnection *>(connection))
    game->setMissionCRC(mCrc);
}
