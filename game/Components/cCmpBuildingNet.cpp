// The building's save records (its own, the target extension and the
// complex's global record), its replication to clients and its script
// interface.
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "sim/netConnection.h"
#include <cmath>
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Saves and loads the state of buildings, sends it to clients and opens it to script. The save
// records carry no field tags, so each load function must read the same fields in the same order
// as its save function writes them; packUpdate and unpackUpdate are bound to each other in the
// same way, flag by flag. Object ids change between sessions, so they travel as save ids in the
// file and as ghost indices on the network. Loading sets the dirty bits, through which the loaded
// values reach the clients. The script methods mostly turn text arguments into numbers and pass
// them on.
KVGameObj *gameObject(U32 id) { return id ? ObjectMan::LookupKVGameObj(id) : nullptr; }

// A missing object is written as 0 and not left out, so the counts written ahead of the ids stay
// right.
S32 saveId(U32 id)
{
  KVGameObj *object = gameObject(id);
  return object ? object->GetSaveID() : 0;
}

// Gives 0 both for a saved 0 and for an object that the load did not bring back.
U32 loadId(S32 saved)
{
  KVGameObj *object = saved ? KVSaveManager::FindSavedGameObject(saved) : nullptr;
  return object ? object->getId() : 0;
}

// Writes the bits of the float as a whole number, without rounding. The load functions take the
// same four bytes back with ReadFloat.
void writeFloat(FileStream &stream, F32 value)
{
  S32 bits;
  memcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

const char *text(const char *value) { return value ? value : ""; }

// Interned because the string read from the stream is temporary, while the fields keep only a
// pointer.
StringTableEntry readName(FileStream &stream) { return StringTable->insert(stream.ReadString().CStr()); }

// Every building data block of the data block group, in its order.
std::vector<ICmpBuildingData *> buildingDataBlocks()
{
  std::vector<ICmpBuildingData *> out;
  if (SimDataBlockGroup *group = Sim::getDataBlockGroup())
    for (SimObject *object : *group)
      if (ICmpBuildingData *data = dynamic_cast<ICmpBuildingData *>(object))
        out.push_back(data);
  return out;
}

} // namespace

// ---- the component record --------------------------------------------------------------------

bool ICmpBuilding::WritePeople(FileStream &stream) const
{
  // Each of the three lists is written as a count and then its save ids. The order of the lists is
  // fixed, since the record doesn't name them.
  for (S32 list = 0; list < 3; ++list) {
    stream.WriteInt(Count(list));
    for (U32 id : mPeople[list])
      stream.WriteInt(saveId(id));
  }
  return stream.IsGood();
}

// Refills one list from the record. A failed read or a negative count returns before the present
// list is cleared.
bool ICmpBuilding::ReadPeople(FileStream &stream, S32 list)
{
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0)
    return false;
  mPeople[list].clear();
  for (S32 i = 0; i < count; ++i) {
    // The id is read even when there is no place for it, or all later fields would shift. With a
    // maximum of 2 and a count of 3, the third id is read and dropped. A person not found keeps
    // the place with id 0.
    const U32 id = loadId(stream.ReadInt());
    // A count beyond the capacity (the data block changed) keeps the first.
    if (HasList(list) && Count(list) < Max(list))
      mPeople[list].push_back(id);
  }
  MarkList(list);
  return stream.IsGood();
}

bool ICmpBuilding::SaveToFile(FileStream &stream)
{
  // No count is written for the items, so saver and loader must agree on their number.
  for (S32 item : mItems)
    stream.WriteInt(item);
  WritePeople(stream);
  std::vector<U32> members;
  KVGameObj *owner = GetOwner();
  // One record carries the states of the whole chain: the number of members, then a pair for each.
  // Other buildings write just their own pair, so the first number means something different in
  // each case.
  if (owner && owner->IsChainObj() && ChainMembers(owner, members)) {
    stream.WriteInt(S32(members.size()));
    for (U32 member : members) {
      ICmpBuilding *building = GetBuildingCmp(member);
      // A member without a building component still writes two zeros, so that the number of pairs
      // matches the count.
      stream.WriteInt(building ? building->mCurrentState : 0);
      stream.WriteInt(building ? building->mRequestedState : 0);
    }
  } else {
    stream.WriteInt(mCurrentState);
    stream.WriteInt(mRequestedState);
  }
  stream.WriteString(KVString(text(mProduceName)));
  writeFloat(stream, mProduceRate);
  writeFloat(stream, mRemainder);
  stream.WriteInt(S32(mProduceMask));
  // The number of drops is written first, because their number varies from building to building.
  stream.WriteInt(S32(mDrops.size()));
  for (const ProduceDrop &d : mDrops) {
    stream.WriteString(KVString(text(d.data)));
    stream.WriteInt(d.minimum);
    stream.WriteInt(d.maximum);
    stream.WriteString(KVString(text(d.produce)));
    for (F32 v : d.values)
      writeFloat(stream, v);
    stream.WriteInt(d.counter);
    stream.WriteInt(d.threshold);
    stream.WriteByte(d.reset ? 1 : 0);
  }
  writeFloat(stream, mFire);
  stream.WriteByte(mRepair ? 1 : 0);
  stream.WriteInt(S32(mStatus));
  // The builder goes by save id, so that it names the same object after a
  // load.
  stream.WriteInt(saveId(U32(mBuilder)));
  // The script is told only after the whole record was written well.
  if (!stream.IsGood())
    return false;
  Notify("SaveToFile");
  return true;
}

