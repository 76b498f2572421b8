/*
 * Carries a task dialog and its target from server to client, and to and from a saved game. The
 * message owns its dialog data: SetDialogData copies it, unpack and LoadFromFile create it, and
 * DeleteData removes it on replacement or destruction. Since pack and unpack handle the fields one
 * after another without tags, a change to the order or conditions in one must be made in the
 * other. The target is kept as a server object id and translated to a client ghost on request.
 */
#include "game/Task/kvTaskDlgMsg.h"

#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Message/msgBuilder.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Task/taskDlgData.h"
#include "game/Task/taskManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CO_SERVEREVENT_V1(KVTaskDlgMsg);

namespace {

enum { kMaxRetries = 100 };

// The builder's reader of type 22 lives here, with the message.
struct MakerRegistration {
  // The constructor of the static object below runs during static initialization, so the maker is
  // installed without an explicit call.
  MakerRegistration() { MsgBuilder::SetTaskDlgMaker(BuildTaskDlgMsg); }
} gMakerRegistration;

// Registered, or deleted and null.
KVTaskDlgData *Registered(KVTaskDlgData *data)
{
  // Takes ownership of the object. One that fails to register is deleted directly, and a null
  // argument passes through harmlessly.
  if (data && data->registerObject())
    return data;
  delete data;
  return nullptr;
}

// A count bounded by the bits left, then per entry a flag and, when set,
// what read takes; false (and the connection's error) for a bad count.
template <class Read> bool ReadFlaggedEntries(BitStream *stream, Read read)
{
  U32 count = 0;
  if (!ReadBoundedCount(stream, 1, &count))
    return false;
  // An entry with a clear flag uses up one of the count but adds nothing.
  for (U32 i = 0; i < count; ++i)
    if (stream->readFlag())
      read();
  return true;
}

} // namespace

KVTaskDlgMsg::KVTaskDlgMsg() : KVGameObjMsg(MSG_TASKDLG) {}

KVTaskDlgMsg::~KVTaskDlgMsg() { DeleteData(); }

void KVTaskDlgMsg::DeleteData()
{
  if (KVTaskDlgData *data = mData) {
    // Cleared first, so the message no longer refers to the object while it is being deleted.
    mData = nullptr;
    data->deleteObject();
  }
}

KVTaskDlgData *KVTaskDlgMsg::GetDialogData() const { return mData; }

void KVTaskDlgMsg::SetDialogData(const KVTaskDlgData *data)
{
  if (!data)
    return;
  // Copied before the old data is deleted, so passing the message's own data works.
  KVTaskDlgData *copy = Registered(new KVTaskDlgData(*data));
  DeleteData();
  mData = copy;
}

void KVTaskDlgMsg::SetTargetObject(KVGameObj *object)
{
  if (!object)
    return;
  AddObjectAt(object, 0);
  // Only a server object's id is stored; a ghost has a different id of its own on the client.
  if (object->isServerObject())
    mTargetId = object->getId();
}

// The object list is asked first, then the target id. With a local client connection the id finds
// the server's object, whose ghost index on that connection is resolved through the connection to
// the server into the client's copy. An object not yet ghosted has index -1 and gives null.
// Without a local client the object found is returned as it is.
KVGameObj *KVTaskDlgMsg::GetTargetObject() const
{
  if (KVGameObj *first = GetObjectAt(0))
    return first;
  KVGameObj *target = mTargetId ? ObjectMan::LookupKVGameObj(mTargetId) : nullptr;
  if (!target)
    return nullptr;
  NetConnection *local = NetConnection::getLocalClientConnection();
  if (!local)
    return target;
  const S32 index = local->getGhostIndex(target);
  if (index == -1)
    return nullptr;
  NetConnection *server = NetConnection::getConnectionToServer();
  return server ? dynamic_cast<KVGameObj *>(server->resolveGhost(index)) : nullptr;
}

// Stays true for a set id whose object cannot be found, which separates a missing object from a
// message that never had a target.
bool KVTaskDlgMsg::HasTarget() const { return GetTargetObject() || mTargetId != 0; }

bool KVTaskDlgMsg::TargetExists() const { return mTargetId && ObjectMan::LookupKVGameObj(mTargetId); }

bool KVTaskDlgMsg::NextRetry()
{
  // The count starts at 0, so calls 1 to 100 return true and call 101 returns false.
  if (mRetries >= kMaxRetries)
    return false;
  mRetries++;
  return true;
}

