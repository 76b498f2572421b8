// Demo recording and playback of a game connection: the start block that
// captures the client's state, move blocks and the end of playback.
//
// Start block after the data blocks: first person 8 bits; camera position
// and speed F32; last move ack, last client move, first move index U32;
// string $Client::MissionFile; U32 move count and the moves; per "demo"
// dynamic field flag 1, name without "demo", value; flag 0; the
// NetConnection state; S32 control ghost index [its packet data]; S32
// camera ghost index [its packet data].
#include "console/core/console.h"
#include "console/sim/simDatablock.h"
#include "console/sim/simFieldDictionary.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "game/shapeBase.h"
#include "lightingSystem/sceneLighting.h"
#include "platform/platform.h"

// The stream carries no field tags, so readState must read everything in exactly this order; a
// change to one needs the same change in the other. Each data block costs two flags: the one
// written here says another block follows, and event.pack() adds its own.
void GameConnection::writeState(BitStream *stream)
{
  // Ids without a data block are skipped without a trace, because each event carries its block's
  // id and gaps need no placeholder.
  for (SimObjectId id = Sim::DataBlockObjectIdFirst; id <= Sim::DataBlockObjectIdLast; ++id) {
    SimDataBlock *block = dynamic_cast<SimDataBlock *>(Sim::findObjectById(id));
    if (!block)
      continue;
    stream->writeFlag(true);
    SimDataBlockEvent event(block);
    event.pack(this, stream);
  }
  stream->writeFlag(false);

  stream->writeInt(mFirstPerson ? 1 : 0, 8);
  stream->write(mCameraPos);
  stream->write(mCameraSpeed);
  stream->write(mLastMoveAck);
  stream->write(mLastClientMove);
  stream->write(mFirstMoveIndex);
  stream->writeString(Con::getVariable("$Client::MissionFile"));
  stream->write(U32(mMoveList.size()));
  for (const Move &move : mMoveList)
    move.pack(stream);

  if (SimFieldDictionary *fields = getFieldDictionary()) {
    for (SimFieldDictionaryIterator walk(fields); *walk; walk.advance()) {
      SimFieldDictionary::Entry *entry = *walk;
      // The prefix is matched without regard to case and cut off: a field "demoScore" travels as
      // "Score", and readState puts "demo" back in front.
      if (dStrnicmp(entry->slotName, "demo", 4) != 0)
        continue;
      stream->writeFlag(true);
      stream->writeString(entry->slotName + 4);
      stream->writeString(entry->value);
    }
  }
  stream->writeFlag(false);

  Parent::writeState(stream);

  // An index of -1 stands for no control object or one without a ghost, and no packet data follows
  // it.
  ShapeBase *control = mControlObject;
  const S32 controlIndex = control ? getGhostIndex(control) : -1;
  stream->write(controlIndex);
  if (controlIndex != -1)
    control->writePacketData(this, stream);
  ShapeBase *camera = mCameraObject;
  const S32 cameraIndex = camera ? getGhostIndex(camera) : -1;
  stream->write(cameraIndex);
  // When the camera is the control object, its index is still written but its packet data is not
  // repeated; readState detects this by comparing the two indexes.
  if (cameraIndex != -1 && camera != control)
    camera->writePacketData(this, stream);

  mLastControlRequestTime = Platform::getVirtualMilliseconds();
}

// Returns false at the first failure and leaves whatever was already restored in place, so a
// connection that failed here is only partly set up.
bool GameConnection::readState(BitStream *stream)
{
  clearNetLastError();
  while (stream->readFlag()) {
    SimDataBlockEvent event;
    event.unpack(this, stream);
    // Checked before process(), so a block that did not unpack is never registered. The event is
    // local, and its destructor frees a block that process() did not take over.
    if (getNetLastError()[0] || stream->getErrorFlag())
      return false;
    event.process(this);
    if (getNetLastError()[0])
      return false;
  }
  // New blocks are queued by process(), not loaded there, so the queue is emptied here before
  // ghosts and packet data are read.
  while (mDataBlockLoadList.size()) {
    if (!loadNextDataBlock(false) || getNetLastError()[0])
      return false;
  }

  mFirstPerson = stream->readInt(8) != 0;
  stream->read(&mCameraPos);
  stream->read(&mCameraSpeed);
  stream->read(&mLastMoveAck);
  stream->read(&mLastClientMove);
  stream->read(&mFirstMoveIndex);
  char text[256];
  stream->readString(text);
  Con::setVariable("$Client::MissionFile", text);

  mMoveList.clear();
  U32 count = 0;
  stream->read(&count);
  // The queue never holds more than its limit.
  if (stream->getErrorFlag() || count > MaxMoveQueueSize + 1)
    return false;
  // pushMove numbers the moves from mFirstMoveIndex, which is why that was read and the list
  // cleared first: index 40 and three moves give ids 40, 41 and 42.
  for (U32 i = 0; i < count; ++i) {
    Move move;
    move.unpack(stream);
    pushMove(move);
  }

  while (stream->readFlag()) {
    char name[256], value[256];
    stream->readString(name);
    stream->readString(value);
    // Room for the 4 letters of "demo", up to 255 characters of name and the final zero: 260.
    char field[260];
    dSprintf(field, sizeof(field), "demo%s", name);
    setDataField(StringTable->insert(field), nullptr, value);
  }
  if (stream->getErrorFlag())
    return false;

  // The parent's state comes before the indexes below, which resolveGhost must turn into objects.
  if (!Parent::readState(stream))
    return false;

  S32 controlIndex = -1, cameraIndex = -1;
  stream->read(&controlIndex);
  if (controlIndex != -1) {
    ShapeBase *control = dynamic_cast<ShapeBase *>(resolveGhost(controlIndex));
    if (!control)
      return false;
    setControlObject(control);
    control->readPacketData(this, stream);
  }
  stream->read(&cameraIndex);
  if (cameraIndex != -1 && cameraIndex != controlIndex) {
    ShapeBase *camera = dynamic_cast<ShapeBase *>(resolveGhost(cameraIndex));
    if (!camera)
      return false;
    setCameraObject(camera);
    camera->readPacketData(this, stream);
  }
  return !stream->getErrorFlag() && !getNetLastError()[0];
}

// The connection is marked established before the file is opened. On failure it deletes itself, so
// a caller must not touch the object after false.
bool GameConnection::playDemo(const char *fileName)
{
  char path[1024];
  Con::expandScriptFilename(path, sizeof(path), fileName);
  onConnectionEstablished(true);
  setEstablished();
  if (!replayDemoRecord(path)) {
    Con::printf("Unable to open demo file %s.", path);
    deleteObject();
    return false;
  }
  SceneLighting::lightScene(nullptr, 0);
  return true;
}

// During playback collectMove builds nothing, so recorded moves enter the queue here instead. A
// move block of any other size than a record is dropped; other block types go to the parent.
void GameConnection::handleDemoBlock(U32 type, U32 size, const void *data)
{
  if (type == DemoMoveBlock) {
    if (size != Move::RecordSize)
      return;
    Move move;
    move.readRecord(static_cast<const U8 *>(data));
    pushMove(move);
    recordBlock(type, size, data);
    return;
  }
  Parent::handleDemoBlock(type, size, data);
}

// The script function is posted as an event for the current time, so it does not run inside this
// call.
void GameConnection::onDemoPlaybackComplete()
{
  const char *argv[1] = {"demoPlaybackComplete"};
  Sim::postEvent(Sim::getRootGroup(), new SimConsoleEvent(1, argv, false), Sim::getCurrentTime());
}