// Reads the record straight into the fields, so a failure part of the way leaves the building
// partly loaded and returns false.
bool ICmpBuilding::LoadFromFile(FileStream &stream)
{
  for (S32 &item : mItems)
    item = stream.ReadInt();
  setDirtyBits(ItemMask);
  for (S32 list = 0; list < 3; ++list)
    if (!ReadPeople(stream, list))
      return false;
  // Either the number of chain members or the current state. A chain of three has 3 here and then
  // three pairs; a single building in state 2 has 2 here and then its requested state. The owner
  // must therefore be the same kind of object as when it was saved.
  const S32 first = stream.ReadInt();
  std::vector<U32> members;
  KVGameObj *owner = GetOwner();
  if (owner && owner->IsChainObj() && ChainMembers(owner, members)) {
    if (first < 0)
      return false;
    for (S32 i = 0; i < first; ++i) {
      const S32 current = stream.ReadInt();
      const S32 requested = stream.ReadInt();
      // If the chain now has fewer members than the record, the pairs left over are still read,
      // but belong to nobody.
      ICmpBuilding *building = size_t(i) < members.size() ? GetBuildingCmp(members[size_t(i)]) : nullptr;
      if (building) {
        // The states are set directly and not through SetState: loading restores a state and
        // doesn't ask for a change. The dirty bits go to the member, as this may be another
        // building than the one being loaded.
        building->mCurrentState = current;
        building->mRequestedState = requested;
        building->setDirtyBits(StateMask | CurrentStateMask);
      }
    }
  } else {
    mCurrentState = first;
    mRequestedState = stream.ReadInt();
    setDirtyBits(StateMask | CurrentStateMask);
  }
  mProduceName = readName(stream);
  mProduceRate = stream.ReadFloat();
  mRemainder = stream.ReadFloat();
  mProduceMask = U32(stream.ReadInt());
  setDirtyBits(ProduceMask);
  const S32 drops = stream.ReadInt();
  // Tested before the clearing, so a broken record doesn't throw away the present drops.
  if (!stream.IsGood() || drops < 0)
    return false;
  mDrops.clear();
  // The stream is tested on each turn as well, so a wrong, very large count ends with the data
  // instead of adding empty drops.
  for (S32 i = 0; i < drops && stream.IsGood(); ++i) {
    ProduceDrop d;
    d.data = readName(stream);
    d.minimum = stream.ReadInt();
    d.maximum = stream.ReadInt();
    d.produce = readName(stream);
    for (F32 &v : d.values)
      v = stream.ReadFloat();
    d.counter = stream.ReadInt();
    d.threshold = stream.ReadInt();
    d.reset = stream.ReadByte() != 0;
    mDrops.push_back(d);
  }
  mFire = stream.ReadFloat();
  mRepair = stream.ReadByte() != 0;
  mStatus = U32(stream.ReadInt());
  // The builder's id is looked up anew, because the object has a different id after a load; a
  // builder not found becomes 0.
  mBuilder = S32(loadId(stream.ReadInt()));
  setDirtyBits(FireMask | RepairMask | StatusMask | BuilderMask | CurrentStateMask);
  if (!stream.IsGood())
    return false;
  // Comes last, so script sees the finished building and never a partly loaded one.
  Notify("LoadFromFile");
  return true;
}

// Puts the targets and candidates behind the ordinary building record, which has to come first
// because the loader reads it first.
bool CCmpTargetBuilding::SaveToFile(FileStream &stream)
{
  if (!Parent::SaveToFile(stream))
    return false;
  // The smaller of employee count and slot count: with 3 employees and 5 slots, 3 targets are
  // written.
  const S32 c = GetEmployeeCount() < S32(mTargets.size()) ? GetEmployeeCount() : S32(mTargets.size());
  stream.WriteInt(c);
  for (S32 i = 0; i < c; ++i)
    stream.WriteInt(saveId(GetSlotTarget(i)));
  // The candidate list may not exist yet; it is then saved like an empty one.
  const S32 k = mCandidates ? S32(mCandidates->GetSize()) : 0;
  stream.WriteInt(k);
  for (S32 i = 0; i < k; ++i) {
    // Starts at 0, so an entry that can't be read is written as 0 and the count remains true.
    U32 id = 0;
    mCandidates->GetId(U32(i), id);
    stream.WriteInt(saveId(id));
  }
  return stream.IsGood();
}

bool CCmpTargetBuilding::LoadFromFile(FileStream &stream)
{
  if (!Parent::LoadFromFile(stream))
    return false;
  const S32 c = stream.ReadInt();
  if (!stream.IsGood() || c < 0)
    return false;
  // All slots are emptied first, since the record may hold fewer targets than there are slots, and
  // old targets would stay in the rest.
  for (U32 &target : mTargets)
    target = 0;
  for (S32 i = 0; i < c; ++i) {
    const U32 id = loadId(stream.ReadInt());
    // A target beyond the last slot has been read from the stream but is dropped.
    if (i < S32(mTargets.size()))
      mTargets[size_t(i)] = id;
  }
  const S32 k = stream.ReadInt();
  if (!stream.IsGood() || k < 0)
    return false;
  if (mCandidates)
    mCandidates->Clear();
  for (S32 i = 0; i < k; ++i) {
    const U32 id = loadId(stream.ReadInt());
    // A candidate not found is left out, whereas a missing target above keeps its slot as 0,
    // because a target belongs to one employee's position.
    if (id && mCandidates)
      mCandidates->AddObject(id);
  }
  return stream.IsGood();
}

// ---- the global record -----------------------------------------------------------------------

bool ICmpBuilding::SaveBuildingData(FileStream &stream)
{
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i)
    writeFloat(stream, GetBuildingResourceRate(i));
  // The boosts are gathered before anything is written about them, because their number goes into
  // the stream first and not every data block has one.
  std::vector<std::pair<ICmpBuildingData *, const Boost *>> boosts;
  for (ICmpBuildingData *data : buildingDataBlocks())
    if (const Boost *boost = GetBoost(data))
      boosts.push_back({data, boost});
  stream.WriteInt(S32(boosts.size()));
  for (const auto &entry : boosts) {
    stream.WriteString(KVString(text(entry.first->getName())));
    stream.WriteString(KVString(text(entry.second->type)));
    writeFloat(stream, entry.second->boost);
    writeFloat(stream, entry.second->radius);
  }
  // Each building type is written by name, so the record doesn't depend on the order of the data
  // blocks at load time.
  const std::vector<ICmpBuildingData *> blocks = buildingDataBlocks();
  stream.WriteInt(S32(blocks.size()));
  for (ICmpBuildingData *data : blocks) {
    stream.WriteString(KVString(text(data->getName())));
    // The loader reads RESOURCE_CAP_COUNT numbers for each type, so mGlobal must keep exactly that
    // length.
    for (S32 value : data->mGlobal)
      stream.WriteInt(value);
  }
  return stream.IsGood();
}

