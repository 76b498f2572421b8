/*
 * Carries data blocks, sounds and the mission CRC over a connection as net events, and posts the
 * sounds. One end packs an event, the other unpacks it into a fresh object and then calls
 * process(), which acts on what arrived. A data block event owns the block it unpacked until
 * process() registers it; if an existing block is refreshed instead, the event keeps its copy and
 * frees it when destroyed. Sounds travel as the id of their profile, so the receiver must already
 * have that data block. Pack and unpack must agree bit for bit, since the stream does not describe
 * its contents.
 */
#include "game/gameConnectionEvents.h"

#include <cctype>
#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simDatablock.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mQuat.h"

IMPLEMENT_CO_SERVEREVENT_V1(SimDataBlockEvent);
IMPLEMENT_CO_SERVEREVENT_V1(SetMissionCRCEvent);
IMPLEMENT_CO_SERVEREVENT_V1(Sim2DAudioEvent);
IMPLEMENT_CO_SERVEREVENT_V1(Sim3DAudioEvent);

namespace {
// Profiles are data blocks: their ids travel as id - 3 in 12 bits.
constexpr S32 kProfileIdBits = 12;
// Both ends use these constants, so changing one changes the wire format.
constexpr S32 kOrientationBits = 8;
constexpr F32 kPositionAccuracy = 0.5f;

// The first data block id is subtracted to fit the 12 bits: id 10 travels as 7.
void writeProfile(BitStream *stream, AudioProfile *profile)
{
  const S32 id = profile ? S32(profile->getId()) - S32(Sim::DataBlockObjectIdFirst) : 0;
  stream->writeInt(id, kProfileIdBits);
}

// Gives null when the id names no object here or one that is not a profile; process() then plays
// nothing.
AudioProfile *readProfile(BitStream *stream)
{
  const SimObjectId id = SimObjectId(stream->readInt(kProfileIdBits)) + Sim::DataBlockObjectIdFirst;
  return dynamic_cast<AudioProfile *>(Sim::findObjectById(id));
}
} // namespace

// ---- the sound events ----------------------------------------------------------------------

void Sim2DAudioEvent::pack(NetConnection *, BitStream *stream) { writeProfile(stream, mProfile); }

void Sim2DAudioEvent::unpack(NetConnection *, BitStream *stream) { mProfile = readProfile(stream); }

void Sim2DAudioEvent::process(NetConnection *)
{
  if (mProfile)
    alxPlayProfile(mProfile);
}

// Starts from the identity, so a null transform means the origin without rotation.
Sim3DAudioEvent::Sim3DAudioEvent(AudioProfile *profile, const MatrixF *transform)
    : mProfile(profile), mTransform(true)
{
  if (transform)
    mTransform = *transform;
}

void Sim3DAudioEvent::pack(NetConnection *, BitStream *stream)
{
  writeProfile(stream, mProfile);
  const AudioDescription *description = mProfile ? mProfile->getDescription() : nullptr;
  // Orientation matters only to a sound with a cone, so without cone angles a single false flag is
  // sent and the receiver keeps the identity rotation.
  const bool oriented =
      description && (description->getValues().coneInsideAngle || description->getValues().coneOutsideAngle);
  if (stream->writeFlag(oriented)) {
    QuatF q(mTransform);
    // A quaternion of all zeros has no length to divide by, so it is replaced by the identity
    // before normalizing.
    if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f)
      q = QuatF(0.0f, 0.0f, 0.0f, 1.0f);
    q.normalize();
    // Signed: negative components keep their sign.
    stream->writeSignedFloat(q.x, kOrientationBits);
    stream->writeSignedFloat(q.y, kOrientationBits);
    stream->writeSignedFloat(q.z, kOrientationBits);
    // w itself is not sent, only its sign; a unit quaternion's w follows from the other three.
    stream->writeFlag(q.w < 0.0f);
  }
  Point3F position;
  mTransform.getColumn(3, position);
  stream->writeCompressedPoint(position, kPositionAccuracy);
}

