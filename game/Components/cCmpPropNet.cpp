// The prop's save record, its replication to clients and its script
// interface.
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Components/cCmpProp.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// More collectors than this in a record is a damaged record.
constexpr S32 kMaxSavedCollectors = 4096;

// Stores the float's four bytes as an integer, which keeps the exact bit pattern: 1.0 goes out as
// 0x3F800000. LoadFromFile reads these values back with ReadFloat, so both sides must agree on the
// four-byte layout.
void writeFloat(FileStream &stream, F32 value)
{
  S32 bits;
  memcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

void setZ(KVGameObj *object, F32 z)
{
  MatrixF transform = object->getTransform();
  Point3F position = transform.getPosition();
  position.z = z;
  transform.setPosition(position);
  object->setTransform(transform);
}

} // namespace

// ---- save record -----------------------------------------------------------------------------

bool ICmpProp::SaveToFile(FileStream &stream)
{
  // The record has no tags or field names, so the order and width of the writes is the format, and
  // LoadFromFile must read in exactly the same sequence.
  for (S32 value : mInitial)
    stream.WriteInt(value);
  for (S32 value : mCurrent)
    stream.WriteInt(value);
  for (F32 value : mRemainder)
    writeFloat(stream, value);
  stream.WriteByte(mGrowing ? 1 : 0);
  if (mGrowing) {
    // The growth block needs a client object, so a flag byte goes out first. Without a client that
    // byte is 0, and the reader skips the two flags and twelve floats.
    KVGameObj *client = ObjectMan::GetClientObject(mOwnerId);
    stream.WriteByte(client ? 1 : 0);
    if (client) {
      stream.WriteByte(mScalePending ? 1 : 0);
      stream.WriteByte(mTranslatePending ? 1 : 0);
      for (F32 value : {mFinalHeight, mEndScale, mTranslateStart, mScaleStart, mVerticalRate, mScaleRate,
                        mTranslateClock, mScaleClock})
        writeFloat(stream, value);
      // The live rates, height and scale come from the client object, not from this component, so
      // a load can resume the motion where it stood. One scale axis is enough because LoadFromFile
      // applies it to all three.
      writeFloat(stream, client->getVerticalRate());
      writeFloat(stream, client->getPosition().z);
      writeFloat(stream, client->getScaleRate());
      writeFloat(stream, client->getScale().x);
    }
  }
  stream.WriteInt(S32(mCollectors.size()));
  for (U32 id : mCollectors) {
    // Runtime ids are translated to save ids, which LoadFromFile maps back to objects. A collector
    // that no longer exists is written as 0, so the number of entries still matches the count
    // above.
    KVGameObj *collector = ObjectMan::LookupKVGameObj(id);
    stream.WriteInt(collector ? collector->GetSaveID() : 0);
  }
  stream.WriteString(KVString(mCarry ? mCarry : ""));
  Notify("SaveToFile");
  return stream.IsGood();
}

// Reads straight into the live fields, so a false return can leave the component partly
// overwritten; the caller cannot treat it as unchanged.
bool ICmpProp::LoadFromFile(FileStream &stream)
{
  for (S32 &value : mInitial)
    value = stream.ReadInt();
  for (S32 &value : mCurrent)
    value = stream.ReadInt();
  for (F32 &value : mRemainder)
    value = stream.ReadFloat();
  mGrowing = stream.ReadByte() != 0;
  // The second byte exists only in a growing record, and the short-circuit keeps it from being
  // read otherwise; an extra read would shift everything after it.
  if (mGrowing && stream.ReadByte() == 1) {
    mScalePending = stream.ReadByte() != 0;
    mTranslatePending = stream.ReadByte() != 0;
    for (F32 *value : {&mFinalHeight, &mEndScale, &mTranslateStart, &mScaleStart, &mVerticalRate, &mScaleRate,
                       &mTranslateClock, &mScaleClock})
      *value = stream.ReadFloat();
    const F32 verticalRate = stream.ReadFloat();
    const F32 z = stream.ReadFloat();
    const F32 scaleRate = stream.ReadFloat();
    const F32 scale = stream.ReadFloat();
    if (!stream.IsGood())
      return false;
    if (KVGameObj *owner = GetOwner()) {
      // removeShadow runs script, which may delete this component or its owner. The two
      // SimObjectPtrs turn null in that case, and the load stops before using either.
      SimObjectPtr<SimObject> self(this);
      SimObjectPtr<KVGameObj> keep(owner);
      if (owner->hasMethod("removeShadow"))
        Con::executeMethodV(owner, 1, "removeShadow");
      if (self.isNull() || keep.isNull())
        return false;
      owner->setScaleRate(scaleRate);
      owner->setScale(Point3F(scale, scale, scale));
      owner->setVerticalRate(verticalRate);
      setZ(owner, z);
    } else {
      ResetGrowth();
    }
  }
  const S32 count = stream.ReadInt();
  // The count is checked before it drives the loop: 4096 passes, while 4097 or a negative value
  // fails the load and leaves the current collectors in place.
  if (!stream.IsGood() || count < 0 || count > kMaxSavedCollectors)
    return false;
  mCollectors.clear();
  for (S32 i = 0; i < count; ++i) {
    const S32 saved = stream.ReadInt();
    // An entry of 0, or one whose object is not found, is skipped, so the list may end up shorter
    // than count.
    if (KVGameObj *collector = saved ? KVSaveManager::FindSavedGameObject(saved) : nullptr)
      mCollectors.push_back(collector->getId());
  }
  const KVString carry = stream.ReadString();
  if (!stream.IsGood())
    return false;
  // Interned because mCarry keeps a bare pointer and the local string dies at the end of this
  // function.
  mCarry = StringTable->insert(carry.CStr());
  setDirtyBits(ResourcesMask | ItemsMask | GrowthMask | CollectorsMask | CarryMask);
  if (!Notify("LoadFromFile"))
    return false;
  RefreshTypeMask();
  return true;
}