bool ICmpBuilding::LoadBuildingData(FileStream &stream)
{
  // The record holds entries 0-20; the others start again at 1, so that no
  // rate leaks from the game played before the load.
  for (S32 i = 0; i < PRODUCTION_INDEX_COUNT; ++i)
    SetBuildingResourceRate(i, i < RESOURCE_CAP_COUNT ? stream.ReadFloat() : 1.0f);
  // Removes the boosts of the game played before, since the record names only the types that had
  // one when it was saved.
  ClearProductionBoosts();
  const S32 m = stream.ReadInt();
  if (!stream.IsGood() || m < 0)
    return false;
  for (S32 i = 0; i < m && stream.IsGood(); ++i) {
    // Each field is read in a statement of its own: C++ doesn't fix the order in which the
    // arguments of a single call are evaluated, and the stream depends on it.
    const KVString name = stream.ReadString();
    const KVString type = stream.ReadString();
    const F32 boost = stream.ReadFloat();
    const F32 radius = stream.ReadFloat();
    // A building type that no longer exists is passed over, after its fields have been read.
    if (ICmpBuildingData *data = dynamic_cast<ICmpBuildingData *>(Sim::findObject(name.CStr())))
      SetProductionBoost(data, boost, radius, type.CStr());
    // The type is the target name that ApplyBoosts passes along with the boost, so it can be used
    // here to find the building whose radius must be updated.
    UpdateObjectTargetRadius(type.CStr());
  }
  const S32 b = stream.ReadInt();
  if (!stream.IsGood() || b < 0)
    return false;
  for (S32 i = 0; i < b && stream.IsGood(); ++i) {
    const KVString name = stream.ReadString();
    S32 values[RESOURCE_CAP_COUNT];
    // All values are read before the type is looked up, so an unknown name doesn't upset the
    // entries that follow.
    for (S32 &value : values)
      value = stream.ReadInt();
    if (ICmpBuildingData *data = dynamic_cast<ICmpBuildingData *>(Sim::findObject(name.CStr())))
      memcpy(data->mGlobal, values, sizeof(values));
  }
  return stream.IsGood();
}

// ---- replication -----------------------------------------------------------------------------

U32 ICmpBuilding::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // Collects the mask bits that could not be sent this time. They are returned at the end, so that
  // the same parts are tried again in a later update.
  U32 retained = Parent::packUpdate(connection, mask, stream);
  // The outer flag says whether the part follows, the inner one carries the value. The other parts
  // open with such a flag too, so the client knows what to read.
  if (stream->writeFlag(mask & VulnerableMask))
    stream->writeFlag(mVulnerable);
  if (stream->writeFlag(mask & ProduceMask)) {
    // The limit of 255 letters fits the client's buffer of 256 with its final zero.
    stream->writeString(text(mProduceName), 255);
    stream->write(S32(mProduceMask));
  }
  if (stream->writeFlag(mask & StateMask)) {
    // Only looked at inside the state part, so CurrentStateMask alone sends nothing; a change of
    // the current state must set StateMask too.
    if (stream->writeFlag(mask & CurrentStateMask))
      stream->write(mCurrentState);
    stream->write(mRequestedState);
  }
  if (stream->writeFlag(mAttached)) {
    const U32 bits[3] = {HiderMask, TenantMask, EmployeeMask};
    for (S32 list = 0; list < 3; ++list) {
      // Nothing is written for a list that the building doesn't have. The client skips it by the
      // same test, so both sides must agree on the lists.
      if (!HasList(list))
        continue;
      if (!stream->writeFlag(mask & bits[list]))
        continue;
      std::vector<S32> indices;
      // A list is sent whole or not at all. Ids 12, 0 and 15 may go as 40, -1 and 41, with -1 for
      // the empty place; if the client has not yet confirmed the ghost of 15, the entire list
      // waits.
      bool all = true;
      for (U32 id : mPeople[list]) {
        NetObject *object = id ? dynamic_cast<NetObject *>(Sim::findObjectById(SimObjectId(id))) : nullptr;
        const S32 index = object ? ConfirmedGhostIndex(connection, object) : -1;
        if (object && index == -1)
          all = false;
        indices.push_back(index);
      }
      if (stream->writeFlag(all)) {
        stream->write(S32(indices.size()));
        for (S32 index : indices)
          stream->write(index);
      } else {
        // The client gets a false flag and keeps its old list until the missing ghost has arrived.
        retained |= bits[list];
      }
    }
  }
  if (stream->writeFlag(mask & RepairMask))
    stream->writeFlag(mRepair);
  if (stream->writeFlag(mask & FireMask))
    stream->write(mFire);
  if (stream->writeFlag(mask & ProductionMask)) {
    stream->write(mRateBoost);
    for (S32 i = 0; i < PRODUCTION_INDEX_COUNT; ++i) {
      // Only values whose change bit is set are sent, each behind its own flag, so the client
      // walks the same indices.
      if (stream->writeFlag(mChangeBits & (1u << i))) {
        stream->write(mLastProduction[i]);
        stream->write(mHappinessProduction[i]);
      }
      // Consumption uses the bit at (i + 28) % 32: index 0 has bit 28, and index 4 wraps round to
      // bit 0. Code that marks a changed consumption must use the same rule.
      if (stream->writeFlag(mChangeBits & (1u << ((i + 28) % 32))))
        stream->write(mLastConsumption[i]);
    }
    mChangeBits = 0;
  }
  if (stream->writeFlag(mask & StatusMask))
    stream->write(S32(mStatus));
  // Up to three flags: whether this part follows, whether there is a builder, and whether the
  // client knows its ghost. The bit is kept for later only if there is a builder whose ghost is
  // not confirmed.
  if (stream->writeFlag(mask & BuilderMask)) {
    NetObject *builder = mBuilder ? dynamic_cast<NetObject *>(Sim::findObjectById(SimObjectId(mBuilder))) : nullptr;
    if (stream->writeFlag(mBuilder != 0)) {
      const S32 index = builder ? ConfirmedGhostIndex(connection, builder) : -1;
      if (stream->writeFlag(index != -1))
        stream->write(index);
      else
        retained |= BuilderMask;
    }
  }
  if (stream->writeFlag(mask & ItemMask))
    for (S32 item : mItems)
      stream->write(item);
  return retained;
}