void KVTaskDlgMsg::pack(NetConnection *connection, BitStream *stream)
{
  Parent::pack(connection, stream);
  stream->write(mTargetId);
  const KVTaskDlgData *data = mData;
  if (!stream->writeFlag(data != nullptr))
    return;
  stream->write(data->mTaskNameKey);
  stream->write(data->mOkayKey);
  stream->write(data->mAcceptKey);
  stream->write(data->mCancelKey);
  // A missing list is written as count 0, the same as an empty one; unpack leaves the pointer null
  // for both.
  stream->write(U32(data->mDialogs ? data->mDialogs->size() : 0));
  if (data->mDialogs)
    for (U32 key : *data->mDialogs)
      if (stream->writeFlag(true))
        stream->write(key);
  stream->writeFlag(data->mOnClickDlg);
  stream->write(data->mAcceptDlg);
  // unpack makes the same test on the value it has just read, so costs are on the wire only for 1.
  if (data->mAcceptDlg == 1) {
    stream->write(U32(data->mCosts ? data->mCosts->size() : 0));
    if (data->mCosts)
      for (const auto &[resource, count] : *data->mCosts)
        if (stream->writeFlag(true)) {
          stream->write(resource);
          stream->write(count);
        }
  }
  stream->write(data->mDlgDataId);
  stream->write(data->mImage);
  stream->write(data->mAlertType);
  // What a client without the server's objects and task state goes by.
  TaskManager *tasks = TaskManager::GetSingleton();
  const bool done = data->mTaskNameKey && tasks && tasks->IsTaskComplete(data->mTaskNameKey);
  const char *kind = data->mPortraitKind ? data->mPortraitKind : "";
  const char *label = data->mObjectLabel ? data->mObjectLabel : "";
  // When there is nothing to tell, the whole block costs a single bit.
  if (stream->writeFlag(done || *kind || *label)) {
    stream->writeFlag(done);
    // At most 255 characters, which with the terminator fit the 256-byte buffer in unpack.
    stream->writeString(kind, 255);
    stream->writeString(label, 255);
  }
}

void KVTaskDlgMsg::unpack(NetConnection *connection, BitStream *stream)
{
  Parent::unpack(connection, stream);
  // After an error in the parent's part, nothing more is read and the existing data stays.
  if (stream->getErrorFlag() || NetConnection::getLastError()[0])
    return;
  stream->read(&mTargetId);
  if (!stream->readFlag())
    return;
  DeleteData();
  // A data object that cannot register: its fields are read and dropped.
  KVTaskDlgData scratch;
  KVTaskDlgData *data = Registered(new KVTaskDlgData);
  KVTaskDlgData *fill = data ? data : &scratch;
  stream->read(&fill->mTaskNameKey);
  stream->read(&fill->mOkayKey);
  stream->read(&fill->mAcceptKey);
  stream->read(&fill->mCancelKey);
  bool good = ReadFlaggedEntries(stream, [&] {
    U32 key = 0;
    stream->read(&key);
    // The list is created on the first entry.
    if (!fill->mDialogs)
      fill->mDialogs = std::make_unique<std::vector<U32>>();
    fill->mDialogs->push_back(key);
  });
  if (good && stream->readFlag())
    fill->mOnClickDlg = true;
  if (good)
    stream->read(&fill->mAcceptDlg);
  if (good && fill->mAcceptDlg == 1)
    good = ReadFlaggedEntries(stream, [&] {
      S32 resource = 0, amount = 0;
      stream->read(&resource);
      stream->read(&amount);
      if (!fill->mCosts)
        fill->mCosts = std::make_unique<std::vector<std::pair<S32, S32>>>();
      fill->mCosts->emplace_back(resource, amount);
    });
  // After a bad count the position of the later fields is unknown, so the partly filled data is
  // dropped and the message is left without any.
  if (!good) {
    if (data)
      data->deleteObject();
    return;
  }
  stream->read(&fill->mDlgDataId);
  stream->read(&fill->mImage);
  stream->read(&fill->mAlertType);
  if (stream->readFlag()) {
    fill->mTaskDone = stream->readFlag();
    char text[256];
    stream->readString(text);
    // Interned because the buffer is local and is reused for the next string.
    fill->mPortraitKind = StringTable->insert(text);
    stream->readString(text);
    fill->mObjectLabel = StringTable->insert(text);
  }
  // Assigned last, so the message never points at half-read data; null when registration failed.
  mData = data;
}

bool KVTaskDlgMsg::SaveToFile(FileStream &stream) const
{
  KVGameObj *target = mTargetId ? ObjectMan::LookupKVGameObj(mTargetId) : nullptr;
  stream.WriteByte(target ? 1 : 0);
  // The save id is written instead of the sim id; LoadFromFile finds the object by it and takes
  // the sim id that object has then.
  if (target)
    stream.WriteInt(target->GetSaveID());
  const KVTaskDlgData *data = mData;
  // Without dialog data the result is false, although the target part has already been written.
  return data && data->Save(stream) && stream.IsGood();
}

bool KVTaskDlgMsg::LoadFromFile(FileStream &stream)
{
  if (stream.ReadByte() == 1) {
    const S32 saved = stream.ReadInt();
    KVGameObj *target = stream.IsGood() ? KVSaveManager::FindSavedGameObject(saved) : nullptr;
    // A saved target that cannot be found fails the load before the dialog data is read.
    if (!target)
      return false;
    mTargetId = target->getId();
  }
  if (!mData)
    mData = Registered(new KVTaskDlgData);
  KVTaskDlgData *data = mData;
  return data && data->Load(stream) && stream.IsGood();
}

KVMsg *BuildTaskDlgMsg(U32 dataId, U32 objectId)
{
  const KVTaskDlgData *data = dynamic_cast<KVTaskDlgData *>(Sim::findObjectById(SimObjectId(dataId)));
  if (!data)
    return nullptr;
  KVTaskDlgMsg *msg = new KVTaskDlgMsg;
  // An object id that finds nothing is ignored by SetTargetObject, so the message is still built,
  // without a target.
  msg->SetTargetObject(ObjectMan::LookupKVGameObj(objectId));
  msg->SetDialogData(data);
  return msg;
}

} // namespace KVG
