// Demo recording and playback of a connection: the start block with the
// connection's whole network state, the block framing, and the recording
// points (received packets, send slots).
#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "sim/connectionStringTable.h"
#include "sim/netConnection.h"
#include "sim/netGhost.h"
#include "sim/netObject.h"
#include "sim/pathManager.h"

namespace {

bool hasError() { return getNetLastError()[0] != 0; }

// Keeps an error text already in the shared buffer, so the first and more exact cause survives;
// the generic text fills in only when the buffer is empty.
void setInvalid()
{
  if (!hasError())
    NetConnection::setLastError("Invalid packet.");
}

} // namespace

// Ends recording and playback together. The read stream goes back through the resource manager
// that opened it, while stopRecording deletes the write stream this connection allocated itself.
void NetConnection::closeDemoStreams()
{
  stopRecording();
  if (mDemoReadStream) {
    ResourceManager->closeStream(mDemoReadStream);
    mDemoReadStream = nullptr;
  }
  mDemoHasNextBlock = false;
}

// ---- the start block ---------------------------------------------------------------------

void NetConnection::writeState(BitStream *stream)
{
  // The order of the writes from here on is the format: readState reads the same fields in the
  // same sequence, with no tags or lengths between them to resynchronise on.
  ConnectionProtocol::writeState(stream);
  stream->write(mRoundTripTime);
  stream->write(mPacketLoss);
  // The client's paths (none without a path manager).
  if (gClientPathManager)
    gClientPathManager->dumpState(stream);
  else
    stream->write(U32(0));
  writeDemoStringTable(stream);

  // Only the number of unacknowledged packets is stored, not what they carried; readState rebuilds
  // that many blank records.
  U32 notifyCount = 0;
  for (PacketNotifyRecord *walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
    notifyCount++;
  stream->write(notifyCount);

  mEventQueue.writeDemoStartBlock(stream, mNetClassGroup);
  writeGhostStartBlock(stream);
}

bool NetConnection::readState(BitStream *stream)
{
  if (!ConnectionProtocol::readState(stream))
    return false;
  stream->read(&mRoundTripTime);
  stream->read(&mPacketLoss);
  if (gClientPathManager) {
    if (!gClientPathManager->readState(stream) || stream->getErrorFlag())
      return false;
  } else {
    // Without a path manager nothing here can parse or skip path data, so only a count of 0 lets
    // the rest of the block be read.
    U32 pathCount = 0;
    stream->read(&pathCount);
    if (pathCount != 0 || stream->getErrorFlag())
      return false;
  }
  readDemoStringTable(stream);

  U32 notifyCount = 0;
  stream->read(&notifyCount);
  // At most a send window's worth of packets can wait for their ack.
  if (stream->getErrorFlag() || notifyCount > 32)
    return false;
  // Fresh records with null event and ghost lists are appended at the tail, which gives the queue
  // its recorded length.
  for (U32 i = 0; i < notifyCount; ++i) {
    PacketNotifyRecord *note = allocNotify();
    if (mNotifyQueueTail)
      mNotifyQueueTail->nextPacket = note;
    else
      mNotifyQueueHead = note;
    mNotifyQueueTail = note;
  }

  if (!mEventQueue.readDemoStartBlock(stream, mNetClassGroup))
    return false;
  return readGhostStartBlock(stream) && !stream->getErrorFlag();
}

void NetConnection::writeDemoStringTable(BitStream *stream)
{
  // A slot's number is implied by its place in the loop: an empty slot costs one bit, so reader
  // and writer must agree on EntryCount.
  for (U32 slot = 0; slot < ConnectionStringTable::EntryCount; ++slot) {
    NetStringHandle string = mStringTable ? mStringTable->getRemoteString(slot) : NetStringHandle();
    if (stream->writeFlag(string.isValidString()))
      stream->writeString(string.getString());
  }
}

void NetConnection::readDemoStringTable(BitStream *stream)
{
  if (!mStringTable)
    setTranslatesStrings(true);
  for (U32 slot = 0; slot < ConnectionStringTable::EntryCount; ++slot) {
    if (!stream->readFlag())
      continue;
    char text[256];
    stream->readString(text);
    if (mStringTable)
      mStringTable->mapString(slot, NetStringHandle(text));
  }
}

// Works in two passes, first index and class of each ghost up to a false flag, then the full state
// of each. The reader can thus create all the objects before it unpacks the first, and an update
// that refers to another ghost finds it in the table.
void NetConnection::writeGhostStartBlock(BitStream *stream)
{
  stream->write(mGhostingSequence);
  if (mLocalGhosts) {
    for (U32 index = 0; index < MaxGhostCount; ++index) {
      NetObject *ghost = mLocalGhosts[index];
      AbstractClassRep *rep = ghost ? ghost->getClassRep() : nullptr;
      if (!rep || mNetClassGroup >= NetClassGroupsCount)
        continue;
      stream->writeFlag(true);
      stream->writeInt(S32(index), GhostIndexBitSize);
      stream->writeClassId(U32(rep->getClassId(mNetClassGroup)), NetClassTypeObject, mNetClassGroup);
    }
  }
  stream->writeFlag(false);
  if (mLocalGhosts) {
    for (U32 index = 0; index < MaxGhostCount; ++index) {
      NetObject *ghost = mLocalGhosts[index];
      // The all-ones mask asks for the complete state, since the reader starts from newly created
      // objects. No index is written here; both sides walk the table in ascending order.
      if (ghost && ghost->getClassRep())
        ghost->packUpdate(this, 0xFFFFFFFFu, stream);
    }
  }
}

bool NetConnection::readGhostStartBlock(BitStream *stream)
{
  // A bad block: the ghosts made from it but not yet added go with it.
  auto refuse = [this]() {
    // Objects already registered were also added to this group and are left to it; the
    // unregistered ones have no other owner than the table, so they are deleted here.
    if (mLocalGhosts)
      for (U32 i = 0; i < MaxGhostCount; ++i)
        if (NetObject *made = mLocalGhosts[i]; made && !made->isProperlyAdded()) {
          mLocalGhosts[i] = nullptr;
          mGhostsActive--;
          delete made;
        }
    setInvalid();
    return false;
  };
  stream->read(&mGhostingSequence);
  while (stream->readFlag()) {
    const U32 index = U32(stream->readInt(GhostIndexBitSize));
    const S32 classId = stream->readClassId(NetClassTypeObject, mNetClassGroup);
    if (stream->getErrorFlag() || classId < 0)
      return refuse();
    if (!mLocalGhosts)
      enableGhostReceive(true);
    ConsoleObject *created = AbstractClassRep::createByClassId(mNetClassGroup, NetClassTypeObject, U32(classId));
    NetObject *object = dynamic_cast<NetObject *>(created);
    // Refuses a class that is not a NetObject and an index used twice. The new object is not in
    // the table yet, so refuse could not find it and it is deleted first.
    if (!object || mLocalGhosts[index]) {
      delete created;
      return refuse();
    }
    // The ghost flag and index are set before unpackUpdate and registerObject run, so the object's
    // own code already sees itself as a ghost.
    object->mNetFlags = NetObject::IsGhost;
    object->mNetIndex = S32(index);
    mLocalGhosts[index] = object;
    mGhostsActive++;
  }
  if (!mLocalGhosts)
    return !stream->getErrorFlag();
  for (U32 index = 0; index < MaxGhostCount; ++index) {
    NetObject *object = mLocalGhosts[index];
    // An entry registered earlier did not come from this block, as a taken index is refused above,
    // so the stream holds no state for it.
    if (!object || object->isProperlyAdded())
      continue;
    object->unpackUpdate(this, stream);
    if (hasError() || stream->getErrorFlag() || !object->registerObject())
      return refuse();
    addObject(object);
  }
  return true;
}

// ---- recording ---------------------------------------------------------------------------

bool NetConnection::startDemoRecord(const char *fileName)
{
  stopRecording();
  FileStream *file = new FileStream;
  if (!ResourceManager || !ResourceManager->openFileForWrite(*file, fileName)) {
    delete file;
    return false;
  }
  file->write(mProtocolVersion);

  // The state is built in memory first because its size has to precede it in the file.
  InfiniteBitStream block;
  writeState(&block);
  const U32 size = block.getPosition() + 1;
  // The byte after the used ones is counted too; it reads as 0.
  block.writeInt(0, 8);
  file->write(size);
  file->write(size, block.getBuffer());
  // Set only once the start block is written: recordBlock ignores calls while this is null, so no
  // block can land ahead of it.
  mDemoWriteStream = file;
  return file->getStatus() == Stream::Ok;
}

void NetConnection::stopRecording()
{
  if (!mDemoWriteStream)
    return;
  mDemoWriteStream->close();
  delete mDemoWriteStream;
  mDemoWriteStream = nullptr;
}

void NetConnection::recordBlock(U32 type, U32 size, const void *data)
{
  if (!mDemoWriteStream || type >= DemoBlockTypeLimit || size >= DemoBlockSizeLimit)
    return;
  // The type takes the top 4 bits and the size the low 12, hence the limits checked above. Type 1
  // with size 0 gives 0x1000, type 15 with size 4095 gives 0xFFFF.
  mDemoWriteStream->write(U16(type << 12 | size));
  if (size)
    mDemoWriteStream->write(size, data);
}

void NetConnection::processRawPacket(BitStream *stream)
{
  if (mDemoWriteStream) {
    // Every packet is recorded, or playback would part from what was seen.
    U32 size = stream->getStreamSize();
    const U8 *bytes = stream->getBuffer();
    const U32 piece = DemoBlockSizeLimit - 1;
    // A packet of 10000 bytes becomes pieces of 4095 and 4095 and a type-0 block of 1810. One of
    // 4095 needs no piece, and after a split at least 1 byte remains for the type-0 block.
    while (size >= DemoBlockSizeLimit) {
      recordBlock(DemoPacketPieceBlock, piece, bytes);
      bytes += piece;
      size -= piece;
    }
    recordBlock(0, size, bytes);
  }
  ConnectionProtocol::processRawPacket(stream);
}

// ---- playback ----------------------------------------------------------------------------

bool NetConnection::replayDemoRecord(const char *fileName)
{
  closeDemoStreams();
  Stream *stream = ResourceManager ? ResourceManager->openStream(fileName) : nullptr;
  if (!stream) {
    Con::errorf("Demo file %s could not be opened.", fileName);
    return false;
  }
  mDemoReadStream = stream;

  U32 size = 0;
  stream->read(&mProtocolVersion);
  stream->read(&size);
  // A start block is the whole network state, never more than a few
  // megabytes; a larger size is a damaged file.
  if (stream->getStatus() != Stream::Ok || size == 0 || size > 64u * 1024u * 1024u ||
      size > stream->getStreamSize() - stream->getPosition()) {
    Con::errorf("Demo file %s has a damaged start block.", fileName);
    closeDemoStreams();
    return false;
  }
  U8 *bytes = static_cast<U8 *>(dMalloc(size));
  const bool read = stream->read(size, bytes);
  bool ok = false;
  if (read) {
    BitStream block(bytes, S32(size));
    // The error buffer is shared, so a text left by an earlier failure would otherwise make a good
    // start block look damaged.
    clearNetLastError();
    ok = readState(&block) && !block.getErrorFlag() && !hasError();
  }
  dFree(bytes);
  if (!ok) {
    Con::errorf("Demo file %s has a damaged start block.", fileName);
    closeDemoStreams();
    return false;
  }
  if (!checkDemoBlocks()) {
    Con::errorf("Demo file %s is cut short.", fileName);
    closeDemoStreams();
    return false;
  }
  mDemoPacketPieces.clear();
  // Loads the first header for playNextBlock. A demo with no blocks still returns true here; the
  // first playNextBlock call then completes it.
  readDemoBlockHeader();
  return true;
}

bool NetConnection::checkDemoBlocks()
{
  Stream *stream = mDemoReadStream;
  const U32 start = stream->getPosition();
  const U32 end = stream->getStreamSize();
  U32 position = start;
  bool whole = true;
  while (position < end) {
    U16 header = 0;
    if (end - position < sizeof(header) || !stream->setPosition(position) || !stream->read(&header)) {
      whole = false;
      break;
    }
    // Hops from header to header without reading the data. At position 100 a header of 0x012C
    // means type 0 and 300 bytes, so the next header is expected at 402.
    position += sizeof(header) + (header & 0xFFFu);
    if (position > end) {
      whole = false;
      break;
    }
  }
  // The position is restored even when the check fails, since setPosition stands first in the
  // expression; playback starts from there.
  return stream->setPosition(start) && whole;
}

bool NetConnection::readDemoBlockHeader()
{
  U16 header = 0;
  mDemoHasNextBlock = mDemoReadStream && mDemoReadStream->read(&header);
  mDemoNextBlockType = header >> 12;
  mDemoNextBlockSize = header & 0xFFF;
  return mDemoHasNextBlock;
}

// The next header is read right after a block is played, so the call that plays the last block
// already returns false: three blocks answer true, true, false. After false the connection is
// deleted or on its way out, and the caller must not use it.
bool NetConnection::playNextBlock()
{
  if (mDemoHasNextBlock) {
    U8 buffer[DemoBlockSizeLimit];
    if (mDemoNextBlockSize == 0 || mDemoReadStream->read(mDemoNextBlockSize, buffer)) {
      mDemoLastBlockType = mDemoNextBlockType;
      SimObjectPtr<NetConnection> alive(this);
      handleDemoBlock(mDemoNextBlockType, mDemoNextBlockSize, buffer);
      // A played packet may end the connection (a packet error).
      if (!alive)
        return false;
      if (readDemoBlockHeader())
        return true;
    }
  }
  mDemoHasNextBlock = false;
  onDemoPlaybackComplete();
  deleteObject();
  return false;
}

void NetConnection::handleDemoBlock(U32 type, U32 size, const void *data)
{
  if (type == DemoPacketPieceBlock) {
    if (!size)
      return;
    const U8 *bytes = static_cast<const U8 *>(data);
    const U32 had = mDemoPacketPieces.size();
    mDemoPacketPieces.setSize(had + size);
    dMemcpy(mDemoPacketPieces.address() + had, bytes, size);
  } else if (type == 0) {
    if (mDemoPacketPieces.empty()) {
      BitStream stream(const_cast<void *>(data), S32(size));
      processRawPacket(&stream);
      return;
    }
    // The last piece of a large packet: the packet is whole.
    Vector<U8> packet;
    // The pieces are joined in a local buffer and the member is cleared before processing, because
    // the packet may delete this connection and its members while the stream is still in use.
    packet.setSize(mDemoPacketPieces.size() + size);
    dMemcpy(packet.address(), mDemoPacketPieces.address(), mDemoPacketPieces.size());
    if (size)
      dMemcpy(packet.address() + mDemoPacketPieces.size(), data, size);
    mDemoPacketPieces.clear();
    BitStream stream(packet.address(), S32(packet.size()));
    processRawPacket(&stream);
  } else if (type == 1) {
    // Forced, so the send falls at its recorded place among the received packets instead of
    // depending on the rate timing during playback.
    checkPacketSend(true);
  }
}