// Reads back exactly what packUpdate wrote. A part whose flag is false leaves the client's value
// unchanged.
void ICmpBuilding::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // False during the first update of a new ghost, before it is registered. Script callbacks are
  // held back then, because the object can't be found by script yet.
  const bool registered = isProperlyAdded();
  if (stream->readFlag())
    mVulnerable = stream->readFlag();
  if (stream->readFlag()) {
    char name[256];
    stream->readString(name);
    mProduceName = StringTable->insert(name);
    S32 produceMask = 0;
    stream->read(&produceMask);
    mProduceMask = U32(produceMask);
  }
  // Remembers whether the same update brought a current state, which ReportStatus is told further
  // down.
  bool carriedState = false;
  if (stream->readFlag()) {
    if (stream->readFlag()) {
      stream->read(&mCurrentState);
      carriedState = true;
    }
    stream->read(&mRequestedState);
  }
  if (stream->readFlag()) {
    const char *const callbacks[3] = {"onHiderChange", "onTenantChange", "onEmployeeChange"};
    for (S32 list = 0; list < 3; ++list) {
      // The order of the tests matters, as each readFlag uses up a bit. A list the building
      // doesn't have has no bits at all; the first flag says that the list changed, the second
      // that it could be sent whole.
      if (!HasList(list) || !stream->readFlag() || !stream->readFlag())
        continue;
      S32 count = 0;
      stream->read(&count);
      if (count < 0 || count > NetConnection::MaxGhostCount)
        count = 0;
      mPeople[list].clear();
      for (S32 i = 0; i < count; ++i) {
        S32 index = -1;
        stream->read(&index);
        // The index is tested before it is resolved, since -1 is a normal value here and stands
        // for an empty place.
        NetObject *object = index >= 0 && index < NetConnection::MaxGhostCount ? connection->resolveGhost(index)
                                                                               : nullptr;
        KVGameObj *person = dynamic_cast<KVGameObj *>(object);
        // Further people are read but not stored once the list is full. A person that can't be
        // resolved is kept as 0, so the places still match those on the server.
        if (S32(mPeople[list].size()) < Max(list))
          mPeople[list].push_back(person ? person->getId() : 0);
      }
      if (registered)
        Notify(callbacks[list]);
    }
  }
  if (stream->readFlag())
    mRepair = stream->readFlag();
  if (stream->readFlag())
    stream->read(&mFire);
  if (stream->readFlag()) {
    stream->read(&mRateBoost);
    for (S32 i = 0; i < PRODUCTION_INDEX_COUNT; ++i) {
      if (stream->readFlag()) {
        S32 value = 0;
        stream->read(&value);
        // The values go through the same setters that script uses, while the happiness is written
        // straight into its field.
        SetTrueProduction(i, value);
        stream->read(&mHappinessProduction[i]);
      }
      if (stream->readFlag()) {
        S32 value = 0;
        stream->read(&value);
        SetTrueConsumption(i, value);
      }
    }
  }
  if (stream->readFlag()) {
    S32 status = 0;
    stream->read(&status);
    // The old bits are kept so that ReportStatus can tell which ones were set or cleared by this
    // update.
    const U32 before = mStatus;
    mStatus = U32(status);
    // The first update of a new ghost stores the bits without a report.
    if (registered)
      ReportStatus(before, mStatus, true, carriedState);
  }
  // Mirrors the builder's three flags: the reading stops at the first false one, just as the
  // writing did, so no bit is left over. An index that can't be resolved leaves the builder as it
  // was.
  if (stream->readFlag() && stream->readFlag() && stream->readFlag()) {
    S32 index = -1;
    stream->read(&index);
    NetObject *object =
      index >= 0 && index < NetConnection::MaxGhostCount ? connection->resolveGhost(index) : nullptr;
    if (object)
      mBuilder = S32(object->getId());
  }
  if (stream->readFlag())
    for (S32 &item : mItems)
      stream->read(&item);
}

// ---- script interface ------------------------------------------------------------------------

namespace {

// Copies the text into the console's return buffer, because a pointer to a caller's local buffer
// would be dead when script reads it. Null becomes an empty text.
const char *returnText(const char *value)
{
  char *buffer = Con::getReturnBuffer(U32(strlen(value ? value : "") + 1));
  strcpy(buffer, value ? value : "");
  return buffer;
}

// The flag must match the format: three numbers need true, or the third would be missing from the
// call. With two, "%g %g" and 1.5 and 2 give "1.5 2".
const char *formatted(const char *format, F32 a, F32 b, F32 c = 0.0f, bool three = false)
{
  char buffer[96];
  if (three)
    dSprintf(buffer, sizeof(buffer), format, a, b, c);
  else
    dSprintf(buffer, sizeof(buffer), format, a, b);
  return returnText(buffer);
}

// Gives null for an index outside the list, and the callers turn that into a default. Text that
// isn't a number reads as 0 and so picks the first entry. The pointer leads into the list and
// should not be kept.
template <class T> const T *entry(const std::vector<T> &list, const char *index)
{
  const S32 i = dAtoi(index);
  return i >= 0 && i < S32(list.size()) ? &list[size_t(i)] : nullptr;
}

} // namespace