// ---- replication -----------------------------------------------------------------------------

U32 ICmpProp::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // Each group below is preceded by a flag bit that is written even when the group is absent.
  // unpackUpdate reads the same flags in the same order, so a change here needs the matching
  // change there.
  U32 result = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & ResourcesMask))
    for (S32 slot = 0; slot < RESOURCE_CAP_COUNT; ++slot) {
      stream->write(mCurrent[slot]);
      stream->write(mInitial[slot]);
    }
  if (stream->writeFlag(mask & ItemsMask))
    for (S32 slot = ITEM_FIRST; slot < POOL_COUNT; ++slot) {
      stream->write(mCurrent[slot]);
      stream->write(mInitial[slot]);
    }
  if (stream->writeFlag(mask & GrowthMask)) {
    stream->writeFlag(mGrowing);
    stream->write(mScaleStart);
    stream->write(mFinalHeight);
    stream->write(mEndScale);
  }
  if (stream->writeFlag(mask & CollectorsMask)) {
    // Complete only once every living collector has a ghost here.
    std::vector<S32> indices;
    bool complete = true;
    for (U32 id : mCollectors) {
      NetObject *object = dynamic_cast<NetObject *>(Sim::findObjectById(id));
      const S32 index = object ? ConfirmedGhostIndex(connection, object) : -1;
      // A deleted collector also yields -1 but does not count as incomplete, or its id would hold
      // the list back for good. The client skips that entry.
      if (object && index == -1)
        complete = false;
      indices.push_back(index);
    }
    if (stream->writeFlag(complete)) {
      stream->write(S32(indices.size()));
      for (S32 index : indices)
        stream->write(index);
    } else {
      // Returning the bit keeps the group dirty, so the list is tried again on a later update.
      // With collectors 10, 11 and 12 and no ghost for 11, just the false flag is sent.
      result |= CollectorsMask;
    }
  }
  if (stream->writeFlag(mask & CarryMask)) {
    // Cut at 255 characters so that it fits, with its terminator, into the 256-byte buffer in
    // unpackUpdate.
    stream->writeString(mCarry ? mCarry : "", 255);
    stream->writeFlag((mTypeMask & PropObjectType) != 0);
  }
  return result;
}

void ICmpProp::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    for (S32 slot = 0; slot < RESOURCE_CAP_COUNT; ++slot) {
      stream->read(&mCurrent[slot]);
      stream->read(&mInitial[slot]);
    }
  if (stream->readFlag())
    for (S32 slot = ITEM_FIRST; slot < POOL_COUNT; ++slot) {
      stream->read(&mCurrent[slot]);
      stream->read(&mInitial[slot]);
    }
  if (stream->readFlag()) {
    mGrowing = stream->readFlag();
    stream->read(&mScaleStart);
    stream->read(&mFinalHeight);
    stream->read(&mEndScale);
  }
  // The first flag says the group is present, the second that it is complete. An incomplete list
  // leaves the client's previous collectors untouched. The second flag is in the stream only after
  // a true first one, so the short-circuit matters.
  if (stream->readFlag() && stream->readFlag()) {
    S32 count = 0;
    stream->read(&count);
    mCollectors.clear();
    // The count comes from the stream, so the loop also ends at the first stream error instead of
    // running on with a bad number.
    for (S32 i = 0; i < count && !stream->getErrorFlag(); ++i) {
      S32 index = -1;
      stream->read(&index);
      if (index < 0 || index >= NetConnection::MaxGhostCount)
        continue;
      if (NetObject *object = connection->resolveGhost(index))
        mCollectors.push_back(object->getId());
    }
  }
  if (stream->readFlag()) {
    char text[256];
    stream->readString(text);
    mCarry = StringTable->insert(text);
    if (stream->readFlag())
      mTypeMask |= PropObjectType;
    else
      mTypeMask &= ~U32(PropObjectType);
  }
}

// ---- script interface ------------------------------------------------------------------------