void Sim3DAudioEvent::unpack(NetConnection *, BitStream *stream)
{
  mProfile = readProfile(stream);
  mTransform.identity();
  if (stream->readFlag()) {
    QuatF q;
    q.x = stream->readSignedFloat(kOrientationBits);
    q.y = stream->readSignedFloat(kOrientationBits);
    q.z = stream->readSignedFloat(kOrientationBits);
    // Rounding to 8 bits can push the sum of squares slightly above 1, and the square root below
    // would then be NaN. With x = 0.6 and y = z = 0, s is 0.36 and w becomes 0.8.
    const F32 s = std::min(q.x * q.x + q.y * q.y + q.z * q.z, 1.0f);
    q.w = std::sqrt(1.0f - s);
    if (stream->readFlag())
      q.w = -q.w;
    q.setMatrix(mTransform);
  }
  Point3F position;
  stream->readCompressedPoint(position, kPositionAccuracy);
  // The position goes in after setMatrix, which fills the matrix from the rotation.
  mTransform.setColumn(3, position);
}

void Sim3DAudioEvent::process(NetConnection *)
{
  if (mProfile)
    alxPlayProfile(mProfile, &mTransform);
}

// ---- SimDataBlockEvent --------------------------------------------------------------------

SimDataBlockEvent::SimDataBlockEvent(SimDataBlock *block, U32 index, U32 total, U32 missionSequence)
    : id(block ? block->getId() : 0), mIndex(index), mTotal(total), mMissionSequence(missionSequence)
{
}

// mObj is null once process() has handed the block over, so this frees only a block the event
// still owns.
SimDataBlockEvent::~SimDataBlockEvent() { delete mObj; }

// Writes a lone false flag when the block's modified key is not above the one held for the
// connection; unpack then leaves mProcess false and process() does nothing. Otherwise the highest
// key sent is remembered on the connection.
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
  // One bit more than the index: 4096 blocks have indexes up to 4095, which fit 12 bits, but the
  // total 4096 needs 13.
  stream->writeInt(S32(mTotal), 13);
  block->packData(stream);
  // The client's scripts name the kinds as the server's do.
  const char *name = block->getName();
  // The limit matches mName, which holds 255 characters and the final zero. A longer or empty name
  // is left out and the block arrives unnamed.
  if (stream->writeFlag(name && name[0] && dStrlen(name) < 256))
    stream->writeString(name);
}

// The block is looked up by id at packing time, so one deleted after the event was made is sent as
// a false flag instead of through a stale pointer.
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

// The class id decides which object is created, and that object reads the rest of its own data. An
// unknown class, or one that is not a data block, sets the connection's error and leaves mProcess
// false; the remaining bits stay unread.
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
  mName[0] = 0;
  if (stream->readFlag())
    stream->readString(mName);
}