ConsoleMethod(ICmpBuildingData, GetTargetDatablockListSize, S32, 2, 2, "")
{
  CCmpTargetBuildingData *target = dynamic_cast<CCmpTargetBuildingData *>(object);
  // -1 means that the type has no targets at all, which differs from 0 for an empty target list.
  return target ? S32(target->mTargetData.size()) : -1;
}
ConsoleMethod(ICmpBuildingData, GetTargetDatablockByIndex, S32, 3, 3, "")
{
  CCmpTargetBuildingData *target = dynamic_cast<CCmpTargetBuildingData *>(object);
  const SimObjectId *id = target ? entry(target->mTargetData, argv[2]) : nullptr;
  return id ? S32(*id) : 0;
}
ConsoleMethod(ICmpBuildingData, HasDamageTexture, bool, 2, 2, "") { return !object->mDamage.empty(); }
ConsoleMethod(ICmpBuildingData, GetDamageTexture, const char *, 3, 3, "")
{
  return object->GetDamageTexture(F32(atof(argv[2])));
}
ConsoleMethod(ICmpBuildingData, GetDamageHappiness, F32, 3, 3, "")
{
  return object->GetDamageHappiness(F32(atof(argv[2])));
}

// Makes six script methods for one list of props, with the kind built into their names. A bad
// index gives harmless defaults: 0 for offset, rotation and level, an empty file name, and 1 for
// the scale, so that nothing shrinks to zero. Each line but the last must end in a backslash, so
// line comments can't be put inside.
#define KV_PROP_METHODS(Kind, list)                                                                              \
  ConsoleMethod(ICmpBuildingData, Get##Kind##PropCount, S32, 2, 2, "") { return S32(object->list.size()); }       \
  ConsoleMethod(ICmpBuildingData, Get##Kind##PropOffset, const char *, 3, 3, "")                                 \
  {                                                                                                             \
    const BuildingPropEntry *e = entry(object->list, argv[2]);                                                 \
    return formatted("%g %g", e ? e->x : 0.0f, e ? e->y : 0.0f);                                                \
  }                                                                                                             \
  ConsoleMethod(ICmpBuildingData, Get##Kind##PropRotation, F32, 3, 3, "")                                        \
  {                                                                                                             \
    const BuildingPropEntry *e = entry(object->list, argv[2]);                                                 \
    return e ? e->rotation : 0.0f;                                                                              \
  }                                                                                                             \
  ConsoleMethod(ICmpBuildingData, Get##Kind##PropScale, F32, 3, 3, "")                                           \
  {                                                                                                             \
    const BuildingPropEntry *e = entry(object->list, argv[2]);                                                 \
    return e ? e->scale : 1.0f;                                                                                 \
  }                                                                                                             \
  ConsoleMethod(ICmpBuildingData, Get##Kind##PropFile, const char *, 3, 3, "")                                   \
  {                                                                                                             \
    const BuildingPropEntry *e = entry(object->list, argv[2]);                                                 \
    return e && e->file ? e->file : "";                                                                         \
  }                                                                                                             \
  ConsoleMethod(ICmpBuildingData, Get##Kind##PropLevel, S32, 3, 3, "")                                           \
  {                                                                                                             \
    const BuildingPropEntry *e = entry(object->list, argv[2]);                                                 \
    return e ? e->level : 0;                                                                                    \
  }

// The first use makes GetConstructionPropCount and its five companions. Type and chance are read
// from production props only, so those two methods stand on their own below.
KV_PROP_METHODS(Construction, mConstructionProps)
KV_PROP_METHODS(Destruction, mDestructionProps)
KV_PROP_METHODS(Production, mProductionProps)

ConsoleMethod(ICmpBuildingData, GetProductionPropType, const char *, 3, 3, "")
{
  const BuildingPropEntry *e = entry(object->mProductionProps, argv[2]);
  return e && e->type ? e->type : "";
}
ConsoleMethod(ICmpBuildingData, GetProductionPropChance, F32, 3, 3, "")
{
  const BuildingPropEntry *e = entry(object->mProductionProps, argv[2]);
  return e ? e->chance : 0.0f;
}
ConsoleMethod(ICmpBuildingData, GetActivePropCount, S32, 2, 2, "") { return S32(object->mActiveProps.size()); }
ConsoleMethod(ICmpBuildingData, GetActivePropOffset, const char *, 3, 3, "")
{
  const ActivePropEntry *e = entry(object->mActiveProps, argv[2]);
  return formatted("%g %g %g", e ? e->x : 0.0f, e ? e->y : 0.0f, e ? e->z : 0.0f, true);
}
ConsoleMethod(ICmpBuildingData, GetActivePropRotation, F32, 3, 3, "")
{
  const ActivePropEntry *e = entry(object->mActiveProps, argv[2]);
  return e ? e->rotation : 0.0f;
}
ConsoleMethod(ICmpBuildingData, GetActivePropData, S32, 3, 3, "")
{
  const ActivePropEntry *e = entry(object->mActiveProps, argv[2]);
  SimObject *block = e && e->data ? Sim::findObject(e->data) : nullptr;
  // The entry stores a name. It gives an id only if an object of that name exists and is a data
  // block, otherwise 0.
  return block && dynamic_cast<SimDataBlock *>(block) ? S32(block->getId()) : 0;
}
ConsoleMethod(ICmpBuildingData, GetActivePropLevel, S32, 3, 3, "")
{
  const ActivePropEntry *e = entry(object->mActiveProps, argv[2]);
  return e ? e->level : 0;
}
ConsoleMethod(ICmpBuildingData, GetProductionGrowth, F32, 3, 3, "")
{
  const NamedProduce *record = object->FindProduce(argv[2]);
  return record ? record->growthTime : 0.0f;
}
ConsoleMethod(ICmpBuildingData, GetProductionFade, F32, 3, 3, "")
{
  const NamedProduce *record = object->FindProduce(argv[2]);
  return record ? record->fadeTime : 0.0f;
}
ConsoleMethod(ICmpBuildingData, GetBuildHappiness, F32, 3, 3, "")
{
  const F32 *e = entry(object->mBuildHappiness, argv[2]);
  return e ? *e : 0.0f;
}
ConsoleMethod(ICmpBuildingData, GetMaxBuildHappiness, F32, 3, 3, "")
{
  F32 sum = 0.0f;
  const S32 n = dAtoi(argv[2]);
  // Adds the entries from 0 up to and including n. With 2, 3 and 5 in the list, n = 1 gives 5 and
  // n = 10 gives 10, as the list's end also stops it; a negative n gives 0.
  for (S32 i = 0; i <= n && i < S32(object->mBuildHappiness.size()); ++i)
    sum += object->mBuildHappiness[size_t(i)];
  return sum;
}
ConsoleMethod(ICmpBuildingData, HasBuildHappiness, bool, 2, 2, "") { return !object->mBuildHappiness.empty(); }
ConsoleMethod(ICmpBuildingData, IsBoosted, bool, 2, 2, "")
{
  const ICmpBuilding::Boost *boost = ICmpBuilding::GetBoost(object);
  // A stored boost alone is not enough: ApplyBoosts also stores 0 when none of the sources is
  // active.
  return boost && boost->boost > 0.0f;
}
ConsoleMethod(ICmpBuildingData, CanLocate, bool, 2, 2, "") { return object->HasFlag(BF_CAN_LOCATE); }

// ---- component methods ----

#define KV_B(name, type, min, max) ConsoleMethod(ICmpBuilding, name, type, min, max, "")
// In a script method argv[0] is the method's name and argv[1] the object, so the first real
// argument has index 2. The argument limits given to KV_B count those two as well.
#define ARG_I(n) dAtoi(argv[n])
#define ARG_U(n) U32(dAtoi(argv[n]))
#define ARG_F(n) F32(atof(argv[n]))

KV_B(GetEmployeeTarget, S32, 3, 3) { return S32(object->GetEmployeeTarget(ARG_U(2))); }
// Decided by the component's kind: the target building is the one whose employees are given
// targets.
KV_B(EmployeesWorkExternally, bool, 2, 2) { return object->GetComponentId() == CID_TARGETBUILDING; }
KV_B(SearchForTargets, void, 2, 2) { object->SearchForTargets(); }
KV_B(HasTargets, bool, 2, 2) { return object->HasTargets(); }
// This and the add and remove methods below call the building's side only. HideObject, HouseObject
// and EmployObject also set the character's reference and are the ones that keep both sides
// together.
KV_B(AddHider, bool, 3, 3) { return object->AddHider(ARG_U(2)); }
KV_B(AddTenant, bool, 3, 3) { return object->AddTenant(ARG_U(2)); }
KV_B(AddEmployee, bool, 3, 3) { return object->AddEmployee(ARG_U(2)); }
KV_B(RemoveHider, void, 3, 3) { object->RemoveHider(ARG_U(2)); }
KV_B(RemoveTenant, void, 3, 3) { object->RemoveTenant(ARG_U(2)); }
KV_B(RemoveEmployee, void, 3, 3) { object->RemoveEmployee(ARG_U(2)); }
KV_B(RemoveAllHiders, void, 2, 2) { object->RemoveAllHiders(); }
KV_B(RemoveAllTenants, void, 2, 2) { object->RemoveAllTenants(); }
KV_B(RemoveAllEmployees, void, 2, 2) { object->RemoveAllEmployees(); }
KV_B(SetState, void, 3, 3) { object->SetState(ARG_I(2)); }
KV_B(ForceState, void, 3, 3) { object->ForceState(ARG_I(2)); }
KV_B(GetState, S32, 2, 2) { return object->GetState(); }
KV_B(CanAddHider, bool, 2, 2) { return object->CanAddHider(); }
KV_B(CanAddTenant, bool, 2, 2) { return object->CanAddTenant(); }
KV_B(IsTenantTypeValid, bool, 3, 3) { return object->IsTenantTypeValid(argv[2]); }
KV_B(CanAddEmployee, bool, 3, 3) { return object->CanAddEmployee(ARG_U(2)); }
KV_B(IsEmployeeTypeValid, bool, 3, 3) { return object->IsEmployeeTypeValid(argv[2]); }
KV_B(GetHiderCount, S32, 2, 2) { return object->Count(ICmpBuilding::HIDERS); }
KV_B(GetTenantCount, S32, 2, 2) { return object->Count(ICmpBuilding::TENANTS); }
KV_B(GetEmployeeCount, S32, 2, 2) { return object->Count(ICmpBuilding::EMPLOYEES); }
KV_B(GetHiderMax, S32, 2, 2) { return object->Max(ICmpBuilding::HIDERS); }
KV_B(GetTenantMax, S32, 2, 2) { return object->Max(ICmpBuilding::TENANTS); }
KV_B(GetEmployeeMax, S32, 2, 2) { return object->Max(ICmpBuilding::EMPLOYEES); }
KV_B(GetHider, S32, 3, 3) { return S32(object->GetPerson(ICmpBuilding::HIDERS, ARG_I(2))); }
KV_B(GetTenant, S32, 3, 3) { return S32(object->GetPerson(ICmpBuilding::TENANTS, ARG_I(2))); }
KV_B(GetEmployee, S32, 3, 3) { return S32(object->GetPerson(ICmpBuilding::EMPLOYEES, ARG_I(2))); }
KV_B(GetProduction, F32, 3, 3) { return F32(object->GetProduction(ARG_I(2))); }
KV_B(GetTrueProduction, S32, 3, 3) { return object->GetTrueProduction(ARG_I(2)); }
KV_B(SetTrueProduction, void, 4, 4) { object->SetTrueProduction(ARG_I(2), ARG_I(3)); }
KV_B(GetTrueConsumption, S32, 3, 3) { return object->GetTrueConsumption(ARG_I(2)); }
KV_B(SetTrueConsumption, void, 4, 4) { object->SetTrueConsumption(ARG_I(2), ARG_I(3)); }
KV_B(GetHappinessProduction, S32, 3, 3) { return object->GetHappinessProduction(ARG_I(2)); }
KV_B(GetProductionTime, F32, 2, 2) { return object->GetProductionTime(); }
// The count of 11 is the method's name, the object and nine arguments: a name, four numbers,
// another name, two whole numbers and a flag.
KV_B(AddProduceDrop, void, 11, 11)
{
  const F32 values[4] = {ARG_F(3), ARG_F(4), ARG_F(5), ARG_F(6)};
  object->AddProduceDrop(argv[2], values, argv[7], ARG_I(8), ARG_I(9), dAtob(argv[10]));
}
KV_B(RemoveProduceDrop, void, 4, 4) { object->RemoveProduceDrop(argv[2], argv[3]); }
KV_B(GetItemCount, S32, 3, 3) { return object->GetItemCount(ARG_I(2)); }
KV_B(GetItemMax, S32, 3, 3) { return object->GetItemMax(ARG_I(2)); }
KV_B(GetItem, S32, 4, 4) { return object->GetItem(ARG_I(2), ARG_I(3)); }
KV_B(CanGetItem, bool, 3, 3) { return object->GetItemCount(ARG_I(2)) != 0; }
// The last argument chooses the list: false for the ordinary props, true for the active ones. The
// prop methods below come in the same two sets.
KV_B(AddProp, void, 4, 4) { object->AddProp(ARG_U(2), ARG_I(3), false); }
KV_B(GetPropCount, S32, 2, 2) { return S32(object->GetProps(false).size()); }
KV_B(GetProp, S32, 3, 3)
{
  const S32 i = ARG_I(2);
  const auto &props = object->GetProps(false);
  // A bad index gives 0, which no object has as its id.
  return i >= 0 && i < S32(props.size()) ? S32(props[size_t(i)].first) : 0;
}
KV_B(ClearProps, void, 2, 2) { object->ClearProps(false); }
KV_B(UpdateProps, void, 3, 3) { object->UpdateProps(ARG_I(2), false); }
KV_B(AddActiveProp, void, 4, 4) { object->AddProp(ARG_U(2), ARG_I(3), true); }
KV_B(GetActivePropCount, S32, 2, 2) { return S32(object->GetProps(true).size()); }
KV_B(GetActiveProp, S32, 3, 3)
{
  const S32 i = ARG_I(2);
  const auto &props = object->GetProps(true);
  return i >= 0 && i < S32(props.size()) ? S32(props[size_t(i)].first) : 0;
}
// Allows one more argument than ClearProps, but does not use it.
KV_B(ClearActiveProps, void, 2, 3) { object->ClearProps(true); }
KV_B(UpdateActiveProps, void, 3, 3) { object->UpdateProps(ARG_I(2), true); }
KV_B(GetObject, S32, 2, 2) { return S32(object->GetOwnerId()); }
KV_B(GetObjectId, S32, 2, 2) { return S32(object->GetOwnerId()); }
KV_B(SetRepair, void, 3, 3) { object->SetRepair(dAtob(argv[2])); }
KV_B(UnderRepair, bool, 2, 2) { return object->UnderRepair(); }
KV_B(GetWorkUniform, const char *, 2, 2)
{
  ICmpBuildingData *data = object->GetData();
  return data && data->mWorkUniform ? data->mWorkUniform : "";
}
KV_B(GetWorkAI, const char *, 2, 2)
{
  ICmpBuildingData *data = object->GetData();
  return data && data->mWorkerAI ? data->mWorkerAI : "";
}
KV_B(GetWorkAnimation, const char *, 2, 2)
{
  ICmpBuildingData *data = object->GetData();
  // An empty list must leave here, since the range below would otherwise run from 0 to -1.
  if (!data || data->mWorkAnimations.empty())
    return "";
  // Both ends of the random range can come up, hence the size less one: three animations give an
  // index from 0 to 2.
  return data->mWorkAnimations[size_t(mRandomInt(0, S32(data->mWorkAnimations.size()) - 1))];
}
KV_B(GetWorkItem, const char *, 4, 4)
{
  const char *name = object->GetWorkItem(ARG_I(2), ARG_I(3), nullptr);
  // The name is copied into the return buffer before it goes to script.
  return name ? returnText(name) : "";
}
KV_B(GetWorkItemMount, S32, 4, 4)
{
  // Stays 0 if GetWorkItem finds no item and so sets no mount.
  S32 mount = 0;
  object->GetWorkItem(ARG_I(2), ARG_I(3), &mount);
  return mount;
}
KV_B(CatchFire, void, 3, 3) { object->CatchFire(ARG_F(2)); }
KV_B(ExtinguishFire, void, 3, 3) { object->ExtinguishFire(ARG_F(2)); }
KV_B(GetFireStrength, F32, 2, 2) { return object->GetFireStrength(); }
KV_B(OnFire, bool, 2, 2) { return object->OnFire(); }
KV_B(IsFlammable, bool, 2, 2) { return object->IsFlammable(); }
KV_B(GetProduceDatablock, const char *, 3, 3)
{
  ICmpBuildingData *data = object->GetData();
  const NamedProduce *record = data ? data->FindProduce(argv[2]) : nullptr;
  return record && record->dataBlock ? record->dataBlock : "";
}
KV_B(GetProducePointCount, S32, 3, 3)
{
  ICmpBuildingData *data = object->GetData();
  const NamedProduce *record = data ? data->FindProduce(argv[2]) : nullptr;
  return record ? S32(record->points.size()) : 0;
}
KV_B(GetProducePoint, const char *, 4, 4)
{
  ICmpBuildingData *data = object->GetData();
  const NamedProduce *record = data ? data->FindProduce(argv[2]) : nullptr;
  const ProducePoint *p = record ? entry(record->points, argv[3]) : nullptr;
  Point3F point(0, 0, 0);
  // The points are stored relative to the building, so the owner's transform moves them into the
  // world. An unknown produce or a bad index gives "0 0 0" without any transform.
  if (p) {
    point.set(p->x, p->y, p->z);
    if (KVGameObj *owner = object->GetOwner())
      owner->getTransform().mulP(point);
  }
  return formatted("%g %g %g", point.x, point.y, point.z, true);
}
KV_B(GetProduceRotation, F32, 4, 4)
{
  ICmpBuildingData *data = object->GetData();
  const NamedProduce *record = data ? data->FindProduce(argv[2]) : nullptr;
  const ProducePoint *p = record ? entry(record->points, argv[3]) : nullptr;
  // A point that is missing or marked as random gets any angle from 0 to 360 degrees, otherwise
  // its own rotation is the start.
  F32 angle = !p || p->random ? mRandomFloat(0.0f, 360.0f) : p->rotation;
  if (KVGameObj *owner = object->GetOwner()) {
    const MatrixF &m = owner->getTransform();
    // Rounding can push a matrix entry slightly beyond 1 or -1, for which acos has no result, so
    // it is held within that range. The same is done for asin below.
    const F32 first = m(0, 0) < -1.0f ? -1.0f : m(0, 0) > 1.0f ? 1.0f : m(0, 0);
    F32 h = std::acos(first);
    const F32 second = m(1, 0) < -1.0f ? -1.0f : m(1, 0) > 1.0f ? 1.0f : m(1, 0);
    // acos covers only half a turn, and the sign of the second entry picks the half. Entries 0 and
    // 1 give 90 degrees, turned into 270; entries 0 and -1 stay at 90.
    if (std::asin(second) > 0.0f)
      h = 2.0f * F32(M_PI) - h;
    // The heading is added in degrees and the sum is not brought back below 360: a rotation of 350
    // and a heading of 270 give 620.
    angle += h * 180.0f / F32(M_PI);
  }
  return angle;
}
KV_B(SetProductionRate, void, 3, 3) { object->SetProductionRate(ARG_F(2)); }
KV_B(GetProductionRate, F32, 2, 2) { return object->GetProductionRate(); }
KV_B(GetDoor, const char *, 2, 2)
{
  Point3F door;
  object->GetDoor(door);
  return formatted("%g %g %g", door.x, door.y, door.z, true);
}
// Without the optional argument the flag is false.
KV_B(ProduceResources, void, 2, 3) { object->ProduceResources(argc > 2 && dAtob(argv[2])); }
KV_B(UpdateWorkerRank, void, 2, 2) { object->UpdateWorkerRank(); }
KV_B(GetFacingDir, S32, 2, 2) { return object->GetFacingDir(); }
KV_B(StartExclusiveProduce, void, 3, 3) { object->StartExclusiveProduce(ARG_I(2)); }
KV_B(StartProduce, void, 3, 3) { object->StartProduce(ARG_I(2)); }
KV_B(StopProduce, void, 3, 3) { object->StopProduce(ARG_I(2)); }
KV_B(GetDuplicateCount, S32, 2, 2) { return object->GetDuplicateCount(); }
KV_B(IsProducing, bool, 3, 3) { return object->IsProducing(ARG_I(2)); }
KV_B(DoesProduce, bool, 3, 3) { return object->DoesProduce(ARG_I(2)); }
KV_B(DoesProduceResources, bool, 2, 2) { return object->DoesProduceResources(); }
KV_B(DoesConsume, bool, 3, 3) { return object->DoesConsume(ARG_I(2)); }
KV_B(SetStatus, void, 3, 4)
{
  const S32 value = ARG_I(2);
  // A status is the number of a bit in the 32-bit mStatus and not a mask, so only 0 to 31 make
  // sense. Other values are logged and change nothing.
  if (value < 0 || value > 31) {
    Con::errorf("SetStatus: status %d is outside 0-31", value);
    return;
  }
  // Without the optional argument the flag is true, the opposite of the default in
  // ProduceResources.
  object->SetStatus(value, argc < 4 || dAtob(argv[3]));
}
KV_B(ClearStatus, void, 3, 3)
{
  const S32 value = ARG_I(2);
  // The same range as in SetStatus, tested before the bit is cleared.
  if (value < 0 || value > 31) {
    Con::errorf("ClearStatus: status %d is outside 0-31", value);
    return;
  }
  object->ClearStatus(value);
}
KV_B(ClearAllStatus, void, 2, 2) { object->ClearAllStatus(); }
KV_B(HasStatus, bool, 3, 3) { return object->HasStatus(ARG_I(2)); }
KV_B(CanWalkTo, bool, 2, 2)
{
  ICmpBuildingData *data = object->GetData();
  return data && data->HasFlag(BF_CAN_WALK_TO);
}
// A building without a production name gives script an empty text, not a null pointer.
KV_B(GetProductionName, const char *, 2, 2) { return text(object->GetProductionName()); }
KV_B(GetProductionRateBoost, S32, 2, 2) { return object->GetProductionRateBoost(); }
KV_B(UpdateProduceSub, void, 3, 3) { object->UpdateProduceSub(ARG_F(2)); }

// This and the functions below are plain functions without an object, so their first argument is
// argv[1] and not argv[2]. They call static members and so act on values shared by all buildings.
ConsoleFunction(SetSpecialProduction, void, 4, 4, "")
{
  ICmpBuilding::SetSpecialProduction(argv[1], dAtoi(argv[2]), F32(atof(argv[3])));
}
ConsoleFunction(ClearSpecialProduction, void, 1, 1, "") { ICmpBuilding::ClearSpecialProduction(); }
// Clears the stored boosts but not the table of booster rows, so the next ApplyBoosts for a
// building can set them again.
ConsoleFunction(ClearProductionBoosts, void, 1, 1, "") { ICmpBuilding::ClearProductionBoosts(); }
ConsoleFunction(SetBuildingResourceRate, void, 3, 3, "")
{
  ICmpBuilding::SetBuildingResourceRate(dAtoi(argv[1]), F32(atof(argv[2])));
}

} // namespace KVG