struct PropScript {
  static void Report(ICmpProp *prop, S32 result, const char *name, bool item, S32 itemIndex)
  {
    // A take of 0 marks nothing for sending, and neither does a ghost, since these updates flow
    // from server to client.
    if (result != 0 && !prop->isGhost())
      prop->setDirtyBits(item ? ICmpProp::ItemsMask : ICmpProp::ResourcesMask);
    prop->ReportTake(result, name, item ? itemIndex : -1);
  }
  static void ForceUpdate(ICmpProp *prop) { prop->Update(0.0f, 0); }
};

ConsoleMethod(CCmpProp, setResourcePool, void, 4, 4, "")
{
  object->SetResourcePool(dAtoi(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(CCmpProp, SetItemPool, void, 4, 4, "") { object->SetItemPool(dAtoi(argv[2]), dAtoi(argv[3])); }
ConsoleMethod(CCmpProp, clearResources, void, 2, 2, "") { object->ClearPools(); }
ConsoleMethod(CCmpProp, isPickUpProp, bool, 2, 2, "") { return object->IsPickup() && !object->IsEmpty(); }
ConsoleMethod(CCmpProp, isJobProp, bool, 2, 2, "") { return object->IsCollectable() && !object->IsEmpty(); }
ConsoleMethod(CCmpProp, IsCarryProp, bool, 2, 2, "") { return object->IsCarryProp(); }
ConsoleMethod(CCmpProp, TakeResource, S32, 3, 3, "")
{
  const S32 type = dAtoi(argv[2]);
  const S32 result = object->TakeShare(type);
  PropScript::Report(object, result, ResourceToString(type), false, -1);
  return result;
}
ConsoleMethod(CCmpProp, takeItem, S32, 3, 3, "")
{
  const S32 item = dAtoi(argv[2]);
  const S32 result = object->TakeItemShare(item);
  if (IsItemType(item))
    PropScript::Report(object, result, ItemTypeToString(item), true, ItemTypeToIndex(item));
  return result;
}
ConsoleMethod(CCmpProp, isEmpty, bool, 2, 2, "") { return object->IsEmpty(); }
ConsoleMethod(CCmpProp, getObjectId, S32, 2, 2, "") { return S32(object->GetOwnerId()); }
ConsoleMethod(CCmpProp, getWorkItem, const char *, 4, 4, "")
{
  ICmpPropData *data = object->GetData();
  const PropWorkItem *item = data ? data->GetWorkItem(dAtoi(argv[2]), dAtoi(argv[3])) : nullptr;
  if (!item)
    return "";
  char *buffer = Con::getReturnBuffer(sizeof(item->name));
  dStrcpy(buffer, item->name);
  return buffer;
}
ConsoleMethod(CCmpProp, getWorkItemMount, S32, 4, 4, "")
{
  ICmpPropData *data = object->GetData();
  const PropWorkItem *item = data ? data->GetWorkItem(dAtoi(argv[2]), dAtoi(argv[3])) : nullptr;
  return item ? item->mount : 0;
}
ConsoleMethod(CCmpProp, getWorkAnimation, const char *, 2, 2, "")
{
  ICmpPropData *data = object->GetData();
  // The null tests come before the dereference. A missing data block, a null name and an empty
  // name all fall back to pickup.
  return data && data->mWorkAnimation && *data->mWorkAnimation ? data->mWorkAnimation : "pickup";
}
ConsoleMethod(CCmpProp, IsGrowing, bool, 2, 2, "") { return object->IsGrowing(); }
ConsoleMethod(CCmpProp, IsGrowingAndScaling, bool, 2, 2, "") { return object->IsGrowingAndScaling(); }
ConsoleMethod(CCmpProp, StartGrowth, F32, 2, 2, "") { return object->StartGrowth(); }
ConsoleMethod(CCmpProp, EndGrowth, void, 2, 2, "") { object->EndGrowth(); }
ConsoleMethod(CCmpProp, GetCollectorCount, S32, 2, 2, "") { return object->GetCollectorCount(); }
ConsoleMethod(CCmpProp, CanAddCollector, bool, 3, 3, "") { return object->CanAddCollector(U32(dAtoi(argv[2]))); }
ConsoleMethod(CCmpProp, IsCollectorTypeValid, bool, 3, 3, "") { return object->IsCollectorTypeValid(argv[2]); }
ConsoleMethod(CCmpProp, HasMaxCollector, bool, 2, 2, "") { return object->HasMaxCollector(); }
ConsoleMethod(CCmpProp, GetCollector, S32, 3, 3, "") { return S32(object->GetCollector(dAtoi(argv[2]))); }
ConsoleMethod(CCmpProp, RemoveCollector, void, 3, 3, "")
{
  // The argument may be an object name or an id; one that matches nothing is ignored.
  if (SimObject *collector = Sim::findObject(argv[2]))
    object->RemoveCollector(collector->getId());
}
ConsoleMethod(CCmpProp, ForceUpdate, void, 2, 2, "") { PropScript::ForceUpdate(object); }
ConsoleMethod(CCmpProp, UpdateServer, void, 2, 2, "") { object->ServerUpdate(); }
ConsoleMethod(CCmpProp, UpdateClient, void, 2, 2, "") { object->ClientUpdate(); }

} // namespace KVG