// Accepts "Gun_2" but not "2Gun", "Gun-2", an empty name or null. The casts keep negative char
// values out of the cctype functions, where they are undefined.
bool SimDataBlockEvent::isFreeBlockName(const char *name)
{
  if (!name || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
    return false;
  for (const char *c = name; *c; ++c)
    if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_'))
      return false;
  return Sim::findObject(name) == nullptr;
}

// File names in a remote server's data block are read on this machine: each
// must stay inside the game and user data folders, as a file written from here
// must. A name that leaves them is reported and cleared before anything loads.
void SimDataBlockEvent::confineFileNames(SimDataBlock *block)
{
  AbstractClassRep *rep = block ? block->getClassRep() : nullptr;
  if (!rep)
    return;
  for (const AbstractClassRep::Field &field : rep->mFieldList) {
    if (field.type != TypeFilename || !field.pFieldname)
      continue;
    for (S32 i = 0; i < field.elementCount; ++i) {
      char index[16];
      dSprintf(index, sizeof(index), "%d", i);
      // Only array fields take an index; a single value is addressed with null.
      const char *array = field.elementCount > 1 ? index : nullptr;
      const char *name = block->getDataField(field.pFieldname, array);
      if (!name || !name[0] || ResManager::isValidWriteFileName(name))
        continue;
      Con::errorf("%s %d: the server's file name '%s' (%s) leaves the game folders; ignored.", block->getClassName(),
                  block->getId(), name, field.pFieldname);
      block->setDataField(field.pFieldname, array, "");
    }
  }
}

// A block of the same class under this id is refreshed in place; otherwise the new block takes the
// id. The script callback runs first, before the block can be found by its id.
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
    // Packing the received copy and unpacking it into the existing block transfers just what
    // packData covers, and pointers to the existing block stay valid. The position must return to
    // 0 before reading.
    mObj->packData(&stream);
    stream.setPosition(0);
    block->unpackData(&stream);
    // Must come before preload, which could otherwise open the files named.
    if (connection->isNetworkConnection())
      confineFileNames(block);
    char errorBuffer[256] = {};
    block->preload(false, errorBuffer);
    return;
  }
  if (existing) {
    Con::warnf("A '%s' datablock with id: %d already existed. Clobbering it with new '%s' datablock from server.",
               existing->getClassName(), id, mObj->getClassName());
    // Whatever holds the id is deleted first, as registering the new block needs the id free.
    existing->deleteObject();
  }
  SimDataBlock *block = mObj;
  // From here the event no longer owns the block, so each failure path must delete it itself.
  mObj = nullptr;
  if (connection->isNetworkConnection())
    confineFileNames(block);
  if (!block->registerObjectWithId(id)) {
    delete block;
    NetConnection::setLastError("Invalid packet in SimDataBlockEvent::process()");
    return;
  }
  if (mName[0]) {
    if (isFreeBlockName(mName))
      block->assignName(mName);
    else
      Con::warnf("%s %d: the server's name '%s' is no free script name here; the block stays unnamed.",
                 block->getClassName(), block->getId(), mName);
  }
  connection->addObject(block);
  // Unlike the refreshed block above, a new one is not preloaded here but queued on the
  // connection.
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

// ---- posting sounds ------------------------------------------------------------------------

void GameConnection::play2D(SimDataBlock *profile)
{
  postNetEvent(new Sim2DAudioEvent(dynamic_cast<AudioProfile *>(profile)));
}

void GameConnection::play3D(SimDataBlock *profile, const MatrixF *transform)
{
  if (!transform) {
    play2D(profile);
    return;
  }
  AudioProfile *sound = dynamic_cast<AudioProfile *>(profile);
  // Without a control object there is no distance to test and the sound is sent regardless.
  if (ShapeBase *control = getControlObject()) {
    // Only sounds the player can hear travel.
    Point3F here, there;
    control->getTransform().getColumn(3, here);
    transform->getColumn(3, there);
    const AudioDescription *description = sound ? sound->getDescription() : nullptr;
    const F32 reach = description ? description->getValues().maxDistance : 0.0f;
    // A missing profile or description gives a reach of 0, which no distance is below. With a
    // reach of 50, a sound 50 away stays home and one 49 away goes. Written as a negation so that
    // a NaN distance is refused too.
    if (!((there - here).len() < reach))
      return;
  }
  postNetEvent(new Sim3DAudioEvent(sound, transform));
}

ConsoleMethod(GameConnection, play2D, bool, 3, 3, "(profile)")
{
  AudioProfile *profile = dynamic_cast<AudioProfile *>(Sim::findObject(argv[2]));
  if (!profile)
    return false;
  object->play2D(profile);
  return true;
}

ConsoleMethod(GameConnection, play3D, bool, 4, 4, "(profile, transform)")
{
  AudioProfile *profile = dynamic_cast<AudioProfile *>(Sim::findObject(argv[2]));
  if (!profile)
    return false;
  // These defaults stand for numbers the string leaves out: "10 20 5" gives that position with no
  // rotation.
  Point3F position(0.0f, 0.0f, 0.0f);
  AngAxisF rotation(Point3F(0.0f, 0.0f, 1.0f), 0.0f);
  dSscanf(argv[3], "%g %g %g %g %g %g %g", &position.x, &position.y, &position.z, &rotation.axis.x,
          &rotation.axis.y, &rotation.axis.z, &rotation.angle);
  MatrixF transform;
  rotation.setMatrix(transform);
  transform.setColumn(3, position);
  object->play3D(profile, &transform);
  return true;
}
